// plug, unplug, remove, set, show and wait-change: the simulated devices.
#include "CommandLine.h"
#include "Commands.h"
#include "Installation.h"
#include "StateReport.h"

#include "devsim/DeviceRegistry.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <limits>

namespace kestrelsim {

namespace {

using devsim::DeviceId;
using devsim::DeviceRegistry;
using devsim::DeviceState;
using devsim::Status;

// Upper bound for each --rates entry: ten million hertz.
constexpr double kHighestRate = 1e7;
// 1 << 20 is 1048576 samples. It limits the --buffer values and how far a latency may exceed the
// buffer size.
constexpr std::int64_t kLargestBufferSize = 1 << 20;

// Every command that touches devices opens the registry here. A registry that cannot be opened
// always becomes a Failure (exit 1) naming the default directory, with the registry's own message
// or, when it gave none, the status name.
std::unique_ptr<DeviceRegistry> OpenDevices() {
    Status status = Status::Ok;
    std::string message;
    std::unique_ptr<DeviceRegistry> devices = DeviceRegistry::Open(&status, &message);
    if (!devices) {
        throw Failure("cannot open the simulated devices in " + DeviceRegistry::DefaultDirectory() + ": " +
                      (message.empty() ? std::string(devsim::ToString(status)) : message));
    }
    return devices;
}

// NotFound and Gone read the same to the user. Busy means the device state stayed locked, and
// other statuses fall back to their generic name.
std::string StatusText(const DeviceId& id, Status status) {
    std::string text = "device " + id.ToHex() + ": ";
    switch (status) {
    case Status::NotFound:
    case Status::Gone:
        return text + "no such device";
    case Status::Busy:
        return text + "the device state stayed locked";
    default:
        return text + devsim::ToString(status);
    }
}

[[noreturn]] void ThrowStatus(const DeviceId& id, Status status) {
    throw Failure(StatusText(id, status));
}

// One failure with a line for each device that failed.
void ThrowFailures(const std::vector<std::string>& failures) {
    // Collecting first lets a command try every selected device and then report all the failures
    // together. With no failures it returns and the command succeeds.
    if (failures.empty())
        return;
    std::string text;
    for (const std::string& line : failures)
        text += (text.empty() ? "" : "\n") + line;
    throw Failure(text);
}

// The devices named by identifiers, --first or --all (every known device, or
// with onlyAttached every attached one).
std::vector<DeviceId> SelectDevices(const DeviceRegistry& devices, const Arguments& args,
                                    const std::vector<std::string>& ids, bool onlyAttached) {
    // Exactly one way of naming devices is allowed. Identifiers together with --first, or none of
    // the three, is a usage error.
    const int kinds = (ids.empty() ? 0 : 1) + (args.Has("--first") ? 1 : 0) + (args.Has("--all") ? 1 : 0);
    if (kinds != 1)
        throw UsageError("name the devices: identifiers, --first or --all");
    std::vector<DeviceId> selected;
    for (const std::string& id : ids)
        selected.push_back(ParseDeviceId(id));
    // All identifiers are parsed before the registry is consulted, so one malformed identifier is
    // a usage error. Named devices are not checked for existence here.
    if (!ids.empty())
        return selected;
    const std::vector<DeviceRegistry::Entry> entries = devices.Enumerate();
    if (args.Has("--first")) {
        if (entries.empty())
            throw Failure("no simulated device is plugged");
        // --first takes the first enumerated entry whatever onlyAttached says.
        return {entries.front().id};
    }
    // With --all and no matching devices the result is empty, and the callers' loops then do
    // nothing and succeed.
    for (const DeviceRegistry::Entry& entry : entries) {
        if (entry.attached || !onlyAttached)
            selected.push_back(entry.id);
    }
    return selected;
}

// Rates keep the order given. Each must lie between 1 and 1e7 and appear once, compared as parsed
// numbers, so "48000" and "48000.0" count as the same rate.
std::vector<double> ParseRates(std::string_view text) {
    std::vector<double> rates;
    for (const std::string& item : SplitList(text)) {
        const double rate = ParseNumber(item, "--rates", 1.0);
        if (rate > kHighestRate)
            throw UsageError("--rates: " + item + " is above " + FormatNumber(kHighestRate));
        if (std::find(rates.begin(), rates.end(), rate) != rates.end())
            throw UsageError("--rates: " + item + " is listed twice");
        rates.push_back(rate);
    }
    // The count limit is checked only after every item has passed, so a list that is both too long
    // and malformed reports the malformed item.
    if (rates.size() > devsim::kMaxRates)
        throw UsageError("--rates: at most " + std::to_string(devsim::kMaxRates) + " rates");
    return rates;
}

// Takes "MIN,MAX,STEP", for example "64,2048,-1". The minimum and maximum are 1 to 1048576, the
// step is parsed from -1 upward, and IsValidBufferRange has the last word on the combination.
devsim::BufferSizeRange ParseBufferRange(std::string_view text) {
    const std::vector<std::string> items = SplitList(text);
    if (items.size() != 3)
        throw UsageError("--buffer: expected MIN,MAX,STEP");
    devsim::BufferSizeRange range{};
    range.minimum =
        static_cast<std::int32_t>(ParseInteger(items[0], "--buffer minimum", 1, kLargestBufferSize));
    range.maximum =
        static_cast<std::int32_t>(ParseInteger(items[1], "--buffer maximum", 1, kLargestBufferSize));
    range.step = static_cast<std::int32_t>(ParseInteger(items[2], "--buffer step", -1, kLargestBufferSize));
    if (range.minimum > range.maximum)
        throw UsageError("--buffer: the minimum is above the maximum");
    // Whatever IsValidBufferRange refuses is reported as a step problem, because the
    // minimum-above-maximum case was already caught.
    if (!devsim::IsValidBufferRange(range))
        throw UsageError("--buffer: the step is -1 (doubling) or at least 1");
    return range;
}

// ---- set -------------------------------------------------------------------

// A change of the locked state; on refusal it says why.
using StateChange = std::function<bool(DeviceState& state, std::string& why)>;

// A row of the set help table: the key, the form of its value and its meaning.
struct Setting {
    std::string_view key;
    std::string_view value;
    std::string_view meaning;
};

// Only SetHelpSettings reads this table. The keys themselves are recognised by ParseChange and,
// for status-bits, by RunSet, so a new setting needs an entry here and a branch there.
constexpr Setting kSettings[] = {
    {"rate", "HZ", "sample rate, one of the offered rates"},
    {"locked-rate", "HZ|none", "rate forced by an external clock (other rates are then refused)"},
    {"clock-source", "INDEX|NAME", "selected clock source"},
    {"clock-status", "absent|good|rate-mismatch", "clock status"},
    {"buffer-size", "N", "buffer size in samples, one of the offered sizes"},
    {"latency", "IN,OUT", "input and output latency in samples, at least the buffer size"},
    {"streaming", "on|off", "streaming (refused while the device is detached)"},
    {"attached", "on|off", "attachment (off also stops streaming)"},
    {"status-bits", "BITS", "status bits, decimal or 0x hexadecimal"},
    {"input-source", "tone|loopback", "input signal: a test tone per channel, or each output looped back"},
    {"clock-mode", "free|stepped", "clock: periods at the rate, or one period per `step` (for tests)"},
    {"position-base", "N", "sample position at which the next stream starts"},
};

// Characters pass through unsigned char so bytes above 127 never reach tolower as negative values.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An empty string does not count as digits.
bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Lists the offered clock sources for refusal messages as "INDEX NAME" pairs joined by ", ". It
// stops at kMaxClockSources even if clockSourceCount is larger.
std::string ClockSourceList(const DeviceState& s) {
    std::string text;
    for (std::uint32_t i = 0; i < s.clockSourceCount && i < devsim::kMaxClockSources; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(i) + " " + s.clockSources[i].name;
    return text;
}

// Each Parse*Change checks the value's syntax at once, throwing UsageError, and returns a closure
// that is applied later to the locked device state. The closure returns false and fills why when
// the device refuses, and why is what RunSet prints when Update reports Refused.
StateChange ParseRateChange(std::string_view value) {
    const double rate = ParseNumber(value, "rate", 1.0);
    return [rate](DeviceState& s, std::string& why) {
        // Checking the offer first means a later refusal by SelectSampleRate can be put down to
        // the locked rate.
        const int index = devsim::FindRate(s, rate);
        if (index < 0) {
            why = FormatNumber(rate) + " Hz is not offered (offered: " + DescribeRates(s) + ")";
            return false;
        }
        if (!devsim::SelectSampleRate(s, rate)) {
            // lockedRate is an index into rates, as ParseLockedRateChange stores it.
            why = "the external clock holds the rate at " + FormatNumber(s.rates[s.lockedRate]) + " Hz";
            return false;
        }
        return true;
    };
}

StateChange ParseLockedRateChange(std::string_view value) {
    // "none" clears the lock without touching the current rate.
    if (value == "none") {
        return [](DeviceState& s, std::string&) {
            s.lockedRate = devsim::kNoLockedRate;
            return true;
        };
    }
    const double rate = ParseNumber(value, "locked-rate", 1.0);
    return [rate](DeviceState& s, std::string& why) {
        const int index = devsim::FindRate(s, rate);
        if (index < 0) {
            why = FormatNumber(rate) + " Hz is not offered (offered: " + DescribeRates(s) + ")";
            return false;
        }
        // The lock stores the rate's position in the offered list, not the rate in hertz.
        s.lockedRate = static_cast<std::uint32_t>(index);
        return true;
    };
}

StateChange ParseClockSourceChange(std::string_view value) {
    if (value.empty())
        throw UsageError("clock-source: expected an index or a name");
    // The text is copied because the closure outlives the string_view it was given.
    const std::string text(value);
    return [text](DeviceState& s, std::string& why) {
        std::optional<std::uint32_t> index;
        if (IsDigits(text)) {
            // More than nine digits maps to the largest value, which no count exceeds. stoull
            // therefore never sees an oversized number, and a huge index simply matches nothing.
            const unsigned long long number = text.size() > 9 ? ~0ull : std::stoull(text);
            if (number < s.clockSourceCount)
                index = static_cast<std::uint32_t>(number);
        } else {
            // Names match case-insensitively. If two sources share a name, the later one wins.
            for (std::uint32_t i = 0; i < s.clockSourceCount && i < devsim::kMaxClockSources; ++i) {
                if (Lower(s.clockSources[i].name) == Lower(text))
                    index = i;
            }
        }
        // An index that exists but that SelectClockSource refuses gets the same message as an
        // unknown one.
        if (!index || !devsim::SelectClockSource(s, *index)) {
            why = "no clock source \"" + text + "\" (offered: " + ClockSourceList(s) + ")";
            return false;
        }
        return true;
    };
}

StateChange ParseClockStatusChange(std::string_view value) {
    std::int32_t status = 0;
    // Each status also accepts its number 0, 1 or 2, and rate-mismatch may be shortened to
    // mismatch.
    if (value == "absent" || value == "0")
        status = devsim::kClockAbsent;
    else if (value == "good" || value == "1")
        status = devsim::kClockGood;
    else if (value == "rate-mismatch" || value == "mismatch" || value == "2")
        status = devsim::kClockRateMismatch;
    else
        throw UsageError("clock-status: expected absent, good or rate-mismatch, not \"" + std::string(value) +
                         "\"");
    return [status](DeviceState& s, std::string&) {
        s.clockStatus = status;
        return true;
    };
}

StateChange ParseBufferSizeChange(std::string_view value) {
    // Only a positive, 32-bit size is checked here; SelectBufferSize judges it against the offered
    // range.
    const auto size = static_cast<std::int32_t>(ParseInteger(value, "buffer-size", 1, INT32_MAX));
    return [size](DeviceState& s, std::string& why) {
        if (!devsim::SelectBufferSize(s, size)) {
            why = "buffer size " + std::to_string(size) +
                  " is not offered (offered: " + DescribeBufferRange(s.bufferRange) + ")";
            return false;
        }
        return true;
    };
}

// Takes "IN,OUT" in samples, each at least 0. The closure measures them against the buffer size
// the device has when it runs.
StateChange ParseLatencyChange(std::string_view value) {
    const std::vector<std::string> items = SplitList(value);
    if (items.size() != 2)
        throw UsageError("latency: expected IN,OUT");
    const auto input = static_cast<std::int32_t>(ParseInteger(items[0], "input latency", 0, INT32_MAX));
    const auto output = static_cast<std::int32_t>(ParseInteger(items[1], "output latency", 0, INT32_MAX));
    return [input, output](DeviceState& s, std::string& why) {
        // The device keeps the latency as an extra on top of the buffer size,
        // so that it follows later buffer size changes.
        const std::int64_t inputExtra = std::int64_t{input} - s.bufferSize;
        const std::int64_t outputExtra = std::int64_t{output} - s.bufferSize;
        // With buffer size 256, "300,256" stores extras 44 and 0, while "200,256" is refused.
        if (inputExtra < 0 || outputExtra < 0) {
            why = "a latency below the buffer size (" + std::to_string(s.bufferSize) + ")";
            return false;
        }
        // Capping the extras at 1048576 also keeps them within int32 for the casts below.
        if (inputExtra > kLargestBufferSize || outputExtra > kLargestBufferSize) {
            why = "a latency more than " + std::to_string(kLargestBufferSize) +
                  " samples above the buffer size";
            return false;
        }
        // Both the extras and the absolute values are written, so the stored latency equals the
        // buffer size plus the extra.
        s.inputLatencyExtra = static_cast<std::int32_t>(inputExtra);
        s.outputLatencyExtra = static_cast<std::int32_t>(outputExtra);
        s.inputLatency = input;
        s.outputLatency = output;
        return true;
    };
}

StateChange ParseStreamingChange(std::string_view value) {
    const bool on = ParseFlag(value, "streaming");
    return [on](DeviceState& s, std::string& why) {
        // Turning streaming off is always accepted; turning it on needs an attached device.
        if (on && s.attached == 0) {
            why = "the device is not attached";
            return false;
        }
        s.streaming = on ? 1 : 0;
        return true;
    };
}

StateChange ParseAttachedChange(std::string_view value) {
    const bool on = ParseFlag(value, "attached");
    return [on](DeviceState& s, std::string&) {
        s.attached = on ? 1 : 0;
        // Detaching also stops streaming, so this setting never leaves a detached device
        // streaming.
        if (!on)
            s.streaming = 0;
        return true;
    };
}

// "loop-back" is accepted as well as "loopback".
StateChange ParseInputSourceChange(std::string_view value) {
    std::uint32_t source = devsim::kInputTone;
    if (value == "tone")
        source = devsim::kInputTone;
    else if (value == "loopback" || value == "loop-back")
        source = devsim::kInputLoopBack;
    else
        throw UsageError("input-source: expected tone or loopback, not \"" + std::string(value) + "\"");
    return [source](DeviceState& s, std::string&) {
        s.inputSource = source;
        return true;
    };
}

StateChange ParseClockModeChange(std::string_view value) {
    std::uint32_t mode = devsim::kClockFreeRunning;
    if (value == "free")
        mode = devsim::kClockFreeRunning;
    else if (value == "stepped")
        mode = devsim::kClockStepped;
    else
        throw UsageError("clock-mode: expected free or stepped, not \"" + std::string(value) + "\"");
    return [mode](DeviceState& s, std::string&) {
        s.clockMode = mode;
        return true;
    };
}

StateChange ParsePositionBaseChange(std::string_view value) {
    const std::uint64_t position = ParseUnsigned64(value, "position-base");
    // The value must fit a signed 64-bit position, so 9223372036854775808 (2^63) is refused.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw UsageError("position-base: " + std::string(value) + " does not fit in 63 bits");
    return [position](DeviceState& s, std::string&) {
        devsim::SetPositionBase(s, position);
        return true;
    };
}

// Maps a key, matched exactly, to its parser. status-bits never comes here because RunSet handles
// it itself.
StateChange ParseChange(std::string_view key, std::string_view value) {
    if (key == "rate")
        return ParseRateChange(value);
    if (key == "locked-rate")
        return ParseLockedRateChange(value);
    if (key == "clock-source")
        return ParseClockSourceChange(value);
    if (key == "clock-status")
        return ParseClockStatusChange(value);
    if (key == "buffer-size")
        return ParseBufferSizeChange(value);
    if (key == "latency")
        return ParseLatencyChange(value);
    if (key == "streaming")
        return ParseStreamingChange(value);
    if (key == "attached")
        return ParseAttachedChange(value);
    if (key == "input-source")
        return ParseInputSourceChange(value);
    if (key == "clock-mode")
        return ParseClockModeChange(value);
    if (key == "position-base")
        return ParsePositionBaseChange(value);
    throw UsageError("unknown setting \"" + std::string(key) + "\" (see kestrel-sim set --help)");
}

} // namespace

std::string SetHelpSettings() {
    std::string text;
    for (const Setting& s : kSettings) {
        std::string left = "  " + std::string(s.key) + " " + std::string(s.value);
        // Pads the key and value column to 42 characters, or to two spaces past a longer entry. "
        // rate HZ" (9 characters) therefore gets 33 spaces before its meaning.
        left.resize(std::max<std::size_t>(left.size() + 2, 42), ' ');
        text += left + std::string(s.meaning) + "\n";
    }
    return text;
}

// Creates devices in the registry and then writes an entry for each. The identifiers are printed
// only after both steps have succeeded.
int RunPlug(const std::vector<std::string>& words, std::ostream& out) {
    const Arguments args(words, {{"--count", true},
                                 {"--inputs", true},
                                 {"--outputs", true},
                                 {"--rates", true},
                                 {"--buffer", true},
                                 {"--id", true}});
    args.ExpectPositionals(0, 0);
    devsim::PlugOptions options;
    std::uint32_t count = 1;
    // --count may be 1 to 1000 and defaults to 1. Options left unset keep PlugOptions' defaults.
    if (const auto value = args.Value("--count"))
        count = static_cast<std::uint32_t>(ParseInteger(*value, "--count", 1, 1000));
    if (const auto value = args.Value("--inputs"))
        options.inputs =
            static_cast<std::uint32_t>(ParseInteger(*value, "--inputs", 0, devsim::kMaxChannels));
    if (const auto value = args.Value("--outputs"))
        options.outputs =
            static_cast<std::uint32_t>(ParseInteger(*value, "--outputs", 0, devsim::kMaxChannels));
    if (const auto value = args.Value("--rates"))
        options.rates = ParseRates(*value);
    if (const auto value = args.Value("--buffer"))
        options.bufferRange = ParseBufferRange(*value);
    // A fixed identifier names one device, so --id with any count other than 1 is a usage error.
    if (const auto value = args.Value("--id")) {
        options.identifier = ParseDeviceId(*value);
        if (count != 1)
            throw UsageError("--id plugs one device; --count must be 1");
    }

    const std::unique_ptr<DeviceRegistry> devices = OpenDevices();
    // known records whether the requested identifier already existed before plugging. The rollback
    // below then does not remove a device that was there before this command.
    bool known = false;
    for (const DeviceRegistry::Entry& entry : devices->Enumerate())
        known |= options.identifier && entry.id == *options.identifier;
    std::vector<DeviceId> plugged;
    // Plug fills plugged with the identifiers to write, print or roll back. Each status other than
    // Ok becomes a Failure with its own explanation.
    const Status status = devices->Plug(options, count, &plugged);
    switch (status) {
    case Status::Ok:
        break;
    case Status::Full:
        throw Failure("not enough free device slots for " + std::to_string(count) + " more device(s)");
    case Status::InvalidArgument:
        throw Failure("cannot plug " + std::to_string(count) + " devices at once");
    case Status::Refused:
        throw Failure("the simulator refuses a device of this description");
    default:
        throw Failure(std::string("cannot plug: ") + devsim::ToString(status));
    }
    try {
        for (const DeviceId& id : plugged)
            WriteDeviceEntry(id);
    } catch (const Failure&) {
        // All or nothing: devices without their entry would be invisible to
        // the driver.
        if (!known) {
            // The rollback removes every plugged device, including those whose entry was already
            // written. It ignores Remove's status and then rethrows the original failure.
            for (const DeviceId& id : plugged)
                devices->Remove(id);
        }
        throw;
    }
    // One hexadecimal identifier per line, in the order Plug returned them.
    for (const DeviceId& id : plugged)
        out << id.ToHex() << "\n";
    return kExitOk;
}

int RunUnplug(const std::vector<std::string>& words, std::ostream&) {
    const Arguments args(words, {{"--first", false}, {"--all", false}});
    const std::unique_ptr<DeviceRegistry> devices = OpenDevices();
    std::vector<std::string> failures;
    // With --all, unplug selects only attached devices. It keeps going past failures so that every
    // selected device is tried.
    for (const DeviceId& id : SelectDevices(*devices, args, args.Positionals(), true)) {
        const Status status = devices->Unplug(id);
        if (status != Status::Ok)
            failures.push_back(StatusText(id, status));
    }
    ThrowFailures(failures);
    return kExitOk;
}

int RunRemove(const std::vector<std::string>& words, std::ostream&) {
    const Arguments args(words, {{"--first", false}, {"--all", false}});
    const std::unique_ptr<DeviceRegistry> devices = OpenDevices();
    std::vector<std::string> failures;
    for (const DeviceId& id : SelectDevices(*devices, args, args.Positionals(), false)) {
        std::unique_ptr<devsim::Device> device = devices->OpenDevice(id);
        // The user is read before Remove so a Busy refusal can name the process. A device that
        // cannot be opened counts as having no user.
        const std::int32_t user = device ? device->UsedBy() : 0;
        const Status status = devices->Remove(id);
        // A busy device keeps both its state and its entry.
        if (status == Status::Busy) {
            failures.push_back("device " + id.ToHex() + ": in use" +
                               (user != 0 ? " by process " + std::to_string(user) : std::string()));
            continue;
        }
        // The entry of a device that is already gone is removed all the same.
        const bool hadEntry = RemoveDeviceEntry(id);
        // A device already gone from the registry counts as removed if it still had an entry,
        // since the entry was cleared. NotFound with no entry either is reported as a failure.
        if (status != Status::Ok && !(status == Status::NotFound && hadEntry))
            failures.push_back(StatusText(id, status));
    }
    ThrowFailures(failures);
    return kExitOk;
}

int RunSet(const std::vector<std::string>& words, std::ostream&) {
    const Arguments args(words, {{"--first", false}});
    const std::vector<std::string>& positionals = args.Positionals();
    // With --first the positionals are KEY VALUE; without it they are ID KEY VALUE. keyAt is the
    // index of the key.
    const std::size_t keyAt = args.Has("--first") ? 0 : 1;
    if (positionals.size() != keyAt + 2)
        throw UsageError("expected " + std::string(keyAt == 0 ? "" : "ID ") + "KEY VALUE");
    const std::string& key = positionals[keyAt];
    const std::string& value = positionals[keyAt + 1];
    std::optional<std::uint32_t> statusBits;
    StateChange change;
    // The value is parsed before the registry is opened, so bad syntax is a usage error even when
    // no device exists.
    if (key == "status-bits")
        statusBits = ParseUnsigned32(value, "status-bits");
    else
        change = ParseChange(key, value);

    const std::unique_ptr<DeviceRegistry> devices = OpenDevices();
    const std::vector<std::string> ids(positionals.begin(),
                                       positionals.begin() + static_cast<std::ptrdiff_t>(keyAt));
    // front() always has an element here. With an ID the list holds exactly that one, and with
    // --first SelectDevices throws when there are no devices.
    const DeviceId id = SelectDevices(*devices, args, ids, false).front();
    Status status = Status::Ok;
    std::unique_ptr<devsim::Device> device = devices->OpenDevice(id, &status);
    if (!device)
        ThrowStatus(id, status);

    // The read checks that the device answers before its bits are changed.
    if (statusBits) {
        DeviceState state;
        status = device->Read(state);
        if (status != Status::Ok)
            ThrowStatus(id, status);
        // Setting the given bits and then clearing all the others makes the bits equal the value
        // exactly. For example, 0x5 sets bits 0 and 2 and clears every other bit.
        device->SetStatusBits(*statusBits);
        device->ClearStatusBits(~*statusBits);
        return kExitOk;
    }
    std::string why;
    // The change runs inside Update on the locked state. why is captured by reference, so its text
    // is still there for the message below.
    status = device->Update([&](DeviceState& state) { return change(state, why); });
    // A refusal without a why gets a generic reason.
    if (status == Status::Refused) {
        throw Failure(key + " " + value + ": refused: " +
                      (why.empty() ? std::string("the device does not accept this state") : why));
    }
    if (status != Status::Ok)
        ThrowStatus(id, status);
    return kExitOk;
}

// Advances a device's clock only in stepped clock mode. PERIODS defaults to 1 and accepts any
// unsigned 32-bit value, decimal or 0x hexadecimal.
int RunStep(const std::vector<std::string>& words, std::ostream&) {
    const Arguments args(words, {{"--first", false}});
    const std::vector<std::string>& positionals = args.Positionals();
    const std::size_t countAt = args.Has("--first") ? 0 : 1;
    // With --first there may be zero or one positional (PERIODS). Without it the ID is required
    // and PERIODS is optional.
    if (positionals.size() < countAt || positionals.size() > countAt + 1)
        throw UsageError("expected " + std::string(countAt == 0 ? "" : "ID ") + "[PERIODS]");
    const std::uint32_t periods =
        positionals.size() == countAt + 1 ? ParseUnsigned32(positionals[countAt], "periods") : 1;

    const std::unique_ptr<DeviceRegistry> devices = OpenDevices();
    const std::vector<std::string> ids(positionals.begin(),
                                       positionals.begin() + static_cast<std::ptrdiff_t>(countAt));
    const DeviceId id = SelectDevices(*devices, args, ids, false).front();
    Status status = Status::Ok;
    std::unique_ptr<devsim::Device> device = devices->OpenDevice(id, &status);
    if (!device)
        ThrowStatus(id, status);
    DeviceState state;
    status = device->Read(state);
    if (status != Status::Ok)
        ThrowStatus(id, status);
    // In free-running mode the command fails rather than stepping.
    if (state.clockMode != devsim::kClockStepped)
        throw Failure("device " + id.ToHex() + ": the clock is not stepped (set clock-mode stepped first)");
    device->StepClock(periods);
    return kExitOk;
}

int RunShow(const std::vector<std::string>& words, std::ostream& out) {
    const Arguments args(words, {{"--json", false}});
    args.ExpectPositionals(0, 0);
    const std::unique_ptr<DeviceRegistry> devices = OpenDevices();
    std::vector<DeviceReport> reports;
    // Each device is opened and read in turn. A device that cannot be opened or read is skipped
    // instead of failing the whole listing.
    for (const DeviceRegistry::Entry& entry : devices->Enumerate()) {
        std::unique_ptr<devsim::Device> device = devices->OpenDevice(entry.id);
        DeviceReport report;
        // A device removed since the enumeration is left out.
        if (!device || device->Read(report.state) != Status::Ok)
            continue;
        report.id = entry.id;
        report.statusBits = device->StatusBits();
        report.usedBy = device->UsedBy();
        report.path = ReadDeviceEntry(entry.id);
        reports.push_back(report);
    }
    // Both writers receive the same reports, so the JSON and text forms list the same devices.
    if (args.Has("--json"))
        WriteJson(out, reports);
    else
        WriteText(out, reports);
    return kExitOk;
}

// Waits until the registry's change counter moves away from the value read at the start, then
// prints "changed". Without --timeout it waits with no limit.
int RunWaitChange(const std::vector<std::string>& words, std::ostream& out) {
    const Arguments args(words, {{"--timeout", true}});
    args.ExpectPositionals(0, 0);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (const auto value = args.Value("--timeout")) {
        const double seconds = ParseNumber(*value, "--timeout", 0.0);
        // The limit is 31536000 seconds. 0 is allowed and fails at once unless the counter moves
        // before the first check.
        if (seconds > 86400.0 * 365)
            throw UsageError("--timeout: at most a year");
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds));
    }
    const std::unique_ptr<DeviceRegistry> devices = OpenDevices();
    const std::uint32_t seen = devices->ChangeCount();
    while (devices->ChangeCount() == seen) {
        // Waiting in slices of at most a second rechecks the deadline regularly. The loop
        // condition rechecks the counter after every wake-up, whatever WaitForChange returned.
        std::chrono::nanoseconds wait = std::chrono::seconds(1);
        if (deadline) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            // The message quotes the timeout as typed, for example "no change within 2.5 s".
            if (left <= std::chrono::nanoseconds::zero())
                throw Failure("no change within " + *args.Value("--timeout") + " s");
            wait = std::min<std::chrono::nanoseconds>(wait, left);
        }
        devices->WaitForChange(seen, wait);
    }
    out << "changed\n";
    return kExitOk;
}

} // namespace kestrelsim
