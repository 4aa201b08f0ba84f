// The control factory's handlers of look elements: LookList, Look, the
// client and non-client parts, text properties, parts and colorizers.
#include "ControlBase/ControlFactory.h"
#include "ControlBase/SkinAttributes.h"

namespace Oryx {

using namespace SkinAttributes;
using namespace SkinValues;

namespace {

// Look lists are indexed by control states; a hex-integer count tops out
// at 0xFFFF, and no control class has more slots.
constexpr std::int32_t kMaxLookListSlots = 0xFFFF;

} // namespace

// m_currentLookList is reset first, so Look entries after a rejected list are ignored. A list is
// also rejected when Name or NumLooks is missing, or when its count is outside 0 to
// kMaxLookListSlots.
void LControlFactory::StartLookList(const LXmlAttributes& attributes) {
    m_currentLookList = nullptr;
    const String* name = attributes.Find(u"Name");
    const String* count = attributes.Find(u"NumLooks");
    if (name == nullptr || count == nullptr)
        return;
    const std::int32_t slots = ReadHexInteger(*count);
    if (slots < 0 || slots > kMaxLookListSlots)
        return;

    // The first definition of a name wins. A repeated name leaves m_currentLookList empty, so that
    // list's Look entries are ignored, but the existing list can still be attached to the
    // control's skin below.
    RCPtr<LLookList> list = FindLookList(*name);
    if (!list) {
        list = new LLookList;
        list->SetCount(slots);
        m_lookLists.emplace(*name, list);
        m_currentLookList = list;
    }
    // Inside a control's own skin the list also becomes that skin's.
    const bool inControlSkin =
        m_currentControl && m_currentControl->skin &&
        !(m_roots.GetCount() > 0 && m_currentControl == m_roots[m_roots.GetCount() - 1]);
    if (inControlSkin)
        m_currentControl->skin->lookList = list;
}

// Look has two roles. Inside Looks it defines a named look that becomes current. Otherwise it
// fills one slot of the current look list with a look found by name.
void LControlFactory::StartLook(const LXmlAttributes& attributes) {
    if (m_inLooks) {
        RCPtr<LLookDescriptor> look(new LLookDescriptor);
        Read(attributes, u"Name", look->name);
        m_looks.emplace(look->name, look);
        // A repeated name is read into a look that is not kept.
        m_currentLook = look;
        // The count of non-client parts restarts for each look that is defined.
        m_nonClientPartCount = 0;
        return;
    }
    if (!m_currentLookList)
        return;
    std::int32_t index = 0;
    // A missing Index leaves 0, so the entry fills the first slot.
    ReadInt(attributes, u"Index", index);
    if (index < 0 || index >= m_currentLookList->GetCount())
        return;
    // A missing Name empties the slot. A name that has not been defined earlier gets whatever
    // FindLook returns for it.
    const String* name = attributes.Find(u"Name");
    (*m_currentLookList)[index] = name != nullptr ? FindLook(*name) : RCPtr<LLookDescriptor>();
}

// All four offsets are required. The client part is anchored on every side, and it replaces any
// client part the look already had.
void LControlFactory::StartClientPart(const LXmlAttributes& attributes) {
    if (!m_currentLook)
        return;
    const String* name = attributes.Find(u"Name");
    const String* left = attributes.Find(u"OffsetLeft");
    const String* top = attributes.Find(u"OffsetTop");
    const String* right = attributes.Find(u"OffsetRight");
    const String* bottom = attributes.Find(u"OffsetBottom");
    if (name == nullptr || left == nullptr || top == nullptr || right == nullptr || bottom == nullptr)
        return;
    // A part must be defined by an earlier Part element to be found here.
    RCPtr<LVisualPartDescriptor> part = FindPart(*name);
    if (!part)
        return;
    RCPtr<LDockedPart> docked(new LDockedPart);
    docked->part = part;
    docked->anchors = LDockedPart::All;
    docked->left = ReadHexInteger(*left);
    docked->top = ReadHexInteger(*top);
    docked->right = ReadHexInteger(*right);
    docked->bottom = ReadHexInteger(*bottom);
    m_currentLook->clientPart = docked;
}

void LControlFactory::StartNonClientPart(const LXmlAttributes& attributes) {
    if (!m_currentLook)
        return;
    const String* name = attributes.Find(u"Name");
    if (name == nullptr)
        return;
    RCPtr<LVisualPartDescriptor> part = FindPart(*name);
    if (!part)
        return;
    RCPtr<LDockedPart> docked(new LDockedPart);
    docked->part = part;
    // Each Edge holds a reference to one offset of docked, so the loop writes straight into the
    // new part.
    struct Edge {
        const char16_t* attribute;
        std::int32_t flag;
        std::int32_t& offset;
    };
    const Edge edges[] = {
        {u"OffsetLeft", LDockedPart::Left, docked->left},
        {u"OffsetTop", LDockedPart::Top, docked->top},
        {u"OffsetRight", LDockedPart::Right, docked->right},
        {u"OffsetBottom", LDockedPart::Bottom, docked->bottom},
    };
    // Only the edges that are given become anchors. For example, a part with only OffsetLeft and
    // OffsetTop is anchored Left | Top, and its right and bottom offsets are left as they were.
    for (const Edge& edge : edges) {
        if (const String* text = attributes.Find(edge.attribute)) {
            docked->anchors |= edge.flag;
            edge.offset = ReadHexInteger(*text);
        }
    }
    ReadHex(attributes, u"Width", docked->width);
    ReadHex(attributes, u"Height", docked->height);
    // A width or height of zero or less means the part has no fixed size on that axis.
    docked->hasFixedWidth = docked->width > 0;
    docked->hasFixedHeight = docked->height > 0;
    m_currentLook->nonClientParts.Append(docked);
    ++m_nonClientPartCount;
}

// All eleven attributes are required, and the foreground part must already be defined; otherwise
// the look is left unchanged.
void LControlFactory::StartTextProperties(const LXmlAttributes& attributes) {
    if (!m_currentLook)
        return;
    static constexpr const char16_t* required[] = {u"TextLeftRel",   u"TextLeftAbs",       u"TextRightRel",
                                                   u"TextRightAbs",  u"TextTopRel",        u"TextTopAbs",
                                                   u"TextBottomRel", u"TextBottomAbs",     u"TextHAlign",
                                                   u"TextVAlign",    u"TextForegroundPart"};
    for (const char16_t* name : required) {
        if (!attributes.Has(name))
            return;
    }
    RCPtr<LVisualPartDescriptor> foreground = FindPart(*attributes.Find(u"TextForegroundPart"));
    if (!foreground)
        return;
    LLookDescriptor& look = *m_currentLook;
    Read(attributes, u"TextLeftRel", look.textLeftRel);
    ReadHex(attributes, u"TextLeftAbs", look.textLeftAbs);
    Read(attributes, u"TextRightRel", look.textRightRel);
    ReadHex(attributes, u"TextRightAbs", look.textRightAbs);
    Read(attributes, u"TextHAlign", look.textHAlign);
    Read(attributes, u"TextTopRel", look.textTopRel);
    ReadHex(attributes, u"TextTopAbs", look.textTopAbs);
    Read(attributes, u"TextBottomRel", look.textBottomRel);
    ReadHex(attributes, u"TextBottomAbs", look.textBottomAbs);
    Read(attributes, u"TextVAlign", look.textVAlign);
    look.textForegroundPart = foreground;
    look.hasTextProperties = true;
}

// A part is read only inside a Parts section, and it needs Name, Width, Height and ResizeType.
void LControlFactory::StartPart(const LXmlAttributes& attributes) {
    if (!m_inParts)
        return;
    const String* name = attributes.Find(u"Name");
    const String* width = attributes.Find(u"Width");
    const String* height = attributes.Find(u"Height");
    const String* resize = attributes.Find(u"ResizeType");
    if (name == nullptr || width == nullptr || height == nullptr || resize == nullptr)
        return;

    RCPtr<LVisualPartDescriptor> part(new LVisualPartDescriptor);
    part->name = *name;
    part->width = ReadHexInteger(*width);
    part->height = ReadHexInteger(*height);
    // Any ResizeType other than Tile or Center gives Stretch.
    if (Is(*resize, u"Tile"))
        part->resizeType = LVisualPartDescriptor::Tile;
    else if (Is(*resize, u"Center"))
        part->resizeType = LVisualPartDescriptor::Center;
    else
        part->resizeType = LVisualPartDescriptor::Stretch;

    // An image of the part's size at a place in a file: set only when the
    // file (not empty) and both coordinates are given.
    const auto readImage = [&](const char16_t* fileName, const char16_t* x, const char16_t* y, LImageReference& image) {
        const String* file = attributes.Find(fileName);
        const String* left = attributes.Find(x);
        const String* top = attributes.Find(y);
        if (file == nullptr || file->IsEmpty() || left == nullptr || top == nullptr)
            return;
        image.fileName = SkinFilePath(*file);
        image.x = ReadHexInteger(*left);
        image.y = ReadHexInteger(*top);
        image.width = part->width;
        image.height = part->height;
    };
    readImage(u"ImageFile", u"ImageLocX", u"ImageLocY", part->image);
    // A colorizer must be defined before the part that names it. An unknown name gives whatever
    // FindColorizer returns.
    if (const String* colorizer = attributes.Find(u"ColorizerName"))
        part->colorizer = FindColorizer(*colorizer);
    // Without an image or a known colorizer there is nothing to draw.
    if (!part->image.IsSet() && !part->colorizer)
        return;

    // The alpha and the mask are read only once the part is known to be kept.
    Read(attributes, u"ColorizerAlphaMod", part->colorizerAlpha);
    readImage(u"ColorizerMaskFile", u"MaskLocX", u"MaskLocY", part->mask);
    m_parts.emplace(part->name, part);
}

// A colorizer is read only inside a Colorizers section, and it needs Name, ColorType and Color.
void LControlFactory::StartColorizer(const LXmlAttributes& attributes) {
    if (!m_inColorizers)
        return;
    const String* name = attributes.Find(u"Name");
    const String* type = attributes.Find(u"ColorType");
    const String* color = attributes.Find(u"Color");
    if (name == nullptr || type == nullptr || color == nullptr)
        return;
    RCPtr<LColorizer> colorizer(new LColorizer);
    colorizer->name = *name;
    // Any other ColorType leaves the type that a new LColorizer starts with.
    if (Is(*type, u"LinearGradient"))
        colorizer->type = LColorizer::LinearGradient;
    else if (Is(*type, u"RadialGradient"))
        colorizer->type = LColorizer::RadialGradient;
    colorizer->color = ReadColor(*color);
    // The end color and gradient points are read only for gradient types; each one that is absent
    // keeps its initial value.
    if (colorizer->type != LColorizer::Solid) {
        if (const String* end = attributes.Find(u"GradientEndColor"))
            colorizer->endColor = ReadColor(*end);
        Read(attributes, u"GradientStartX", colorizer->startX);
        Read(attributes, u"GradientStartY", colorizer->startY);
        Read(attributes, u"GradientEndX", colorizer->endX);
        Read(attributes, u"GradientEndY", colorizer->endY);
    }
    m_colorizers.emplace(colorizer->name, colorizer);
}

} // namespace Oryx
