#include "Platform/MessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter = nullptr;
void* g_presenterContext = nullptr;
MessageBoxPresenter g_windowPresenter = nullptr;
void* g_windowPresenterContext = nullptr;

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

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

void AppendMessageBoxLog(const MessageBoxRequest& request) {
    if (const char* log = std::getenv(std::string(kMessageBoxLogVariable).c_str()); log != nullptr && *log != '\0') {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, FormatMessageBoxRecord(request));
            close(fd);
        }
    }
}

MessageBoxResult PresentOnStandardError(const MessageBoxRequest& request, bool log) {
    WriteAll(STDERR_FILENO, request.caption + ": " + request.text + "\n");
    if (log)
        AppendMessageBoxLog(request);
    return DefaultAnswer(request.buttons);
}

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
    MessageBoxPresenter presenter = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter != nullptr ? g_presenter : g_windowPresenter;
        context = g_presenter != nullptr ? g_presenterContext : g_windowPresenterContext;
    }
    if (presenter != nullptr)
        return presenter(request, context);
    return PresentOnStandardError(request);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = presenter;
    g_presenterContext = presenter != nullptr ? context : nullptr;
}

void SetWindowMessageBoxPresenter(MessageBoxPresenter presenter, void* context) noexcept {
    std::lock_guard lock(g_presenterMutex);
    g_windowPresenter = presenter;
    g_windowPresenterContext = presenter != nullptr ? context : nullptr;
}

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
