// The process's open handles. Handles opened on the same file share one
// IniFile; a handle number is not reused while the counter has not wrapped.
#pragma once

#include "IniFile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace inivault {

class HandleTable {
public:
    static HandleTable& Instance();

    // Opens path (creating the file, never its folder) and issues a handle.
    int32_t Open(const char* path, const char* version, const char* application, int32_t& handle);

    // The file of a handle, or null for an unknown handle.
    std::shared_ptr<IniFile> Find(int32_t handle);

    // Releases a handle and returns its file (null for an unknown handle).
    std::shared_ptr<IniFile> Release(int32_t handle);

private:
    HandleTable() = default;

    int32_t NextHandle();

    std::mutex mutex_;
    std::unordered_map<int32_t, std::shared_ptr<IniFile>> handles_;
    std::unordered_map<std::string, std::weak_ptr<IniFile>> files_; // by resolved path
    int32_t next_ = 1;
};

// Resolves the folder of path (which must exist) and a symbolic link at the
// file itself, giving the absolute path the file is written at.
int32_t ResolveSettingsPath(const char* path, std::string& resolved);

} // namespace inivault
