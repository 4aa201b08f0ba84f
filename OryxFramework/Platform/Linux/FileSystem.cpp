/*
 * Provides small stat and mkdir helpers, plus OpenPrivateFolder. OpenPrivateFolder creates the
 * folder with mode 0700 if needed. It returns a descriptor only for a real directory, not a
 * symlink, that is owned by the effective user and has no group or other permission bits;
 * otherwise it sets problem and returns -1.
 */
#include "Platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Oryx::Platform {

PathKind GetPathKind(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
}

bool MakeDirectory(const std::string& path) {
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

int OpenPrivateFolder(const std::string& folder, PrivateFolderProblem& problem) {
    if (folder.empty() || folder.front() != '/') {
        problem = PrivateFolderProblem::NotAbsolute;
        return -1;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = PrivateFolderProblem::CannotCreate;
        return -1;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW turns a symlink into ELOOP, and O_DIRECTORY turns a non-directory into
        // ENOTDIR; both count as not private.
        problem = errno == ELOOP || errno == ENOTDIR ? PrivateFolderProblem::NotPrivate
                                                     : PrivateFolderProblem::CannotOpen;
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        // errno is kept across close so that the caller sees the cause from fstat.
        const int saved = errno;
        close(fd);
        errno = saved;
        problem = PrivateFolderProblem::NotPrivate;
        return -1;
    }
    problem = PrivateFolderProblem::None;
    return fd;
}

} // namespace Oryx::Platform
