#pragma once
// Message boxes: a caption, a text and a set of buttons, answered by the
// user. How a box is shown is up to the presenters installed for the
// process: a test's presenter (SetMessageBoxPresenter) comes first, then
// the window system's (it draws the box); without either, or when the
// window system cannot show a box, the box is written to the standard
// error stream and answered with its default answer. On Windows the
// window system's presenter is the system's box (MessageBoxW), used when the
// process's window station is shown to a user and ORYX_NO_DESKTOP is unset
// (the Wine test runner sets it: Wine there has no display).
//
// Tests record boxes with a presenter of their own, or, for code in another
// module (a library loaded at run time with a copy of this layer), through
// the file named by ORYX_MESSAGE_BOX_LOG, to which the default presenter
// appends every box it shows (see FormatMessageBoxRecord).
#include <string>
#include <string_view>

namespace Oryx::Platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageBoxIcon { None, Information, Warning, Error };
enum class MessageBoxResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string caption;
    std::string text;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    // False for a box without owner window.
    bool hasOwner = false;
};

// Shows the box and returns the answer. Called on the thread that asked
// for the box.
using MessageBoxPresenter = MessageBoxResult (*)(const MessageBoxRequest& request, void* context);

// Shows a box through the presenter of the process and waits for the answer.
MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);

// Installs the presenter of the process (a test hook that records and
// answers boxes); null removes it.
void SetMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept;
// Installs the window system's presenter, used when no test presenter is
// installed; null removes it.
void SetWindowMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept;

// The box on standard error, answered with its default answer; `log` also
// appends it to the log file.
MessageBoxResult PresentOnStandardError(const MessageBoxRequest& request, bool log = true);
// Appends the box to the log file named by ORYX_MESSAGE_BOX_LOG, if any.
void AppendMessageBoxLog(const MessageBoxRequest& request);

// The answer a box gets when nobody is asked: its first button.
MessageBoxResult DefaultAnswer(MessageBoxButtons buttons) noexcept;

// The record the default presenter appends to the log file: the lines
// "caption: ...", "text: ..." and "buttons: N", with backslashes and line
// breaks in the texts written as \\ and \n, then an empty line.
std::string FormatMessageBoxRecord(const MessageBoxRequest& request);

// The environment variable naming the log file.
inline constexpr std::string_view kMessageBoxLogVariable = "ORYX_MESSAGE_BOX_LOG";

} // namespace Oryx::Platform
