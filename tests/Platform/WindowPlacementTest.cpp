#include "Platform/ProcessId.h"
#include "Platform/Registry.h"
#include "Platform/WindowPlacement.h"

#include "Support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Oryx::Platform;

namespace {

TEST(WindowPlacementRecord, RoundTripsThroughTheSystemLayout) {
    WindowPlacement placement;
    placement.flags = 2;
    placement.showCommand = kShowMaximized;
    placement.minPosition = Point{-1, -1};
    placement.maxPosition = Point{-8, -8};
    placement.normal = Rect{-20, 30, 340, 239};
    const auto bytes = SerializeWindowPlacement(placement);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes[0], 44);
    // Right edge = left + width, little-endian, at byte 36.
    EXPECT_EQ(bytes[36] | (bytes[37] << 8), 320);
    EXPECT_EQ(ParseWindowPlacement(bytes), placement);

    auto shortData = std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(ParseWindowPlacement(shortData));
    auto wrongLength = bytes;
    wrongLength[0] = 40;
    EXPECT_FALSE(ParseWindowPlacement(wrongLength));
    WindowPlacement inverted = placement;
    inverted.normal.width = 0;
    EXPECT_FALSE(ParseWindowPlacement(SerializeWindowPlacement(inverted)));
}

TEST(WindowPlacementClamp, KeepsTheWindowInsideTheWorkArea) {
    const Rect desk{0, 0, 1024, 768};
    const struct {
        Rect in;
        Rect out;
    } cases[] = {
        {{100, 100, 324, 239}, {100, 100, 324, 239}},  // inside: unchanged
        {{-50, -20, 324, 239}, {0, 0, 324, 239}},      // left of and above: moved to 0
        {{900, 700, 324, 239}, {700, 529, 324, 239}},  // beyond right and bottom: moved back
        {{5000, 5000, 324, 239}, {700, 529, 324, 239}}, // far off screen
        {{10, 10, 2000, 1000}, {0, 0, 1024, 768}},      // bigger than the desktop: cut
        {{-3000, 400, 2000, 300}, {0, 400, 1024, 300}},
    };
    for (const auto& c : cases) {
        const Rect got = ClampToWorkArea(c.in, desk);
        EXPECT_EQ(got, c.out) << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height;
    }
    // A work area that does not start at 0 (a panel at the top).
    EXPECT_EQ(ClampToWorkArea(Rect{10, 0, 300, 200}, Rect{0, 32, 1024, 736}), (Rect{10, 32, 300, 200}));
}

TEST(WindowPlacementClamp, ChoosesADisplayThatExistsNow) {
    const std::vector<Rect> displays{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // Mostly on the second display: stays there.
    EXPECT_EQ(PlaceOnDisplays(Rect{2000, 100, 400, 300}, displays), (Rect{2000, 100, 400, 300}));
    // Hanging off the second display's right edge: pulled onto it.
    EXPECT_EQ(PlaceOnDisplays(Rect{3100, 900, 400, 300}, displays), (Rect{2800, 724, 400, 300}));
    // On a display that is gone: onto the primary one.
    EXPECT_EQ(PlaceOnDisplays(Rect{4000, 100, 400, 300}, displays), (Rect{1520, 100, 400, 300}));
    EXPECT_EQ(PlaceOnDisplays(Rect{4000, 100, 400, 300}, {}), (Rect{4000, 100, 400, 300}));
}

// Saves, loads and refuses malformed values in `section` of the current
// user's registry.
void CheckStore(const std::string& section) {
    EXPECT_FALSE(LoadWindowPlacement(section));

    WindowPlacement placement;
    placement.normal = Rect{40, 50, 324, 200};
    ASSERT_TRUE(SaveWindowPlacement(section, placement));
    EXPECT_EQ(LoadWindowPlacement(section), placement);
    const auto value = Registry::OpenKey(RegistryRoot::CurrentUser, section)->QueryValue("WP");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, RegistryType::Binary);
    EXPECT_EQ(value->data.size(), 44u);

    // A malformed stored value is ignored.
    const std::uint8_t junk[3] = {1, 2, 3};
    ASSERT_TRUE(Registry::SetBinary(RegistryRoot::CurrentUser, section, "WP", junk).Ok());
    EXPECT_FALSE(LoadWindowPlacement(section));
    ASSERT_TRUE(Registry::SetString(RegistryRoot::CurrentUser, section, "WP", "text").Ok());
    EXPECT_FALSE(LoadWindowPlacement(section));
}

TEST(WindowPlacementStore, SavedPerUserUnderTheProfileSection) {
    const std::string section =
        ProfileSectionPath("Corvane", "Kestrel", "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}_ControlPanel");
    EXPECT_EQ(section, "Software\\Corvane\\Kestrel\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}_ControlPanel");
    const std::string id = std::to_string(CurrentProcessId());
#ifdef _WIN32
    // The system registry: a section of the test's own, removed afterwards.
    const std::string application = "WindowPlacement-" + id;
    CheckStore(ProfileSectionPath("KestrelPlatformTests", application, "ControlPanel"));
    Registry::DeleteKeyTree(RegistryRoot::CurrentUser, "Software\\KestrelPlatformTests\\" + application);
#else
    // A registry folder of the test's own.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("wp-test-" + id);
    std::filesystem::create_directories(folder);
    {
        test_support::ScopedEnv registry("KESTREL_REGISTRY", folder.string());
        CheckStore(section);
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
