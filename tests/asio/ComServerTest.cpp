// The driver library as a COM server: its exports, the class factory, the
// reference counting and aggregation rules of the driver object, and when
// the library may be unloaded.
#include "AuralisTestSupport.h"

#include "Platform/Registry.h"
#include "ProgramProcess.h"

#include <fstream>
#include <functional>
#include <map>

namespace auralis_test {
namespace {

using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

// {12345678-0000-0000-0000-000000000001}
constexpr CLSID kOtherClassId{0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

// An outer object that aggregates the driver and counts what reaches it.
class CountingOuter final : public IUnknown {
public:
    // Counts every query that reaches the outer object and refuses it after clearing the out
    // pointer, so a query the aggregated driver delegates here shows up in queries.
    HRESULT COM_STDCALL QueryInterface(REFIID, void** object) override {
        ++queries;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // AddRef and Release only move the counter and never delete, because the object lives on the
    // test's stack; refs starts at 1 for the test's own hold, so it reads 2 while the driver's
    // IASIO is held through it and 1 again after that is released.
    ULONG COM_STDCALL AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG COM_STDCALL Release() override { return static_cast<ULONG>(--refs); }

    int queries = 0;
    int refs = 1;
};

using ComServerTest = AuralisTest;

// The interface is checked before the class: an unknown interface gives E_NOINTERFACE even for an
// unknown class, and only when IClassFactory is asked for does an unknown class give
// CLASS_E_CLASSNOTAVAILABLE.
TEST_F(ComServerTest, DllGetClassObjectChecksTheInterfaceBeforeTheClass) {
    const DriverLibrary& library = DriverLibrary::Get();
    // The out pointer starts out pointing at itself, so the null check at the end shows that the
    // failing calls wrote null into it rather than leaving it alone.
    void* object = &object;
    EXPECT_EQ(library.getClassObject(&kOtherClassId, &IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(library.getClassObject(&CLSID_CorvaneASIO, &IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(library.getClassObject(&kOtherClassId, &IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // A null out parameter gives E_POINTER even with a valid class and interface.
    EXPECT_EQ(library.getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, nullptr), E_POINTER);

    // Asking for IUnknown or for IClassFactory must give a working factory either way.
    for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory}) {
        ComRef<IClassFactory> factory;
        ASSERT_EQ(library.getClassObject(&CLSID_CorvaneASIO, iid, factory.Put()), S_OK);
        ASSERT_TRUE(factory);
        void* other = &other;
        EXPECT_EQ(factory->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
        ComRef<IClassFactory> again;
        EXPECT_EQ(factory->QueryInterface(IID_IUnknown, again.Put()), S_OK);
        // COM identity: asking the factory for IUnknown returns the same pointer it was reached
        // through.
        EXPECT_EQ(again.Get(), factory.Get());
        // The factory is not a live object of the module.
        EXPECT_EQ(library.canUnloadNow(), S_OK);
    }
}

// Each failing CreateInstance must null the out pointer and leave no object behind.
TEST_F(ComServerTest, CreateInstanceRules) {
    ComRef<IClassFactory> factory;
    ASSERT_EQ(DriverLibrary::Get().getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, factory.Put()), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, CLSID_CorvaneASIO, nullptr), E_POINTER);
    CountingOuter outer;
    void* object = &object;
    // An outer object may only ask for IUnknown; asking for IASIO (the driver's class id serves as
    // its interface id, as in the reference count test) is refused.
    EXPECT_EQ(factory->CreateInstance(&outer, CLSID_CorvaneASIO, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The failed creations destroyed their objects.
    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_OK);
}

TEST_F(ComServerTest, QueryInterfaceAndReferenceCounts) {
    ComRef<IASIO> driver = CreateDriver();
    ASSERT_TRUE(driver);
    // A live driver object keeps the module from being unloadable.
    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_FALSE);
    // One reference after creation.
    EXPECT_EQ(driver->AddRef(), 2u);
    EXPECT_EQ(driver->Release(), 1u);

    // Identity across interfaces: IUnknown from any interface is the same pointer, and IASIO is
    // asked for by the class id.
    ComRef<IUnknown> identity;
    ASSERT_EQ(driver->QueryInterface(IID_IUnknown, identity.Put()), S_OK);
    ComRef<IASIO> asio;
    ASSERT_EQ(identity->QueryInterface(CLSID_CorvaneASIO, asio.Put()), S_OK);
    EXPECT_EQ(asio.Get(), driver.Get());
    ComRef<IUnknown> identityAgain;
    ASSERT_EQ(asio->QueryInterface(IID_IUnknown, identityAgain.Put()), S_OK);
    EXPECT_EQ(identityAgain.Get(), identity.Get());

    void* object = &object;
    EXPECT_EQ(driver->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The driver object does not itself expose IClassFactory.
    EXPECT_EQ(driver->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(driver->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // All four references must be gone before the module reports that it can unload.
    identity.Reset();
    identityAgain.Reset();
    asio.Reset();
    driver.Reset();
    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_OK);
}

TEST_F(ComServerTest, AggregatedDriverForwardsToItsOuter) {
    ComRef<IClassFactory> factory;
    ASSERT_EQ(DriverLibrary::Get().getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, factory.Put()), S_OK);
    CountingOuter outer;
    IUnknown* inner = nullptr;
    // With an outer object only IUnknown may be requested; the returned inner unknown is kept as a
    // raw pointer so that its final Release can be checked to return 0.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    ASSERT_NE(inner, nullptr);

    // The inner unknown hands out IASIO, which counts on the outer object.
    IASIO* asio = nullptr;
    ASSERT_EQ(inner->QueryInterface(CLSID_CorvaneASIO, reinterpret_cast<void**>(&asio)), S_OK);
    // Handing out IASIO added a reference to the outer object, not to the inner one, which is why
    // refs is now 2.
    EXPECT_EQ(outer.refs, 2);
    void* object = nullptr;
    // A query on the IASIO interface is delegated to the outer object's QueryInterface, which
    // raises queries to 1 and refuses it.
    EXPECT_EQ(asio->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(outer.queries, 1);
    asio->Release();
    EXPECT_EQ(outer.refs, 1);

    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_FALSE);
    // Releasing the inner unknown destroys the driver; only then may the module unload.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_OK);
}

TEST_F(ComServerTest, CanUnloadNowFollowsLocksAndObjects) {
    const DriverLibrary& library = DriverLibrary::Get();
    ComRef<IClassFactory> factory;
    ASSERT_EQ(library.getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, factory.Put()), S_OK);
    EXPECT_EQ(library.canUnloadNow(), S_OK);
    // LockServer(1) holds the module loaded even with no objects alive.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    {
        ComRef<IASIO> driver = CreateDriver();
        // Unlocking while a driver object lives still gives S_FALSE; the driver's release at the
        // end of the scope is what brings S_OK back.
        EXPECT_EQ(factory->LockServer(0), S_OK);
        EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

// The keys an installation writes, in both registry views.
struct InstallationKey {
    RegistryRoot root;
    const char* path;
};
// The first kRegistrationKeys entries are the ones the driver's own registration writes, so the
// order of this table matters.
constexpr InstallationKey kInstallationKeys[] = {
    {RegistryRoot::ClassesRoot, "CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}"},
    {RegistryRoot::LocalMachine, "Software\\ASIO\\Kestrel ASIO"},
    {RegistryRoot::LocalMachine, "Software\\Tarnwell"},
    {RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                 "{C4D2E8B1-5A3F-4E7C-8B19-7F0A2D6E3C54}"},
    {RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\KestrelKs"},
};
// The first two are the registration the driver writes itself.
constexpr std::size_t kRegistrationKeys = 2;

// Every value below those keys: "view|ROOT\\key|name" -> data. Paths of
// files are compared in the platform's spelling.
std::map<std::string, std::string> DumpInstallation(std::size_t keyCount = std::size(kInstallationKeys)) {
    std::map<std::string, std::string> values;
    // A std::function is used so that the lambda can call itself for each subkey.
    std::function<void(const Oryx::Platform::RegistryKey&, const std::string&)> walk =
        [&](const Oryx::Platform::RegistryKey& key, const std::string& path) {
            const auto names = key.EnumValueNames();
            if (names) {
                for (const std::string& name : names.Value()) {
                    const auto value = key.QueryValue(name);
                    // A value that cannot be read is recorded as "?" so that it still takes part
                    // in the comparison.
                    std::string text = value ? std::string(value->Text()) : "?";
                    // The default value of an InprocServer32 key is the library's path, spelled
                    // natively so that the tool's and the driver's spellings compare equal.
                    if (path.ends_with("InprocServer32") && name.empty())
                        text = NativePath(text);
                    // For example
                    // "64|HKEY_CLASSES_ROOT\\CLSID\\{...}\\InprocServer32|ThreadingModel", with an
                    // empty name for a key's default value.
                    values[path + "|" + name] = text;
                }
            }
            const auto subkeys = key.EnumSubkeys();
            if (subkeys) {
                for (const std::string& name : subkeys.Value()) {
                    const auto subkey = key.OpenSubkey(name);
                    // Subkeys that cannot be opened are skipped.
                    if (subkey)
                        walk(subkey.Value(), path + "\\" + name);
                }
            }
        };
    for (const RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
        const std::string viewName = view == RegistryView::Bits64 ? "64|" : "32|";
        for (std::size_t i = 0; i < keyCount; ++i) {
            const InstallationKey& k = kInstallationKeys[i];
            const auto key = Registry::OpenKey(k.root, k.path, view);
            // Keys that are not there contribute nothing, so an empty registry dumps to an empty
            // map.
            if (key)
                walk(key.Value(), viewName + std::string(Registry::RootName(k.root)) + "\\" + k.path);
        }
    }
    return values;
}

// The view this build's driver registers itself in, and the other one.
constexpr const char* kOwnView = sizeof(void*) == 4 ? "32|" : "64|";
// Together with a view prefix and "|name" these form the keys of DumpInstallation's map.
const std::string kClassKey = "HKEY_CLASSES_ROOT\\CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
const std::string kAsioKey = "HKEY_LOCAL_MACHINE\\Software\\ASIO\\Kestrel ASIO";

TEST_F(ComServerTest, RegisterServerWritesWhatTheInstallationWritesInItsOwnView) {
    // What the installation tool writes.
    RemoveInstallation();
    {
        // The simulator's "install" command writes the whole installation; its exit code must be
        // 0.
        ProgramProcess tool(KESTREL_SIM_PATH, {"install"}, JoinPath(TempDir(), "kestrel-sim"));
        const auto result = tool.Wait();
        // An empty result means the process did not end, which the message reports.
        ASSERT_TRUE(result && result->code == 0) << (result ? result->err : "did not end");
    }
    // Only the two registration keys are kept from the tool's installation, since it also writes
    // the vendor, uninstall and service keys.
    const std::map<std::string, std::string> installed = DumpInstallation(kRegistrationKeys);
    // Cleared again so that the full dump after registerServer holds only what the driver itself
    // wrote.
    RemoveInstallation();

    ASSERT_EQ(DriverLibrary::Get().registerServer(), S_OK);
    const std::map<std::string, std::string> registered = DumpInstallation();
    const std::string own = kOwnView;
    const std::map<std::string, std::string> expected{
        {own + kClassKey + "|", "Kestrel ASIO"},
        {own + kClassKey + "\\InprocServer32|", NativePath(AURALIS_LIBRARY_PATH)},
        {own + kClassKey + "\\InprocServer32|ThreadingModel", "Apartment"},
        {own + kAsioKey + "|CLSID", "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}"},
        {own + kAsioKey + "|Description", "Kestrel ASIO"},
    };
    // The registration alone, and only in the view of this build.
    EXPECT_EQ(registered, expected);
    // The installation writes the same entries in both views.
    for (const auto& [name, value] : expected) {
        for (const char* view : {"64|", "32|"}) {
            // substr(3) strips the three-character view prefix ("64|" or "32|") so that the same
            // entry can be looked up in each view.
            const auto found = installed.find(view + name.substr(3));
            ASSERT_NE(found, installed.end()) << view << name;
            EXPECT_EQ(found->second, value) << view << name;
        }
    }
    // Below the two registration keys the installation holds exactly these entries in both views
    // and nothing more.
    EXPECT_EQ(installed.size(), 2 * expected.size());

    // Registering again changes nothing.
    ASSERT_EQ(DriverLibrary::Get().registerServer(), S_OK);
    // Registering again gives the same dump.
    EXPECT_EQ(DumpInstallation(), registered);
}

TEST_F(ComServerTest, UnregisterServerRemovesItsOwnKeysAndNothingElse) {
    // The test's installation (both views) and the driver's own registration.
    ASSERT_EQ(DriverLibrary::Get().registerServer(), S_OK);
    const std::map<std::string, std::string> before = DumpInstallation();
    ASSERT_EQ(DriverLibrary::Get().unregisterServer(), S_OK);
    std::map<std::string, std::string> expected = before;
    // Only the own view's class and ASIO entries are expected to go; the prefix match also covers
    // subkeys such as InprocServer32.
    std::erase_if(expected, [](const auto& entry) {
        return entry.first.starts_with(kOwnView + kClassKey) || entry.first.starts_with(kOwnView + kAsioKey);
    });
    // Makes sure that there was a registration to remove.
    ASSERT_LT(expected.size(), before.size());
    EXPECT_EQ(DumpInstallation(), expected);
    // The other view's registration stays; unregistering what is not there
    // succeeds.
    const std::string other = sizeof(void*) == 4 ? "64|" : "32|";
    // The other view's ASIO entry, written by the installation, survives unregistration.
    EXPECT_TRUE(expected.contains(other + kAsioKey + "|CLSID"));
    EXPECT_EQ(DriverLibrary::Get().unregisterServer(), S_OK);
    EXPECT_EQ(DumpInstallation(), expected);
}

TEST_F(ComServerTest, RegistrationFailuresAreReported) {
#ifdef _WIN32
    GTEST_SKIP() << "the system registry cannot be made unwritable from a test";
#else
    // A registry whose files cannot be read can be neither written nor
    // cleaned: both entry points report the class registration's failure.
    for (const char* file : {"/HKEY_CLASSES_ROOT.reg", "/HKEY_LOCAL_MACHINE.reg"}) {
        // Both root files are overwritten with text that is not a registry file.
        std::ofstream(RegistryDir() + file, std::ios::binary | std::ios::trunc) << "not a registry file\n";
    }
    // Both entry points fail at the class registration step.
    EXPECT_EQ(DriverLibrary::Get().registerServer(), SELFREG_E_CLASS);
    EXPECT_EQ(DriverLibrary::Get().unregisterServer(), SELFREG_E_CLASS);
    // A registry folder that cannot be made.
    std::ofstream(TempDir() + "/plain-file") << "x";
    // The registry folder is put below a plain file, so it cannot be created.
    ScopedEnv registry("KESTREL_REGISTRY", TempDir() + "/plain-file/registry");
    EXPECT_EQ(DriverLibrary::Get().registerServer(), SELFREG_E_CLASS);
#endif
}

} // namespace
} // namespace auralis_test
