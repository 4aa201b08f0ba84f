/*
 * Trace output is formatted and written to a stream under the tracer's lock, and each call ends
 * with one Flush. The default streams send each flushed piece to the debugger output, or through a
 * DebugUdpChannel while the tracer's port is above 0. OpenConsole and SetStreams only change which
 * streams m_narrow and m_wide point at. The default streams read the tracer's host and port
 * without locking, so they rely on being called from Emit, which holds the tracer's mutex; the
 * channel's own mutex is taken inside it.
 */
#include "Utilities/Storage/DebugTracer.h"

#include "Platform/DebugOutput.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <type_traits>

namespace Oryx {

namespace {

std::string ToUtf8(std::string_view text) {
    return std::string(text);
}

std::string ToUtf8(std::u16string_view text) {
    // The length is cast to int32, and the text goes through String's UTF-8 conversion before
    // being handed on as std::string.
    return String(text.data(), static_cast<std::int32_t>(text.size())).ToUTF8().ToStd();
}

// The first IPv4 address of the host, else of this computer, else loopback.
std::string ChooseAddress(const std::string& host) {
    std::optional<std::string> address;
    if (!host.empty())
        address = Platform::ResolveIPv4(host);
    if (!address)
        address = Platform::ResolveIPv4(Platform::GetLocalHostName());
    return address ? *address : std::string("127.0.0.1");
}

// atoi without its undefined overflow: leading blanks, a sign and digits,
// clamped to the 32-bit range.
std::int32_t ParsePort(const std::string& text) {
    // strtol returns 0 when no digits are found and ignores any text after them, so "8080x" gives
    // 8080 and "ab" gives 0. A port of 0 keeps the tracer's output off UDP. strtol saturates at
    // LONG_MAX, so "99999999999" ends up as INT32_MAX through the clamp below.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace

// --- UDP channel ----------------------------------------------------------

DebugUdpChannel& DebugUdpChannel::GetProcessChannel() {
    // A function-local static is built on first use with thread-safe initialisation. Because it
    // finishes constructing before GetInstance's tracer does, it is destroyed after that tracer.
    static DebugUdpChannel channel;
    return channel;
}

void DebugUdpChannel::Send(const std::string& host, std::int32_t port, std::string_view text) {
    // The lock is held across opening the socket and sending the banner, so another sender's text
    // cannot land between the three banner datagrams.
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_socket.IsOpen()) {
        const std::string address = ChooseAddress(host);
        // On failure nothing is stored and m_socket stays closed, so the next Send resolves and
        // tries again. Once the socket is open, the host and port arguments are ignored.
        if (!m_socket.Open(address, port))
            return;
        m_address = address;
        static constexpr std::string_view kBannerStart = "*** APPLICATION Launched on ";
        static constexpr std::string_view kBannerEnd = "***\n";
        m_socket.Send(kBannerStart.data(), kBannerStart.size());
        m_socket.Send(m_address.data(), m_address.size());
        m_socket.Send(kBannerEnd.data(), kBannerEnd.size());
    }
    if (!text.empty())
        m_socket.Send(text.data(), text.size());
}

bool DebugUdpChannel::IsOpen() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_socket.IsOpen();
}

std::string DebugUdpChannel::GetAddress() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_address;
}

// --- Streams ----------------------------------------------------------------

// The debug streams: each piece goes to the debugger output, or as one
// datagram once the tracer has a UDP port. Called with the tracer's lock held.
template <class C> class DebugTracer::DefaultStream final : public DebugStreamT<C> {
public:
    DefaultStream(const DebugTracer& tracer, DebugUdpChannel& channel)
        : m_tracer(tracer), m_channel(channel) {}

protected:
    void Deliver(std::basic_string_view<C> text) override {
        const std::string utf8 = ToUtf8(text);
        // This reads the tracer's private fields without locking; Emit already holds the tracer's
        // mutex here.
        if (m_tracer.m_udpPort <= 0)
            Platform::WriteDebuggerOutput(utf8);
        else
            m_channel.Send(m_tracer.m_udpHost, m_tracer.m_udpPort, utf8);
    }

private:
    const DebugTracer& m_tracer;
    DebugUdpChannel& m_channel;
};

// The console's standard error stream.
template <class C> class DebugTracer::ConsoleStream final : public DebugStreamT<C> {
protected:
    void Deliver(std::basic_string_view<C> text) override { Platform::WriteStandardError(ToUtf8(text)); }
};

// --- Tracer -----------------------------------------------------------------

DebugTracer& DebugTracer::GetInstance() {
    static DebugTracer tracer(DebugUdpChannel::GetProcessChannel());
    return tracer;
}

// The default streams keep a reference to this tracer, so they must not outlive it. Both stream
// pointers start at them.
DebugTracer::DebugTracer(DebugUdpChannel& channel)
    : m_defaultNarrow(std::make_unique<DefaultStream<char>>(*this, channel)),
      m_defaultWide(std::make_unique<DefaultStream<char16_t>>(*this, channel)) {
    m_narrow = m_defaultNarrow.get();
    m_wide = m_defaultWide.get();
}

DebugTracer::~DebugTracer() = default;

template <class C> void DebugTracer::Emit(std::int32_t level, const C* format, FormatArgs args, bool line) {
    // A null format returns before the lock is taken, so it is never formatted.
    if (format == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Lower levels pass. With the initial level 1, calls at levels 0 and 1 are written and level 2
    // is dropped.
    if (level > m_level)
        return;
    const StringT<C, char> text = FormatDetail::Format<C>(format, args.data(), args.size());
    DebugStreamT<C>* stream = nullptr;
    if constexpr (std::is_same_v<C, char>)
        stream = m_narrow;
    else
        stream = m_wide;
    stream->Write(text.ToView());
    // The line break is written into the same buffer before the single Flush, so text and break
    // leave as one piece, for example one datagram.
    if (line) {
        static constexpr C kLineBreak[] = {C('\n'), C(0)};
        stream->Write(kLineBreak);
    }
    stream->Flush();
}

void DebugTracer::TraceW(std::int32_t level, const char16_t* format, FormatArgs args) {
    Emit(level, format, args, false);
}

void DebugTracer::TraceA(std::int32_t level, const char* format, FormatArgs args) {
    Emit(level, format, args, false);
}

void DebugTracer::TraceLineW(std::int32_t level, const char16_t* format, FormatArgs args) {
    Emit(level, format, args, true);
}

void DebugTracer::TraceLineA(std::int32_t level, const char* format, FormatArgs args) {
    Emit(level, format, args, true);
}

void DebugTracer::SetUdpTarget(const char* host, std::int32_t port) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (host != nullptr)
        m_udpHost = host;
    m_udpPort = port;
}

void DebugTracer::OpenConsole() {
    // Without a console the standard streams stay as they are; the tracer
    // writes to standard error all the same.
    Platform::OpenConsole();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The console streams are created once and kept, so a repeated call only selects them again.
    // Selecting them replaces any streams given to SetStreams.
    if (!m_consoleNarrow)
        m_consoleNarrow = std::make_unique<ConsoleStream<char>>();
    if (!m_consoleWide)
        m_consoleWide = std::make_unique<ConsoleStream<char16_t>>();
    m_narrow = m_consoleNarrow.get();
    m_wide = m_consoleWide.get();
}

void DebugTracer::SetStreams(DebugStream* narrow, DebugStreamW* wide) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Null goes back to the default stream, not to a console stream, even after OpenConsole.
    m_narrow = narrow != nullptr ? narrow : m_defaultNarrow.get();
    m_wide = wide != nullptr ? wide : m_defaultWide.get();
}

DebugTracer::CommandLineOption DebugTracer::ApplyCommandLine(std::string_view commandLine) {
    static constexpr std::string_view kOption = "-DEBUG_CONSOLE";
    static constexpr std::string_view kUdpOption = "-DEBUG_CONSOLE:";
    // kOption is a prefix of kUdpOption, so this test passes for both forms.
    if (commandLine.find(kOption) == std::string_view::npos)
        return CommandLineOption::None;
    const std::size_t start = commandLine.find(kUdpOption);
    if (start == std::string_view::npos) {
        OpenConsole();
        return CommandLineOption::Console;
    }
    // The value runs to the next blank; the port ends at a colon inside it.
    const std::size_t valueStart = start + kUdpOption.size();
    std::size_t valueEnd = commandLine.find(' ', valueStart);
    if (valueEnd == std::string_view::npos)
        valueEnd = commandLine.size();
    const std::string_view value = commandLine.substr(valueStart, valueEnd - valueStart);
    std::size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        colon = value.size();
    // "-DEBUG_CONSOLE:7" has its colon at 1, so it returns None and does not open the console
    // either.
    if (colon < 2)
        return CommandLineOption::None;
    const std::int32_t port = ParsePort(std::string(value.substr(0, colon)));
    // With "-DEBUG_CONSOLE:9000:dbg", the value is "9000:dbg", so the port is 9000 and the host
    // "dbg". With "-DEBUG_CONSOLE:9000", the host is an empty, non-null string, which replaces the
    // stored host; the channel then falls back to this computer's own address.
    const std::string host(colon < value.size() ? value.substr(colon + 1) : std::string_view());
    SetUdpTarget(host.c_str(), port);
    return CommandLineOption::Udp;
}

std::int32_t DebugTracer::GetLevel() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_level;
}

void DebugTracer::SetLevel(std::int32_t level) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_level = level;
}

std::string DebugTracer::GetUdpHost() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_udpHost;
}

std::int32_t DebugTracer::GetUdpPort() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_udpPort;
}

} // namespace Oryx
