// The driver's path: libAuralis.so loaded as hosts load it, streaming from a
// simulated Kestrel installed in private folders. The host callback takes
// the time at entry and asks getSamplePosition for the device's position
// and signal time (device timing on), so latency is signal -> callback.
#include "StreamLatency.h"

#include "ComTypes.h"
#include "DriverIds.h"
#include "IAsio.h"

#include "Platform/Module.h"
#include "Platform/Registry.h"

#include "devsim/DeviceRegistry.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace streamlatency {

namespace {

using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

// The driver's settings key. SimulatedInstall writes its values under it in both registry views.
constexpr const char* kDriverKey =
    "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
// future() selector that makes getSamplePosition report the device's own
// position and signal time.
constexpr std::int32_t kDeviceTimingSelector = 0x44673033; // "Dg03"
// Thread names looked up with FindThreadByName: the device's clock thread and the driver's stream
// thread.
constexpr const char* kClockThreadName = "Kestrel clock";
constexpr const char* kStreamThreadName = "Auralis stream";

// What the host callbacks need; they are called without a context.
struct HostState {
    // Set by DriverSession::Start before createBuffers. The callbacks call getSamplePosition
    // through it.
    IASIO* driver = nullptr;
    Recording* recording = nullptr;
    // Set by RunDriverCycles; the callbacks then only count switches.
    bool countOnly = false;
    // The CPU the stream thread pins itself to on its first callback. A negative value leaves the
    // thread unpinned.
    int streamCpu = -1;
    // True only over the measured window. Switches outside that window still read the position but
    // record nothing.
    std::atomic<bool> armed{false};
    std::atomic<bool> first{true};
    ThreadReport stream; // written by the first callback, read after stop
    // Callbacks so far, counted in every mode. Both WaitForSwitches and the window's cycle count
    // read it.
    std::atomic<std::uint64_t> switches{0};
    // Reset requests from the driver, reported as resetRequests. Nothing else acts on them.
    std::atomic<std::uint64_t> resets{0};
};

// A single global, because the callbacks get no context. ResetHost has to clear it before each
// session, so only one session can run at a time.
HostState g_host;

// Rebuilds a 64-bit value from its two 32-bit halves: hi 1 and lo 5 give 4294967301.
std::uint64_t Join(std::uint32_t hi, std::uint32_t lo) noexcept {
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

// The host's work per buffer switch. Kept out of line so that a profile
// shows its cost apart from the driver's.
__attribute__((noinline)) void HostBufferSwitch(std::int32_t index) noexcept {
    HostState& host = g_host;
    if (!host.countOnly) {
        // Taken first, so the pinning and the position query that follow are not part of the
        // recorded latency.
        const std::int64_t entered = MonotonicNs();
        // True only on the first call after ResetHost, so the pinning and the thread report happen
        // once per session.
        if (host.first.exchange(false, std::memory_order_relaxed)) {
            // The stream thread is the driver's: pin it from inside.
            if (host.streamCpu >= 0)
                PinThread(0, host.streamCpu);
            host.stream = ReadThreadReport(0);
        }
        ASIOSamples position{};
        ASIOTimeStamp stamp{};
        // Queried on every call, armed or not, so each call does the same work.
        host.driver->getSamplePosition(&position, &stamp);
        if (host.armed.load(std::memory_order_relaxed)) {
            host.recording->Add(entered - static_cast<std::int64_t>(Join(stamp.hi, stamp.lo)),
                                static_cast<std::int64_t>(Join(position.hi, position.lo)), index);
        }
    }
    // The release store pairs with the acquire loads in WaitForSwitches and RunDriver.
    host.switches.fetch_add(1, std::memory_order_release);
}

void OnBufferSwitch(std::int32_t index, ASIOBool) {
    HostBufferSwitch(index);
}

// Both kinds of callback do the same work; the time info is handed back untouched.
ASIOTime* OnBufferSwitchTimeInfo(ASIOTime* time, std::int32_t index, ASIOBool) {
    HostBufferSwitch(index);
    return time;
}

void OnSampleRateDidChange(ASIOSampleRate) {}

std::int32_t OnAsioMessage(std::int32_t selector, std::int32_t value, void*, double*) {
    switch (selector) {
    // Claims support only for time info and reset requests.
    case kAsioSelectorSupported:
        return value == kAsioSupportsTimeInfo || value == kAsioResetRequest ? 1 : 0;
    case kAsioEngineVersion:
        return 2;
    case kAsioSupportsTimeInfo:
        return 1;
    // Counted and acknowledged with 1. The host does nothing else about it.
    case kAsioResetRequest:
        g_host.resets.fetch_add(1, std::memory_order_relaxed);
        return 1;
    default:
        return 0;
    }
}

// Listed in the field order of ASIOCallbacks. As a global, it outlives every session.
ASIOCallbacks g_callbacks{&OnBufferSwitch, &OnSampleRateDidChange, &OnAsioMessage, &OnBufferSwitchTimeInfo};

DllGetClassObjectFunction DriverEntry(std::string& error) {
    // Loaded once for the program, as hosts keep a library in use.
    static auto* const module = new Oryx::Platform::Module();
    // A failed load is tried again on the next call, because IsLoaded stays false.
    if (!module->IsLoaded() && !module->Load(AURALIS_LIBRARY_PATH)) {
        error = "cannot load the driver: " + module->ErrorText();
        return nullptr;
    }
    // Resolved again on every call. Returns null, with error set, when the symbol is missing.
    const auto entry = module->ResolveFunction<DllGetClassObjectFunction>("DllGetClassObject");
    if (entry == nullptr)
        error = "the driver has no DllGetClassObject";
    return entry;
}

bool SetText(RegistryRoot root, const std::string& path, const char* name, const std::string& text,
             RegistryView view, std::string& error) {
    const auto result = Registry::SetString(root, path, name, text, view);
    if (!result.Ok())
        error = "cannot write " + path + ": " + result.Error().message;
    return result.Ok();
}

// One driver object from creation to release: created, initialised, its
// buffers made for every channel, device timing on, started.
class DriverSession {
public:
    DriverSession() = default;
    ~DriverSession() { Close(); }
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    // Each step has to succeed before the next one runs. On a failure, m_driver, m_buffers and
    // m_started record how far Start got, so Close undoes exactly that much.
    bool Start(std::int32_t bufferSize, std::string& error) {
        const DllGetClassObjectFunction entry = DriverEntry(error);
        if (entry == nullptr)
            return false;
        IClassFactory* factory = nullptr;
        if (entry(&CLSID_CorvaneASIO, &IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK ||
            factory == nullptr) {
            error = "DllGetClassObject failed";
            return false;
        }
        const HRESULT created =
            factory->CreateInstance(nullptr, CLSID_CorvaneASIO, reinterpret_cast<void**>(&m_driver));
        // The factory is released whether or not creation succeeded.
        factory->Release();
        if (created != S_OK || m_driver == nullptr) {
            m_driver = nullptr;
            error = "CreateInstance failed";
            return false;
        }
        // m_driver stays set when init fails, so Close still releases it.
        if (m_driver->init(nullptr) != ASIOTrue) {
            char text[128] = {};
            m_driver->getErrorMessage(text);
            error = std::string("init failed: ") + text;
            return false;
        }
        ASIOSampleRate rate = 0;
        // The rate is compared exactly with kSampleRate; any other device rate ends the session.
        if (m_driver->getSampleRate(&rate) != ASE_OK || rate != kSampleRate) {
            error = "the device does not run at 48 kHz";
            return false;
        }
        std::int32_t inputs = 0;
        std::int32_t outputs = 0;
        if (m_driver->getChannels(&inputs, &outputs) != ASE_OK) {
            error = "getChannels failed";
            return false;
        }
        std::vector<ASIOBufferInfo> infos;
        // All inputs come first, then all outputs, each numbered from zero. With 8 inputs, i = 10
        // becomes output channel 2.
        for (std::int32_t i = 0; i < inputs + outputs; ++i)
            infos.push_back(
                ASIOBufferInfo{i < inputs ? ASIOTrue : ASIOFalse, i < inputs ? i : i - inputs, {}});
        // Published before createBuffers, so it is in place before any callback runs.
        g_host.driver = m_driver;
        if (m_driver->createBuffers(infos.data(), inputs + outputs, bufferSize, &g_callbacks) != ASE_OK) {
            error = "createBuffers failed at " + std::to_string(bufferSize) + " frames";
            return false;
        }
        // Marked before the later steps, so a failing future or start still gets disposeBuffers.
        m_buffers = true;
        if (m_driver->future(kDeviceTimingSelector, nullptr) != ASE_SUCCESS) {
            error = "device timing (\"Dg03\") refused";
            return false;
        }
        if (m_driver->start() != ASE_OK) {
            error = "start failed";
            return false;
        }
        m_started = true;
        return true;
    }

    // Undoes Start in reverse order: stop, disposeBuffers, Release. Clearing m_driver means a
    // second call, such as the destructor's after an explicit Close, does nothing.
    void Close() {
        if (m_driver == nullptr)
            return;
        if (m_started)
            m_driver->stop();
        if (m_buffers)
            m_driver->disposeBuffers();
        m_driver->Release();
        m_driver = nullptr;
        m_started = m_buffers = false;
    }

private:
    IASIO* m_driver = nullptr;
    bool m_buffers = false;
    bool m_started = false;
};

// Waits until the host has seen `count` buffer switches; false at the
// timeout.
bool WaitForSwitches(std::uint64_t count, std::chrono::milliseconds timeout) {
    // Polled every 2 ms against a steady-clock deadline.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (g_host.switches.load(std::memory_order_acquire) < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Up to 100 tries, 10 ms apart, about a second in all. Returns 0 when no thread has the name.
pid_t WaitForThread(const char* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const pid_t tid = FindThreadByName(name); tid != 0)
            return tid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Must run before a DriverSession starts. The driver pointer stays null until Start sets it, and
// armed stays false until RunDriver's window opens.
void ResetHost(Recording* recording, bool countOnly, int streamCpu) {
    g_host.driver = nullptr;
    g_host.recording = recording;
    g_host.countOnly = countOnly;
    g_host.streamCpu = streamCpu;
    g_host.armed.store(false);
    g_host.first.store(true);
    g_host.stream = ThreadReport{};
    g_host.switches.store(0);
    g_host.resets.store(0);
}

} // namespace

// Holds the temporary folder, each environment variable that was changed together with its earlier
// value (or none), and the simulated device registry.
struct SimulatedInstall::Impl {
    std::string dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
    std::unique_ptr<devsim::DeviceRegistry> devices;

    // The old value is saved before it is overwritten. A name set twice is saved twice, and
    // restoring in reverse order leaves it at its first saved value.
    void SetEnv(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        savedEnv.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
};

// Builds a private install: a temporary folder for registry and runtime data, environment
// variables pointing into it, the registry values the driver reads, and one plugged simulated
// device. Any failure stops at that step with m_error set, and the destructor undoes whatever was
// done.
SimulatedInstall::SimulatedInstall() : m_impl(new Impl) {
    std::string pattern = (std::filesystem::temp_directory_path() / "stream-latency-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        m_error = "cannot create a temporary folder";
        return;
    }
    m_impl->dir = pattern;
    const std::string registry = pattern + "/registry";
    const std::string runtime = pattern + "/run";
    std::error_code ignored;
    std::filesystem::create_directory(registry, ignored);
    std::filesystem::create_directory(runtime, ignored);
    // Owner-only access, as XDG_RUNTIME_DIR is specified to have.
    chmod(runtime.c_str(), 0700);
    m_impl->SetEnv("KESTREL_REGISTRY", registry);
    m_impl->SetEnv("XDG_RUNTIME_DIR", runtime);
    // A message box of the driver goes to a file, never to a display.
    m_impl->SetEnv("ORYX_MESSAGE_BOX_LOG", pattern + "/message-boxes.log");

    // What the installation writes: the driver key, the ASIO and COM
    // registration, the kernel driver's service entry.
    const std::string software = HWLINK_SOFTWARE_DIR;
    // Written in both the 64-bit and 32-bit views. The first failed write returns with m_error
    // set.
    for (const RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
        if (!SetText(RegistryRoot::LocalMachine, kDriverKey, "SoftwarePath", software, view, m_error) ||
            !SetText(RegistryRoot::LocalMachine, kDriverKey, "HwlinkLib", HWLINK_LIBRARY_FILE, view,
                     m_error) ||
            !SetText(RegistryRoot::LocalMachine, kDriverKey, "ControlPanelApp", "Kestrel", view, m_error) ||
            !SetText(RegistryRoot::LocalMachine, kDriverKey, "DriverName", "Kestrel", view, m_error) ||
            !SetText(RegistryRoot::LocalMachine, "Software\\ASIO\\Kestrel ASIO", "CLSID", kDriverClassIdText,
                     view, m_error) ||
            !SetText(RegistryRoot::ClassesRoot,
                     std::string("CLSID\\") + kDriverClassIdText + "\\InprocServer32", "",
                     AURALIS_LIBRARY_PATH, view, m_error))
            return;
    }
    // The service entry is written in the native view only.
    if (!SetText(RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\KestrelKs", "ImagePath",
                 KESTREL_KERNEL_SIM_PATH, RegistryView::Native, m_error))
        return;

    // One Kestrel at 48 kHz whose buffer sizes go down to 32 frames.
    devsim::Status status = devsim::Status::Ok;
    std::string message;
    // Opened only after the environment variables above have been set.
    m_impl->devices = devsim::DeviceRegistry::Open(&status, &message);
    if (m_impl->devices == nullptr) {
        m_error = "cannot open the simulated devices: " + message;
        return;
    }
    devsim::PlugOptions options;
    options.sampleRate = kSampleRate;
    // Buffer sizes from 32 to 2048 frames.
    options.bufferRange = devsim::BufferSizeRange{32, 2048, -1};
    std::vector<devsim::DeviceId> ids;
    if (m_impl->devices->Plug(options, 1, &ids) != devsim::Status::Ok || ids.empty()) {
        m_error = "cannot plug a simulated Kestrel";
        return;
    }
    // The device id's two hex halves name the instance key. LastPath gets m_devicePath, which is
    // built from the whole id.
    const std::string instance =
        std::string(kDriverKey) + "\\" + ids[0].FirstHalfHex() + "\\Instances\\" + ids[0].SecondHalfHex();
    m_devicePath = "/dev/kestrel/" + ids[0].ToHex();
    SetText(RegistryRoot::LocalMachine, instance, "LastPath", m_devicePath,
            RegistryView::Bits32, m_error);
}

// Undoes the constructor in reverse: the simulated devices first, then the environment in reverse
// order of saving, then the folder. Each step also works after a constructor that stopped partway.
SimulatedInstall::~SimulatedInstall() {
    m_impl->devices.reset();
    for (auto it = m_impl->savedEnv.rbegin(); it != m_impl->savedEnv.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    if (!m_impl->dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_impl->dir, ignored);
    }
    delete m_impl;
}

// Starts a session, pins the device's clock thread, waits for the first switch, then records only
// while armed over seconds after the warm-up. Each early return closes the session through its
// destructor.
SideResult RunDriver(std::int32_t bufferSize, const Placement& placement, double seconds) {
    SideResult result;
    Recording recording(CyclesFor(seconds, bufferSize));
    // The waiter CPU goes to the stream thread, which pins itself on its first callback.
    ResetHost(&recording, false, placement.waiterCpu);
    DriverSession session;
    if (!session.Start(bufferSize, result.error))
        return result;

    // The device's clock thread runs in this process: found by its name.
    const pid_t clock = WaitForThread(kClockThreadName);
    if (clock == 0) {
        result.error = "no thread named \"Kestrel clock\"";
        return result;
    }
    PinThread(clock, placement.deviceCpu);
    if (!WaitForSwitches(1, std::chrono::seconds(2))) {
        result.error = "no buffer switch within 2 s of start";
        return result;
    }
    // Looked up only after the first switch has come through.
    const pid_t stream = FindThreadByName(kStreamThreadName);
    if (stream == 0) {
        result.error = "no thread named \"Auralis stream\"";
        return result;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
    // The start counters and switch count are taken before arming and the end ones after
    // disarming, so both sets bracket the same window.
    const ThreadCounters streamStart = ReadThreadCounters(stream);
    const ThreadCounters clockStart = ReadThreadCounters(clock);
    const std::uint64_t switchesStart = g_host.switches.load(std::memory_order_acquire);
    g_host.armed.store(true, std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    g_host.armed.store(false, std::memory_order_relaxed);
    // Switches over the window stand in for the cycle count of both threads' counters.
    const std::uint64_t switches = g_host.switches.load(std::memory_order_acquire) - switchesStart;
    result.waiterCounters = CountersBetween(streamStart, ReadThreadCounters(stream), switches);
    result.deviceCounters = CountersBetween(clockStart, ReadThreadCounters(clock), switches);
    // Read before Close, while the clock thread is still running.
    result.device = ReadThreadReport(clock);
    // stop waits for the stream thread: its writes are ours to read then.
    session.Close();
    // Read only after Close, because the first callback writes it on the stream thread.
    result.waiter = g_host.stream;
    result.resetRequests = g_host.resets.load();
    result.summary = recording.Summarise(bufferSize);
    result.latencies = recording.Latencies();
    result.dropped = recording.Dropped();
    result.ok = true;
    return result;
}

// Runs count-only callbacks until at least cycles switches have occurred. Returns the final count,
// which can exceed cycles by the switches that arrive before stop, or 0 with error set.
std::uint64_t RunDriverCycles(std::int32_t bufferSize, std::uint64_t cycles, std::string& error) {
    ResetHost(nullptr, true, -1);
    DriverSession session;
    if (!session.Start(bufferSize, error))
        return 0;
    // Slow under an instrumenting tool: allow a long time.
    const auto period = std::chrono::microseconds(1'000'000LL * bufferSize / kSampleRate);
    // 60 s plus 200 periods per cycle: 1000 cycles of 64 frames allow about 327 s.
    const auto timeout = std::chrono::seconds(60) + period * static_cast<std::int64_t>(cycles) * 200;
    if (!WaitForSwitches(cycles, std::chrono::duration_cast<std::chrono::milliseconds>(timeout))) {
        error = "only " + std::to_string(g_host.switches.load()) + " buffer switches before the timeout";
        return 0;
    }
    session.Close();
    return g_host.switches.load();
}

} // namespace streamlatency
