// The driver library as a COM server: its exports, the class factory, the
// reference counting and aggregation rules of the driver object, and when
// the library may be unloaded.
#include "AuralisTestSupport.h"

#include "Platform/Registry.h"
#include "Support/SpawnedProcess.h"

#include <cstring>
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
    HRESULT COM_STDCALL QueryInterface(REFIID, void** object) override {
        ++queries;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG COM_STDCALL AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG COM_STDCALL Release() override { return static_cast<ULONG>(--refs); }

    int queries = 0;
    int refs = 1;
};

using ComServerTest = AuralisTest;

TEST_F(ComServerTest, DllGetClassObjectChecksTheInterfaceBeforeTheClass) {
    const DriverLibrary& library = DriverLibrary::Get();
    void* object = &object;
    EXPECT_EQ(library.getClassObject(&kOtherClassId, &IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(library.getClassObject(&CLSID_CorvaneASIO, &IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(library.getClassObject(&kOtherClassId, &IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(library.getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, nullptr), E_POINTER);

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
        EXPECT_EQ(again.Get(), factory.Get());
        // The factory is not a live object of the module.
        EXPECT_EQ(library.canUnloadNow(), S_OK);
    }
}

TEST_F(ComServerTest, CreateInstanceRules) {
    ComRef<IClassFactory> factory;
    ASSERT_EQ(DriverLibrary::Get().getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, factory.Put()), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, CLSID_CorvaneASIO, nullptr), E_POINTER);
    CountingOuter outer;
    void* object = &object;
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
    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_FALSE);
    // One reference after creation.
    EXPECT_EQ(driver->AddRef(), 2u);
    EXPECT_EQ(driver->Release(), 1u);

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
    EXPECT_EQ(driver->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(driver->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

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
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    ASSERT_NE(inner, nullptr);

    // The inner unknown hands out IASIO, which counts on the outer object.
    IASIO* asio = nullptr;
    ASSERT_EQ(inner->QueryInterface(CLSID_CorvaneASIO, reinterpret_cast<void**>(&asio)), S_OK);
    EXPECT_EQ(outer.refs, 2);
    void* object = nullptr;
    EXPECT_EQ(asio->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(outer.queries, 1);
    asio->Release();
    EXPECT_EQ(outer.refs, 1);

    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_FALSE);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(DriverLibrary::Get().canUnloadNow(), S_OK);
}

TEST_F(ComServerTest, CanUnloadNowFollowsLocksAndObjects) {
    const DriverLibrary& library = DriverLibrary::Get();
    ComRef<IClassFactory> factory;
    ASSERT_EQ(library.getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, factory.Put()), S_OK);
    EXPECT_EQ(library.canUnloadNow(), S_OK);
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    {
        ComRef<IASIO> driver = CreateDriver();
        EXPECT_EQ(factory->LockServer(0), S_OK);
        EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

// Every value of the machine and class roots, seen through the 64-bit view
// (which holds the 32-bit one below "Wow6432Node"): "ROOT\\key|name" -> data.
std::map<std::string, std::string> DumpRegistry() {
    std::map<std::string, std::string> values;
    std::function<void(const Oryx::Platform::RegistryKey&, const std::string&)> walk =
        [&](const Oryx::Platform::RegistryKey& key, const std::string& path) {
            const auto names = key.EnumValueNames();
            if (names) {
                for (const std::string& name : names.Value()) {
                    const auto value = key.QueryValue(name);
                    values[path + "|" + name] = value ? std::string(value->Text()) : "?";
                }
            }
            const auto subkeys = key.EnumSubkeys();
            if (subkeys) {
                for (const std::string& name : subkeys.Value()) {
                    const auto subkey = key.OpenSubkey(name);
                    if (subkey)
                        walk(subkey.Value(), path + "\\" + name);
                }
            }
        };
    for (const RegistryRoot root : {RegistryRoot::ClassesRoot, RegistryRoot::LocalMachine}) {
        const auto key = Registry::OpenKey(root, "", RegistryView::Bits64);
        if (key)
            walk(key.Value(), std::string(Registry::RootName(root)));
    }
    return values;
}

// The entries below the class key and the ASIO key only.
std::map<std::string, std::string> Registration(const std::map<std::string, std::string>& all) {
    std::map<std::string, std::string> part;
    for (const auto& [name, value] : all) {
        for (const char* prefix : {"HKEY_CLASSES_ROOT\\CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}",
                                   "HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}",
                                   "HKEY_LOCAL_MACHINE\\Software\\ASIO\\Kestrel ASIO",
                                   "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\ASIO\\Kestrel ASIO"}) {
            if (name.rfind(prefix, 0) == 0 && (name[std::strlen(prefix)] == '|' || name[std::strlen(prefix)] == '\\'))
                part.insert({name, value});
        }
    }
    return part;
}

// The key names of this build's own registry view and of the other one.
constexpr bool kBuild32 = sizeof(void*) == 4;
const char* const kNativeClassKey = kBuild32 ? "HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}"
                                             : "HKEY_CLASSES_ROOT\\CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
const char* const kNativeAsioKey = kBuild32 ? "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\ASIO\\Kestrel ASIO"
                                            : "HKEY_LOCAL_MACHINE\\Software\\ASIO\\Kestrel ASIO";

TEST_F(ComServerTest, RegisterServerWritesWhatTheInstallationWritesInItsOwnView) {
    // What the installation tool writes, in a registry folder of its own.
    const std::string toolFolder = TempDir() + "/tool-registry";
    std::map<std::string, std::string> installed;
    {
        ScopedEnv registry("KESTREL_REGISTRY", toolFolder);
        test_support::SpawnedProcess tool(KESTREL_SIM_PATH, {"install"}, TempDir() + "/kestrel-sim");
        const auto result = tool.Wait();
        ASSERT_TRUE(result && result->code == 0) << (result ? result->err : "did not end");
        installed = Registration(DumpRegistry());
    }
    ScopedEnv registry("KESTREL_REGISTRY", TempDir() + "/driver-registry");
    ASSERT_EQ(DriverLibrary::Get().registerServer(), S_OK);
    const std::map<std::string, std::string> registered = DumpRegistry();
    // Nothing but the registration, and only in the view of this build.
    EXPECT_EQ(Registration(registered), registered);
    const std::map<std::string, std::string> expected{
        {std::string(kNativeClassKey) + "|", "Kestrel ASIO"},
        {std::string(kNativeClassKey) + "\\InprocServer32|", AURALIS_LIBRARY_PATH},
        {std::string(kNativeClassKey) + "\\InprocServer32|ThreadingModel", "Apartment"},
        {std::string(kNativeAsioKey) + "|CLSID", "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}"},
        {std::string(kNativeAsioKey) + "|Description", "Kestrel ASIO"},
    };
    EXPECT_EQ(registered, expected);
    // The installation writes the same entries in both views.
    for (const auto& [name, value] : expected) {
        const auto found = installed.find(name);
        ASSERT_NE(found, installed.end()) << name;
        EXPECT_EQ(found->second, value) << name;
    }
    EXPECT_EQ(installed.size(), 2 * expected.size());

    // Registering again changes nothing.
    ASSERT_EQ(DriverLibrary::Get().registerServer(), S_OK);
    EXPECT_EQ(DumpRegistry(), registered);
}

TEST_F(ComServerTest, UnregisterServerRemovesItsOwnKeysAndNothingElse) {
    ASSERT_EQ(DriverLibrary::Get().registerServer(), S_OK);
    const std::map<std::string, std::string> before = DumpRegistry();
    ASSERT_EQ(DriverLibrary::Get().unregisterServer(), S_OK);
    std::map<std::string, std::string> expected = before;
    std::erase_if(expected, [](const auto& entry) {
        return entry.first.rfind(kNativeClassKey, 0) == 0 || entry.first.rfind(kNativeAsioKey, 0) == 0;
    });
    ASSERT_LT(expected.size(), before.size());
    EXPECT_EQ(DumpRegistry(), expected);
    // The other view's registration (the installation writes both) stays;
    // unregistering what is not there succeeds.
    EXPECT_FALSE(Registration(expected).empty());
    EXPECT_EQ(DriverLibrary::Get().unregisterServer(), S_OK);
    EXPECT_EQ(DumpRegistry(), expected);
}

TEST_F(ComServerTest, RegistrationFailuresAreReported) {
    // A registry whose files cannot be read can be neither written nor
    // cleaned: both entry points report the class registration's failure.
    for (const char* file : {"/HKEY_CLASSES_ROOT.reg", "/HKEY_LOCAL_MACHINE.reg"}) {
        std::ofstream(RegistryDir() + file, std::ios::binary | std::ios::trunc) << "not a registry file\n";
    }
    EXPECT_EQ(DriverLibrary::Get().registerServer(), SELFREG_E_CLASS);
    EXPECT_EQ(DriverLibrary::Get().unregisterServer(), SELFREG_E_CLASS);
    // A registry folder that cannot be made.
    std::ofstream(TempDir() + "/plain-file") << "x";
    ScopedEnv registry("KESTREL_REGISTRY", TempDir() + "/plain-file/registry");
    EXPECT_EQ(DriverLibrary::Get().registerServer(), SELFREG_E_CLASS);
}

} // namespace
} // namespace auralis_test
