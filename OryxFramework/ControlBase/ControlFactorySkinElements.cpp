// The control factory's handlers of skin and control elements: Skin,
// FontXLat and SubControl.
#include "ControlBase/ControlFactory.h"
#include "ControlBase/SkinAttributes.h"

#include <algorithm>

namespace Oryx {

using namespace SkinAttributes;

namespace {

// Reference of a position: "Parent"/"Screen", "Client"/"Active Window", or a
// sibling's name.
void ReadPositionReference(const String& text, LLayoutDescriptor::Position& position) {
    // Matching uses Is against four keywords. Any other text becomes a sibling name, which
    // FindReference in the layout engine resolves at layout time. A name with no matching sibling
    // lays out as coordinate 0 and size 0.
    if (Is(text, u"Parent") || Is(text, u"Screen")) {
        position.reference = LLayoutDescriptor::PositionParent;
    } else if (Is(text, u"Client") || Is(text, u"Active Window")) {
        position.reference = LLayoutDescriptor::PositionClient;
    } else {
        position.reference = LLayoutDescriptor::PositionControl;
        position.referenceName = text;
    }
}

// Reference of a size: as a position's, and "Self".
void ReadSizeReference(const String& text, LLayoutDescriptor::Size& size) {
    // Only sizes accept "Self". ComputeLayout then takes the size from the absolute value alone,
    // clamped at 0, and ignores the relative part.
    if (Is(text, u"Parent") || Is(text, u"Screen")) {
        size.reference = LLayoutDescriptor::SizeParent;
    } else if (Is(text, u"Client") || Is(text, u"Active Window")) {
        size.reference = LLayoutDescriptor::SizeClient;
    } else if (Is(text, u"Self")) {
        size.reference = LLayoutDescriptor::SizeSelf;
    } else {
        size.reference = LLayoutDescriptor::SizeControl;
        size.referenceName = text;
    }
}

// Any text other than "Self" makes the limit named, and that includes "Children", which
// ComputeLayout treats as the union of the control's children. "Self" clears the name so a stale
// one cannot linger. An unnamed minimum uses only its absolute value, plus any text-overflow
// growth.
void ReadLimitReference(const String& text, LLayoutDescriptor::Limit& limit) {
    limit.named = !Is(text, u"Self");
    limit.referenceName = limit.named ? text : String();
}

// Clipping, stacking, tab order, visibility and docking; a top-level control
// keeps tab stop 0 and starts visible.
void ReadArrangement(const LXmlAttributes& attributes, bool topLevel, LLayoutDescriptor& l) {
    // Each call writes its field only as Read, ReadInt or ReadHex decide for the given attribute.
    Read(attributes, u"ClipToParent", l.clipToParent);
    ReadInt(attributes, u"Z_Order", l.zOrder);
    // Top-level controls skip TabStop and IsVisible, so they keep the descriptor's own values for
    // these.
    if (!topLevel) {
        ReadInt(attributes, u"TabStop", l.tabStop);
        Read(attributes, u"IsVisible", l.visible);
    }
    // LayoutOrder is hexadecimal. EndSubControl stable-sorts each control's children by it, and
    // that sorted order is the order in which siblings are laid out and may reference each other.
    ReadHex(attributes, u"LayoutOrder", l.layoutOrder);
    Read(attributes, u"XIsDocked", l.xDocked);
    Read(attributes, u"YIsDocked", l.yDocked);
}

// Position and size, each relative to a reference.
void ReadPlacement(const LXmlAttributes& attributes, LLayoutDescriptor& l) {
    Read(attributes, u"XPlacementAnchor", l.xPosition.anchor);
    Read(attributes, u"YPlacementAnchor", l.yPosition.anchor);
    // A reference is changed only when its attribute is present, so an element without one keeps
    // the descriptor's default reference.
    if (const String* text = attributes.Find(u"XPositionToControl"))
        ReadPositionReference(*text, l.xPosition);
    if (const String* text = attributes.Find(u"YPositionToControl"))
        ReadPositionReference(*text, l.yPosition);
    Read(attributes, u"XPositionRel", l.xPosition.rel);
    Read(attributes, u"YPositionRel", l.yPosition.rel);
    ReadPixels(attributes, u"XPositionAbs", l.xPosition.abs);
    ReadPixels(attributes, u"YPositionAbs", l.yPosition.abs);

    if (const String* text = attributes.Find(u"XSizeToControl"))
        ReadSizeReference(*text, l.xSize);
    if (const String* text = attributes.Find(u"YSizeToControl"))
        ReadSizeReference(*text, l.ySize);
    Read(attributes, u"XSizeRel", l.xSize.rel);
    Read(attributes, u"YSizeRel", l.ySize.rel);
    ReadPixels(attributes, u"XSizeAbs", l.xSize.abs);
    ReadPixels(attributes, u"YSizeAbs", l.ySize.abs);
}

// The smallest and largest size in each direction.
void ReadSizeLimits(const LXmlAttributes& attributes, LLayoutDescriptor& l) {
    // Each entry holds a reference into l, so the loop writes straight into the four limits of the
    // descriptor.
    struct LimitAttributes {
        const char16_t* reference;
        const char16_t* rel;
        const char16_t* abs;
        LLayoutDescriptor::Limit& limit;
    };
    const LimitAttributes limits[] = {
        {u"XMinSizeToControl", u"XMinSizeRel", u"XMinSizeAbs", l.xMin},
        {u"YMinSizeToControl", u"YMinSizeRel", u"YMinSizeAbs", l.yMin},
        {u"XMaxSizeToControl", u"XMaxSizeRel", u"XMaxSizeAbs", l.xMax},
        {u"YMaxSizeToControl", u"YMaxSizeRel", u"YMaxSizeAbs", l.yMax},
    };
    // Minimum X, minimum Y, maximum X and maximum Y are each read as a reference, a relative part
    // and a pixel part.
    for (const LimitAttributes& limit : limits) {
        if (const String* text = attributes.Find(limit.reference))
            ReadLimitReference(*text, limit.limit);
        Read(attributes, limit.rel, limit.limit.rel);
        ReadPixels(attributes, limit.abs, limit.limit.abs);
    }
}

// Decoration and overflow of the control's text.
void ReadTextLayout(const LXmlAttributes& attributes, LLayoutDescriptor& l) {
    Read(attributes, u"TextDecoration", l.textDecoration);
    // Unrecognised values leave the overflow type as it was.
    if (const String* text = attributes.Find(u"TextOverflowXType")) {
        if (Is(*text, u"Clip"))
            l.textOverflowX = LLayoutDescriptor::OverflowClip;
        else if (Is(*text, u"Expand"))
            l.textOverflowX = LLayoutDescriptor::OverflowExpand;
        else if (Is(*text, u"Wrap"))
            l.textOverflowX = LLayoutDescriptor::OverflowWrap;
    }
    // The Y axis accepts only Clip and Expand, so "Wrap" here leaves textOverflowY unchanged.
    if (const String* text = attributes.Find(u"TextOverflowYType")) {
        if (Is(*text, u"Clip"))
            l.textOverflowY = LLayoutDescriptor::OverflowClip;
        else if (Is(*text, u"Expand"))
            l.textOverflowY = LLayoutDescriptor::OverflowExpand;
    }
}

} // namespace

// --- Skin elements ------------------------------------------------------------------------

void LControlFactory::StartSkin(const LXmlAttributes& attributes) {
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor);
    Read(attributes, u"Name", skin->name);

    // With no open control this Skin starts a new tree. A synthetic "Application" root carries the
    // skin and its font, and later SubControls nest under it.
    if (!m_currentControl) {
        // A top-level skin: the root of a new control tree.
        Read(attributes, u"FontName", skin->fontName);
        Read(attributes, u"FontSize", skin->fontSize);
        ReadHex(attributes, u"FontStyle", skin->fontStyle);
        RCPtr<LControlDescriptor> root(new LControlDescriptor);
        root->className = u"Application";
        root->name = m_applicationName;
        root->layout = new LLayoutDescriptor;
        root->skin = skin;
        // m_readDescriptors receives every descriptor read, whether root or sub-control, in
        // addition to the tree links.
        m_readDescriptors.push_back(root);
        m_roots.Append(root);
        m_currentControl = root;
        // Font translations are cleared for each new root, so FontXLat entries apply only to the
        // tree that follows them.
        m_fontTranslations.clear();
        return;
    }

    // The skin of the current control, with the font its SubControl gave.
    if (const String* lookList = attributes.Find(u"LookList"))
        skin->lookList = FindLookList(*lookList);
    // A nested Skin takes the font that the enclosing SubControl stored in m_pendingFont, because
    // StartSubControl runs first.
    skin->fontInheritsFromParent = m_pendingFont.inheritsFromParent;
    skin->fontSizeIsRelative = m_pendingFont.sizeIsRelative;
    skin->fontName = m_pendingFont.name;
    // Only translations read before this Skin apply here. The root's font is the exception,
    // because StartFontXLat patches it afterwards.
    const auto translated = m_fontTranslations.find(skin->fontName);
    if (translated != m_fontTranslations.end())
        skin->fontName = translated->second;
    skin->fontSize = m_pendingFont.size;
    skin->fontStyle = m_pendingFont.style;
    // This replaces any skin the current control already had, so the last nested Skin wins.
    m_currentControl->skin = skin;
}

void LControlFactory::StartFontXLat(const LXmlAttributes& attributes) {
    const String* name = attributes.Find(u"Name");
    const String* translation = attributes.Find(u"XLat");
    // An entry is ignored if it lacks either attribute or if the locale being read is not the
    // active language.
    if (name == nullptr || translation == nullptr || m_fontLocale != m_languageId)
        return;
    m_fontTranslations.emplace(*name, *translation);
    // The newest root's skin already took its font name in StartSkin, so a translation arriving
    // later is applied to it here directly.
    if (m_roots.GetCount() > 0) {
        const RCPtr<LControlDescriptor>& root = m_roots[m_roots.GetCount() - 1];
        if (root && root->skin && root->skin->fontName == *name)
            root->skin->fontName = *translation;
    }
}

void LControlFactory::StartSubControl(const LXmlAttributes& attributes) {
    const String* className = attributes.Find(u"Class");
    const String* controlName = attributes.Find(u"Name");
    // Class and Name are both required; without either the element is reported as bad.
    if (className == nullptr || controlName == nullptr)
        RaiseBadSubcontrolElement();

    RCPtr<LControlDescriptor> descriptor(new LControlDescriptor);
    descriptor->className = *className;
    descriptor->name = *controlName;
    // The parent is null when no skin is open, and the descriptor then belongs to no tree.
    descriptor->parent = m_currentControl;
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    descriptor->layout = layout;
    m_readDescriptors.push_back(descriptor);

    // Directly under the application's skin.
    const bool topLevel =
        m_currentControl && m_roots.GetCount() > 0 && m_currentControl == m_roots[m_roots.GetCount() - 1];
    ReadArrangement(attributes, topLevel, *layout);
    ReadPlacement(attributes, *layout);
    ReadSizeLimits(attributes, *layout);
    ReadTextLayout(attributes, *layout);

    // The font goes to the nested Skin when it arrives.
    m_pendingFont = PendingFont();
    Read(attributes, u"FontInheritsFromParent", m_pendingFont.inheritsFromParent);
    Read(attributes, u"FontName", m_pendingFont.name);
    ReadHex(attributes, u"FontStyle", m_pendingFont.style);
    // FontSizeIsRelative is read only alongside FontSize; on its own it is ignored.
    if (attributes.Has(u"FontSize")) {
        Read(attributes, u"FontSize", m_pendingFont.size);
        Read(attributes, u"FontSizeIsRelative", m_pendingFont.sizeIsRelative);
    }

    // The new descriptor becomes current, so its nested Skin and SubControls attach to it until
    // EndSubControl.
    if (m_currentControl)
        m_currentControl->children.Append(descriptor);
    // Without an enclosing skin the descriptor stays outside every tree.
    m_currentControl = descriptor;
}

void LControlFactory::EndSubControl() {
    // An unmatched end with no open control is ignored.
    if (!m_currentControl)
        return;
    RCPtrArray<LControlDescriptor>& children = m_currentControl->children;
    // This sorts the children of the control being closed. Because the sort is stable, equal
    // layout orders keep document order. For example, orders 2, 0, 2 become 0, 2, 2, with the two
    // 2s in the order they were read. A null child or missing layout counts as 0.
    std::stable_sort(children.begin(), children.end(),
                     [](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                         const std::int32_t orderA = a && a->layout ? a->layout->layoutOrder : 0;
                         const std::int32_t orderB = b && b->layout ? b->layout->layoutOrder : 0;
                         return orderA < orderB;
                     });
    // Assigned through a copy: the parent may be held only by this child.
    const RCPtr<LControlDescriptor> parent = m_currentControl->parent;
    m_currentControl = parent;
}

} // namespace Oryx
