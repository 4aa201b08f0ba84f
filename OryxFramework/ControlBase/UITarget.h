#pragma once
// The user-interface operations a root window calls on the controls of its
// tree. LControl implements every one; classes refine them.
#include "Utilities/Storage/Result.h"

#include <cstdint>

namespace Oryx {

class LMouseButtonParam;
class LPointWithModifiersParam;
class LKeyParam;

class UITarget {
public:
    virtual ORYXRESULT OnMouseDown(LMouseButtonParam* param) = 0;
    virtual ORYXRESULT OnMouseUp(LMouseButtonParam* param) = 0;
    virtual ORYXRESULT OnMouseMove(LPointWithModifiersParam* param) = 0;
    // Direction 0 and 2: towards the user; 1 and 3: away. 0: handled, 1: not.
    virtual ORYXRESULT OnVerticalWheel(std::int32_t direction, std::uint32_t modifiers) = 0;
    virtual ORYXRESULT OnHorizontalWheel(std::int32_t direction, std::uint32_t modifiers) = 0;
    // 0: the key was used, 1: not.
    virtual ORYXRESULT OnKey(LKeyParam* key) = 0;

protected:
    ~UITarget() = default;
};

} // namespace Oryx
