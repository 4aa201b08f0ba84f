#pragma once
// CorvaneASIO: the driver object an ASIO host holds. It brings up to four
// devices up while it is constructed (presence check, discovery through the
// device interface library, opening their kernel devices, channel maps) and
// releases them when destroyed; the host sees the devices as one, whose
// channels are the concatenation of theirs.
//
// It is a COM object: IASIO first, whose IUnknown part forwards to the
// owner, then the non-delegating unknown, which answers the class id with
// IASIO. No method throws; every one returns an ASIO result code.
//
// Threads. Every IASIO method may be called from any thread, and from inside
// any callback the driver makes, including the last Release:
// - bufferSwitch and bufferSwitchTimeInfo run on the stream thread. Inside
//   them a host may call anything: stop (the stream ends when the callback
//   returns), start (the running stream runs on; after a stop inside the
//   same callback a new stream starts), disposeBuffers, Release. It must not
//   wait there for another thread that stops, disposes or releases the
//   driver: those wait for the buffer switch to end before the buffers go.
// - asioMessage runs on the stream thread (status changes), on the
//   device-change thread (kAsioResetRequest after a device change, when the
//   devices are already closed) and on the host's own thread inside
//   createBuffers. Inside it, or on another thread while it waits, a host
//   may stop, dispose, release the driver, and unload the library once
//   DllCanUnloadNow answers S_OK (never on a driver thread, see
//   DriverThreads.h): the driver does not wait for a thread inside a
//   message, and that thread touches nothing of the driver afterwards.
// - sampleRateDidChange runs on the thread that called setSampleRate.
// - outputReady takes the place of the status poll only when called inside
//   the buffer switch; from other threads it changes nothing.
// Locks: the engine's control lock (StreamEngine.h) guards the buffers and
// the stream; no host callback runs under it and nobody waits for a driver
// thread while holding it. The monitoring flags have a lock of their own.
#include "DriverJobQueue.h"
#include "DriverState.h"
#include "IAsio.h"
#include "NonDelegatingUnknown.h"
#include "StreamEngine.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// IASIO whose IUnknown methods go to the owner of the object.
class OwnerForwardingAsio : public IASIO {
public:
    HRESULT COM_STDCALL QueryInterface(REFIID iid, void** object) final { return m_owner->QueryInterface(iid, object); }
    ULONG COM_STDCALL AddRef() final { return m_owner->AddRef(); }
    ULONG COM_STDCALL Release() final { return m_owner->Release(); }

protected:
    OwnerForwardingAsio() = default;
    ~OwnerForwardingAsio() = default;
    void SetOwner(IUnknown* owner) noexcept { m_owner = owner; }

private:
    IUnknown* m_owner = nullptr;
};

// Device parameters written through the device interface library.
inline constexpr std::int32_t PARAM_MONITOR_LEVELS = -249;
inline constexpr std::int32_t PARAM_MONITOR_FLAG_B = -250;
inline constexpr std::int32_t PARAM_MONITOR_FLAG_A = -251;

// The record of PARAM_MONITOR_LEVELS.
struct MonitorLevelRecord {
    double levelA; // dB
    double levelB; // dB
    std::int32_t channel; // within the owning device
    std::int32_t padding;
};
static_assert(sizeof(MonitorLevelRecord) == 24 && offsetof(MonitorLevelRecord, channel) == 16);
// 8-aligned on Windows (both builds) and on 64-bit targets; Linux i386 aligns
// doubles in records to 4, which leaves the size and offsets the same.
#if defined(_WIN32) || UINTPTR_MAX != 0xFFFFFFFFu
static_assert(alignof(MonitorLevelRecord) == 8);
#else
static_assert(alignof(MonitorLevelRecord) == 4);
#endif

inline constexpr const char* kNoHardwareText = "No hardware found or already in use!";
inline constexpr const char* kRateRefusedText =
    "The ASIO sample rate is not supported by one of the interfaces!\nPlease check your sync settings in the "
    "Control Panel.";
inline constexpr const char* kMessageBoxCaption = "Corvane ASIO driver";
inline constexpr const char* kClockSourceFallbackName = "See Control Panel";
inline constexpr const char* kControlPanelWindowClass = "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}_ControlPanel";

class CorvaneASIO final : public OwnerForwardingAsio, public NonDelegatingUnknown {
public:
    // Runs the whole bring-up. *result receives the construction result,
    // which is never a failure: a failed bring-up shows in init.
    CorvaneASIO(IUnknown* outer, HRESULT* result);
    ~CorvaneASIO() override;

    // The class id gives IASIO; anything else goes to the base.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IASIO
    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    std::int32_t getDriverVersion() override;
    void getErrorMessage(char* text) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(std::int32_t* numInputChannels, std::int32_t* numOutputChannels) override;
    ASIOError getLatencies(std::int32_t* inputLatency, std::int32_t* outputLatency) override;
    ASIOError getBufferSize(std::int32_t* minSize, std::int32_t* maxSize, std::int32_t* preferredSize,
                            std::int32_t* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getSampleRate(ASIOSampleRate* sampleRate) override;
    ASIOError setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, std::int32_t* numSources) override;
    ASIOError setClockSource(std::int32_t reference) override;
    ASIOError getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, std::int32_t numChannels, std::int32_t bufferSize,
                            ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(std::int32_t selector, void* opt) override;
    ASIOError outputReady() override;

    // Input monitoring parameters of the devices.
    void SetMonitorFlagA(bool value);
    void SetMonitorFlagB(bool value, bool immediately);
    void SendMonitorLevels(std::int32_t input, double levelA, double levelB);

    bool BringUpResult() const noexcept { return m_state.bringUpResult; }

private:
    // True while a device is open and takes part (false after a change).
    bool AnyDeviceActive() const noexcept;
    bool HasBuffers() const noexcept;
    // createBuffers' blocks (steps that can fail), and handing them to the
    // devices; both with the control lock.
    ASIOError CreateBlocks(ASIOBufferInfo* bufferInfos, std::int32_t numChannels, std::int32_t bufferSize);
    void HandOverBuffers(std::int32_t bufferSize);
    // Sends the flag when it differs from what the devices were last sent.
    void ApplyMonitorFlag(std::int32_t paramId, std::atomic<bool>& sent, bool value);
    // Bring-up and release of the devices.
    static std::string LibraryPath();
    bool PresenceCheck();
    void ResetState();
    bool BringUp();
    void Enumerate();
    void SendMonitorFlag(std::int32_t paramId, bool value);
    void ReleaseDevices();
    static std::int32_t MonitorFlagBJob(void* context, std::uintptr_t value, std::uintptr_t, std::uintptr_t);

    // future() selectors with a record.
    ASIOError SetInputMonitor(const ASIOInputMonitor* monitor);
    ASIOError ReportRateAndClock(std::int32_t* report);
    ASIOError Identify(void* request);
    ASIOError ChannelName(void* request);
    // Sends levels for the input at position of the created-input list.
    void SendLevelsForCreatedInput(std::int32_t position, double levelA, double levelB);

    void ReleaseBlocks();
    // Where a global channel of the direction lives; null for no such channel.
    const ChannelMapEntry* MapEntry(int direction, std::int32_t channel) const noexcept;

    DriverState m_state;
    // Held while a monitoring flag is compared with what was sent and sent:
    // host threads and the job worker send them.
    std::mutex m_monitorLock;
    // The last value asked for flag B: a posted job sends this, not the
    // value it was posted with, so the last request wins in any job order.
    std::atomic<bool> m_requestedFlagB{false};
    DriverJobQueue m_jobs;
    StreamEngine m_engine;
    bool m_deviceChangeWatchStarted = false;
};
