/*
 * Provides the engine tests with a scoped swap of environment variables, a short byte dump of a
 * Variant for failure messages, a check that a call throws a LogicError with a given text, a
 * recorder of state-change notifications from the "application" center, and a temporary folder
 * that kestrel-sim runs against. TestEnvironment points KESTREL_REGISTRY and XDG_RUNTIME_DIR at
 * its folder in its constructor and restores both in its destructor, so every RunSim or Plug call
 * made in between sees that folder. ReportRecorder's reports grow as Pump drains the center's
 * queue on the calling thread.
 */
#include "EngineTestSupport.h"

#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationID.h"
#include "Support/SpawnedProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace EngineTest {

namespace {

// Returns the earlier value, or nothing if the variable was unset, so RestoreEnv can tell an empty
// value from an absent one; the third argument 1 makes setenv overwrite.
std::optional<std::string> SetEnv(const char* name, const std::string& value) {
    std::optional<std::string> previous;
    if (const char* old = std::getenv(name))
        previous = old;
    setenv(name, value.c_str(), 1);
    return previous;
}

// With no earlier value the variable is removed, not set to an empty string.
void RestoreEnv(const char* name, const std::optional<std::string>& previous) {
    if (previous)
        setenv(name, previous->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

std::string Describe(const Variant& value) {
    std::size_t size = 0;
    const void* data = value.GetRawData(size);
    std::string text = "kind " + std::to_string(value.GetTypeCode()) + " size " + std::to_string(size) + " [";
    const auto* bytes = static_cast<const unsigned char*>(data);
    // At most 8 bytes are shown, so a 12-byte value still prints 8; a null data pointer leaves the
    // brackets empty.
    for (std::size_t i = 0; i < size && i < 8 && bytes != nullptr; ++i) {
        char digits[4];
        // Two hex digits and the terminator fit in the 4-byte buffer.
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text + "]";
}

void ExpectLogicError(const std::function<void()>& call, const std::string& text) {
    try {
        call();
        // Reached only when the call returned normally; exceptions of other types are not caught
        // here and reach the test itself.
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const Oryx::LogicError& error) {
        const std::string message = error.what();
        // Only the part before the line number is compared, so a moved throw site does not break
        // the expectation.
        const std::string expected = text + " : Line ";
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    }
}

// ---- ReportRecorder ----------------------------------------------------------

ReportRecorder::ReportRecorder()
    : m_center(Oryx::GetNotificationCenterManager()->GetCenter(u"application")) {
    Register(m_center.Get(), NID_PARAM_MODULE_STATE_CHANGE);
}

Oryx::ORYXRESULT ReportRecorder::ReceiveNotification(Oryx::LNotificationDistributor*,
                                                     Oryx::LNotification* notification) {
    // A missing pair is a test failure and is skipped; otherwise the key is narrowed to a signed
    // ID.
    const auto* pair = notification->GetParamAs<LParamValuePair>();
    EXPECT_NE(pair, nullptr) << "a state change without its pair";
    if (pair != nullptr)
        reports.push_back(Report{static_cast<std::int32_t>(pair->GetKey()), pair->GetValue()});
    return Oryx::S_OK;
}

void ReportRecorder::Pump() {
    m_center->ProcessQueue(false);
}

// The condition is checked after each pump and before the deadline, so one that already holds
// returns true even with a zero timeout; polling is every 5 ms.
bool ReportRecorder::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ReportRecorder::PumpFor(std::chrono::milliseconds time) {
    // The condition never holds, so this pumps for the whole time and ignores the false result.
    PumpUntil([] { return false; }, time);
}

std::vector<Report> ReportRecorder::For(std::int32_t paramID) const {
    std::vector<Report> found;
    for (const Report& report : reports) {
        if (report.paramID == paramID)
            found.push_back(report);
    }
    return found;
}

// ---- TestEnvironment ---------------------------------------------------------

TestEnvironment::TestEnvironment() {
    // mkdtemp replaces the XXXXXX in place inside the string's buffer, which turns pattern into
    // the created folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-engine-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    std::filesystem::create_directories(m_root + "/registry");
    std::filesystem::create_directories(m_root + "/runtime");
    // The runtime folder is limited to owner read, write and execute.
    std::filesystem::permissions(m_root + "/runtime", std::filesystem::perms::owner_all);
    m_previousRegistry = SetEnv("KESTREL_REGISTRY", m_root + "/registry");
    m_previousRuntime = SetEnv("XDG_RUNTIME_DIR", m_root + "/runtime");
}

TestEnvironment::~TestEnvironment() {
    RestoreEnv("KESTREL_REGISTRY", m_previousRegistry);
    RestoreEnv("XDG_RUNTIME_DIR", m_previousRuntime);
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

int TestEnvironment::RunSim(const std::vector<std::string>& args, std::string* out) {
    // m_runs gives each run its own path under the root: sim0, sim1 and so on.
    test_support::SpawnedProcess sim(KESTREL_SIM_PATH, args, m_root + "/sim" + std::to_string(m_runs++));
    if (!sim.Started()) {
        ADD_FAILURE() << "cannot start kestrel-sim";
        return -1;
    }
    const std::optional<test_support::RunResult> result = sim.Wait();
    if (!result) {
        ADD_FAILURE() << "kestrel-sim did not end";
        return -1;
    }
    if (out != nullptr)
        *out = result->out;
    // A non-zero exit is recorded as a failure but its code is still returned; -1 stands for a
    // process that did not start or did not end.
    if (result->code != 0)
        ADD_FAILURE() << "kestrel-sim failed (" << result->code << "): " << result->err;
    return result->code;
}

std::string TestEnvironment::Plug(const std::vector<std::string>& options) {
    std::vector<std::string> args{"plug"};
    args.insert(args.end(), options.begin(), options.end());
    std::string out;
    RunSim(args, &out);
    // Only the first output line is returned; with no newline, find gives npos and substr returns
    // the whole output.
    const std::size_t end = out.find('\n');
    return out.substr(0, end);
}

} // namespace EngineTest
