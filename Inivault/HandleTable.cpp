/*
 * Maps integer handles to IniFile objects shared across the process. Open resolves the path before
 * taking the lock. Under one mutex it then reuses the live IniFile for that resolved path, which
 * files_ tracks weakly, or creates one, opens it and records a new handle. Find and Release return
 * shared_ptr copies, so a file lives as long as any handle or caller holds it.
 */
#include "HandleTable.h"

#include "Inivault.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace inivault {
namespace {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

std::unique_ptr<char, FreeDeleter> RealPath(const std::string& path) {
    return std::unique_ptr<char, FreeDeleter>(::realpath(path.c_str(), nullptr));
}

} // namespace

int32_t ResolveSettingsPath(const char* path, std::string& resolved) {
    if (path == nullptr)
        return INIVAULT_E_INVALIDARG;
    // Scanning stops at PATH_MAX + 1 bytes, which is enough to reject an over-long path without
    // measuring all of it.
    const std::size_t length = strnlen(path, PATH_MAX + 1);
    if (length == 0)
        return INIVAULT_E_INVALIDARG;
    if (length > PATH_MAX)
        return INIVAULT_E_TOOBIG;
    const std::string given(path, length);
    const std::size_t slash = given.rfind('/');
    // Examples: "a/b.ini" splits into "a" and "b.ini", "b.ini" into "." and itself, and "/b.ini"
    // into "/" and "b.ini". A trailing slash leaves the name empty, and the check below rejects
    // it.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash);
    const std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return INIVAULT_E_INVALIDARG;

    const auto realFolder = RealPath(folder);
    struct stat status {};
    if (!realFolder || ::stat(realFolder.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        return INIVAULT_E_IO;
    std::string full = realFolder.get();
    if (full != "/")
        full += '/';
    full += name;

    // A symbolic link is written through to its target, not replaced.
    if (::lstat(full.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        if (const auto target = RealPath(full))
            full = target.get();
    // A missing file passes so that Open can create it, but an existing directory or device fails.
    // A dangling link keeps its own path.
    if (::stat(full.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return INIVAULT_E_IO;
    resolved = std::move(full);
    return INIVAULT_OK;
}

HandleTable& HandleTable::Instance() {
    static HandleTable table;
    return table;
}

int32_t HandleTable::Open(const char* path, const char* version, const char* application, int32_t& handle) {
    std::string resolved;
    const int32_t result = ResolveSettingsPath(path, resolved);
    if (result < 0)
        return result;

    // From here the table's mutex is held across IniFile::Open, so opens of all files run one at a
    // time.
    const std::lock_guard guard(mutex_);
    if (handles_.size() >= INIVAULT_MAX_HANDLES)
        return INIVAULT_E_TOOBIG;
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    // operator[] adds an empty weak entry for a new path. A failed open below removes it again
    // unless another handle still shares that file.
    std::shared_ptr<IniFile> file = files_[resolved].lock();
    if (!file)
        file = std::make_shared<IniFile>(resolved);
    const int32_t opened = file->Open(application, version);
    if (opened < 0) {
        if (files_[resolved].expired())
            files_.erase(resolved);
        return opened;
    }
    files_[resolved] = file;
    const int32_t issued = NextHandle();
    handles_.emplace(issued, std::move(file));
    handle = issued;
    return INIVAULT_OK;
}

int32_t HandleTable::NextHandle() {
    // Terminates: the table holds fewer than INIVAULT_MAX_HANDLES handles.
    for (;;) {
        const int32_t candidate = next_;
        // The counter wraps from INT32_MAX to 1, so every issued handle is positive.
        next_ = next_ == INT32_MAX ? 1 : next_ + 1;
        if (!handles_.contains(candidate))
            return candidate;
    }
}

std::shared_ptr<IniFile> HandleTable::Find(int32_t handle) {
    const std::lock_guard guard(mutex_);
    const auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : found->second;
}

std::shared_ptr<IniFile> HandleTable::Release(int32_t handle) {
    const std::lock_guard guard(mutex_);
    const auto found = handles_.find(handle);
    if (found == handles_.end())
        return nullptr;
    // The caller may now hold the last reference. Once it drops it, the weak entry in files_
    // expires, and the next Open purges it.
    std::shared_ptr<IniFile> file = std::move(found->second);
    handles_.erase(found);
    return file;
}

} // namespace inivault
