#pragma once
// One driver created the way hosts create it: its library loaded, the class
// object taken from DllGetClassObject, and an instance created with the
// class id as interface id. The instance is released and the library
// unloaded (when it agrees) at the end.
#include "DriverRegistry.h"
#include "IAsio.h"

#include "Platform/Module.h"

#include <string>

namespace asiohost {

class LoadedDriver {
public:
    LoadedDriver() = default;
    ~LoadedDriver();
    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;

    // False, with error saying why, when the driver object cannot be created.
    bool Create(const RegisteredDriver& driver, std::string& error);
    IASIO* Get() const noexcept { return m_asio; }
    // Releases the object and unloads the library when it may be unloaded.
    void Close();

private:
    Oryx::Platform::Module m_module;
    IASIO* m_asio = nullptr;
};

} // namespace asiohost
