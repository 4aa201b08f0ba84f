// Windows: the driver and the simulated kernel driver are DLLs with the C and
// C++ runtimes linked in. What they call from other DLLs goes through their
// import tables, which Attach patches: the C runtime's allocation functions
// (msvcrt.dll) and kernel32's locks (critical sections, slim reader/writer
// locks, and waits on a mutex object). Their winpthreads locks (std::mutex,
// pthread_mutex_lock & co.) are linked in and never imported: the test links
// builds of the two DLLs from the same sources and options with those calls
// wrapped at link time (RealTimeLockWraps.cpp), which report each call to this
// program's exported RealTimeCountingLock. The program itself is linked with
// the same wrapping and has its allocation imports patched, so the host's
// callback is counted the same way.
// Not counted: calls made inside system DLLs (msvcrt's own use of its heap,
// Wine), allocations straight from the system heap (HeapAlloc, LocalAlloc)
// unless imported by the two DLLs, and the locks of the device interface
// library (Hwlink.dll, not on either thread's path while streaming).
#include "RealTimeCounting.h"
#include "RealTimeCountingHooks.h"
#include "RealTimeLockWraps.h"

#include "Platform/Avrt.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <windows.h>

using auralis_test::realtime::CountAllocation;
using auralis_test::realtime::CountLock;
using auralis_test::realtime::CountsHere;

namespace {

// The calling thread is one of the real-time threads: looked up by its
// description, and once seen named as one of ours kept in a TLS slot (no
// thread_local: its emulation allocates on first use). Only that is kept: a
// thread counted while it starts is looked at again once it has its name.
const DWORD g_tlsSlot = TlsAlloc();

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

GetThreadDescriptionFunction ThreadDescriptionFunction() {
    static const auto function = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel != nullptr ? reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
                                       GetProcAddress(kernel, "GetThreadDescription")))
                                 : nullptr;
    }();
    return function;
}

bool IsRealTimeThread() noexcept {
    if (TlsGetValue(g_tlsSlot) != nullptr)
        return true;
    bool realTime = false;
    if (const GetThreadDescriptionFunction describe = ThreadDescriptionFunction()) {
        PWSTR description = nullptr;
        if (SUCCEEDED(describe(GetCurrentThread(), &description)) && description != nullptr) {
            realTime = std::wcscmp(description, L"Auralis stream") == 0 ||
                       std::wcscmp(description, L"Kestrel clock") == 0;
            LocalFree(description);
        }
    }
    if (realTime)
        TlsSetValue(g_tlsSlot, reinterpret_cast<void*>(1));
    return realTime;
}

// Whether the handle is a mutex object (a wait on it takes a lock; waits on
// events, semaphores and timers are how the threads sleep).
struct CountedString {
    USHORT length;
    USHORT maximumLength;
    PWSTR buffer;
};
struct ObjectTypeInformation {
    CountedString typeName;
    ULONG reserved[32];
};
using NtQueryObjectFunction = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr int kObjectTypeInformation = 2;

// Looked up by Attach: a function-local static would lock on first use, on
// the counted thread.
std::atomic<NtQueryObjectFunction> g_queryObject{nullptr};

bool IsMutex(HANDLE handle) noexcept {
    const NtQueryObjectFunction query = g_queryObject.load(std::memory_order_relaxed);
    if (query == nullptr || handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    alignas(8) unsigned char buffer[512] = {};
    if (query(handle, kObjectTypeInformation, buffer, sizeof buffer, nullptr) < 0)
        return false;
    const CountedString& name = reinterpret_cast<const ObjectTypeInformation*>(buffer)->typeName;
    constexpr wchar_t kMutant[] = L"Mutant";
    return name.buffer != nullptr && name.length == sizeof kMutant - sizeof(wchar_t) &&
           std::memcmp(name.buffer, kMutant, name.length) == 0;
}

void CountWait(const HANDLE* handles, DWORD count) noexcept {
    if (!CountsHere())
        return;
    for (DWORD i = 0; i < count; ++i) {
        if (IsMutex(handles[i])) {
            CountLock();
            return;
        }
    }
}

// The replaced functions. Each counting function keeps the address of the
// function it replaced (the same in every module that imports it).
template <auto Counted> struct Original { static inline std::atomic<decltype(Counted)> function{nullptr}; };

#define ORIGINAL(counted) Original<&counted>::function.load(std::memory_order_relaxed)

void* __cdecl CountedMalloc(std::size_t size) {
    CountAllocation();
    return ORIGINAL(CountedMalloc)(size);
}
void* __cdecl CountedCalloc(std::size_t count, std::size_t size) {
    CountAllocation();
    return ORIGINAL(CountedCalloc)(count, size);
}
void* __cdecl CountedRealloc(void* pointer, std::size_t size) {
    CountAllocation();
    return ORIGINAL(CountedRealloc)(pointer, size);
}
void* __cdecl CountedAlignedMalloc(std::size_t size, std::size_t alignment) {
    CountAllocation();
    return ORIGINAL(CountedAlignedMalloc)(size, alignment);
}
void* __cdecl CountedAlignedRealloc(void* pointer, std::size_t size, std::size_t alignment) {
    CountAllocation();
    return ORIGINAL(CountedAlignedRealloc)(pointer, size, alignment);
}
char* __cdecl CountedStrdup(const char* text) {
    CountAllocation();
    return ORIGINAL(CountedStrdup)(text);
}
wchar_t* __cdecl CountedWcsdup(const wchar_t* text) {
    CountAllocation();
    return ORIGINAL(CountedWcsdup)(text);
}
LPVOID WINAPI CountedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    CountAllocation();
    return ORIGINAL(CountedHeapAlloc)(heap, flags, size);
}
LPVOID WINAPI CountedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID pointer, SIZE_T size) {
    CountAllocation();
    return ORIGINAL(CountedHeapReAlloc)(heap, flags, pointer, size);
}
HLOCAL WINAPI CountedLocalAlloc(UINT flags, SIZE_T size) {
    CountAllocation();
    return ORIGINAL(CountedLocalAlloc)(flags, size);
}

void WINAPI CountedEnterCriticalSection(LPCRITICAL_SECTION section) {
    CountLock();
    ORIGINAL(CountedEnterCriticalSection)(section);
}
BOOL WINAPI CountedTryEnterCriticalSection(LPCRITICAL_SECTION section) {
    CountLock();
    return ORIGINAL(CountedTryEnterCriticalSection)(section);
}
void WINAPI CountedAcquireSRWLockExclusive(PSRWLOCK lock) {
    CountLock();
    ORIGINAL(CountedAcquireSRWLockExclusive)(lock);
}
void WINAPI CountedAcquireSRWLockShared(PSRWLOCK lock) {
    CountLock();
    ORIGINAL(CountedAcquireSRWLockShared)(lock);
}
DWORD WINAPI CountedWaitForSingleObject(HANDLE handle, DWORD timeout) {
    CountWait(&handle, 1);
    return ORIGINAL(CountedWaitForSingleObject)(handle, timeout);
}
DWORD WINAPI CountedWaitForSingleObjectEx(HANDLE handle, DWORD timeout, BOOL alertable) {
    CountWait(&handle, 1);
    return ORIGINAL(CountedWaitForSingleObjectEx)(handle, timeout, alertable);
}
DWORD WINAPI CountedWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD timeout) {
    CountWait(handles, count);
    return ORIGINAL(CountedWaitForMultipleObjects)(count, handles, all, timeout);
}
DWORD WINAPI CountedWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL all, DWORD timeout,
                                             BOOL alertable) {
    CountWait(handles, count);
    return ORIGINAL(CountedWaitForMultipleObjectsEx)(count, handles, all, timeout, alertable);
}

// The stream thread's request to the multimedia class library: the driver
// looks avrt.dll's functions up by name, so its GetProcAddress is patched to
// hand out recorders that forward to the real ones.
std::atomic<bool> g_classAsked{false};
std::atomic<bool> g_classAskedOnStreamThread{false};
char g_taskName[32] = {};
std::atomic<int> g_avrtPriority{-1};
std::atomic<Oryx::Platform::AvSetMmThreadCharacteristicsAFunction> g_setCharacteristics{nullptr};
std::atomic<Oryx::Platform::AvSetMmThreadPriorityFunction> g_setPriority{nullptr};

void* ORYX_AVRT_CALL RecordedSetCharacteristics(const char* taskName, std::uint32_t* taskIndex) {
    if (!g_classAsked.exchange(true)) {
        std::strncpy(g_taskName, taskName != nullptr ? taskName : "", sizeof g_taskName - 1);
        g_classAskedOnStreamThread = IsRealTimeThread();
    }
    return g_setCharacteristics.load()(taskName, taskIndex);
}

std::int32_t ORYX_AVRT_CALL RecordedSetPriority(void* handle, std::int32_t priority) {
    g_avrtPriority.store(priority);
    return g_setPriority.load()(handle, priority);
}

FARPROC WINAPI CountedGetProcAddress(HMODULE module, LPCSTR name) {
    const FARPROC found = ORIGINAL(CountedGetProcAddress)(module, name);
    // Ordinals are numbers below 64 Ki in the pointer's place.
    if (found == nullptr || reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF)
        return found;
    if (std::strcmp(name, Oryx::Platform::kAvSetMmThreadCharacteristicsAName) == 0) {
        g_setCharacteristics = reinterpret_cast<Oryx::Platform::AvSetMmThreadCharacteristicsAFunction>(
            reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordedSetCharacteristics));
    }
    if (std::strcmp(name, Oryx::Platform::kAvSetMmThreadPriorityName) == 0) {
        g_setPriority =
            reinterpret_cast<Oryx::Platform::AvSetMmThreadPriorityFunction>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordedSetPriority));
    }
    return found;
}

struct Replacement {
    const char* library; // lower case
    const char* name;
    void* counted;
    void (*keep)(void* original);
};

template <auto Counted> void Keep(void* original) {
    decltype(Counted) expected = nullptr;
    Original<Counted>::function.compare_exchange_strong(expected,
                                                        reinterpret_cast<decltype(Counted)>(original));
}

#define REPLACE(library, name, counted)                                                                      \
    Replacement {                                                                                            \
        library, #name, reinterpret_cast<void*>(&counted), &Keep<&counted>                                   \
    }

const Replacement kAllocations[] = {
    REPLACE("msvcrt.dll", malloc, CountedMalloc),
    REPLACE("msvcrt.dll", calloc, CountedCalloc),
    REPLACE("msvcrt.dll", realloc, CountedRealloc),
    REPLACE("msvcrt.dll", _aligned_malloc, CountedAlignedMalloc),
    REPLACE("msvcrt.dll", _aligned_realloc, CountedAlignedRealloc),
    REPLACE("msvcrt.dll", _strdup, CountedStrdup),
    REPLACE("msvcrt.dll", _wcsdup, CountedWcsdup),
    REPLACE("kernel32.dll", HeapAlloc, CountedHeapAlloc),
    REPLACE("kernel32.dll", HeapReAlloc, CountedHeapReAlloc),
    REPLACE("kernel32.dll", LocalAlloc, CountedLocalAlloc),
};

const Replacement kLocks[] = {
    REPLACE("kernel32.dll", EnterCriticalSection, CountedEnterCriticalSection),
    REPLACE("kernel32.dll", TryEnterCriticalSection, CountedTryEnterCriticalSection),
    REPLACE("kernel32.dll", AcquireSRWLockExclusive, CountedAcquireSRWLockExclusive),
    REPLACE("kernel32.dll", AcquireSRWLockShared, CountedAcquireSRWLockShared),
    REPLACE("kernel32.dll", WaitForSingleObject, CountedWaitForSingleObject),
    REPLACE("kernel32.dll", WaitForSingleObjectEx, CountedWaitForSingleObjectEx),
    REPLACE("kernel32.dll", WaitForMultipleObjects, CountedWaitForMultipleObjects),
    REPLACE("kernel32.dll", WaitForMultipleObjectsEx, CountedWaitForMultipleObjectsEx),
};

const Replacement kClassLookup[] = {
    REPLACE("kernel32.dll", GetProcAddress, CountedGetProcAddress),
};

bool SameLibrary(const char* imported, const char* wanted) {
    for (; *imported != '\0' && *wanted != '\0'; ++imported, ++wanted) {
        const char lower =
            *imported >= 'A' && *imported <= 'Z' ? static_cast<char>(*imported - 'A' + 'a') : *imported;
        if (lower != *wanted)
            return false;
    }
    return *imported == *wanted;
}

// Calls visit(library, name, slot) for each import by name of the module
// (its import address table slot).
template <class Visit> void ForEachImport(HMODULE module, Visit&& visit) {
    auto* const base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return;
    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        if (import->OriginalFirstThunk == 0)
            continue;
        const char* library = reinterpret_cast<const char*>(base + import->Name);
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            visit(library, reinterpret_cast<const char*>(byName->Name),
                  reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
}

// Replaces the module's imports named in the tables; false when a slot could
// not be written.
template <std::size_t... N> bool Patch(HMODULE module, const Replacement (&... tables)[N]) {
    bool written = true;
    ForEachImport(module, [&](const char* library, const char* name, void** slot) {
        auto replace = [&](const Replacement* begin, const Replacement* end) {
            for (const Replacement* r = begin; r != end; ++r) {
                if (!SameLibrary(library, r->library) || std::strcmp(name, r->name) != 0 ||
                    *slot == r->counted)
                    continue;
                DWORD oldProtection = 0;
                if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtection)) {
                    written = false;
                    return;
                }
                r->keep(*slot);
                *slot = r->counted;
                VirtualProtect(slot, sizeof(void*), oldProtection, &oldProtection);
            }
        };
        (replace(std::begin(tables), std::end(tables)), ...);
    });
    return written;
}

template <class Function> void* Address(Function function) {
    return reinterpret_cast<void*>(function);
}

// What the module's import of the function now calls, or nullptr.
void* ImportTarget(HMODULE module, const char* wantedLibrary, const char* wantedName) {
    void* target = nullptr;
    ForEachImport(module, [&](const char* library, const char* name, void** slot) {
        if (SameLibrary(library, wantedLibrary) && std::strcmp(name, wantedName) == 0)
            target = *slot;
    });
    return target;
}

// Whether mutex objects are told apart from events (checked once, on this
// system, before it is relied on).
bool TellsMutexesApart() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const bool apart = mutex != nullptr && event != nullptr && IsMutex(mutex) && !IsMutex(event);
    if (mutex != nullptr)
        CloseHandle(mutex);
    if (event != nullptr)
        CloseHandle(event);
    return apart;
}

std::string ModuleName(HMODULE module) {
    char name[MAX_PATH] = {};
    GetModuleFileNameA(module, name, MAX_PATH);
    return name;
}

// The module this program loaded from the path, if loaded.
HMODULE LoadedModule(const char* path) {
    HMODULE module = nullptr;
    std::string native(path);
    for (char& c : native)
        if (c == '/')
            c = '\\';
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, native.c_str(), &module))
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path, &module);
    return module;
}

} // namespace

// Winpthreads lock calls of this program (the host's callback), wrapped at
// link time (RealTimeLockWraps.cpp).
extern "C" void RealTimeLockCalled() noexcept {
    CountLock();
}

extern "C" {
// Called by the wrapped lock functions of the counted DLLs.
__declspec(dllexport) void RealTimeCountingLock() {
    CountLock();
}
}

namespace auralis_test::realtime {

bool Counting() {
    return true;
}

const char* NotCountingReason() {
    return "";
}

std::string Attach() {
    if (g_tlsSlot == TLS_OUT_OF_INDEXES)
        return "no thread-local slot";
    if (ThreadDescriptionFunction() == nullptr)
        return "the system has no GetThreadDescription: the threads cannot be told apart";
    HMODULE driver = LoadedModule(AURALIS_LIBRARY_PATH);
    HMODULE kernel = LoadedModule(KESTREL_KERNEL_SIM_PATH);
    if (driver == nullptr)
        return std::string("the driver is not loaded: ") + AURALIS_LIBRARY_PATH;
    if (kernel == nullptr)
        return std::string("the simulated kernel driver is not loaded: ") + KESTREL_KERNEL_SIM_PATH;
    g_queryObject = reinterpret_cast<NtQueryObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (g_queryObject.load() == nullptr)
        return "ntdll.dll has no NtQueryObject: waits on mutex objects cannot be told apart";
    if (!TellsMutexesApart())
        return "NtQueryObject does not tell a mutex from an event";
    // The host's callback: its allocations through the same patching.
    const HMODULE program = GetModuleHandleW(nullptr);
    if (!Patch(program, kAllocations) ||
        ImportTarget(program, "msvcrt.dll", "malloc") != Address(&CountedMalloc))
        return "cannot patch this program's malloc import";
    for (HMODULE module : {driver, kernel}) {
        if (!Patch(module, kAllocations, kLocks, kClassLookup))
            return "cannot write the import table of " + ModuleName(module);
        // Each imports the C runtime's malloc and kernel32's waits.
        if (ImportTarget(module, "msvcrt.dll", "malloc") != Address(&CountedMalloc) ||
            ImportTarget(module, "kernel32.dll", "WaitForSingleObject") !=
                Address(&CountedWaitForSingleObject))
            return ModuleName(module) + " does not import malloc and WaitForSingleObject as expected";
    }
    if (ImportTarget(driver, "kernel32.dll", "GetProcAddress") != Address(&CountedGetProcAddress))
        return ModuleName(driver) + " does not import GetProcAddress";
    return {};
}

bool OnRealTimeThread() noexcept {
    return IsRealTimeThread();
}

void NoteStreamThread() {
    // The class is seen through the driver's request to avrt.dll (Wine's
    // avrt.dll changes no priority, so the thread itself shows nothing).
}

std::optional<std::string> StreamClass() {
    if (!g_classAsked.load())
        return std::string("nothing asked of avrt.dll");
    return std::string(g_classAskedOnStreamThread.load() ? "stream thread: " : "another thread: ") +
           g_taskName + ", priority " + std::to_string(g_avrtPriority.load());
}

std::string ExpectedStreamClass() {
    return std::string("stream thread: Pro Audio, priority ") +
           std::to_string(Oryx::Platform::kAvrtPriorityCritical);
}

std::string StreamClassUnseenReason() {
    return "";
}

} // namespace auralis_test::realtime
