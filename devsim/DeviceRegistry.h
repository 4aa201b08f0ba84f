#pragma once
// The simulated Kestrels of this user, shared by every process: the control
// panel, hosts with the driver and the simulator tool see the same devices.
//
// The state lives in one mapped file, "devices", in $XDG_RUNTIME_DIR/kestrel
// (or /tmp/kestrel-<uid>; on Windows %LOCALAPPDATA%\kestrel), a folder
// private to the user. One file holds every
// device so that plugging, removing and enumerating are single locked steps
// and one mapping serves all devices of a process.
#include "devsim/Device.h"
#include "devsim/DeviceId.h"
#include "devsim/PlugOptions.h"
#include "devsim/Status.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

namespace detail {
class SharedFile;
}

class DeviceRegistry {
public:
    // The folder of the state file for this user, from the environment.
    static std::string DefaultDirectory();

    // Opens the state in the default folder (or in `directory`), setting it
    // up when missing. Null on failure, with status and message saying why:
    // Unsafe for a folder or file that is not ours or not private, Corrupt
    // or Incompatible for a file that is not a state file of this layout.
    static std::unique_ptr<DeviceRegistry> Open(Status* status = nullptr, std::string* message = nullptr);
    static std::unique_ptr<DeviceRegistry> Open(const std::string& directory, Status* status = nullptr,
                                                std::string* message = nullptr);
    // Deletes the state file in `directory` (all devices are forgotten);
    // processes that have it open keep their old copy.
    static Status DeleteStateFile(const std::string& directory);

    ~DeviceRegistry();
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    const std::string& Path() const noexcept;

    // Plugs `count` devices described by options, all or none; their
    // identifiers are appended to plugged. With an identifier in the options
    // (count 1 only) a known device of that identifier is attached again.
    Status Plug(const PlugOptions& options, std::uint32_t count = 1,
                std::vector<DeviceId>* plugged = nullptr);
    // Detaches the device; its state stays for everyone to see.
    Status Unplug(const DeviceId& id);
    // Forgets the device. Busy while a live process uses it exclusively.
    Status Remove(const DeviceId& id);

    struct Entry {
        DeviceId id;
        bool attached;
    };
    // Known devices in slot order.
    std::vector<Entry> Enumerate() const;

    // Null (status NotFound) for an unknown identifier.
    std::unique_ptr<Device> OpenDevice(const DeviceId& id, Status* status = nullptr) const;

    // Counts every change of any device; wait like Device::WaitForChange.
    std::uint32_t ChangeCount() const noexcept;
    std::uint32_t WaitForChange(std::uint32_t seen, std::chrono::nanoseconds timeout) const noexcept;

private:
    explicit DeviceRegistry(std::shared_ptr<detail::SharedFile> file);

    std::shared_ptr<detail::SharedFile> m_file;
};

} // namespace devsim
