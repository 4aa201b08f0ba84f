/*
 * Loads the Inivault shared library once and fills an InivaultLibrary table with its exports, then
 * builds test helpers on top of it. CallForText runs a text export with the two-call buffer
 * pattern, and GetText applies it to GetIniValueStr. ReadWholeFile and the two rewrite helpers
 * handle raw file bytes. TemporaryFolder gives each test its own directory, and OpenSettings ties
 * a handle to a scope. Every helper reaches the library through InivaultLibrary::Get, so the first
 * call to any of them loads it.
 */
#include "InivaultLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace inivault_test {
namespace {

// Each field is filled with the symbol cast to that field's own pointer type; a missing export
// throws instead of leaving the field null.
template <class Function> void Resolve(void* library, const char* name, Function& out) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr)
        throw std::runtime_error(std::string("missing export ") + name);
    out = reinterpret_cast<Function>(symbol);
}

InivaultLibrary Load() {
    // RTLD_NOW binds every undefined symbol at load time, so an unresolved dependency fails here
    // rather than on a first call; RTLD_LOCAL keeps the library's symbols out of the global
    // namespace.
    void* library = ::dlopen(INIVAULT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
    InivaultLibrary api;
    Resolve(library, "OpenIniFile", api.OpenIniFile);
    Resolve(library, "WriteIniFile", api.WriteIniFile);
    Resolve(library, "DoesNodeExist", api.DoesNodeExist);
    Resolve(library, "CloseIniFile", api.CloseIniFile);
    Resolve(library, "GetIniValueInt", api.GetIniValueInt);
    Resolve(library, "SetIniValueInt", api.SetIniValueInt);
    Resolve(library, "GetIniValueStr", api.GetIniValueStr);
    Resolve(library, "SetIniValueStr", api.SetIniValueStr);
    Resolve(library, "GetKeyCount", api.GetKeyCount);
    Resolve(library, "GetKeyNameAt", api.GetKeyNameAt);
    Resolve(library, "GetArrayCount", api.GetArrayCount);
    Resolve(library, "SetArrayCount", api.SetArrayCount);
    Resolve(library, "GetArrayItemAt", api.GetArrayItemAt);
    Resolve(library, "SetArrayItemAt", api.SetArrayItemAt);
    Resolve(library, "RemoveArrayItemAt", api.RemoveArrayItemAt);
    // The library stays loaded for the rest of the process.
    return api;
}

} // namespace

const InivaultLibrary& InivaultLibrary::Get() {
    // A function-local static is initialized once, even with threads; if Load throws, it stays
    // uninitialized and the next call tries again.
    static const InivaultLibrary api = Load();
    return api;
}

TextResult CallForText(const std::function<int32_t(char*, int32_t, int32_t*)>& call) {
    TextResult out;
    // The buffer is prefilled with 'x' so that a -2 return which leaves it untouched can be
    // detected below.
    std::vector<char> buffer(1024, 'x');
    out.firstResult = call(buffer.data(), static_cast<int32_t>(buffer.size()), &out.firstNeeded);
    out.result = out.firstResult;
    // The first needed count sizes the second buffer: a 5000-character value gives needed 5001, so
    // the retry passes 5001 bytes.
    if (out.result == INIVAULT_E_MOREDATA) {
        if (buffer.front() != '\0')
            throw std::runtime_error("buffer not emptied on -2");
        buffer.assign(static_cast<std::size_t>(out.firstNeeded), 'x');
        int32_t needed = 0;
        // The second needed count is not used.
        out.result = call(buffer.data(), out.firstNeeded, &needed);
    }
    // Text is taken only for results of zero or more, which include INIVAULT_S_DEFAULT; it is
    // copied up to the first NUL.
    if (out.result >= 0)
        out.text = buffer.data();
    return out;
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    // A file that is missing or cannot be opened yields an empty string, not an error.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char chunk[65536];
    ssize_t got = 0;
    // The loop stops at end of file (0) or on an error (-1); on an error the bytes read so far are
    // returned.
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

void RewriteInPlace(const std::string& path, const std::string& bytes) {
    // Binary mode writes bytes such as "\r\n" and NUL exactly as given.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot rewrite " + path);
}

void ReplaceByRename(const std::string& path, const std::string& bytes) {
    // The temporary file sits next to the target, so the rename stays on one filesystem and
    // replaces the old file.
    const std::string temporary = path + ".theirs";
    RewriteInPlace(temporary, bytes);
    std::filesystem::rename(temporary, path);
}

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used only when set and non-empty; mkdtemp rewrites the trailing XXXXXX inside
    // pattern itself, which is why pattern is stored afterwards.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/inivault-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

OpenSettings::OpenSettings(const std::string& path, const char* version, const char* application) {
    result_ = InivaultLibrary::Get().OpenIniFile(path.c_str(), version, application, &handle_);
}

OpenSettings::~OpenSettings() {
    // A handle of 0 means the open failed or Close already ran.
    if (handle_ != 0)
        InivaultLibrary::Get().CloseIniFile(handle_, 0);
}

int32_t OpenSettings::Close(int32_t flags) {
    const int32_t result = InivaultLibrary::Get().CloseIniFile(handle_, flags);
    // The handle is cleared whatever the result, so the destructor never closes it a second time.
    handle_ = 0;
    return result;
}

TextResult GetText(int32_t handle, const char* key, const char* defaultText) {
    return CallForText([&](char* buffer, int32_t size, int32_t* needed) {
        return InivaultLibrary::Get().GetIniValueStr(handle, key, defaultText, buffer, size, needed);
    });
}

} // namespace inivault_test
