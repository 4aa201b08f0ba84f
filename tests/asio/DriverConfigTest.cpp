// The driver's configuration look-ups: value bounds, composed paths, the
// registry views they read and which results are kept for the process.
#include "AuralisTestSupport.h"

#include "DriverConfig.h"

#include "Platform/Registry.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace auralis_test {
namespace {

using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

// The separator the driver composes paths with.
const std::string kSep(1, Auralis::kPathSeparator);

// Each test gets its own registry folder through KESTREL_REGISTRY, and the kept configuration is
// forgotten before and after each test so that results kept by one test do not leak into the next.
class DriverConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("auralis-config");
        m_env = std::make_unique<ScopedEnv>("KESTREL_REGISTRY", m_dir);
        // Kept results last for the process, so without this a name found in an earlier test would
        // be returned.
        Auralis::ForgetKeptConfiguration();
    }
    void TearDown() override {
        Auralis::ForgetKeptConfiguration();
        m_env.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // The 32-bit view is the default because the driver name is read only from that view.
    static void Set(const char* name, const std::string& text, RegistryView view = RegistryView::Bits32) {
        ASSERT_TRUE(Registry::SetString(RegistryRoot::LocalMachine, kDriverKey, name, text, view).Ok());
    }
    static void SetBoth(const char* name, const std::string& text) {
        Set(name, text, RegistryView::Bits32);
        Set(name, text, RegistryView::Bits64);
    }
    static std::string DriverName() {
        char name[32];
        // The buffer is filled with 'x' beforehand, so a result that is not written and terminated
        // within the 32 bytes shows up in the comparison.
        std::memset(name, 'x', sizeof name);
        Auralis::GetDriverAsioName(name);
        return name;
    }
    static std::optional<std::string> LibraryPath() {
        char path[261];
        if (!Auralis::GetHwlinkLibraryPath(path))
            return std::nullopt;
        return std::string(path);
    }

private:
    std::string m_dir;
    std::unique_ptr<ScopedEnv> m_env;
};

// The 32-byte buffer takes the value, " ASIO" and a zero: 26 + 5 + 1 = 32, so 26 characters still
// fit; 27 to 31 characters give an empty name, while 32 or more give " ASIO" alone.
TEST_F(DriverConfigTest, DriverNameIsComposedByBoundedAppends) {
    struct Case {
        std::size_t length;
        std::string expected; // "*" stands for the value itself
    };
    for (const Case& c : std::vector<Case>{{7, "* ASIO"},
                                           {26, "* ASIO"},
                                           {27, ""},
                                           {31, ""},
                                           {32, " ASIO"},
                                           {258, " ASIO"}}) {
        // Forgotten between cases, since otherwise the first case's name would stay kept.
        Auralis::ForgetKeptConfiguration();
        const std::string value(c.length, 'K');
        Set("DriverName", value);
        const std::string expected = c.expected == "* ASIO" ? value + " ASIO" : c.expected;
        EXPECT_EQ(DriverName(), expected) << c.length;
    }
}

// At 259 characters the value counts as missing: the call returns false and empties the buffer.
TEST_F(DriverConfigTest, DriverNameOfTwoHundredFiftyNineCharactersCountsAsMissing) {
    Set("DriverName", std::string(259, 'K'));
    char name[32] = "x";
    EXPECT_FALSE(Auralis::GetDriverAsioName(name));
    EXPECT_STREQ(name, "");
}

TEST_F(DriverConfigTest, OnlyCompleteResultsAreKept) {
    // Missing: looked up again next time.
    EXPECT_EQ(DriverName(), "");
    EXPECT_EQ(LibraryPath(), std::nullopt);
    // The 64-bit view does not count for the name.
    Set("DriverName", "Wrong", RegistryView::Bits64);
    EXPECT_EQ(DriverName(), "");
    Set("DriverName", "Kestrel");
    EXPECT_EQ(DriverName(), "Kestrel ASIO");
    SetBoth("SoftwarePath", "/opt/kestrel");
    // SoftwarePath without HwlinkLib gives no path, and nothing is kept.
    EXPECT_EQ(LibraryPath(), std::nullopt);
    SetBoth("HwlinkLib", "libHwlink.so");
    EXPECT_EQ(LibraryPath(), "/opt/kestrel" + kSep + "libHwlink.so");
    // Found once: kept for the process.
    Set("DriverName", "Other");
    SetBoth("HwlinkLib", "libOther.so");
    EXPECT_EQ(DriverName(), "Kestrel ASIO");
    EXPECT_EQ(LibraryPath(), "/opt/kestrel" + kSep + "libHwlink.so");
}

// A path is found only when the folder, the separator, the file and the zero fit into 260 bytes:
// 200 + 1 + 58 + 1 = 260 fits, 200 + 1 + 59 + 1 = 261 does not, and 258 + 1 + 0 + 1 = 260 still
// fits.
TEST_F(DriverConfigTest, ComposedPathsFitIntoTwoHundredSixtyBytes) {
    struct Case {
        std::size_t folder;
        std::size_t file;
        bool found;
    };
    // Both values and the separator and the terminating zero: 260 bytes.
    for (const Case& c : std::vector<Case>{{10, 10, true}, {200, 58, true}, {200, 59, false}, {258, 0, true},
                                           {259, 0, false}, {259, 1, false}, {260, 1, false}}) {
        Auralis::ForgetKeptConfiguration();
        // The leading "/" is counted in c.folder, so the folder has exactly that length.
        const std::string folder = "/" + std::string(c.folder - 1, 'd');
        const std::string file(c.file, 'f');
        SetBoth("SoftwarePath", folder);
        SetBoth("HwlinkLib", file);
        const auto path = LibraryPath();
        EXPECT_EQ(path.has_value(), c.found) << c.folder << " + " << c.file;
        if (path) {
            EXPECT_EQ(*path, folder + kSep + file);
        }
    }
}

TEST_F(DriverConfigTest, ControlPanelPathReadsTheThirtyTwoBitView) {
    Set("SoftwarePath", "/opt/kestrel", RegistryView::Bits64);
    Set("ControlPanelApp", "Kestrel", RegistryView::Bits64);
    char path[261];
    // Values that are only in the 64-bit view are not found.
    EXPECT_FALSE(Auralis::GetControlPanelPath(path));
    Set("SoftwarePath", "/opt/kestrel32");
    Set("ControlPanelApp", "Kestrel");
    ASSERT_TRUE(Auralis::GetControlPanelPath(path));
    EXPECT_EQ(std::string(path), "/opt/kestrel32" + kSep + "Kestrel");
}

TEST_F(DriverConfigTest, ValuesOfOtherTypesCountAsMissing) {
    // A DWORD where a string is expected counts as a missing name.
    ASSERT_TRUE(Registry::SetDword(RegistryRoot::LocalMachine, kDriverKey, "DriverName", 7, RegistryView::Bits32).Ok());
    EXPECT_EQ(DriverName(), "");
}

TEST_F(DriverConfigTest, LastPathLivesBelowTheIdentifierHalves) {
    XDI_DeviceID id;
    // The bytes are i * 9, truncated to eight bits: byte 3 is 27 (hex 1B), byte 16 is 144 (hex
    // 90), and byte 29 is 261, which wraps to 5 (hex 05).
    for (std::size_t i = 0; i < sizeof id.bytes; ++i)
        id.bytes[i] = static_cast<std::uint8_t>(i * 9);
    const std::string key = Auralis::DeviceInstanceKeyPath(id);
    // The key is the first sixteen bytes in hex, then "Instances", then the remaining sixteen
    // bytes in hex.
    EXPECT_EQ(key, "0009121B242D363F48515A636C757E87\\Instances\\9099A2ABB4BDC6CFD8E1EAF3FC050E17");
    char path[260];
    // With no LastPath written yet, the look-up fails.
    EXPECT_FALSE(Auralis::GetDeviceLastPath(id, path));
    const std::string full = std::string(kDriverKey) + "\\" + key;
    // 259 characters and the zero fit the 260-byte buffer; 260 characters do not, so that look-up
    // fails.
    for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
        const std::string value(length, 'p');
        ASSERT_TRUE(Registry::SetString(RegistryRoot::LocalMachine, full, "LastPath", value, RegistryView::Bits32).Ok());
        EXPECT_EQ(Auralis::GetDeviceLastPath(id, path), length == 259) << length;
        if (length == 259) {
            EXPECT_EQ(std::string(path), value);
        }
    }
}

} // namespace
} // namespace auralis_test
