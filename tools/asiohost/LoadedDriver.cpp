/*
 * Creates one ASIO driver object from its registry entry. Create loads the library at the
 * registered path and resolves DllGetClassObject to get the class factory. The factory creates an
 * instance, kept as m_asio. Every failure after the load unloads the library again and sets error.
 * Close releases the instance first, so that DllCanUnloadNow is asked only once the object is
 * gone, and the destructor calls Close.
 */
#include "LoadedDriver.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace asiohost {

namespace {

// 8 uppercase hex digits of the unsigned bit pattern, so a negative result prints in full; "0x" +
// 8 digits + terminator fit in 16.
std::string HresultText(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

} // namespace

LoadedDriver::~LoadedDriver() {
    Close();
}

bool LoadedDriver::Create(const RegisteredDriver& driver, std::string& error) {
    // Any earlier driver is released first, so one LoadedDriver holds at most one instance and one
    // library.
    Close();
    if (!driver.classId || driver.libraryPath.empty()) {
        error = driver.problem;
        return false;
    }
    if (!m_module.Load(driver.libraryPath)) {
        error = "cannot load " + driver.libraryPath + ": " + m_module.ErrorText();
        return false;
    }
    auto getClassObject = m_module.ResolveFunction<DllGetClassObjectFunction>("DllGetClassObject");
    if (getClassObject == nullptr) {
        error = driver.libraryPath + " has no DllGetClassObject";
        m_module.Unload();
        return false;
    }
    void* object = nullptr;
    HRESULT result = getClassObject(&*driver.classId, &IID_IClassFactory, &object);
    // A negative HRESULT means failure; a success code with no object is treated the same.
    if (result < 0 || object == nullptr) {
        error = "DllGetClassObject failed with " + HresultText(result);
        m_module.Unload();
        return false;
    }
    auto* factory = static_cast<IClassFactory*>(object);
    void* instance = nullptr;
    // ASIO drivers answer their own class id as the interface id.
    result = factory->CreateInstance(nullptr, *driver.classId, &instance);
    // The factory is released whether or not CreateInstance succeeded; the instance, if any, holds
    // its own reference.
    factory->Release();
    if (result < 0 || instance == nullptr) {
        error = "CreateInstance failed with " + HresultText(result);
        m_module.Unload();
        return false;
    }
    m_asio = static_cast<IASIO*>(instance);
    return true;
}

void LoadedDriver::Close() {
    if (m_asio != nullptr) {
        m_asio->Release();
        m_asio = nullptr;
    }
    if (m_module.IsLoaded()) {
        auto canUnload = m_module.ResolveFunction<DllCanUnloadNowFunction>("DllCanUnloadNow");
        // A library that exports no DllCanUnloadNow is unloaded; otherwise only an S_OK answer
        // allows it.
        if (canUnload == nullptr || canUnload() == S_OK) {
            m_module.Unload();
        } else {
            // A library that is still in use stays loaded for the rest of
            // the process.
            static auto* kept = new std::vector<Oryx::Platform::Module>();
            kept->push_back(std::move(m_module));
        }
    }
}

} // namespace asiohost
