#pragma once
// The parameter classes that notifications carry, and their creation
// functions. The frequent mouse, value, condition and menu parameters are
// allocated through a ReuseAllocator of their class.
#include "ObjectBase/RefCountedObject.h"
#include "ObjectBase/ReuseAllocator.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

// A position in the receiving root window's client coordinates.
class LPointParam : public virtual LRefCountedObject {
public:
    LPointParam(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}

    std::int32_t x;
    std::int32_t y;
};

class LPointWithModifiersParam : public LPointParam {
public:
    ORYX_REUSE_ALLOCATED(LPointWithModifiersParam)

    LPointWithModifiersParam(std::int32_t x_, std::int32_t y_, std::uint32_t modifiers_)
        : LPointParam(x_, y_), modifiers(modifiers_) {}

    // Key-state flags of the mouse message.
    std::uint32_t modifiers;
};

class LMouseButtonParam : public LPointWithModifiersParam {
public:
    ORYX_REUSE_ALLOCATED(LMouseButtonParam)

    LMouseButtonParam(std::int32_t x_, std::int32_t y_, std::uint32_t modifiers_, std::uint32_t button_,
                      std::uint8_t state_, std::uint32_t buttons_)
        : LPointWithModifiersParam(x_, y_, modifiers_), button(button_), state(state_), buttons(buttons_) {}

    // 1 left, 2 middle, 4 right.
    std::uint32_t button;
    // Whether the root window still had that button marked as pressed.
    std::uint8_t state;
    // Mask of the mouse buttons currently down.
    std::uint32_t buttons;
};

class LMouseWheelParam : public LPointWithModifiersParam {
public:
    ORYX_REUSE_ALLOCATED(LMouseWheelParam)

    LMouseWheelParam(std::int32_t x_, std::int32_t y_, std::uint32_t modifiers_, std::int32_t delta_)
        : LPointWithModifiersParam(x_, y_, modifiers_), delta(delta_) {}

    std::int32_t delta;
};

class LValueParam : public virtual LRefCountedObject {
public:
    ORYX_REUSE_ALLOCATED(LValueParam)

    LValueParam(double normalized_, double scaled_) : normalized(normalized_), scaled(scaled_) {}

    // Position 0 to 1.
    double normalized;
    // The position mapped into the control's value range.
    double scaled;
};

class LConditionsParam : public virtual LRefCountedObject {
public:
    ORYX_REUSE_ALLOCATED(LConditionsParam)

    LConditionsParam(std::uint32_t conditions_, std::uint32_t changed_, double x_, double y_)
        : conditions(conditions_), changed(changed_), x(x_), y(y_) {}

    std::uint32_t conditions;
    std::uint32_t changed;
    // The last pointer position.
    double x;
    double y;
};

class LItemConditionsParam : public LConditionsParam {
public:
    LItemConditionsParam(std::uint32_t conditions_, std::uint32_t changed_, double x_, double y_,
                         const ConstRCPtr<LRefCountedObject>& item_)
        : LConditionsParam(conditions_, changed_, x_, y_), item(item_) {}

    // The list item the conditions belong to.
    ConstRCPtr<LRefCountedObject> item;
};

// A key press or release, or a character.
class LKeyParam : public virtual LRefCountedObject {
public:
    LKeyParam(std::uint32_t keyCode_, std::uint32_t sides_, std::uint8_t repeat_, std::uint8_t fromWindow_)
        : keyCode(keyCode_), sides(sides_), repeat(repeat_), fromWindow(fromWindow_) {}

    // Character or virtual key, modifier bits and the key-down bit.
    std::uint32_t keyCode;
    // Which Shift, Ctrl, Alt and Windows keys are held.
    std::uint32_t sides;
    std::uint8_t repeat;
    // Set to 1 by the window that built the parameter.
    std::uint8_t fromWindow;
    // The controls the key has visited while travelling between siblings.
    RCPtrArray<LRefCountedObject> controls;
    // Focus traversal: pass the key to the parent (or the root window) as a
    // Tab, backwards when `backwards` is set.
    std::uint8_t escalate = 0;
    std::uint8_t backwards = 0;

    // Key code fields.
    static constexpr std::uint32_t kCtrl = 1u << 24;
    static constexpr std::uint32_t kShift = 1u << 25;
    static constexpr std::uint32_t kAlt = 1u << 26;
    static constexpr std::uint32_t kWin = 1u << 27;
    static constexpr std::uint32_t kKeyDown = 1u << 29;
    static constexpr std::uint32_t kVirtualKeyTab = 0x09;
    // The UTF-16 unit of a character (0 for a key).
    char16_t GetCharacter() const noexcept { return static_cast<char16_t>(keyCode & 0xFFFFu); }
    // The platform virtual-key code of a key (0 for a character).
    std::uint32_t GetVirtualKey() const noexcept { return (keyCode >> 16) & 0xFFu; }
    bool IsKeyDown() const noexcept { return (keyCode & kKeyDown) != 0; }
    bool IsShift() const noexcept { return (keyCode & kShift) != 0; }
    bool IsCtrl() const noexcept { return (keyCode & kCtrl) != 0; }
    bool IsAlt() const noexcept { return (keyCode & kAlt) != 0; }
    bool IsTab() const noexcept { return GetVirtualKey() == kVirtualKeyTab && GetCharacter() == 0; }
    // The key code of a Tab press, with Shift when `shift` is set.
    static constexpr std::uint32_t TabKeyCode(bool shift) noexcept {
        return (kVirtualKeyTab << 16) | kKeyDown | (shift ? kShift : 0u);
    }
};

// A hot key of a control's own table, passed to the control that owns it.
class LSiblingKeyParam : public virtual LRefCountedObject {
public:
    LSiblingKeyParam(std::uint32_t keyCode_, std::uint32_t sides_, const String& hotKey_)
        : keyCode(keyCode_), sides(sides_), hotKey(hotKey_) {}

    std::uint32_t keyCode;
    std::uint32_t sides;
    // The name of the hot key that fired.
    String hotKey;
    // The control whose hot-key table holds the key (empty until delivered).
    RCPtr<LRefCountedObject> owner;
};

// The entry chosen in a context menu.
class LMenuActivationParam : public virtual LRefCountedObject {
public:
    ORYX_REUSE_ALLOCATED(LMenuActivationParam)

    LMenuActivationParam(std::int32_t index_, const String& command_) : index(index_), command(command_) {}

    // Position of the entry in the menu.
    std::int32_t index;
    // The entry's key ("EDIT_CUT", ...).
    String command;
    // The control the menu was opened for (empty when unknown).
    RCPtr<LRefCountedObject> target;
};

RCPtr<LPointParam> CreatePointParam(std::int32_t x, std::int32_t y);
RCPtr<LPointWithModifiersParam> CreatePointWithModifiersParam(std::int32_t x, std::int32_t y, std::uint32_t modifiers);
RCPtr<LMouseButtonParam> CreateMouseButtonParam(std::int32_t x, std::int32_t y, std::uint32_t modifiers,
                                                std::uint32_t button, std::uint8_t state, std::uint32_t buttons);
RCPtr<LMouseWheelParam> CreateMouseWheelParam(std::int32_t x, std::int32_t y, std::uint32_t modifiers,
                                              std::int32_t delta);
RCPtr<LValueParam> CreateValueParam(double normalized, double scaled);
RCPtr<LConditionsParam> CreateConditionsParam(std::uint32_t conditions, std::uint32_t changed, double x, double y);
RCPtr<LItemConditionsParam> CreateItemConditionsParam(std::uint32_t conditions, std::uint32_t changed, double x,
                                                      double y, const ConstRCPtr<LRefCountedObject>& item);
RCPtr<LKeyParam> CreateKeyParam(std::uint32_t keyCode, std::uint32_t sides, std::uint8_t repeat,
                                std::uint8_t fromWindow);
RCPtr<LSiblingKeyParam> CreateSiblingKeyParam(std::uint32_t keyCode, std::uint32_t sides, const String& hotKey);
RCPtr<LMenuActivationParam> CreateMenuActivationParam(std::int32_t index, const String& command);

} // namespace Oryx
