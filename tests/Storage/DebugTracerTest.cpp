/*
 * Tests a leveled debug tracer that formats printf-style narrow or UTF-16 text and delivers it to
 * replaceable streams, to standard error, or as UDP datagrams through a channel. UdpReceiver binds
 * a free port and collects what the tracer sends, and RecordingStream keeps each piece a stream
 * delivers. The tests cover level filtering, format conversions, the banner datagrams sent when
 * the channel opens, and which destination is kept once sending starts. They also cover the
 * fallback to this computer's own address, parsing of the console option from a command line, and
 * the process-wide single instances.
 */
#include "Utilities/Storage/DebugTracer.h"

#include "Platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Oryx {
namespace {

// A UDP socket bound to a free port, receiving what the tracer sends.
class UdpReceiver {
public:
    explicit UdpReceiver(const char* address = "127.0.0.1") {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            throw std::runtime_error("socket failed");
        // The zeroed port asks the system for any free port; getsockname below reads back which
        // one it chose.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address, &local.sin_addr);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind failed");
        socklen_t size = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size);
        m_port = ntohs(local.sin_port);
        // Only a guard against a hang when a datagram never comes.
        timeval timeout{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~UdpReceiver() { close(m_fd); }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    int Port() const { return m_port; }

    std::optional<std::string> Receive() {
        // 65536 bytes holds the largest UDP payload, so no datagram is cut short.
        char buffer[65536];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        // Any recv error, including the receive timeout, yields nullopt, so a missing datagram
        // ends the wait.
        if (n < 0)
            return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(n));
    }

    // The next `count` datagrams; stops early at a timeout.
    std::vector<std::string> Receive(std::size_t count) {
        std::vector<std::string> received;
        while (received.size() < count) {
            auto datagram = Receive();
            if (!datagram)
                break;
            received.push_back(std::move(*datagram));
        }
        return received;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// The banner arrives as three separate datagrams: the prefix, the address, and the closing text
// with its newline.
std::vector<std::string> Banner(const std::string& address) {
    return {"*** APPLICATION Launched on ", address, "***\n"};
}

// Records every piece a stream delivers.
template <class C> class RecordingStream final : public DebugStreamT<C> {
public:
    std::vector<std::basic_string<C>> pieces;

protected:
    // Each delivery becomes one element, so the vector shows how many deliveries happened as well
    // as their text.
    void Deliver(std::basic_string_view<C> text) override { pieces.emplace_back(text); }
};

TEST(DebugTracer, EachCallIsOneFilteredDelivery) {
    DebugUdpChannel channel;
    DebugTracer tracer(channel);
    RecordingStream<char> narrow;
    RecordingStream<char16_t> wide;
    // Narrow output goes to the first stream and UTF-16 output to the second.
    tracer.SetStreams(&narrow, &wide);

    // The default level is 1, so messages of level 2 are dropped.
    EXPECT_EQ(tracer.GetLevel(), 1);
    tracer.Trace(2, "level %d is above the tracer's", 2);
    tracer.TraceLine(2, u"so is this");
    EXPECT_TRUE(narrow.pieces.empty());
    EXPECT_TRUE(wide.pieces.empty());

    tracer.Trace(1, "%s=%d", "rate", 48000);
    // %05.1f pads 2.5 to 002.5, %-4s left-aligns "ab" in four columns, %X gives FF, and TraceLine
    // appends the newline.
    tracer.TraceLine(0, "%05.1f|%-4s|%X", 2.5, "ab", 255u);
    // In a wide format, %s takes a UTF-16 argument and %S a narrow one.
    tracer.Trace(1, u"%s %S", u"wide", "narrow");
    tracer.TraceLine(1, u"\u00E9t\u00E9");
    EXPECT_EQ(narrow.pieces, (std::vector<std::string>{"rate=48000", "002.5|ab  |FF\n"}));
    EXPECT_EQ(wide.pieces, (std::vector<std::u16string>{u"wide narrow", u"\u00E9t\u00E9\n"}));

    tracer.SetLevel(2);
    tracer.Trace(2, "now %s", "shown");
    EXPECT_EQ(narrow.pieces.back(), "now shown");

    // Null restores the default streams.
    tracer.SetStreams(nullptr, nullptr);
    // The default narrow stream writes to standard error, as the capture shows.
    testing::internal::CaptureStderr();
    tracer.Trace(1, "back");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "back");
    // Still 3: the replaced recording stream received nothing more.
    EXPECT_EQ(narrow.pieces.size(), 3u);
}

TEST(DebugTracer, WithoutAPortTextGoesToTheDebuggerOutput) {
    DebugUdpChannel channel;
    DebugTracer tracer(channel);
    testing::internal::CaptureStderr();
    tracer.TraceLine(1, "narrow %d", 7);
    // Wide text reaches standard error as UTF-8 and Trace adds no newline, so it runs straight
    // into the next line's text.
    tracer.Trace(1, u"wide \u20AC %d", 8);
    tracer.SetUdpTarget("127.0.0.1", 0); // a port of 0 is no port
    tracer.TraceLine(1, "still here");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "narrow 7\nwide \xE2\x82\xAC 8still here\n");
    // Port 0 never sends, so the channel was never opened.
    EXPECT_FALSE(channel.IsOpen());
}

TEST(DebugTracer, SendsTheBannerThenOneDatagramPerTrace) {
    UdpReceiver receiver;
    DebugUdpChannel channel;
    DebugTracer tracer(channel);
    tracer.SetUdpTarget("127.0.0.1", receiver.Port());
    EXPECT_EQ(tracer.GetUdpHost(), "127.0.0.1");
    EXPECT_EQ(tracer.GetUdpPort(), receiver.Port());

    tracer.Trace(1, "");           // opens the channel: banner only
    tracer.Trace(2, "filtered");   // above the level: nothing
    tracer.TraceLine(1, "%s", ""); // a line break alone
    tracer.Trace(1, "");           // empty: nothing
    tracer.TraceLine(1, "count=%d", 3);
    tracer.Trace(0, u"wide \u00E9 %s", u"x");

    std::vector<std::string> expected = Banner("127.0.0.1");
    // An empty Trace sends nothing, but an empty TraceLine still sends its newline; wide text goes
    // out as UTF-8.
    expected.insert(expected.end(), {"\n", "count=3\n", "wide \xC3\xA9 x"});
    EXPECT_EQ(receiver.Receive(expected.size()), expected);
    // The channel records the address it actually sent to.
    EXPECT_EQ(channel.GetAddress(), "127.0.0.1");
}

TEST(DebugTracer, TheFirstDestinationStays) {
    UdpReceiver first;
    UdpReceiver second;
    DebugUdpChannel channel;
    DebugTracer tracer(channel);
    tracer.SetUdpTarget("127.0.0.1", first.Port());
    tracer.Trace(1, "one");
    tracer.SetUdpTarget(nullptr, second.Port()); // the host is kept, the port changes
    EXPECT_EQ(tracer.GetUdpHost(), "127.0.0.1");
    tracer.Trace(1, "two");
    // Once the channel is open, changing the port or host has no effect on where datagrams go.
    tracer.SetUdpTarget("localhost", second.Port());
    tracer.Trace(1, "three");

    std::vector<std::string> expected = Banner("127.0.0.1");
    expected.insert(expected.end(), {"one", "two", "three"});
    // Every message, including those after the port change, arrives at the first receiver.
    EXPECT_EQ(first.Receive(expected.size()), expected);
}

TEST(DebugTracer, AnUnresolvableHostFallsBackToThisComputer) {
    // This computer's own address: the first IPv4 address of its name.
    const std::string own = Platform::ResolveIPv4(Platform::GetLocalHostName()).value_or("127.0.0.1");
    // Bound to every interface, because the tracer sends to this computer's own address, which
    // need not be loopback.
    UdpReceiver receiver("0.0.0.0");
    DebugUdpChannel channel;
    DebugTracer tracer(channel);
    tracer.SetUdpTarget("no-such-host.invalid", receiver.Port());
    tracer.Trace(1, "hello");

    // The banner names the fallback address, not the host that was asked for.
    std::vector<std::string> expected = Banner(own);
    expected.push_back("hello");
    EXPECT_EQ(receiver.Receive(expected.size()), expected);
}

TEST(DebugTracer, CommandLineOption) {
    using Option = DebugTracer::CommandLineOption;
    struct Case {
        const char* line;
        Option option;
        std::int32_t port;
        const char* host;
    };
    // A rejected option returns None and leaves the preset host and port; a port too large for 32
    // bits saturates at INT32_MAX.
    const Case cases[] = {
        {"/opt/kestrel/Kestrel", Option::None, -1, "preset"},
        {"Kestrel -DEBUG_CONSOLE:9999:trace.example", Option::Udp, 9999, "trace.example"},
        {"Kestrel -DEBUG_CONSOLE:5000:localhost -renderer_gdi", Option::Udp, 5000, "localhost"},
        {"Kestrel -DEBUG_CONSOLE:12", Option::Udp, 12, ""},            // no colon: no host
        {"Kestrel -DEBUG_CONSOLE:12: x", Option::Udp, 12, ""},         // empty host
        {"Kestrel -DEBUG_CONSOLE:7000 a:b", Option::Udp, 7000, ""},    // a colon past the value is not its
        {"Kestrel -DEBUG_CONSOLE:1:host", Option::None, -1, "preset"}, // one-character port
        {"Kestrel -DEBUG_CONSOLE::host", Option::None, -1, "preset"},
        {"Kestrel -DEBUG_CONSOLE:99999999999:h", Option::Udp, INT32_MAX, "h"},
        {"Kestrel -debug_console:9999:h", Option::None, -1, "preset"}, // case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DebugUdpChannel channel;
        DebugTracer tracer(channel);
        // The preset shows whether parsing changed anything: a rejected option leaves port -1 and
        // host "preset".
        tracer.SetUdpTarget("preset", -1);
        EXPECT_EQ(tracer.ApplyCommandLine(c.line), c.option);
        EXPECT_EQ(tracer.GetUdpPort(), c.port);
        EXPECT_EQ(tracer.GetUdpHost(), c.host);
    }
}

TEST(DebugTracer, TheConsoleOptionWritesToStandardError) {
    UdpReceiver receiver;
    DebugUdpChannel channel;
    DebugTracer tracer(channel);
    // A bare -DEBUG_CONSOLE, with no colon after it, selects the console.
    EXPECT_EQ(tracer.ApplyCommandLine("/opt/x/Kestrel -DEBUG_CONSOLE -renderer_gdi"),
              DebugTracer::CommandLineOption::Console);
    // The console takes over from UDP.
    tracer.SetUdpTarget("127.0.0.1", receiver.Port());
    testing::internal::CaptureStderr();
    tracer.TraceLine(1, "on the %s", "console");
    tracer.Trace(1, u"%d", 42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "on the console\n42");
    // The channel stays closed even though a UDP target with a live receiver was set.
    EXPECT_FALSE(channel.IsOpen());
}

TEST(DebugTracer, TheProcessHasOneTracer) {
    EXPECT_EQ(&DebugTracer::GetInstance(), &DebugTracer::GetInstance());
    // The shared instance starts at level 1 with no UDP port, shown as -1.
    EXPECT_EQ(DebugTracer::GetInstance().GetLevel(), 1);
    EXPECT_EQ(DebugTracer::GetInstance().GetUdpPort(), -1);
    EXPECT_EQ(&DebugUdpChannel::GetProcessChannel(), &DebugUdpChannel::GetProcessChannel());
}

} // namespace
} // namespace Oryx
