// Message boxes shown as SDL windows; where no box can be shown the box goes
// to standard error and takes its default answer.
#include "Platform/EventLoop.h"
#include "Platform/Linux/SdlWindowSystem.h"
#include "Platform/MessageBox.h"

#include <vector>

namespace Oryx::Platform {

namespace {

struct ButtonSpec {
    const char* text;
    MessageBoxResult result;
};

// The buttons are listed in on-screen order, and each index later becomes the SDL button id; Ok,
// and any value the switch does not name, give one OK button.
std::vector<ButtonSpec> ButtonsOf(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::OkCancel: return {{"OK", MessageBoxResult::Ok}, {"Cancel", MessageBoxResult::Cancel}};
    case MessageBoxButtons::YesNo: return {{"Yes", MessageBoxResult::Yes}, {"No", MessageBoxResult::No}};
    case MessageBoxButtons::YesNoCancel:
        return {{"Yes", MessageBoxResult::Yes}, {"No", MessageBoxResult::No}, {"Cancel", MessageBoxResult::Cancel}};
    case MessageBoxButtons::Ok: break;
    }
    return {{"OK", MessageBoxResult::Ok}};
}

// Error and Warning get their own SDL icon flags; Information, None, and any other value show the
// information icon.
Uint32 FlagsOf(MessageBoxIcon icon) {
    switch (icon) {
    case MessageBoxIcon::Error: return SDL_MESSAGEBOX_ERROR;
    case MessageBoxIcon::Warning: return SDL_MESSAGEBOX_WARNING;
    case MessageBoxIcon::Information:
    case MessageBoxIcon::None: break;
    }
    return SDL_MESSAGEBOX_INFORMATION;
}

MessageBoxResult PresentWithSdl(const MessageBoxRequest& request, void*) {
    // The request is logged before anything is shown, so it is recorded even when showing fails.
    AppendMessageBoxLog(request);
    const std::vector<ButtonSpec> specs = ButtonsOf(request.buttons);
    const MessageBoxResult fallback = DefaultAnswer(request.buttons);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        Uint32 flags = 0;
        // Return selects the button whose result equals `DefaultAnswer` for this set.
        if (specs[i].result == fallback)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape goes to Cancel, to a sole button, or to No in a Yes/No box; in YesNoCancel only
        // Cancel gets it.
        if (specs[i].result == MessageBoxResult::Cancel ||
            (specs.size() == 1) || (request.buttons == MessageBoxButtons::YesNo && specs[i].result == MessageBoxResult::No))
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The button id is the index into `specs`, which lets `pressed` map back to a result.
        buttons.push_back(SDL_MessageBoxButtonData{flags, static_cast<int>(i), specs[i].text});
    }
    // The box has an owner only when the caller names one: the active window.
    SDL_Window* owner = request.hasOwner && WindowSystem::IsInitialized() ? SDL_GetKeyboardFocus() : nullptr;
    const SDL_MessageBoxData data{FlagsOf(request.icon), owner, request.caption.c_str(), request.text.c_str(),
                                  static_cast<int>(buttons.size()), buttons.data(), nullptr};
    int pressed = -1;
    // A non-zero result means SDL could not show the box, so the request is presented on standard
    // error instead.
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return PresentOnStandardError(request, false);
    // An id outside `specs`, including the initial -1, answers Ok for a single-OK box and Cancel
    // for every other set.
    if (pressed < 0 || static_cast<std::size_t>(pressed) >= specs.size())
        return request.buttons == MessageBoxButtons::Ok ? MessageBoxResult::Ok : MessageBoxResult::Cancel;
    return specs[static_cast<std::size_t>(pressed)].result;
}

} // namespace

void InstallSdlMessageBoxes() noexcept {
    // The context pointer is null; `PresentWithSdl` ignores its second parameter.
    SetWindowMessageBoxPresenter(&PresentWithSdl, nullptr);
}

} // namespace Oryx::Platform
