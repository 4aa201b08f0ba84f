#pragma once
// The clipboard that the text controls cut, copy and paste through. The
// application installs the platform's clipboard (one process-wide pointer,
// as with the application clock); without one, a clipboard of the process
// serves, so text still moves between its controls.
//
// Thread rule: user-interface thread only, like the controls that use it.
#include "Utilities/Storage/String.h"

#include <optional>

namespace Oryx {

class ITextClipboard {
public:
    virtual ~ITextClipboard() = default;
    // The clipboard's text; nullopt when it holds none.
    virtual std::optional<String> GetText() = 0;
    // False when the clipboard refused the text.
    virtual bool SetText(const String& text) = 0;
};

class LTextClipboard {
public:
    // `clipboard` (not owned) serves until it is replaced or removed (null).
    static void Install(ITextClipboard* clipboard) noexcept;
    static ITextClipboard& Get() noexcept;
};

} // namespace Oryx
