#pragma once
// The device interface library's test fixture: simulated devices in a private
// runtime folder, the library loaded by its path through the binding, a value
// type with allocation operations of its own, and a recorder of callbacks.
#include "HwlinkBinding/Hwlink.h"
#include "Utilities/Storage/Variant.h"
#include "devsim/DeviceRegistry.h"

#include "../devsim/ChildProcess.h"
#include "../devsim/TempRuntimeDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using Oryx::Variant;
using Oryx::VariantType;

namespace hwlink_test {


constexpr auto kCallbackBound = 5s; // generous: this checks delivery, not speed

inline XDI_DeviceID ToXdi(const devsim::DeviceId& id) {
    XDI_DeviceID out;
    std::memcpy(out.bytes, id.bytes.data(), sizeof out.bytes);
    return out;
}

// A value with allocation operations of its own, as VariantEx has: counts
// them, and tags its buffers so that a buffer freed by anyone else, or a
// foreign buffer given to it, is caught.
class CountingVariant : public Variant {
public:
    ~CountingVariant() override { Reset(); }
    void* AllocateData(std::size_t bytes) override {
        ++allocations;
        auto* block = static_cast<unsigned char*>(std::malloc(bytes + kTagSize));
        std::memcpy(block, kTag, kTagSize);
        return block + kTagSize;
    }
    void FreeData(void* data) override {
        ++frees;
        auto* block = static_cast<unsigned char*>(data) - kTagSize;
        EXPECT_EQ(std::memcmp(block, kTag, kTagSize), 0) << "not a buffer of this value";
        std::free(block);
    }
    int allocations = 0;
    int frees = 0;

private:
    static constexpr std::size_t kTagSize = 16;
    static constexpr char kTag[kTagSize + 1] = "CountingVariant";
};

inline std::vector<std::int64_t> Integers(const Variant& list) {
    std::vector<std::int64_t> out;
    Variant element;
    for (std::size_t i = 0; list.GetElement(i, element) == 0; ++i)
        out.push_back(element.ToInt64());
    return out;
}

inline Variant Element(const Variant& list, std::size_t index) {
    Variant element;
    EXPECT_EQ(list.GetElement(index, element), 0);
    return element;
}

// Copies a value that the library made. Its object is of the library's own
// class, which shares only the layout and the virtual operations with ours,
// so it is read through those alone.
inline Variant CopyOf(const Variant& foreign) {
    Variant copy;
    std::size_t size = 0;
    const void* data = foreign.GetRawData(size);
    copy.SetFromTypeAndBytes(foreign.GetTypeCode(), data, size);
    return copy;
}

// Collects what the library reports, from whatever thread.
class Recorder {
public:
    struct Event {
        std::int32_t param;
        Variant value;
        XDI_DeviceID id;
        bool conversionsAgree; // the library's value converts as our copy of it does
    };

    static void Callback(void* context, const XDI_DeviceID* id, std::int32_t param, const Variant* value) {
        auto* self = static_cast<Recorder*>(context);
        const Variant copy = CopyOf(*value);
        std::size_t size = 0, copySize = 0, count = 0, copyCount = 0;
        const bool agree = value->GetType() == copy.GetType() && value->ToBool() == copy.ToBool() &&
                           value->ToUInt() == copy.ToUInt() && value->ToInt64() == copy.ToInt64() &&
                           value->ToFloat() == copy.ToFloat() && value->ToDouble() == copy.ToDouble() &&
                           (value->GetRawData(size), copy.GetRawData(copySize), size == copySize) &&
                           (value->GetArray(count), copy.GetArray(copyCount), count == copyCount) &&
                           (value->AsString() == nullptr) == (copy.AsString() == nullptr);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_events.push_back({param, copy, *id, agree});
        self->m_changed.notify_all();
    }

    // Waits until an event satisfies match; the event, or nullopt at timeout.
    std::optional<Event> WaitFor(const std::function<bool(const Event&)>& match,
                                 std::chrono::milliseconds timeout = kCallbackBound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Event> found;
        m_changed.wait_for(lock, timeout, [&] {
            for (const Event& e : m_events) {
                if (match(e)) {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::optional<Event> WaitForParam(std::int32_t param, double value) {
        return WaitFor([=](const Event& e) { return e.param == param && e.value.ToDouble() == value; });
    }

    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

class HwlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry = devsim::DeviceRegistry::Open();
        ASSERT_TRUE(registry);
        std::vector<devsim::DeviceId> ids;
        ASSERT_EQ(registry->Plug({}, 1, &ids), devsim::Status::Ok);
        id = ids[0];
        device = registry->OpenDevice(id);
        ASSERT_TRUE(device);
        ASSERT_TRUE(hwlink.Load(HWLINK_LIBRARY_PATH)) << hwlink.ErrorText();
    }
    void TearDown() override { hwlink.Unload(); }

    void Connect() {
        ASSERT_EQ(hwlink.ConnectDevice(ToXdi(id), &Recorder::Callback, &recorder), XDI_OK);
        ASSERT_TRUE(hwlink.IsDeviceConnected());
    }
    devsim::DeviceState State() {
        devsim::DeviceState s;
        EXPECT_EQ(device->Read(s), devsim::Status::Ok);
        return s;
    }

    TempRuntimeDir runtime;
    std::unique_ptr<devsim::DeviceRegistry> registry;
    devsim::DeviceId id;
    std::unique_ptr<devsim::Device> device;
    XDI_Hwlink hwlink;
    Recorder recorder;
};

} // namespace hwlink_test
