/*
 * Writes and removes the machine-wide registry entries of an installation and the per-device
 * entries below the driver key. A layout comes first, either from the build tree or from a prefix
 * folder. It is checked for control characters and for lengths the driver can read. Install then
 * writes the driver key, the uninstall entry and the server registration in the 64-bit view and
 * then the 32-bit view, and writes the kernel service entry in the native view. Uninstall deletes
 * those keys and prunes parent keys left empty; device entries live under the driver key, so they
 * go with it.
 */
#include "Installation.h"

#include "CommandLine.h"
#include "Platform/Registry.h"
#include "asio/Registration.h"

#include <array>
#include <filesystem>

namespace kestrelsim {

namespace {

using Oryx::Platform::RegistryCode;
using Oryx::Platform::RegistryResult;
using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

constexpr std::array kBothViews = {RegistryView::Bits64, RegistryView::Bits32};
constexpr std::string_view kKernelServiceKey = "SYSTEM\\CurrentControlSet\\Services\\KestrelKs";

std::string Join(std::string_view a, std::string_view b) {
    return std::string(a) + "\\" + std::string(b);
}

std::string Describe(RegistryRoot root, std::string_view path, RegistryView view) {
    std::string text = std::string(Registry::RootName(root)) + "\\" + std::string(path);
    if (view == RegistryView::Bits32)
        text += " (32-bit view)";
    return text;
}

// Turns a failed registry result into a Failure naming the root, the key and, for the 32-bit view,
// that view.
void Check(const RegistryResult<void>& result, RegistryRoot root, std::string_view path, RegistryView view) {
    if (!result)
        throw Failure("cannot write " + Describe(root, path, view) + ": " + result.Error().message);
}

void SetText(RegistryRoot root, std::string_view path, std::string_view name, std::string_view text,
             RegistryView view) {
    Check(Registry::SetString(root, path, name, text, view), root, path, view);
}

// Deletes a key with everything below it; false when it was not there.
bool DeleteTree(RegistryRoot root, std::string_view path, RegistryView view) {
    // A missing key is not an error here: it is how Uninstall learns there was nothing to remove,
    // and every other failure throws.
    const RegistryResult<void> result = Registry::DeleteKeyTree(root, path, view);
    if (result.Code() == RegistryCode::NotFound)
        return false;
    Check(result, root, path, view);
    return true;
}

// Deletes the key when it holds no subkey and no value.
void DeleteIfEmpty(RegistryRoot root, std::string_view path, RegistryView view) {
    const auto key = Registry::OpenKey(root, path, view);
    if (!key)
        return;
    const auto subkeys = key->SubkeyCount();
    const auto values = key->EnumValueNames();
    // Deleted only when both queries succeeded and show nothing; a key that cannot be opened or
    // counted is left in place.
    if (subkeys && subkeys.Value() == 0 && values && values.Value().empty())
        DeleteTree(root, path, view);
}

std::string UninstallEntryKey() {
    return Join(kUninstallKey, kProductCode);
}

void CheckLength(std::string_view what, std::size_t length) {
    // Example: a 250-character folder with a 12-character library name gives 250 + 1 + 12 = 263 >
    // 259, so Failure.
    if (length > kMaxValueChars) {
        throw Failure(std::string(what) + " would be " + std::to_string(length) +
                      " bytes long; the driver reads at most " + std::to_string(kMaxValueChars) +
                      " (260 bytes with the terminating zero)");
    }
}

void CheckLayout(const InstallLayout& layout) {
    // Any byte below 0x20 in either path is refused before lengths are checked, so a control
    // character yields UsageError rather than Failure.
    for (const std::string* text : {&layout.softwarePath, &layout.driverPath}) {
        for (const char c : *text) {
            if (static_cast<unsigned char>(c) < 0x20)
                throw UsageError("the install folder contains a control character");
        }
    }
    // Each length is folder, one separator and file name; the driver path is measured whole.
    CheckLength("the device interface library path",
                layout.softwarePath.size() + 1 + layout.hwlinkLib.size());
    CheckLength("the control panel path", layout.softwarePath.size() + 1 + kControlPanelApp.size());
    CheckLength("the driver library path", layout.driverPath.size());
}

// A path of the build tree as the programs that read it need it: on Windows
// the build tree's names are the build host's (under Wine a folder of drive
// Z:), made full Windows names.
std::string FullBuildPath(const std::string& path) {
#ifdef _WIN32
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ignored);
    // On failure absolute reports through the ignored error code and returns an empty path; then
    // the path is kept as given.
    return full.empty() ? path : full.string();
#else
    return path;
#endif
}

} // namespace

InstallLayout BuildTreeLayout() {
    InstallLayout layout;
    layout.softwarePath = KESTREL_SIM_SOFTWARE_DIR;
    layout.hwlinkLib = KESTREL_SIM_HWLINK_FILE;
    // The driver's own build output once the build has one; until then the
    // file it will be, next to the other files.
    layout.driverPath = KESTREL_SIM_DRIVER_FILE;
    // With no driver build output the driver library is assumed to sit in the software folder.
    if (layout.driverPath.empty())
        layout.driverPath = layout.softwarePath + kPathSeparator + std::string(kDriverLibrary);
    layout.softwarePath = FullBuildPath(layout.softwarePath);
    layout.driverPath = FullBuildPath(layout.driverPath);
    return layout;
}

InstallLayout PrefixLayout(std::string_view prefix) {
    if (prefix.empty())
        throw UsageError("--prefix: empty folder name");
    std::error_code error;
    // A relative prefix is resolved against the current working directory.
    std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(prefix), error);
    if (error)
        throw UsageError("--prefix: cannot make the folder name absolute: " + error.message());
    std::string text = folder.lexically_normal().string();
    // A folder without a trailing separator, except the root itself.
    while (text.size() > 1 && (text.back() == '/' || text.back() == kPathSeparator))
        text.pop_back();
    InstallLayout layout;
    layout.softwarePath = text;
    layout.hwlinkLib = KESTREL_SIM_HWLINK_FILE;
    layout.driverPath = (text == "/" ? "" : text) + kPathSeparator + std::string(kDriverLibrary);
    // A bad prefix is reported here, before Install makes any registry write.
    CheckLayout(layout);
    return layout;
}

void Install(const InstallLayout& layout, std::string_view version) {
    // BuildTreeLayout does not check its layout, so Install checks every layout before its first
    // write.
    CheckLayout(layout);
    constexpr RegistryRoot machine = RegistryRoot::LocalMachine;
    // A failure throws at once, and the writes made so far stay in the registry.
    for (const RegistryView view : kBothViews) {
        SetText(machine, kDriverKey, "SoftwarePath", layout.softwarePath, view);
        SetText(machine, kDriverKey, "HwlinkLib", layout.hwlinkLib, view);
        SetText(machine, kDriverKey, "ControlPanelApp", kControlPanelApp, view);
        SetText(machine, kDriverKey, "DriverName", kDriverName, view);
        SetText(machine, kDriverKey, "ProductCode", kProductCode, view);

        const std::string uninstall = UninstallEntryKey();
        SetText(machine, uninstall, "DisplayName", "Kestrel Driver and Control Panel", view);
        SetText(machine, uninstall, "DisplayVersion", version, view);
        SetText(machine, uninstall, "Publisher", "Tarnwell Audio", view);

        // The COM and ASIO registration, as the driver's DllRegisterServer writes it.
        const Auralis::RegistrationResult registration = Auralis::WriteServerRegistration(layout.driverPath, view);
        // The registration reports errors through its result, which becomes a Failure here.
        if (!registration.ok)
            throw Failure(registration.error);
    }
    // The simulated kernel driver's service entry: the device I/O loads the
    // module it names to serve the kernel device paths.
    SetText(machine, kKernelServiceKey, "ImagePath", FullBuildPath(KESTREL_SIM_KERNEL_DRIVER_FILE),
            RegistryView::Native);
}

bool Uninstall() {
    // The kernel service entry exists in the native view only, so it is deleted once, outside the
    // loop.
    bool removed = DeleteTree(RegistryRoot::LocalMachine, kKernelServiceKey, RegistryView::Native);
    for (const RegistryView view : kBothViews) {
        // Uses |= rather than || so each deletion runs even after an earlier one returned true;
        // deleting the driver key also takes every device entry below it.
        removed |= DeleteTree(RegistryRoot::LocalMachine, kDriverKey, view);
        for (const char* parent :
             {"Software\\Tarnwell\\Audio\\Drivers", "Software\\Tarnwell\\Audio", "Software\\Tarnwell"}) {
            // Deepest parent first, so deleting an emptied child can leave its own parent empty
            // for the next step.
            DeleteIfEmpty(RegistryRoot::LocalMachine, parent, view);
        }
        removed |= DeleteTree(RegistryRoot::LocalMachine, UninstallEntryKey(), view);
        const Auralis::RegistrationResult registration = Auralis::RemoveServerRegistration(view);
        if (!registration.ok)
            throw Failure(registration.error);
        // The registration counts as removed when it had anything to remove.
        removed |= registration.changed;
    }
    return removed;
}

std::string DevicePath(const devsim::DeviceId& id) {
    return std::string(kDevicePathPrefix) + id.ToHex();
}

std::string InstanceKeyPath(const devsim::DeviceId& id) {
    // Example: an identifier whose halves are H1 and H2 gives "H1\Instances\H2" below kDriverKey.
    return id.FirstHalfHex() + "\\Instances\\" + id.SecondHalfHex();
}

void WriteDeviceEntry(const devsim::DeviceId& id) {
    // The driver reads the device entries in the 32-bit view only.
    SetText(RegistryRoot::LocalMachine, Join(kDriverKey, InstanceKeyPath(id)), "LastPath", DevicePath(id),
            RegistryView::Bits32);
}

std::optional<std::string> ReadDeviceEntry(const devsim::DeviceId& id) {
    // Reads the same 32-bit view that WriteDeviceEntry writes.
    const auto key = Registry::OpenKey(RegistryRoot::LocalMachine, Join(kDriverKey, InstanceKeyPath(id)),
                                       RegistryView::Bits32);
    if (!key)
        return std::nullopt;
    // A missing value, like a missing key, yields nullopt rather than an error.
    auto path = key->QueryString("LastPath");
    if (!path)
        return std::nullopt;
    return std::move(path).Value();
}

bool RemoveDeviceEntry(const devsim::DeviceId& id) {
    constexpr RegistryRoot machine = RegistryRoot::LocalMachine;
    constexpr RegistryView view = RegistryView::Bits32;
    // Removed bottom-up: the instance key, then Instances and the model key if this device was the
    // last one there.
    const bool removed = DeleteTree(machine, Join(kDriverKey, InstanceKeyPath(id)), view);
    const std::string model = Join(kDriverKey, id.FirstHalfHex());
    DeleteIfEmpty(machine, Join(model, "Instances"), view);
    DeleteIfEmpty(machine, model, view);
    return removed;
}

} // namespace kestrelsim
