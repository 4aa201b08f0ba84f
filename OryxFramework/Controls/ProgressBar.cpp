// LProgressBar: the overlay, the percentage and the worded time remaining.
#include "Controls/ProgressBar.h"

#include "ControlBase/ControlFactory.h"
#include "Controls/ApplicationClock.h"

#include <cmath>
#include <string>

namespace Oryx {

namespace {

// std::to_string yields ASCII digits and a minus sign, and each of these is widened to char16_t
// one for one.
String Number(long long value) {
    const std::string digits = std::to_string(value);
    return String(std::u16string(digits.begin(), digits.end()).c_str());
}

// A framework string, or its English text when the tables lack it.
String FrameworkString(const char16_t* id, const char16_t* english) {
    if (LControlFactory* factory = LControl::GetFactory()) {
        if (const RCPtr<LStringTable> strings = factory->GetFrameworkStrings()) {
            if (const String* text = strings->Find(String(id)))
                return *text;
        }
    }
    return String(english);
}

String Unit(long long count, const char16_t* singularId, const char16_t* singular, const char16_t* pluralId,
            const char16_t* plural) {
    // Only a count of exactly 1 takes the singular form, so 0 reads "0 Seconds".
    return Number(count) + u" " +
           (count == 1 ? FrameworkString(singularId, singular) : FrameworkString(pluralId, plural));
}

} // namespace

LProgressBar::LProgressBar(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {
    LControl::SetNotFocusable(true);
}

void LProgressBar::OnCreateComplete() {
    LControl::OnCreateComplete();
    m_overlay = FindChild(String(u"activeOverlay"));
    m_percent = FindChild(String(u"percentCompleteLabel"));
    m_remaining = FindChild(String(u"timeRemainingLabel"));
    // Timing starts at creation, so a bar whose Start is never called estimates from then.
    m_start = LApplicationClock::Now();
    Update();
}

void LProgressBar::Start() {
    m_start = LApplicationClock::Now();
    // The explicit Update refreshes the time label with the new start when the value is already 0,
    // where SetValue below need not report a change.
    if (GetValue() == 0.0)
        Update();
    SetValue(0.0);
}

double LProgressBar::GetSecondsRemaining() const {
    const double done = GetValue();
    // Values that are zero, negative, NaN or at least 1 give -1 ("unknown"). Otherwise the
    // remaining time is elapsed times the part left over the part done: 30 s elapsed at 0.25 done
    // gives 30 * 0.75 / 0.25 = 90 s.
    if (!(done > 0.0) || done >= 1.0)
        return -1.0;
    const double elapsed = LApplicationClock::Now() - m_start;
    return std::ceil(std::max(0.0, elapsed * (1.0 - done) / done));
}

String LProgressBar::WordTime(double seconds) {
    // For 3725 s the split is hours 1, minutes 2, seconds 5, and the text is "1 Hour 2 Minutes
    // Remaining": only the two largest units show, so the seconds are dropped. 65 s gives "1
    // Minute 5 Seconds Remaining", and 0 s gives "0 Seconds Remaining".
    const auto total = static_cast<long long>(std::ceil(std::max(0.0, seconds)));
    const long long hours = total / 3600;
    const long long minutes = (total / 60) % 60;
    const long long secs = total % 60;
    const auto h = [&] { return Unit(hours, u"HOURS_SINGULAR", u"Hour", u"HOURS_PLURAL", u"Hours"); };
    const auto m = [&] { return Unit(minutes, u"MINUTES_SINGULAR", u"Minute", u"MINUTES_PLURAL", u"Minutes"); };
    const auto s = [&] { return Unit(secs, u"SECONDS_SINGULAR", u"Second", u"SECONDS_PLURAL", u"Seconds"); };
    String text;
    if (hours > 0)
        text = minutes > 0 ? h() + u" " + m() : h();
    else if (minutes > 0)
        text = secs > 0 ? m() + u" " + s() : m();
    else
        text = s();
    return text + u" " + FrameworkString(u"REMAINING", u"Remaining");
}

void LProgressBar::OnValueChanged() {
    LControl::OnValueChanged();
    Update();
}

void LProgressBar::OnBoundsChanged() {
    LControl::OnBoundsChanged();
    Update();
}

void LProgressBar::Update() {
    const double done = GetValue();
    if (m_overlay && m_overlay->GetLayout()) {
        LLayoutDescriptor& layout = *m_overlay->GetLayout();
        // The overlay width is the client width times the part done, rounded. Layout and redraw
        // happen only when the width or the size reference differs from what is set.
        const double width = std::round(GetClientRect().width * done);
        if (layout.xSize.reference != LLayoutDescriptor::SizeSelf || layout.xSize.abs != width) {
            layout.xSize = LLayoutDescriptor::Size{};
            layout.xSize.abs = width;
            // Clearing the limit keeps a minimum width from the skin from holding the overlay
            // wider than the part done.
            layout.xMin = LLayoutDescriptor::Limit{};
            m_overlay->Layout();
            Invalidate();
        }
    }
    if (m_percent)
        m_percent->SetLabel(Number(static_cast<long long>(std::floor(done * 100.0 + 1e-9))) + u"%");
    if (m_remaining) {
        const double seconds = GetSecondsRemaining();
        // An unknown estimate, before any progress or once done, leaves the label empty.
        m_remaining->SetLabel(seconds < 0.0 ? String() : WordTime(seconds));
    }
}

} // namespace Oryx
