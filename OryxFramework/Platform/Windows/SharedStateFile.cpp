#include "Platform/SharedStateFile.h"

#include "Platform/Windows/SystemErrorText.h"
#include "Platform/Windows/WidePath.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace Oryx::Platform {

namespace {

// Waiters of the counters are counted per bucket (the word's index in the
// mapping, modulo the bucket count); a wake-up of one word may wake the
// waiters of another word of its bucket, which look and wait again.
constexpr std::uint32_t kBuckets = 256;

std::string SystemText(const std::string& what, DWORD error = GetLastError()) {
    const std::string reason = SystemErrorText(error);
    return what + ": " + (reason.empty() ? "error " + std::to_string(error) : reason);
}

bool IsAbsolute(const std::string& path) {
    if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return true;
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// The user's SID as text, for a folder's access list.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::wstring result;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(user->User.Sid, &text)) {
            result = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return result;
}

// Creates the folder with an access list that lets only this user in.
bool CreatePrivateFolder(const std::wstring& folder) {
    const std::wstring sid = UserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!sid.empty()) {
        const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL made = CreateDirectoryW(folder.c_str(), descriptor != nullptr ? &attributes : nullptr);
    const DWORD error = GetLastError();
    if (descriptor != nullptr)
        LocalFree(descriptor);
    SetLastError(error);
    return made != 0;
}

// Files that Delete moved aside while other processes still had them open
// (Windows deletes an open file only when its last handle goes, and not at
// all while it is mapped): deleted now where nobody holds them any more.
void RemoveDeletedCopies(const std::wstring& folder, const std::wstring& name) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + name + L".deleted-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void CloseIfOpen(HANDLE& handle) noexcept {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = nullptr;
}

} // namespace

struct SharedStateFile::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path;
    HANDLE mapping = nullptr;
    void* base = nullptr;
    std::uint64_t mapped = 0;
    // Named after the file's identity (volume and file index), so that
    // every process that opens the same file finds the same objects.
    std::wstring prefix;
    HANDLE writers = nullptr; // mutex
    HANDLE waitersSection = nullptr;
    std::atomic<std::uint32_t>* waiters = nullptr; // kBuckets counts
    std::atomic<HANDLE> semaphores[kBuckets]{};    // opened at first use

    ~Native() {
        for (auto& semaphore : semaphores) {
            if (HANDLE h = semaphore.load(std::memory_order_relaxed))
                CloseHandle(h);
        }
        if (waiters != nullptr)
            UnmapViewOfFile(waiters);
        CloseIfOpen(waitersSection);
        CloseIfOpen(writers);
        if (base != nullptr)
            UnmapViewOfFile(base);
        CloseIfOpen(mapping);
        CloseIfOpen(file);
    }

    std::uint32_t Bucket(const std::atomic<std::uint32_t>& word) const noexcept {
        const auto address = reinterpret_cast<std::uintptr_t>(&word);
        const auto start = reinterpret_cast<std::uintptr_t>(base);
        if (base == nullptr || address < start || address - start >= mapped)
            return 0;
        return static_cast<std::uint32_t>((address - start) / 4 % kBuckets);
    }

    // The bucket's semaphore, made or opened at its first use.
    HANDLE Semaphore(std::uint32_t bucket) noexcept {
        if (HANDLE h = semaphores[bucket].load(std::memory_order_acquire))
            return h;
        wchar_t name[160];
        std::swprintf(name, sizeof name / sizeof name[0], L"%ls-wake-%u", prefix.c_str(), bucket);
        HANDLE made = CreateSemaphoreW(nullptr, 0, LONG_MAX, name);
        if (made == nullptr)
            return nullptr;
        HANDLE expected = nullptr;
        if (!semaphores[bucket].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            CloseHandle(made);
            return expected;
        }
        return made;
    }
};

std::string SharedStateFile::DefaultFolder(const std::string& name) {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        length = GetTempPathW(MAX_PATH, buffer);
        if (length == 0 || length >= MAX_PATH)
            return {};
    }
    std::string folder = WidePath::Narrow(std::wstring(buffer, length));
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder + "\\" + name;
}

SharedStateFile::SharedStateFile(std::unique_ptr<Native> native, std::string path) noexcept
    : m_native(std::move(native)), m_path(std::move(path)) {}

SharedStateFile::~SharedStateFile() = default;

std::unique_ptr<SharedStateFile> SharedStateFile::Open(const std::string& folder, const std::string& name,
                                                       SharedFileProblem& problem, std::string& message) {
    problem = SharedFileProblem::None;
    message.clear();
    if (!IsAbsolute(folder)) {
        problem = SharedFileProblem::NotAbsolute;
        message = "state folder is not an absolute path: " + folder;
        return nullptr;
    }
    const std::wstring wideFolder = WidePath::Widen(folder);
    if (!CreatePrivateFolder(wideFolder) && GetLastError() != ERROR_ALREADY_EXISTS) {
        problem = SharedFileProblem::CannotCreate;
        message = SystemText("cannot create " + folder);
        return nullptr;
    }
    const DWORD folderAttributes = GetFileAttributesW(wideFolder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        problem = SharedFileProblem::CannotOpen;
        message = SystemText("cannot open " + folder);
        return nullptr;
    }
    // A link could lead anywhere.
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (folderAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        problem = SharedFileProblem::NotPrivate;
        message = folder + " is not a private folder of this user";
        return nullptr;
    }

    RemoveDeletedCopies(wideFolder, WidePath::Widen(name));
    std::string path = folder + "\\" + name;
    auto native = std::make_unique<Native>();
    native->path = WidePath::Widen(path);
    // Shared with every other user of the file, deletion included (a delete
    // renames the file aside first, so that a new one can be made).
    native->file = CreateFileW(native->path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (native->file == INVALID_HANDLE_VALUE) {
        problem = SharedFileProblem::CannotOpen;
        message = SystemText("cannot open " + path);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(native->file, &info)) {
        problem = SharedFileProblem::SystemError;
        message = SystemText("cannot examine " + path);
        return nullptr;
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        problem = SharedFileProblem::NotPrivate;
        message = path + " is not a private file of this user";
        return nullptr;
    }

    wchar_t prefix[96];
    std::swprintf(prefix, sizeof prefix / sizeof prefix[0], L"Local\\OryxSharedState-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    native->prefix = prefix;
    native->writers = CreateMutexW(nullptr, FALSE, (native->prefix + L"-writers").c_str());
    native->waitersSection = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                kBuckets * sizeof(std::uint32_t),
                                                (native->prefix + L"-waiters").c_str());
    if (native->waitersSection != nullptr)
        native->waiters = static_cast<std::atomic<std::uint32_t>*>(
            MapViewOfFile(native->waitersSection, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    if (native->writers == nullptr || native->waiters == nullptr) {
        problem = SharedFileProblem::SystemError;
        message = SystemText("cannot make the synchronisation objects of " + path);
        return nullptr;
    }
    return std::unique_ptr<SharedStateFile>(new SharedStateFile(std::move(native), std::move(path)));
}

bool SharedStateFile::Delete(const std::string& folder, const std::string& name) {
    const std::wstring path = WidePath::Widen(folder + "\\" + name);
    // A file still open elsewhere stays, pending deletion, under its name
    // until the last handle goes: moved aside first, the name is free at once.
    wchar_t suffix[64];
    std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".deleted-%lu-%llu",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long long>(GetTickCount64()));
    const std::wstring aside = path + suffix;
    if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    DeleteFileW(aside.c_str());
    return true;
}

bool SharedStateFile::GetSize(std::uint64_t& size) const {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(m_native->file, &value))
        return false;
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

bool SharedStateFile::SetSize(std::uint64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(m_native->file, position, nullptr, FILE_BEGIN) && SetEndOfFile(m_native->file);
}

bool SharedStateFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return size <= MAXDWORD && ReadFile(m_native->file, buffer, static_cast<DWORD>(size), &got, &at) &&
           got == size;
}

void* SharedStateFile::Map(std::uint64_t size, std::string& message) {
    if (m_native->base != nullptr)
        return m_native->base;
    m_native->mapping = CreateFileMappingW(m_native->file, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                           static_cast<DWORD>(size), nullptr);
    if (m_native->mapping == nullptr) {
        message = SystemText("CreateFileMapping");
        return nullptr;
    }
    void* base = MapViewOfFile(m_native->mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
    if (base == nullptr) {
        message = SystemText("MapViewOfFile");
        return nullptr;
    }
    m_native->base = base;
    m_native->mapped = size;
    return base;
}

LockResult SharedStateFile::LockWriters(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count() <= 0 ? 0 : timeout.count() >= INFINITE ? INFINITE - 1 : timeout.count();
    switch (WaitForSingleObject(m_native->writers, static_cast<DWORD>(ms))) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        // An abandoned mutex: its holder died inside an update, whose
        // unpublished copy the next writer overwrites.
        return LockResult::Locked;
    case WAIT_TIMEOUT:
        return LockResult::Busy;
    default:
        return LockResult::Failed;
    }
}

void SharedStateFile::UnlockWriters() noexcept {
    ReleaseMutex(m_native->writers);
}

SharedStateFile::ByteLock::~ByteLock() {
    HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    // Closing drops the lock too, but not necessarily at once.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(m_offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(m_offset) >> 32);
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
}

LockResult SharedStateFile::LockByte(std::int64_t offset, std::unique_ptr<ByteLock>& lock) const {
    lock.reset();
    // A handle of its own: locks belong to the file object of a handle.
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ReOpenFile(m_native->file, kAccess, kShare, 0);
    if (file == INVALID_HANDLE_VALUE)
        return LockResult::Failed;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error == ERROR_LOCK_VIOLATION ? LockResult::Busy : LockResult::Failed;
    }
    lock.reset(new ByteLock(reinterpret_cast<std::intptr_t>(file), offset));
    return LockResult::Locked;
}

bool SharedStateFile::IsByteLocked(std::int64_t offset) const {
    // Windows cannot ask who holds a lock: try to take it and give it back.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    if (LockFileEx(m_native->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        UnlockFileEx(m_native->file, 0, 1, 0, &at);
        return false;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION;
}

void SharedStateFile::Wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                           std::chrono::nanoseconds timeout) const noexcept {
    if (timeout.count() <= 0)
        return;
    const std::uint32_t bucket = m_native->Bucket(word);
    HANDLE semaphore = m_native->Semaphore(bucket);
    if (semaphore == nullptr) {
        // No semaphore to wait on: a short pause instead of a busy loop.
        Sleep(1);
        return;
    }
    // Long waits are cut to an hour: callers look again anyway.
    const std::int64_t ns = std::min<std::int64_t>(timeout.count(), 3'600'000'000'000);
    const DWORD ms = static_cast<DWORD>((ns + 999'999) / 1'000'000);
    // Counted first, then the word looked at: a waker that changed the word
    // after our look sees the count and releases the semaphore for us.
    std::atomic<std::uint32_t>& waiters = m_native->waiters[bucket];
    waiters.fetch_add(1, std::memory_order_seq_cst);
    if (word.load(std::memory_order_seq_cst) == expected)
        WaitForSingleObject(semaphore, ms);
    waiters.fetch_sub(1, std::memory_order_seq_cst);
}

void SharedStateFile::WakeAll(const std::atomic<std::uint32_t>& word) const noexcept {
    // The caller's change of the word comes before the look at the count.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::uint32_t bucket = m_native->Bucket(word);
    const std::uint32_t waiting = m_native->waiters[bucket].load(std::memory_order_seq_cst);
    if (waiting == 0)
        return;
    if (HANDLE semaphore = m_native->Semaphore(bucket))
        ReleaseSemaphore(semaphore, static_cast<LONG>(std::min<std::uint32_t>(waiting, LONG_MAX / 2)), nullptr);
}

} // namespace Oryx::Platform
