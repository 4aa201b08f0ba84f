// The Inivault library loaded by its path, with its exports resolved by name
// the way the framework's binding resolves them, plus small helpers for
// calling it and for handling the files it writes.
#pragma once

#include "Inivault.h"

#include <cstdint>
#include <functional>
#include <string>

namespace inivault_test {

struct InivaultLibrary {
    INIVAULT_PFN_OpenIniFile OpenIniFile = nullptr;
    INIVAULT_PFN_WriteIniFile WriteIniFile = nullptr;
    INIVAULT_PFN_DoesNodeExist DoesNodeExist = nullptr;
    INIVAULT_PFN_CloseIniFile CloseIniFile = nullptr;
    INIVAULT_PFN_GetIniValueInt GetIniValueInt = nullptr;
    INIVAULT_PFN_SetIniValueInt SetIniValueInt = nullptr;
    INIVAULT_PFN_GetIniValueStr GetIniValueStr = nullptr;
    INIVAULT_PFN_SetIniValueStr SetIniValueStr = nullptr;
    INIVAULT_PFN_GetKeyCount GetKeyCount = nullptr;
    INIVAULT_PFN_GetKeyNameAt GetKeyNameAt = nullptr;
    INIVAULT_PFN_GetArrayCount GetArrayCount = nullptr;
    INIVAULT_PFN_SetArrayCount SetArrayCount = nullptr;
    INIVAULT_PFN_GetArrayItemAt GetArrayItemAt = nullptr;
    INIVAULT_PFN_SetArrayItemAt SetArrayItemAt = nullptr;
    INIVAULT_PFN_RemoveArrayItemAt RemoveArrayItemAt = nullptr;

    // Loaded once per process; throws std::runtime_error naming what failed.
    static const InivaultLibrary& Get();
};

// A text export called as the framework calls it: a 1024-byte buffer first,
// and on -2 once more with the size the library asked for.
struct TextResult {
    int32_t firstResult = 0;
    int32_t firstNeeded = 0;
    int32_t result = 0;
    std::string text;
};
TextResult CallForText(const std::function<int32_t(char*, int32_t, int32_t*)>& call);

std::string ReadWholeFile(const std::string& path);
// Rewrites the file in place (the inode stays).
void RewriteInPlace(const std::string& path, const std::string& bytes);
// Writes a new file and renames it over the old one (a new inode).
void ReplaceByRename(const std::string& path, const std::string& bytes);

// A fresh folder under the temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An open handle, closed when it goes out of scope.
class OpenSettings {
public:
    OpenSettings(const std::string& path, const char* version = "1_0_0", const char* application = "Kestrel");
    ~OpenSettings();
    OpenSettings(const OpenSettings&) = delete;
    OpenSettings& operator=(const OpenSettings&) = delete;

    int32_t Result() const { return result_; }
    int32_t Handle() const { return handle_; }
    operator int32_t() const { return handle_; }
    // Closes now; the result of CloseIniFile.
    int32_t Close(int32_t flags = 0);

private:
    int32_t result_ = 0;
    int32_t handle_ = 0;
};

// Result and text of GetIniValueStr through the framework's calling pattern.
TextResult GetText(int32_t handle, const char* key, const char* defaultText = "");

} // namespace inivault_test
