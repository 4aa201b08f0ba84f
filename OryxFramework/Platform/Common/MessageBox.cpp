/*
 * Routes message boxes to a presenter. A presenter set with SetMessageBoxPresenter takes
 * precedence over the window presenter, and with neither the system presentation is used. The pair
 * is read under the mutex but called after it is released, so a presenter may set presenters
 * itself without deadlocking the non-recursive mutex. Records and standard-error output answer at
 * once with the buttons' default answer.
 */
#include "Platform/MessageBox.h"

#include "Platform/Common/SystemMessageBox.h"
#include "Platform/DebugOutput.h"

#include <mutex>
#include <string>

namespace Oryx::Platform {

namespace {

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter = nullptr;
void* g_presenterContext = nullptr;
MessageBoxPresenter g_windowPresenter = nullptr;
void* g_windowPresenterContext = nullptr;

// Backslashes are doubled before newlines become "\n", so a real newline and a typed backslash-n
// stay distinct and each record field stays on one line.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace

// Does not wait for a user; it writes "caption: text" and answers as if the default button had
// been chosen.
MessageBoxResult PresentOnStandardError(const MessageBoxRequest& request, bool log) {
    WriteStandardError(request.caption + ": " + request.text + "\n");
    if (log)
        AppendMessageBoxLog(request);
    return DefaultAnswer(request.buttons);
}

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
    MessageBoxPresenter presenter = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_presenterMutex);
        // The context is taken from the same source as the presenter, so the two always stay
        // paired.
        presenter = g_presenter != nullptr ? g_presenter : g_windowPresenter;
        context = g_presenter != nullptr ? g_presenterContext : g_windowPresenterContext;
    }
    if (presenter != nullptr)
        return presenter(request, context);
    return PresentWithSystem(request);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = presenter;
    // Clearing the presenter also drops its context, so no stale context is handed to a later
    // presenter.
    g_presenterContext = presenter != nullptr ? context : nullptr;
}

void SetWindowMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept {
    std::lock_guard lock(g_presenterMutex);
    g_windowPresenter = presenter;
    g_windowPresenterContext = presenter != nullptr ? context : nullptr;
}

// Yes for the Yes/No kinds and Ok for everything else, including any value not listed.
MessageBoxResult DefaultAnswer(MessageBoxButtons buttons) noexcept {
    switch (buttons) {
    case MessageBoxButtons::YesNo:
    case MessageBoxButtons::YesNoCancel:
        return MessageBoxResult::Yes;
    case MessageBoxButtons::Ok:
    case MessageBoxButtons::OkCancel:
        break;
    }
    return MessageBoxResult::Ok;
}

std::string FormatMessageBoxRecord(const MessageBoxRequest& request) {
    return "caption: " + Escape(request.caption) + "\ntext: " + Escape(request.text) +
           "\nbuttons: " + std::to_string(static_cast<int>(request.buttons)) + "\n\n";
}

} // namespace Oryx::Platform
