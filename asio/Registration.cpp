/*
 * Writes and removes the driver's class key and ASIO key in one registry view, and reports the
 * outcome as a RegistrationResult. Writes go through SetText, which stops at the first failure.
 * Removals go through DeleteTree, which tries every key even after an earlier failure. Apply keeps
 * only the first error, and Describe names the root, path and view in its text.
 */
#include "Registration.h"

#include "DriverIds.h"

namespace Auralis {

namespace {

using Oryx::Platform::RegistryCode;
using Oryx::Platform::RegistryResult;
using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

std::string Describe(RegistryRoot root, std::string_view path, RegistryView view) {
    // The view is appended only for the 32-bit view, so the text for any other view is just the
    // root and the path.
    std::string text = std::string(Registry::RootName(root)) + "\\" + std::string(path);
    if (view == RegistryView::Bits32)
        text += " (32-bit view)";
    return text;
}

// Records the first failure in result.
void Apply(RegistrationResult& result, const RegistryResult<void>& step, const char* verb, RegistryRoot root,
           std::string_view path, RegistryView view) {
    // Once a failure has been recorded, no later failure replaces it, and a successful step leaves
    // the result untouched.
    if (!result.ok || step.Ok())
        return;
    result.ok = false;
    result.error = std::string(verb) + " " + Describe(root, path, view) + ": " + step.Error().message;
}

void SetText(RegistrationResult& result, RegistryRoot root, std::string_view path, std::string_view name,
             std::string_view text, RegistryView view) {
    // After a failure the remaining writes are skipped, so the reported error is the first one and
    // nothing more is written.
    if (result.ok)
        Apply(result, Registry::SetString(root, path, name, text, view), "cannot write", root, path, view);
}

// Tried even after a failure, so that as much as possible goes.
void DeleteTree(RegistrationResult& result, RegistryRoot root, std::string_view path, RegistryView view) {
    const RegistryResult<void> step = Registry::DeleteKeyTree(root, path, view);
    // A key that is already gone counts neither as a change nor as a failure.
    if (step.Code() == RegistryCode::NotFound)
        return;
    if (step.Ok())
        result.changed = true;
    Apply(result, step, "cannot remove", root, path, view);
}

} // namespace

RegistrationResult WriteServerRegistration(std::string_view modulePath, RegistryView view) {
    RegistrationResult result;
    // With an empty module path nothing at all is written, and the result carries the error
    // instead.
    if (modulePath.empty()) {
        result.ok = false;
        result.error = "the driver's own file name is unknown";
        return result;
    }
    const std::string inproc = std::string(kClassKeyPath) + "\\InprocServer32";
    constexpr RegistryRoot classes = RegistryRoot::ClassesRoot;
    constexpr RegistryRoot machine = RegistryRoot::LocalMachine;
    SetText(result, classes, kClassKeyPath, "", kAsioRegistrationName, view);
    SetText(result, classes, inproc, "", modulePath, view);
    SetText(result, classes, inproc, "ThreadingModel", kThreadingModel, view);
    SetText(result, machine, kAsioKeyPath, "CLSID", kDriverClassIdText, view);
    SetText(result, machine, kAsioKeyPath, "Description", kAsioRegistrationName, view);
    return result;
}

RegistrationResult RemoveServerRegistration(RegistryView view) {
    RegistrationResult result;
    // Both removals run even when the first one fails; the ASIO key goes before the class key.
    DeleteTree(result, RegistryRoot::LocalMachine, kAsioKeyPath, view);
    DeleteTree(result, RegistryRoot::ClassesRoot, kClassKeyPath, view);
    return result;
}

} // namespace Auralis
