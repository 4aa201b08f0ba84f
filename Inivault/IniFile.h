// One settings file on disk and its contents in memory. Every call works on
// the file as it is on disk now: it is read again when someone else changed
// it, and every change is written back before the call returns, atomically
// (temporary file in the same folder, flushed, renamed over the file) and
// under a lock of the folder that writers in other processes take as well.
#pragma once

#include "IniDocument.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace inivault {

class IniFile {
public:
    // path: absolute, with the folder's symbolic links resolved.
    explicit IniFile(std::string path);

    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads the file, or creates it when it is missing. The application name
    // and version text (nullptr: keep what is recorded) go into a created
    // file and into an existing one with its next change: opening and
    // reading never write.
    int32_t Open(const char* application, const char* version);

    // Runs the reader on the current contents.
    int32_t Read(const std::function<int32_t(const IniDocument&)>& reader);

    // Runs the editor on a copy of the current contents and, unless it
    // returns a failure, writes the copy to disk and keeps it. A present
    // file that the edit did not change is not written.
    int32_t Change(const std::function<int32_t(IniDocument&)>& editor);

    // Writes the current contents when the file is missing (recreating a
    // deleted file); a present file is left as it is.
    int32_t Write();

private:
    // What the file on disk was when it was last read or written.
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        uint32_t mode = 0;
        uint32_t owner = 0;
        uint32_t group = 0;

        bool SameFileAs(const Identity& other) const;
    };

    enum class State { Unknown, Missing, Present };

    // Re-reads the file when it is not the one last seen, or always when forced.
    int32_t Refresh(bool force);
    int32_t Load();
    int32_t Store(const IniDocument& document);
    // Removes temporary files of this file that killed writers left behind.
    void RemoveStaleTemporaries();

    std::mutex mutex_;
    const std::string path_;
    const std::string folder_;
    IniDocument document_;
    State state_ = State::Unknown;
    Identity seen_;
    std::string application_;
    std::string version_;
    bool recordApplication_ = false;
    bool recordVersion_ = false;
    uint32_t temporaryCounter_ = 0;
};

} // namespace inivault
