// kestrel-sim install and uninstall: the driver key, the uninstall entry and
// the driver's registration in both registry views.
#include "tools/KestrelSimTestSupport.h"

namespace kestrel_sim_test {
namespace {

// Runs install once, then checks every value in each of the two views, so a value written to only
// one view fails under the trace that names that view.
TEST_F(KestrelSimTest, InstallWritesTheDriverKeyTheUninstallEntryAndTheRegistrationInBothViews) {
    RunOk({"install"});
    for (const RegistryView view : kBothViews) {
        SCOPED_TRACE(view == RegistryView::Bits32 ? "32-bit view" : "64-bit view");
        // A missing value reads as "<missing>", so the comparisons below print something readable
        // instead of dereferencing an empty optional.
        const auto value = [&](const char* name) {
            return ReadString(RegistryRoot::LocalMachine, kDriverKey, name, view).value_or("<missing>");
        };
        EXPECT_EQ(value("SoftwarePath"), SystemPath(HWLINK_LIBRARY_DIR));
        EXPECT_EQ(value("HwlinkLib"), HWLINK_LIBRARY_FILE);
        EXPECT_EQ(value("ControlPanelApp"), kControlPanelApp);
        EXPECT_EQ(value("DriverName"), "Kestrel");
        // The library path composed as the driver composes it names the real library.
        EXPECT_TRUE(std::filesystem::is_regular_file(value("SoftwarePath") + "/" + value("HwlinkLib")));

        const std::string productCode = value("ProductCode");
        // The product code must have 38 characters, the length of a braced class identifier such
        // as kClassId. ASSERT stops the test before that code is used to build the uninstall key
        // path.
        ASSERT_EQ(productCode.size(), 38u) << productCode;
        // DisplayVersion under the uninstall entry named by that product code must equal the
        // build's version.
        EXPECT_EQ(ReadString(RegistryRoot::LocalMachine, std::string(kUninstallKey) + "\\" + productCode,
                             "DisplayVersion", view),
                  KESTREL_VERSION);

        // A host finds the driver: a key below Software\ASIO names the class,
        // whose in-process server is the driver library.
        auto asio = Registry::OpenKey(RegistryRoot::LocalMachine, "Software\\ASIO", view);
        ASSERT_TRUE(asio);
        const auto drivers = asio->EnumSubkeys();
        ASSERT_TRUE(drivers);
        // Exactly one subkey may exist under the host key, so any extra driver name written there
        // fails the test.
        ASSERT_EQ(drivers.Value().size(), 1u);
        const std::string driver = "Software\\ASIO\\" + drivers.Value().front();
        EXPECT_EQ(drivers.Value().front(), "Kestrel ASIO");
        EXPECT_EQ(ReadString(RegistryRoot::LocalMachine, driver, "CLSID", view), kClassId);
        EXPECT_TRUE(ReadString(RegistryRoot::LocalMachine, driver, "Description", view));
        const std::string server = std::string("CLSID\\") + kClassId + "\\InprocServer32";
        // The empty name reads the key's default value, which holds the in-process server's file.
        const auto library = ReadString(RegistryRoot::ClassesRoot, server, "", view);
        ASSERT_TRUE(library);
        // Only an absolute path with the driver library's file name is required here; the prefix
        // test checks the folder part.
        EXPECT_TRUE(std::filesystem::path(*library).is_absolute()) << *library;
        EXPECT_EQ(std::filesystem::path(*library).filename(), kDriverLibrary);
        EXPECT_EQ(ReadString(RegistryRoot::ClassesRoot, server, "ThreadingModel", view), "Apartment");
    }
    // The 32-bit view is the machine's Software\Wow6432Node.
    EXPECT_EQ(ReadString(RegistryRoot::LocalMachine,
                         "Software\\Wow6432Node\\Tarnwell\\Audio\\Drivers\\" + std::string(kClassId),
                         "DriverName", RegistryView::Bits64),
              "Kestrel");
}

TEST_F(KestrelSimTest, InstallTwiceChangesNothing) {
#ifdef _WIN32
    // The system registry: every key the installation and a plugged device
    // write, in both views.
    const auto installed = [] {
        // Dumps are appended in a fixed order, so two snapshots compare as plain strings.
        std::string dump;
        for (const RegistryView view : kBothViews) {
            for (const char* path : {"Software\\Tarnwell", "Software\\ASIO", kUninstallKey})
                dump += DumpKey(RegistryRoot::LocalMachine, path, view);
            dump += DumpKey(RegistryRoot::ClassesRoot, std::string("CLSID\\") + kClassId, view);
        }
        return dump + DumpKey(RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\KestrelKs",
                              RegistryView::Native);
    };
#else
    // The registry files, byte for byte.
    const auto installed = [&] {
        // The two files are joined with a separator line, so a change in either file changes the
        // string.
        return ReadFile(m_root + "/registry/HKEY_LOCAL_MACHINE.reg") + "\n--\n" +
               ReadFile(m_root + "/registry/HKEY_CLASSES_ROOT.reg");
    };
#endif
    RunOk({"install"});
    // Plugging before the snapshot puts a device instance key in the registry, so the second
    // install must also leave entries it did not write untouched.
    const std::vector<devsim::DeviceId> ids = Plug();
    const std::string before = installed();
    ASSERT_EQ(ids.size(), 1u);
    // The instance key exists, so the snapshot taken above included it.
    ASSERT_TRUE(KeyExists(RegistryRoot::LocalMachine, InstanceKey(ids[0]), RegistryView::Bits32));
    RunOk({"install"});
    // Installing over an identical installation must leave the snapshot unchanged, byte for byte
    // outside Windows.
    EXPECT_EQ(installed(), before);
}

TEST_F(KestrelSimTest, InstallWritesIntoAHandEditedMachineFile) {
#ifdef _WIN32
    // Windows keeps the system registry, not files, so there is nothing to hand-edit.
    GTEST_SKIP() << "writes into a registry file of the Linux registry layer";
#endif
    // Comments after values, lines the registry editor skips (UTF-16LE).
    std::filesystem::copy_file(std::string(REGISTRY_FIXTURES_DIR) + "/editor_forms_utf16.reg",
                               m_root + "/registry/HKEY_LOCAL_MACHINE.reg");
    // Install must parse the fixture and add its own entries next to the hand-written ones.
    RunOk({"install"});
    EXPECT_EQ(ReadString(RegistryRoot::LocalMachine, kDriverKey, "DriverName", RegistryView::Bits64),
              "Kestrel");
    // A value already in the fixture must survive the install's rewrite of the file.
    EXPECT_EQ(
        ReadString(RegistryRoot::LocalMachine, "Software\\Tarnwell\\Forms", "String", RegistryView::Bits64),
        "Value 2");
    // Builds the UTF-16LE bytes of the free-text line by following each ASCII character with a
    // zero byte, so "t" becomes 't', '\0'.
    std::string skipped;
    for (const char c : std::string("this line is free text\r\n"))
        skipped += std::string{c, '\0'};
    // The line the editor skips must still be in the rewritten file, not dropped as unparseable.
    EXPECT_NE(ReadFile(m_root + "/registry/HKEY_LOCAL_MACHINE.reg").find(skipped), std::string::npos);
}

TEST_F(KestrelSimTest, InstallWithAPrefixPointsEverythingThere) {
    std::filesystem::create_directories(m_root + "/opt/kestrel");
    // The prefix has a "./" component and a trailing slash. The tool must store it normalised, and
    // SystemPath reproduces that as m_root + "/opt/kestrel".
    RunOk({"install", "--prefix", m_root + "/opt/./kestrel/"});
    for (const RegistryView view : kBothViews) {
        EXPECT_EQ(ReadString(RegistryRoot::LocalMachine, kDriverKey, "SoftwarePath", view),
                  SystemPath(m_root + "/opt/kestrel"));
        // The in-process server is the driver library inside the normalised prefix folder.
        EXPECT_EQ(ReadString(RegistryRoot::ClassesRoot,
                             std::string("CLSID\\") + kClassId + "\\InprocServer32", "", view),
                  (std::filesystem::path(SystemPath(m_root + "/opt/kestrel")) / kDriverLibrary).string());
    }
    // A folder too long for the driver's 260-byte values is refused.
    const RunResult tooLong = Run({"install", "--prefix", "/" + std::string(300, 'x')});
    // A refused prefix is a failure with code 1, and the message names the 260 limit.
    EXPECT_EQ(tooLong.code, 1);
    EXPECT_NE(tooLong.err.find("260"), std::string::npos) << tooLong.err;
    // The refused install left the earlier prefix in place.
    EXPECT_EQ(ReadString(RegistryRoot::LocalMachine, kDriverKey, "SoftwarePath", RegistryView::Bits32),
              SystemPath(m_root + "/opt/kestrel"));
}

TEST_F(KestrelSimTest, UninstallRemovesEveryEntry) {
    RunOk({"install"});
    // Plugging adds device entries below the driver key, which uninstall must remove as well.
    Plug();
    // Read before uninstalling, because the uninstall entry's key is named by this value and the
    // value is gone afterwards.
    const auto productCode =
        ReadString(RegistryRoot::LocalMachine, kDriverKey, "ProductCode", RegistryView::Bits64);
    ASSERT_TRUE(productCode);
    RunOk({"uninstall"});
    for (const RegistryView view : kBothViews) {
        // Removing the top key also removes the driver key and the device instance keys below it.
        EXPECT_FALSE(KeyExists(RegistryRoot::LocalMachine, "Software\\Tarnwell", view));
        EXPECT_FALSE(
            KeyExists(RegistryRoot::LocalMachine, std::string(kUninstallKey) + "\\" + *productCode, view));
        EXPECT_FALSE(KeyExists(RegistryRoot::LocalMachine, "Software\\ASIO\\Kestrel ASIO", view));
        EXPECT_FALSE(KeyExists(RegistryRoot::ClassesRoot, std::string("CLSID\\") + kClassId, view));
    }
    // A second uninstall finds nothing to remove, still exits 0, and reports "Nothing" on standard
    // output.
    const RunResult again = Run({"uninstall"});
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.out.find("Nothing"), std::string::npos);
}

} // namespace
} // namespace kestrel_sim_test
