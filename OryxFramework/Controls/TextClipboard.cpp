// LTextClipboard: the installed clipboard, or the process's own.
#include "Controls/TextClipboard.h"

namespace Oryx {

namespace {

// Keeps the text in process memory: GetText returns nullopt until the first SetText, and SetText
// always accepts.
class ProcessClipboard : public ITextClipboard {
public:
    std::optional<String> GetText() override { return m_text; }
    bool SetText(const String& text) override {
        m_text = text;
        return true;
    }

private:
    std::optional<String> m_text;
};

ITextClipboard* g_installed = nullptr;

} // namespace

void LTextClipboard::Install(ITextClipboard* clipboard) noexcept { g_installed = clipboard; }

ITextClipboard& LTextClipboard::Get() noexcept {
    static ProcessClipboard own;
    // An installed clipboard wins. Removing it with null falls back to this one, which still holds
    // whatever was last set on it.
    return g_installed != nullptr ? *g_installed : own;
}

} // namespace Oryx
