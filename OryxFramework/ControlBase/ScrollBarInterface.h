#pragma once
// The scrolling fields a scroll bar holds for the scroll view that owns it:
// line and page steps (fractions of the travel) and the thumb proportion
// (visible part / whole). Its position and range are the control value.
#include <cstdint>

namespace Oryx {

class IScrollBar {
public:
    virtual double GetLineStep() const = 0;
    virtual void SetLineStep(double step) = 0;
    virtual double GetPageStep() const = 0;
    virtual void SetPageStep(double step) = 0;
    virtual double GetThumbProportion() const = 0;
    // The bar redraws its thumb when the proportion changes.
    virtual void SetThumbProportion(double proportion) = 0;

protected:
    ~IScrollBar() = default;
};

} // namespace Oryx
