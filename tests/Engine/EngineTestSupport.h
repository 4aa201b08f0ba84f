#pragma once
// Helpers for the engine tests: values, expected errors, a recorder of the
// engine's state-change notifications, and a test environment of its own
// (registry folder and simulated devices) driven by the kestrel-sim tool.
#include "Engine/RootModuleEngine.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "ObjectBase/NotificationClient.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/Variant.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace EngineTest {

using Oryx::RCPtr;
using Oryx::Variant;

inline Variant Int32(std::int32_t value) {
    Variant v;
    v.SetInt32(value);
    return v;
}
inline Variant Double(double value) {
    Variant v;
    v.SetDouble(value);
    return v;
}
inline Variant Bool(bool value) {
    Variant v;
    v.SetBool(value);
    return v;
}
inline Variant Text(const char* text) {
    Variant v;
    v.SetText(text);
    return v;
}

// A list of the given elements, serialised back to back.
inline Variant List(std::initializer_list<Variant> elements) {
    std::vector<unsigned char> records;
    for (const Variant& element : elements) {
        const std::size_t size = element.WriteRecord(nullptr, 0);
        const std::size_t at = records.size();
        records.resize(at + size);
        element.WriteRecord(records.data() + at, size);
    }
    Variant v;
    v.SetList(records.data(), records.size());
    return v;
}

// Same kind and the same bytes.
inline bool SameValue(const Variant& a, const Variant& b) {
    std::size_t sizeA = 0;
    std::size_t sizeB = 0;
    const void* dataA = a.GetRawData(sizeA);
    const void* dataB = b.GetRawData(sizeB);
    return a.GetTypeCode() == b.GetTypeCode() && sizeA == sizeB &&
           (sizeA == 0 || std::memcmp(dataA, dataB, sizeA) == 0);
}

// The kind and the first 8 value bytes, for failure messages.
std::string Describe(const Variant& value);

#define EXPECT_SAME_VALUE(actual, expected)                                                                   \
    EXPECT_TRUE(::EngineTest::SameValue((actual), (expected)))                                                \
        << "actual " << ::EngineTest::Describe(actual) << ", expected " << ::EngineTest::Describe(expected)

// Runs `call` and expects a logic error whose text, up to the line number,
// is `text` (kind, description, method and source).
void ExpectLogicError(const std::function<void()>& call, const std::string& text);

// One NID_PARAM_MODULE_STATE_CHANGE as received.
struct Report {
    std::int32_t paramID; // the key, read back as a signed ID
    Variant value;
};

// Records the engine's state-change notifications from the center
// "application".
class ReportRecorder : public Oryx::LNotificationClient {
public:
    ReportRecorder();
    Oryx::ORYXRESULT ReceiveNotification(Oryx::LNotificationDistributor* sender,
                                         Oryx::LNotification* notification) override;

    // Delivers what is queued in the center.
    void Pump();
    // Pumps until `done` holds or the time is up; whether it held.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Pumps for the given time (to let late notifications arrive).
    void PumpFor(std::chrono::milliseconds time);

    std::vector<Report> For(std::int32_t paramID) const;

    std::vector<Report> reports;

private:
    RCPtr<Oryx::LNotificationCenter> m_center;
};

// A folder of the test's own holding the registry and the simulated
// devices, with KESTREL_REGISTRY and XDG_RUNTIME_DIR pointing there; both
// are restored and the folder removed at the end.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::string& Root() const { return m_root; }
    std::string DeviceDirectory() const { return m_root + "/runtime/kestrel"; }

    // Runs kestrel-sim with the arguments; its exit code, its output in `out`.
    int RunSim(const std::vector<std::string>& args, std::string* out = nullptr);
    // kestrel-sim plug with the options; the identifier of the new device.
    std::string Plug(const std::vector<std::string>& options = {});

private:
    std::string m_root;
    std::optional<std::string> m_previousRegistry;
    std::optional<std::string> m_previousRuntime;
    int m_runs = 0;
};

} // namespace EngineTest
