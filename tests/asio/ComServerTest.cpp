// The driver library as a COM server: its exports, the class factory, the
// reference counting and aggregation rules of the driver object, and when
// the library may be unloaded.
#include "AuralisTestSupport.h"

#include <filesystem>
#include <map>

namespace auralis_test {
namespace {

// {12345678-0000-0000-0000-000000000001}
constexpr CLSID kOtherClassId{0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

// An outer object that aggregates the driver and counts what reaches it.
class CountingOuter final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        ++queries;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }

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

TEST_F(ComServerTest, RegistrationEntryPointsChangeNothing) {
    auto snapshot = [this] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(RegistryDir()))
            files[entry.path().filename().string()] = ReadFile(entry.path().string());
        return files;
    };
    const auto before = snapshot();
    EXPECT_EQ(DriverLibrary::Get().registerServer(), S_OK);
    EXPECT_EQ(DriverLibrary::Get().unregisterServer(), S_OK);
    EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace auralis_test
