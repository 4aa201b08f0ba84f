/*
 * Creation functions for the notification parameter classes: each builds a new object of its class
 * from the given fields and returns it in an owning RCPtr. Fields that are not arguments start
 * empty or at zero: a key parameter's visited controls and traversal flags, a sibling key's owner
 * and a menu parameter's target. Those are filled in later by whoever delivers the parameter.
 */
#include "ObjectBase/NotificationParams.h"

namespace Oryx {

// The new object starts with a count of 0, and the RCPtr's AddRef makes it 1, so the returned
// pointer is its only owner.
RCPtr<LPointParam> CreatePointParam(std::int32_t x, std::int32_t y) { return RCPtr<LPointParam>(new LPointParam(x, y)); }

RCPtr<LPointWithModifiersParam> CreatePointWithModifiersParam(std::int32_t x, std::int32_t y, std::uint32_t modifiers) {
    return RCPtr<LPointWithModifiersParam>(new LPointWithModifiersParam(x, y, modifiers));
}

RCPtr<LMouseButtonParam> CreateMouseButtonParam(std::int32_t x, std::int32_t y, std::uint32_t modifiers,
                                                std::uint32_t button, std::uint8_t state, std::uint32_t buttons) {
    return RCPtr<LMouseButtonParam>(new LMouseButtonParam(x, y, modifiers, button, state, buttons));
}

RCPtr<LMouseWheelParam> CreateMouseWheelParam(std::int32_t x, std::int32_t y, std::uint32_t modifiers,
                                              std::int32_t delta) {
    return RCPtr<LMouseWheelParam>(new LMouseWheelParam(x, y, modifiers, delta));
}

RCPtr<LValueParam> CreateValueParam(double normalized, double scaled) {
    return RCPtr<LValueParam>(new LValueParam(normalized, scaled));
}

RCPtr<LConditionsParam> CreateConditionsParam(std::uint32_t conditions, std::uint32_t changed, double x, double y) {
    return RCPtr<LConditionsParam>(new LConditionsParam(conditions, changed, x, y));
}

// Copying `item` into the parameter adds a reference, so the item stays alive as long as the
// parameter does.
RCPtr<LItemConditionsParam> CreateItemConditionsParam(std::uint32_t conditions, std::uint32_t changed, double x,
                                                      double y, const ConstRCPtr<LRefCountedObject>& item) {
    return RCPtr<LItemConditionsParam>(new LItemConditionsParam(conditions, changed, x, y, item));
}

// `escalate` and `backwards` start at 0, and `controls` starts empty.
RCPtr<LKeyParam> CreateKeyParam(std::uint32_t keyCode, std::uint32_t sides, std::uint8_t repeat,
                                std::uint8_t fromWindow) {
    return RCPtr<LKeyParam>(new LKeyParam(keyCode, sides, repeat, fromWindow));
}

// `owner` stays empty here and is set when the key is delivered.
RCPtr<LSiblingKeyParam> CreateSiblingKeyParam(std::uint32_t keyCode, std::uint32_t sides, const String& hotKey) {
    return RCPtr<LSiblingKeyParam>(new LSiblingKeyParam(keyCode, sides, hotKey));
}

// `target` starts empty, which means the control is unknown.
RCPtr<LMenuActivationParam> CreateMenuActivationParam(std::int32_t index, const String& command) {
    return RCPtr<LMenuActivationParam>(new LMenuActivationParam(index, command));
}

} // namespace Oryx
