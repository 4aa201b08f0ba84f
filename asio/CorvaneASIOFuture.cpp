// IASIO::future: the standard selectors the driver answers and its private
// ones ("Dg", "Gd" and "PT" followed by two digits).
#include "CorvaneASIO.h"

#include "KernelRequests.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace {

// Packs four characters with the first in the high byte, so the selector reads as the text in
// big-endian order: 'D','g','0','1' gives 0x44673031, as the assertion below checks.
constexpr std::int32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr std::int32_t kSelectorDg01 = FourCC('D', 'g', '0', '1');
constexpr std::int32_t kSelectorDg02 = FourCC('D', 'g', '0', '2');
constexpr std::int32_t kSelectorDg03 = FourCC('D', 'g', '0', '3');
constexpr std::int32_t kSelectorGd01 = FourCC('G', 'd', '0', '1');
constexpr std::int32_t kSelectorGd02 = FourCC('G', 'd', '0', '2');
constexpr std::int32_t kSelectorPT01 = FourCC('P', 'T', '0', '1');
constexpr std::int32_t kSelectorPT02 = FourCC('P', 'T', '0', '2');
constexpr std::int32_t kSelectorPT03 = FourCC('P', 'T', '0', '3');
constexpr std::int32_t kSelectorPT04 = FourCC('P', 'T', '0', '4');
constexpr std::int32_t kSelectorPT05 = FourCC('P', 'T', '0', '5');
constexpr std::int32_t kSelectorPT06 = FourCC('P', 'T', '0', '6');
constexpr std::int32_t kSelectorPT07 = FourCC('P', 'T', '0', '7');
constexpr std::int32_t kSelectorPT08 = FourCC('P', 'T', '0', '8');
constexpr std::int32_t kSelectorPT09 = FourCC('P', 'T', '0', '9');
static_assert(kSelectorDg01 == 0x44673031 && kSelectorGd01 == 0x47643031 && kSelectorPT01 == 0x50543031);

// Compares only the upper 16 bits, so every "Gd" or "PT" selector counts, including numbers with
// no case below (such as "PT10"); "Dg" selectors do not count.
bool IsPrivateSelector(std::int32_t selector) {
    const auto high = static_cast<std::uint32_t>(selector) >> 16;
    return high == (static_cast<std::uint32_t>(kSelectorGd01) >> 16) ||
           high == (static_cast<std::uint32_t>(kSelectorPT01) >> 16);
}

// "Gd01": an input position and two raw levels, 8192 being 0 dB.
struct RawLevelRecord {
    std::int32_t input;
    std::uint16_t rawB;
    std::uint16_t rawA;
};
static_assert(sizeof(RawLevelRecord) == 8);

// "PT01" and its result, in the natural alignment of the build.
struct IdentificationRequest {
    std::int32_t unused;
    void* result;
    std::uint32_t size;
    std::int32_t value;
};
struct IdentificationResult {
    std::int32_t valueA;
    std::int32_t valueB;
    const char* text1;
    const char* text2;
    const char* text3;
    std::int32_t valueC;
};
static_assert(sizeof(void*) != 8 || (sizeof(IdentificationRequest) == 24 && sizeof(IdentificationResult) == 40));
static_assert(sizeof(void*) != 4 || (sizeof(IdentificationRequest) == 16 && sizeof(IdentificationResult) == 24));

// "PT08".
struct ChannelNameRequest {
    std::int32_t channel;
    std::int32_t isInput;
    char* text;
    std::uint32_t size;
};
static_assert(offsetof(ChannelNameRequest, text) == 8 &&
              offsetof(ChannelNameRequest, size) == (sizeof(void*) == 8 ? 16 : 12));

// The master's description as "PT01" last read it, for the whole process:
// the result record points into it.
std::mutex g_identificationMutex;
Ks::DeviceDescription g_identification{};

// Forces the last byte of the fixed array to zero, so a text that fills the whole array still ends
// inside it.
template <std::size_t N> void Terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

// Reads and writes go through memcpy, so the host's pointer need not be aligned for T.
template <class T> T ReadRecord(const void* opt) {
    T record;
    std::memcpy(&record, opt, sizeof record);
    return record;
}

template <class T> void WriteRecord(void* opt, const T& record) {
    std::memcpy(opt, &record, sizeof record);
}

// 8192 gives 0 dB, 16384 about +6.02 dB and 4096 about -6.02 dB; a raw value of 0 gives negative
// infinity from log10.
double LevelFromRaw(std::uint16_t raw) {
    return 20.0 * std::log10(static_cast<double>(raw) / 8192.0);
}

} // namespace

ASIOError CorvaneASIO::future(std::int32_t selector, void* opt) {
    // Private mode is switched on before the dispatch, so even an unanswered "Gd" or "PT" selector
    // turns it on.
    if (IsPrivateSelector(selector))
        m_state.privateMode.store(true);
    switch (selector) {
    case kAsioEnableTimeCodeRead:
    case kAsioDisableTimeCodeRead:
    case kAsioCanInputMonitor:
    case kAsioCanTimeInfo:
    case kAsioCanTimeCode:
        return ASE_SUCCESS;
    case kAsioSetInputMonitor:
        if (opt == nullptr)
            return ASE_InvalidParameter;
        return SetInputMonitor(static_cast<const ASIOInputMonitor*>(opt));
    case kSelectorDg01:
        if (opt == nullptr)
            return ASE_InvalidParameter;
        // Reading hands back the count and resets it to zero in one step, so each query sees only
        // the queries made since the last one.
        WriteRecord(opt, m_state.statusQueryCounter.exchange(0));
        return ASE_SUCCESS;
    case kSelectorDg02:
        return ReportRateAndClock(static_cast<std::int32_t*>(opt));
    case kSelectorDg03:
        m_state.deviceTiming.store(true);
        return ASE_SUCCESS;
    case kSelectorGd01: {
        if (opt == nullptr)
            return ASE_InvalidParameter;
        const auto record = ReadRecord<RawLevelRecord>(opt);
        SendLevelsForCreatedInput(record.input, LevelFromRaw(record.rawA), LevelFromRaw(record.rawB));
        return ASE_SUCCESS;
    }
    case kSelectorGd02:
        if (opt == nullptr)
            return ASE_InvalidParameter;
        // Not sent immediately: the job queue's worker sends it and sends the latest request, so
        // rapid toggles end on the last value.
        SetMonitorFlagB(ReadRecord<std::int32_t>(opt) != 0, false);
        return ASE_SUCCESS;
    case kSelectorPT01:
        return Identify(opt);
    case kSelectorPT02:
        return ASE_SUCCESS;
    // These selectors are refused whatever opt holds.
    case kSelectorPT03:
    case kSelectorPT04:
    case kSelectorPT07:
        return ASE_InvalidParameter;
    case kSelectorPT05:
        if (opt == nullptr)
            return ASE_InvalidParameter;
        // "PT05" stores the value and "PT06" returns it; nothing else in this file reads it.
        m_state.extendedStatus.store(ReadRecord<std::int32_t>(opt));
        return ASE_SUCCESS;
    case kSelectorPT06:
        if (opt == nullptr)
            return ASE_InvalidParameter;
        WriteRecord(opt, m_state.extendedStatus.load());
        return ASE_SUCCESS;
    case kSelectorPT08:
        return ChannelName(opt);
    case kSelectorPT09:
        if (opt == nullptr)
            return ASE_InvalidParameter;
        SetMonitorFlagA(ReadRecord<std::int32_t>(opt) != 0);
        return ASE_SUCCESS;
    default:
        return ASE_NotPresent;
    }
}

ASIOError CorvaneASIO::SetInputMonitor(const ASIOInputMonitor* monitor) {
    const auto record = ReadRecord<ASIOInputMonitor>(monitor);
    // Both monitoring flags go on first, flag B immediately, so the devices already monitor when
    // the levels arrive.
    SetMonitorFlagA(true);
    SetMonitorFlagB(true, true);
    double levelA = -200.0;
    double levelB = -200.0;
    // Any state other than 1 leaves both levels at -200 dB.
    if (record.state == 1) {
        // Pan spreads over a quarter turn: pan 0 gives angle 0 (levelA full, levelB negative
        // infinity), pan 0x7FFFFFFF gives pi/2. Gain 2^29 is linear 1.0. With gain 2^29 and pan
        // near 0x3FFFFFFF the angle is about pi/4 and both levels come out near -3.01 dB.
        const double angle = record.pan / 2147483647.0 * (std::numbers::pi / 2.0);
        const double linear = record.gain * std::ldexp(1.0, -29);
        levelA = 20.0 * std::log10(std::cos(angle) * linear);
        levelB = 20.0 * std::log10(std::sin(angle) * linear);
    }
    // Input -1 walks the global input channels directly; any other value is a position in the
    // created-input list.
    if (record.input == -1) {
        // All inputs.
        for (std::int32_t channel = 0; channel < m_state.totalChannels[kInput]; ++channel)
            SendMonitorLevels(channel, levelA, levelB);
    } else {
        SendLevelsForCreatedInput(record.input, levelA, levelB);
    }
    return ASE_SUCCESS;
}

void CorvaneASIO::SendLevelsForCreatedInput(std::int32_t position, double levelA, double levelB) {
    // The list has a position for every channel there can be; other
    // positions name no input.
    if (position < 0 || position >= kMaxChannels)
        return;
    // ResetState fills the list with identity entries, so before any buffers are created position
    // i names global channel i.
    SendMonitorLevels(m_state.createdChannels[kInput][position], levelA, levelB);
}

ASIOError CorvaneASIO::ReportRateAndClock(std::int32_t* report) {
    if (report == nullptr)
        return ASE_InvalidParameter;
    std::int32_t values[4];
    const double rate = m_state.sampleRate;
    // The range check keeps the conversion defined; a rate outside int32 reports 0.
    values[0] = rate > -2147483649.0 && rate < 2147483648.0 ? static_cast<std::int32_t>(rate) : 0;
    values[1] = values[0];
    std::int32_t deviceRate = 0;
    // The device's rate is reported only when the master answers; otherwise values[1] repeats the
    // driver's rate.
    if (KernelRequests::ReadSampleRate(m_state.MasterHandle(), deviceRate))
        values[1] = deviceRate;
    values[2] = m_state.currentClockSource;
    // Reported as 1 unless the master answers with clock state 0 or 2.
    values[3] = 1;
    std::int32_t clockState = 0;
    if (KernelRequests::ReadClockState(m_state.MasterHandle(), clockState) && (clockState == 0 || clockState == 2))
        values[3] = 0;
    // The host must supply room for four int32 values (16 bytes).
    std::memcpy(report, values, sizeof values);
    return ASE_SUCCESS;
}

ASIOError CorvaneASIO::Identify(void* opt) {
    if (opt == nullptr)
        return ASE_InvalidParameter;
    Ks::DeviceDescription description{};
    if (!KernelRequests::ReadDescription(m_state.MasterHandle(), description))
        return ASE_NotPresent;
    // The host reads the texts as zero-terminated strings.
    Terminate(description.text1);
    Terminate(description.text2);
    Terminate(description.text3);
    // The lock is held until the result is written, so the copied pointers and values all come
    // from this call's description.
    std::lock_guard lock(g_identificationMutex);
    g_identification = description;
    // The device's valueA is written back into the request before the result pointer and size are
    // checked, so a host gets it even when the call then fails.
    auto request = ReadRecord<IdentificationRequest>(opt);
    request.value = description.valueA;
    std::memcpy(static_cast<std::uint8_t*>(opt) + offsetof(IdentificationRequest, value), &request.value,
                sizeof request.value);
    if (request.result == nullptr)
        return ASE_InvalidParameter;
    // A result buffer shorter than the build's record size gets ASE_NoMemory and nothing is
    // written to it.
    if (request.size < sizeof(IdentificationResult))
        return ASE_NoMemory;
    IdentificationResult result;
    std::memset(&result, 0, sizeof result);
    result.valueA = g_identification.valueA;
    result.valueB = g_identification.valueB;
    result.text1 = g_identification.text1;
    result.text2 = g_identification.text2;
    result.text3 = g_identification.text3;
    result.valueC = g_identification.valueC;
    WriteRecord(request.result, result);
    return ASE_SUCCESS;
}

ASIOError CorvaneASIO::ChannelName(void* opt) {
    if (opt == nullptr)
        return ASE_InvalidParameter;
    auto request = ReadRecord<ChannelNameRequest>(opt);
    ASIOChannelInfo info{};
    info.channel = request.channel;
    info.isInput = request.isInput;
    if (getChannelInfo(&info) != ASE_OK)
        return ASE_InvalidParameter;
    // The search stops one byte short of the end, so the length is at most sizeof name - 1 and a
    // name without a terminator is cut there.
    const std::size_t length =
        static_cast<std::size_t>(std::find(info.name, info.name + sizeof info.name - 1, '\0') - info.name);
    // Example: for "In 1" (length 4) a size of 5 or more copies the name with its terminator.
    if (request.size >= length + 1) {
        if (request.text == nullptr)
            return ASE_InvalidParameter;
        std::memcpy(request.text, info.name, length);
        request.text[length] = '\0';
        return ASE_SUCCESS;
    }
    // A text buffer given with size 0 is refused; with no buffer, a size too small for the name is
    // a size query.
    if (request.text != nullptr && request.size == 0)
        return ASE_InvalidParameter;
    // The needed size (5 for "In 1") is written back into the request before ASE_NoMemory, so the
    // host can retry with a big enough buffer.
    request.size = static_cast<std::uint32_t>(length + 1);
    std::memcpy(static_cast<std::uint8_t*>(opt) + offsetof(ChannelNameRequest, size), &request.size,
                sizeof request.size);
    return ASE_NoMemory;
}
