/*
 * Implements the shared fixture and helpers that the ASIO tests build on. SetUp makes a private
 * temp folder with registry and runtime subfolders and points environment variables at them. It
 * then writes the driver's registry entries and opens the simulated-device registry, and TearDown
 * undoes these steps in reverse order. Tests plug simulated devices, which also records each
 * device's LastPath, and read or change device state. They create drivers through the class
 * factory of the driver library, which is loaded once per process. The host callbacks are plain
 * functions, and they record what the driver sends into the HostRecorder singleton, which SetUp
 * clears for each test.
 */
#include "AuralisTestSupport.h"

#include "Platform/Module.h"
#include "Platform/Registry.h"
#include "Support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace auralis_test {

using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

// If loading throws, the static is left uninitialised, so the next call tries the load again
// rather than reusing a half-built table.
const DriverLibrary& DriverLibrary::Get() {
    static const DriverLibrary library = [] {
        // Loaded for the rest of the program, as hosts keep a library that
        // is in use.
        static auto* const loaded = new Oryx::Platform::Module();
        Oryx::Platform::Module& module = *loaded;
        // A load failure surfaces as an exception from Get, not as a gtest failure.
        if (!module.Load(AURALIS_LIBRARY_PATH))
            throw std::runtime_error("cannot load the driver: " + module.ErrorText());
        DriverLibrary functions;
        functions.getClassObject = module.ResolveFunction<DllGetClassObjectFunction>("DllGetClassObject");
        functions.canUnloadNow = module.ResolveFunction<DllCanUnloadNowFunction>("DllCanUnloadNow");
        functions.registerServer = module.ResolveFunction<DllRegisterServerFunction>("DllRegisterServer");
        functions.unregisterServer =
            module.ResolveFunction<DllUnregisterServerFunction>("DllUnregisterServer");
        return functions;
    }();
    return library;
}

// The ASIO callbacks carry no context pointer, so they can only reach the recorder through this
// process-wide instance.
HostRecorder& HostRecorder::Get() {
    static HostRecorder recorder;
    return recorder;
}

namespace {

// Buffers are not processed here; these tests only watch messages and rate changes.
void BufferSwitch(std::int32_t, ASIOBool) {}

void SampleRateDidChange(ASIOSampleRate rate) {
    HostRecorder& host = HostRecorder::Get();
    host.lastRate = rate;
    ++host.rateChanges;
}

// Only kAsioSupportsTimeInfo gets a non-zero answer, and only while answerTimeInfo is set; reset
// requests are counted but answered with 0, like every other selector.
std::int32_t AsioMessage(std::int32_t selector, std::int32_t, void*, double*) {
    HostRecorder& host = HostRecorder::Get();
    if (selector == kAsioSupportsTimeInfo) {
        ++host.timeInfoQueries;
        return host.answerTimeInfo ? 1 : 0;
    }
    if (selector == kAsioResetRequest)
        ++host.resetRequests;
    return 0;
}

ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, std::int32_t, ASIOBool) {
    return time;
}

// The initialiser order follows the ASIOCallbacks fields: bufferSwitch, sampleRateDidChange,
// asioMessage, bufferSwitchTimeInfo.
ASIOCallbacks g_callbacks{&BufferSwitch, &SampleRateDidChange, &AsioMessage, &BufferSwitchTimeInfo};

// A backslash takes the next character literally, except that \n becomes a newline; a backslash at
// the very end is kept as it is. For example, a\\b gives a\b.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A failed write marks the test as failed, but ASSERT returns only from SetText, so the caller
// carries on.
void SetText(RegistryRoot root, const std::string& path, const char* name, const std::string& text,
             RegistryView view) {
    const auto result = Registry::SetString(root, path, name, text, view);
    ASSERT_TRUE(result.Ok()) << path << ": " << result.Error().message;
}

} // namespace

ASIOCallbacks* HostRecorder::Callbacks() {
    return &g_callbacks;
}

// Restores the state that every test starts from; answerTimeInfo goes back to true.
void HostRecorder::Clear() {
    timeInfoQueries = 0;
    resetRequests = 0;
    rateChanges = 0;
    lastRate = 0.0;
    answerTimeInfo = true;
}

// Returns an empty string when the file cannot be opened, for example when no message box was
// logged.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MakeTempDir(const char* prefix) {
    return NativePath(test_support::MakePrivateTempDir(prefix));
}

// On Windows, a relative path is made absolute with backslashes, and errors are ignored; elsewhere
// the path is returned unchanged.
std::string NativePath(const std::string& path) {
#ifdef _WIN32
    std::error_code ignored;
    return std::filesystem::absolute(std::filesystem::path(path), ignored).make_preferred().string();
#else
    return path;
#endif
}

// Adds exactly one separator and does not check whether the folder already ends in one.
std::string JoinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

std::string SoftwareDir() {
    return NativePath(AURALIS_SOFTWARE_DIR);
}

std::vector<std::string> ProgramPrefix() {
    std::vector<std::string> words;
#ifndef _WIN32
    // Under Wine the test programs themselves run under the emulator and
    // start the others directly.
    std::istringstream emulator(AURALIS_TEST_EMULATOR);
    // Splits the configured emulator command at whitespace, so it may hold a program followed by
    // its arguments.
    for (std::string word; emulator >> word;)
        words.push_back(word);
#endif
    return words;
}

void RemoveInstallation() {
    const std::pair<RegistryRoot, const char*> keys[] = {
        {RegistryRoot::LocalMachine, "Software\\Tarnwell"},
        {RegistryRoot::LocalMachine, "Software\\ASIO\\Kestrel ASIO"},
        {RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                     "{C4D2E8B1-5A3F-4E7C-8B19-7F0A2D6E3C54}"},
        {RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\KestrelKs"},
        {RegistryRoot::ClassesRoot, "CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}"},
    };
    // Every key is deleted in both registry views, and the results are ignored, so keys that are
    // absent do no harm.
    for (const RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
        for (const auto& [root, path] : keys)
            Registry::DeleteKeyTree(root, path, view);
    }
}

void AuralisTest::SetUp() {
    // Made first, because the registry, runtime, log and marker paths below all lie under m_dir.
    m_dir = MakeTempDir("auralis-test");
    std::filesystem::create_directory(RegistryDir());
    std::filesystem::create_directory(RuntimeDir());
    std::error_code ignored;
    // Access is limited to the owner, as a runtime directory is expected to be; a failure here is
    // ignored.
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    // Each ScopedEnv is kept in m_env until TearDown clears it, and these variables are set before
    // any registry write in Install.
    m_env.push_back(std::make_unique<ScopedEnv>("KESTREL_REGISTRY", RegistryDir()));
#ifdef _WIN32
    // The simulated devices' state lies below the local application data.
    m_env.push_back(std::make_unique<ScopedEnv>("LOCALAPPDATA", RuntimeDir()));
    // The device layer of a test build serves the simulated devices' paths
    // through this library (it loads none the registry names).
    m_env.push_back(
        std::make_unique<ScopedEnv>("KESTREL_KERNEL_DRIVER", NativePath(KESTREL_KERNEL_SIM_PATH)));
    RemoveInstallation();
#else
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", RuntimeDir()));
#endif
    m_env.push_back(std::make_unique<ScopedEnv>("ORYX_MESSAGE_BOX_LOG", JoinPath(m_dir, "boxes.log")));
    m_env.push_back(std::make_unique<ScopedEnv>("AURALIS_TEST_PANEL_MARKER", PanelMarker()));
    HostRecorder::Get().Clear();
    Install();
    devsim::Status status = devsim::Status::Ok;
    std::string message;
    // Opened last, once the runtime folder and its environment variable are in place.
    m_devices = devsim::DeviceRegistry::Open(&status, &message);
    ASSERT_NE(m_devices, nullptr) << message;
}

void AuralisTest::TearDown() {
    // Devices are released before the environment is restored and the folder is deleted, since the
    // folder holds their state.
    m_devices.reset();
#ifdef _WIN32
    RemoveInstallation();
#endif
    m_env.clear();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void AuralisTest::Install() {
    const std::string software = SoftwareDir();
    // The driver and ASIO entries are written to both the 64-bit and 32-bit views, while the
    // kernel service path goes only into the native view.
    for (const RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
        SetText(RegistryRoot::LocalMachine, kDriverKey, "SoftwarePath", software, view);
        SetText(RegistryRoot::LocalMachine, kDriverKey, "HwlinkLib", HWLINK_LIBRARY_FILE, view);
        SetText(RegistryRoot::LocalMachine, kDriverKey, "ControlPanelApp", kControlPanelFileName, view);
        SetText(RegistryRoot::LocalMachine, kDriverKey, "DriverName", "Kestrel", view);
        SetText(RegistryRoot::LocalMachine, "Software\\ASIO\\Kestrel ASIO", "CLSID", kDriverClassIdText,
                view);
        SetText(RegistryRoot::LocalMachine, "Software\\ASIO\\Kestrel ASIO", "Description", "Kestrel ASIO",
                view);
        SetText(RegistryRoot::ClassesRoot, std::string("CLSID\\") + kDriverClassIdText + "\\InprocServer32",
                "", JoinPath(software, kDriverFileName), view);
    }
    SetText(RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\KestrelKs", "ImagePath",
            NativePath(KESTREL_KERNEL_SIM_PATH), RegistryView::Native);
}

// A failed Plug is recorded but not fatal, and it can return fewer ids. Each id gets a LastPath
// value under kDriverKey\<first half>\Instances\<second half>, written in the 32-bit view only.
std::vector<devsim::DeviceId> AuralisTest::Plug(const devsim::PlugOptions& options, std::uint32_t count) {
    std::vector<devsim::DeviceId> ids;
    const devsim::Status status = m_devices->Plug(options, count, &ids);
    EXPECT_EQ(status, devsim::Status::Ok);
    for (const devsim::DeviceId& id : ids) {
        const std::string key =
            std::string(kDriverKey) + "\\" + id.FirstHalfHex() + "\\Instances\\" + id.SecondHalfHex();
        SetText(RegistryRoot::LocalMachine, key, "LastPath", "/dev/kestrel/" + id.ToHex(),
                RegistryView::Bits32);
    }
    return ids;
}

devsim::PlugOptions AuralisTest::Options(std::uint32_t inputs, std::uint32_t outputs) {
    devsim::PlugOptions options;
    options.inputs = inputs;
    options.outputs = outputs;
    return options;
}

void AuralisTest::RemoveLastPath(const devsim::DeviceId& id) {
    // Built exactly as in Plug, so this deletes the value that Plug wrote.
    const std::string key =
        std::string(kDriverKey) + "\\" + id.FirstHalfHex() + "\\Instances\\" + id.SecondHalfHex();
    EXPECT_TRUE(
        Registry::DeleteValue(RegistryRoot::LocalMachine, key, "LastPath", RegistryView::Bits32).Ok());
}

devsim::DeviceState AuralisTest::State(const devsim::DeviceId& id) {
    // Value-initialised, so a device that cannot be opened yields a zeroed state next to the
    // recorded failure.
    devsim::DeviceState state{};
    auto device = m_devices->OpenDevice(id);
    EXPECT_NE(device, nullptr);
    if (device) {
        EXPECT_EQ(device->Read(state), devsim::Status::Ok);
    }
    return state;
}

void AuralisTest::Change(const devsim::DeviceId& id,
                         const std::function<bool(devsim::DeviceState&)>& change) {
    auto device = m_devices->OpenDevice(id);
    ASSERT_NE(device, nullptr);
    // The change's bool result is passed straight through to Update, which decides what a false
    // return means.
    ASSERT_EQ(device->Update([&](devsim::DeviceState& state) { return change(state); }), devsim::Status::Ok);
}

void AuralisTest::Unplug(const devsim::DeviceId& id) {
    ASSERT_EQ(m_devices->Unplug(id), devsim::Status::Ok);
}

// Gets the class factory through DllGetClassObject and then an instance from it; if either step
// fails, the result is an empty ComRef and the failure is recorded.
ComRef<IASIO> AuralisTest::CreateDriver() {
    const DriverLibrary& library = DriverLibrary::Get();
    ComRef<IClassFactory> factory;
    EXPECT_EQ(library.getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, factory.Put()), S_OK);
    ComRef<IASIO> driver;
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, CLSID_CorvaneASIO, driver.Put()), S_OK);
    }
    return driver;
}

ComRef<IASIO> AuralisTest::CreateInitialisedDriver() {
    ComRef<IASIO> driver = CreateDriver();
    if (driver) {
        // init is given no window handle.
        EXPECT_EQ(driver->init(nullptr), ASIOTrue);
    }
    return driver;
}

// The log holds caption: and text: lines, and a blank line closes each box; a box without a
// closing blank line is dropped. For example, caption: A, text: B and then a blank line give one
// box with caption A and text B.
std::vector<RecordedBox> AuralisTest::MessageBoxes() const {
    std::vector<RecordedBox> boxes;
    std::istringstream log(ReadFile(JoinPath(m_dir, "boxes.log")));
    std::string line;
    RecordedBox box;
    while (std::getline(log, line)) {
        if (line.rfind("caption: ", 0) == 0)
            box.caption = Unescape(line.substr(9));
        else if (line.rfind("text: ", 0) == 0)
            box.text = Unescape(line.substr(6));
        else if (line.empty())
            boxes.push_back(std::exchange(box, RecordedBox{}));
    }
    return boxes;
}

bool AuralisTest::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so a condition that already holds returns true
    // even with a zero timeout; otherwise it is polled every 5 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace auralis_test
