#pragma once
// DebugTracer: the process-wide diagnostic channel. A trace call formats its
// text printf-style (String::Format), drops it when its level is above the
// tracer's level, and otherwise writes it to the narrow or the wide stream
// and flushes that stream at once, so that every call is delivered as one
// piece.
//
// The default streams deliver to the debugger output, or, once a UDP port is
// set, as one datagram per piece to the UDP destination (DebugUdpChannel).
// OpenConsole switches both streams to the console's standard error.
#include "Platform/UdpSocket.h"
#include "Utilities/Storage/String.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Oryx {

// A text stream of the tracer: text written to it is collected and handed
// on as one piece at each Flush.
template <class C> class DebugStreamT {
public:
    DebugStreamT() = default;
    virtual ~DebugStreamT() = default;
    DebugStreamT(const DebugStreamT&) = delete;
    DebugStreamT& operator=(const DebugStreamT&) = delete;

    void Write(std::basic_string_view<C> text) { m_buffer.append(text); }
    // Hands the collected text on (also when it is empty) and empties the buffer.
    void Flush() {
        std::basic_string<C> text;
        text.swap(m_buffer);
        Deliver(text);
    }

protected:
    virtual void Deliver(std::basic_string_view<C> text) = 0;

private:
    std::basic_string<C> m_buffer;
};

using DebugStream = DebugStreamT<char>;
using DebugStreamW = DebugStreamT<char16_t>;

// The UDP side of the trace: one socket and one destination. The first
// send chooses the destination (the host's first IPv4 address; for an
// empty or unresolvable host the first address of this computer's own
// name; else 127.0.0.1), opens the socket and sends the banner
// "*** APPLICATION Launched on ", the address, "***\n" as three datagrams.
// The destination then stays, whatever host or port later sends name; while
// no socket could be opened, every send tries again.
class DebugUdpChannel {
public:
    // The channel of the process.
    static DebugUdpChannel& GetProcessChannel();

    DebugUdpChannel() = default;
    DebugUdpChannel(const DebugUdpChannel&) = delete;
    DebugUdpChannel& operator=(const DebugUdpChannel&) = delete;

    // Sends `text` as one datagram (nothing for an empty text). Failures
    // are silent.
    void Send(const std::string& host, std::int32_t port, std::string_view text);

    bool IsOpen() const;
    // The destination address as dotted text; empty until the socket opened.
    std::string GetAddress() const;

private:
    mutable std::mutex m_mutex;
    Platform::UdpSocket m_socket;
    std::string m_address;
};

class DebugTracer {
public:
    using FormatArgs = std::span<const FormatDetail::Arg>;

    enum class CommandLineOption { None, Console, Udp };

    // The tracer of the process; its UDP output uses the process's channel.
    static DebugTracer& GetInstance();

    // A tracer with default streams of its own whose UDP output goes
    // through `channel`, which must outlive it.
    explicit DebugTracer(DebugUdpChannel& channel);
    virtual ~DebugTracer();
    DebugTracer(const DebugTracer&) = delete;
    DebugTracer& operator=(const DebugTracer&) = delete;

    // Slot order: wide trace, narrow trace, wide trace line, narrow trace
    // line. Lines end in "\n".
    virtual void TraceW(std::int32_t level, const char16_t* format, FormatArgs args);
    virtual void TraceA(std::int32_t level, const char* format, FormatArgs args);
    virtual void TraceLineW(std::int32_t level, const char16_t* format, FormatArgs args);
    virtual void TraceLineA(std::int32_t level, const char* format, FormatArgs args);

    // Typed front ends: Trace(1, "%d items", count), TraceLine(0, u"%s", text).
    template <class... A> void Trace(std::int32_t level, const char* format, const A&... args) {
        const std::array<FormatDetail::Arg, sizeof...(A)> list{FormatDetail::MakeArg(args)...};
        TraceA(level, format, list);
    }
    template <class... A> void Trace(std::int32_t level, const char16_t* format, const A&... args) {
        const std::array<FormatDetail::Arg, sizeof...(A)> list{FormatDetail::MakeArg(args)...};
        TraceW(level, format, list);
    }
    template <class... A> void TraceLine(std::int32_t level, const char* format, const A&... args) {
        const std::array<FormatDetail::Arg, sizeof...(A)> list{FormatDetail::MakeArg(args)...};
        TraceLineA(level, format, list);
    }
    template <class... A> void TraceLine(std::int32_t level, const char16_t* format, const A&... args) {
        const std::array<FormatDetail::Arg, sizeof...(A)> list{FormatDetail::MakeArg(args)...};
        TraceLineW(level, format, list);
    }

    // A non-null host replaces the stored host name; the port is always
    // stored. A port of 0 or less keeps the output off UDP.
    void SetUdpTarget(const char* host, std::int32_t port);
    // Gives the process a console and writes to its standard error from
    // now on.
    void OpenConsole();
    // Writes to other streams from now on (the tracer does not own them);
    // null gives back the default stream.
    void SetStreams(DebugStream* narrow, DebugStreamW* wide);

    // The "-DEBUG_CONSOLE" option of a command line (UTF-8, searched
    // anywhere in it): alone it opens the console; "-DEBUG_CONSOLE:" then a
    // port of at least two characters, ":" and an optional host name (up
    // to the next blank) set the UDP target. Says what it did.
    CommandLineOption ApplyCommandLine(std::string_view commandLine);

    std::int32_t GetLevel() const;
    void SetLevel(std::int32_t level);
    std::string GetUdpHost() const;
    std::int32_t GetUdpPort() const;

private:
    template <class C> class DefaultStream;
    template <class C> class ConsoleStream;

    template <class C> void Emit(std::int32_t level, const C* format, FormatArgs args, bool line);

    mutable std::mutex m_mutex;
    DebugStream* m_narrow = nullptr;
    DebugStreamW* m_wide = nullptr;
    std::string m_udpHost;
    std::int32_t m_udpPort = -1;
    std::int32_t m_level = 1;

    std::unique_ptr<DebugStream> m_defaultNarrow;
    std::unique_ptr<DebugStreamW> m_defaultWide;
    std::unique_ptr<DebugStream> m_consoleNarrow;
    std::unique_ptr<DebugStreamW> m_consoleWide;
};

} // namespace Oryx
