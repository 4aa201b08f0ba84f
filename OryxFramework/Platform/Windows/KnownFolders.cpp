// Well-known folders of Windows (SHGetKnownFolderPath): CommonAppData is
// the machine's ProgramData, LocalAppData the user's local application data,
// Documents the user's documents.
#include "Platform/KnownFolders.h"

#include "Platform/Windows/WidePath.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace Oryx::Platform {

namespace {

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

// Converts to wide form, then creates every missing level below the root in order, from the
// shortest prefix to the full path.
bool MakeDirectories(const std::string& path) {
    const std::wstring wide = WidePath::Widen(path);
    // Only full paths ("C:\...", "\\server\share\...").
    const bool drive = wide.size() > 2 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
    const bool share = wide.size() > 2 && (wide[0] == L'\\' || wide[0] == L'/') && (wide[1] == L'\\' || wide[1] == L'/');
    if (!drive && !share)
        return false;
    // Each level below the root (drive or share) that is missing.
    std::size_t start = drive ? 3 : wide.find_first_of(L"\\/", wide.find_first_of(L"\\/", 2) + 1);
    while (start != std::wstring::npos && start < wide.size()) {
        const std::size_t end = wide.find_first_of(L"\\/", start);
        const std::wstring level = wide.substr(0, end);
        // An existing file at a level also reports ERROR_ALREADY_EXISTS, which is why the final
        // IsDirectory check decides the result.
        if (!level.empty() && !CreateDirectoryW(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return IsDirectory(wide);
}

std::string GetKnownFolder(KnownFolder folder, bool create) {
    // Documents is the fallback for any value that the switch does not list.
    const KNOWNFOLDERID* id = &FOLDERID_Documents;
    switch (folder) {
    case KnownFolder::CommonAppData:
        id = &FOLDERID_ProgramData;
        break;
    case KnownFolder::LocalAppData:
        id = &FOLDERID_LocalAppData;
        break;
    case KnownFolder::Documents:
        id = &FOLDERID_Documents;
        break;
    }
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(*id, create ? static_cast<DWORD>(KF_FLAG_CREATE) : DWORD{0}, nullptr, &path);
    std::string found;
    if (SUCCEEDED(result) && path != nullptr)
        found = WidePath::Narrow(path);
    // Called on every path, because the buffer must be freed even when the lookup fails.
    CoTaskMemFree(path);
    // Failure gives an empty string. With create set, the path must also end up as a directory.
    if (found.empty() || (create && !MakeDirectories(found)))
        return std::string();
    return found;
}

} // namespace Oryx::Platform
