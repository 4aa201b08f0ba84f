/*
 * Queries and creates paths through the wide-character calls. OpenPrivateFolder creates or opens a
 * folder that only the current user may use and returns a read-only C runtime descriptor over its
 * handle. CurrentUserSid supplies the user's SID text twice: once to build the new folder's
 * security descriptor, and once to compare against an existing folder's owner.
 */
#include "Platform/FileSystem.h"

#include "Platform/Windows/WidePath.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace Oryx::Platform {

namespace {

// Accepts drive paths such as "C:\x" and paths that start with two separators such as "\\server".
// A single leading "/x" or "\x" does not pass.
bool IsAbsolute(const std::string& path) {
    return (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           (path.size() > 1 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

// The user of this process (its token's user SID), as text.
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // This sizing call fails by design and only reports the required buffer length in size.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size > 0 ? size : 1]);
    std::wstring result;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
            result = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return result;
}

} // namespace

// Any failure to read attributes, including a denied access, counts as Missing. Every
// non-directory object is Other.
PathKind GetPathKind(const std::string& path) {
    if (path.empty())
        return PathKind::Missing;
    const DWORD attributes = GetFileAttributesW(WidePath::Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory : PathKind::Other;
}

// Makes one level only: it fails if the path exists or its parent is missing.
bool MakeDirectory(const std::string& path) {
    return !path.empty() && CreateDirectoryW(WidePath::Widen(path).c_str(), nullptr) != 0;
}

// A folder of this user that only this user may enter: made with a
// protected access list for the user alone; an existing one must be owned
// by the user and not be a link (reparse point).
int OpenPrivateFolder(const std::string& folder, PrivateFolderProblem& problem) {
    if (!IsAbsolute(folder)) {
        problem = PrivateFolderProblem::NotAbsolute;
        return -1;
    }
    const std::wstring user = CurrentUserSid();
    if (user.empty()) {
        problem = PrivateFolderProblem::CannotCreate;
        return -1;
    }
    const std::wstring wide = WidePath::Widen(folder);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The owner is the user. The DACL is protected ("P"), so nothing is inherited from the parent,
    // and its single entry grants full access to the user, passed on to child files and folders
    // (OICI).
    const std::wstring sddl = L"O:" + user + L"D:P(A;OICI;FA;;;" + user + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        problem = PrivateFolderProblem::CannotCreate;
        return -1;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL made = CreateDirectoryW(wide.c_str(), &attributes);
    const DWORD madeError = GetLastError();
    LocalFree(descriptor);
    // An existing folder is accepted here but its access list is left as it is; the owner and link
    // checks below decide whether it counts as private.
    if (!made && madeError != ERROR_ALREADY_EXISTS) {
        problem = PrivateFolderProblem::CannotCreate;
        return -1;
    }
    // Backup semantics are needed to open a directory. Opening the reparse point itself, not its
    // target, lets the attribute check below reject a link.
    const HANDLE handle = CreateFileW(wide.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = PrivateFolderProblem::CannotOpen;
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR ownerDescriptor = nullptr;
    bool ok = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
              GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                              &ownerDescriptor) == ERROR_SUCCESS;
    if (ok) {
        LPWSTR text = nullptr;
        // Ownership is decided by comparing SID strings with the current user's.
        ok = owner != nullptr && ConvertSidToStringSidW(owner, &text) && user == text;
        if (text != nullptr)
            LocalFree(text);
    }
    if (ownerDescriptor != nullptr)
        LocalFree(ownerDescriptor);
    if (!ok) {
        CloseHandle(handle);
        problem = PrivateFolderProblem::NotPrivate;
        // errno is set only for this outcome.
        errno = EACCES;
        return -1;
    }
    // On success the descriptor owns the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0) {
        CloseHandle(handle);
        problem = PrivateFolderProblem::CannotOpen;
        return -1;
    }
    problem = PrivateFolderProblem::None;
    return fd;
}

} // namespace Oryx::Platform
