// The document reader of the control factory: the Expat binding and the
// element rules of skins and string tables.
#include "ControlBase/ControlFactory.h"
#include "ControlBase/SkinValues.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>

namespace Oryx {

using namespace SkinValues;

namespace {

// Look lists are indexed by control states; a hex-integer count tops out
// at 0xFFFF, and no control class has more slots.
constexpr std::int32_t kMaxLookListSlots = 0xFFFF;

// What the Expat callbacks share with ParseXml.
struct ParseContext {
    LControlFactory* factory = nullptr;
    XML_Parser parser = nullptr;
    bool failed = false;
    std::string message;
    std::int32_t line = 0;
};

std::int32_t CurrentLine(XML_Parser parser) {
    const XML_Size line = XML_GetCurrentLineNumber(parser);
    return line > static_cast<XML_Size>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(line);
}

// Ends the parse with the error raised by a handler: exceptions must not
// travel through the parser's C frames.
void Abort(ParseContext& context, const char* message) {
    context.failed = true;
    context.message = message;
    context.line = CurrentLine(context.parser);
    XML_StopParser(context.parser, XML_FALSE);
}

template <class Handler> void Guarded(void* userData, Handler&& handler) {
    ParseContext& context = *static_cast<ParseContext*>(userData);
    if (context.failed)
        return;
    try {
        handler(*context.factory);
    } catch (const std::exception& error) {
        Abort(context, error.what());
    } catch (...) {
        Abort(context, "Unknown exception");
    }
}

void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    Guarded(userData, [&](LControlFactory& factory) {
        LXmlAttributes list;
        for (const XML_Char** attribute = attributes; attribute[0] != nullptr && attribute[1] != nullptr;
             attribute += 2)
            list.Add(String(attribute[0]), String(attribute[1]));
        factory.XMLStartElement(String(name), list);
    });
}

void XMLCALL OnEndElement(void* userData, const XML_Char* name) {
    Guarded(userData, [&](LControlFactory& factory) { factory.XMLEndElement(String(name)); });
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* text, int length) {
    Guarded(userData, [&](LControlFactory& factory) { factory.XMLCharacterData(String(text, length)); });
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

bool Is(const String& name, const char16_t* keyword) {
    return name.Equals(keyword);
}

// Reference of a position: "Parent"/"Screen", "Client"/"Active Window", or a
// sibling's name.
void ReadPositionReference(const String& text, LLayoutDescriptor::Position& position) {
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

void ReadLimitReference(const String& text, LLayoutDescriptor::Limit& limit) {
    limit.named = !Is(text, u"Self");
    limit.referenceName = limit.named ? text : String();
}

// Attribute readers that leave the target alone when the attribute is absent.
void Read(const LXmlAttributes& attributes, const char16_t* name, bool& value) {
    if (const String* text = attributes.Find(name))
        value = ReadBoolean(*text);
}
void Read(const LXmlAttributes& attributes, const char16_t* name, float& value) {
    if (const String* text = attributes.Find(name))
        value = ReadReal(*text);
}
void Read(const LXmlAttributes& attributes, const char16_t* name, String& value) {
    if (const String* text = attributes.Find(name))
        value = *text;
}
void ReadInt(const LXmlAttributes& attributes, const char16_t* name, std::int32_t& value) {
    if (const String* text = attributes.Find(name))
        value = ReadInteger(*text);
}
void ReadHex(const LXmlAttributes& attributes, const char16_t* name, std::int32_t& value) {
    if (const String* text = attributes.Find(name))
        value = ReadHexInteger(*text);
}
void ReadPixels(const LXmlAttributes& attributes, const char16_t* name, double& value) {
    if (const String* text = attributes.Find(name))
        value = SkinValues::ReadPixels(*text);
}

} // namespace

// --- Parsing -----------------------------------------------------------------------

ORYXRESULT LControlFactory::ParseXml(const char* text, std::size_t length) {
    if (text == nullptr)
        return E_FAIL;
    if (length == 0)
        length = std::strlen(text);

    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return E_OUTOFMEMORY;
    ParseContext context;
    context.factory = this;
    context.parser = parser.get();
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(parser.get(), OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser.get(), OnCharacterData);

    // Every document starts afresh; the named definitions and trees of
    // earlier documents stay.
    m_skipRoot = true;
    m_inCreateParam = false;
    m_inColorizers = m_inParts = m_inLooks = m_inSkins = false;
    m_currentControl = nullptr;
    m_currentLook = nullptr;
    m_currentLookList = nullptr;
    m_currentParameters = nullptr;
    m_haveParameterName = false;
    m_haveTable = m_haveString = m_collectingText = false;

    // The parser takes int lengths: feed very large texts in pieces.
    constexpr std::size_t piece = std::size_t{1} << 30;
    XML_Status status = XML_STATUS_OK;
    std::size_t offset = 0;
    do {
        const std::size_t size = std::min(piece, length - offset);
        const bool last = offset + size == length;
        status = XML_Parse(parser.get(), text + offset, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
        offset += size;
    } while (status == XML_STATUS_OK && offset < length);

    // Nothing of this document stays current.
    m_currentControl = nullptr;
    m_currentLook = nullptr;
    m_currentLookList = nullptr;
    m_currentParameters = nullptr;
    m_collectingText = false;
    m_collectedText.Empty();

    if (status == XML_STATUS_OK)
        return S_OK;
    if (context.failed)
        SetError(String(context.message.c_str()), context.line);
    else
        SetError(String(XML_ErrorString(XML_GetErrorCode(parser.get()))), CurrentLine(parser.get()));
    return E_FAIL;
}

// --- Handlers --------------------------------------------------------------------------

void LControlFactory::XMLStartElement(const String& name, const LXmlAttributes& attributes) {
    if (m_skipRoot) {
        // The document's root element, whatever its name.
        m_skipRoot = false;
        return;
    }
    if (Is(name, u"Application")) {
        Read(attributes, u"Name", m_applicationName);
        return;
    }
    if (m_stringTableMode) {
        StartStringTableElement(name, attributes);
        return;
    }

    if (Is(name, u"Skins")) {
        m_inSkins = true;
    } else if (Is(name, u"Skin")) {
        StartSkin(attributes);
    } else if (Is(name, u"FontLocale")) {
        ReadHex(attributes, u"LCID", m_fontLocale);
    } else if (Is(name, u"FontXLat")) {
        StartFontXLat(attributes);
    } else if (Is(name, u"SubControl")) {
        StartSubControl(attributes);
    } else if (Is(name, u"CreateParamList")) {
        m_currentParameters = new LStringMap;
    } else if (Is(name, u"CreateParam")) {
        m_inCreateParam = true;
        const String* id = attributes.Find(u"ID");
        m_haveParameterName = id != nullptr && m_currentParameters;
        if (m_haveParameterName) {
            m_currentParameterName = *id;
            m_currentParameters->Set(*id, String());
        }
    } else if (Is(name, u"LookLists")) {
        m_currentControl = nullptr;
    } else if (Is(name, u"LookList")) {
        StartLookList(attributes);
    } else if (Is(name, u"Look")) {
        StartLook(attributes);
    } else if (Is(name, u"Looks")) {
        m_inLooks = true;
    } else if (Is(name, u"ClientPart")) {
        StartClientPart(attributes);
    } else if (Is(name, u"TextProperties")) {
        StartTextProperties(attributes);
    } else if (Is(name, u"NonClientParts")) {
        if (m_currentLook)
            m_currentLook->nonClientParts.Clear();
        m_nonClientPartCount = 0;
    } else if (Is(name, u"NonClientPart")) {
        StartNonClientPart(attributes);
    } else if (Is(name, u"Parts")) {
        m_inParts = true;
    } else if (Is(name, u"Part")) {
        StartPart(attributes);
    } else if (Is(name, u"Colorizers")) {
        m_inColorizers = true;
    } else if (Is(name, u"Colorizer")) {
        StartColorizer(attributes);
    }
    // Anything else is ignored.
}

void LControlFactory::XMLEndElement(const String& name) {
    if (m_stringTableMode) {
        EndStringText();
        return;
    }
    if (Is(name, u"SubControl")) {
        EndSubControl();
    } else if (Is(name, u"Skin")) {
        if (m_currentControl && m_roots.GetCount() > 0 && m_currentControl == m_roots[m_roots.GetCount() - 1])
            m_currentControl = nullptr;
    } else if (Is(name, u"CreateParamList")) {
        if (m_currentControl && m_currentParameters)
            m_currentControl->createParameters = m_currentParameters;
        m_currentParameters = nullptr;
    } else if (Is(name, u"CreateParam")) {
        m_inCreateParam = false;
        m_haveParameterName = false;
    } else if (Is(name, u"LookList")) {
        m_currentLookList = nullptr;
    } else if (Is(name, u"Look")) {
        if (m_inLooks)
            m_currentLook = nullptr;
    } else if (Is(name, u"Looks")) {
        m_inLooks = false;
    } else if (Is(name, u"Parts")) {
        m_inParts = false;
    } else if (Is(name, u"Colorizers")) {
        m_inColorizers = false;
    } else if (Is(name, u"Skins")) {
        m_inSkins = false;
    }
}

void LControlFactory::XMLCharacterData(const String& text) {
    if (m_stringTableMode) {
        if (m_collectingText)
            m_collectedText += text;
        return;
    }
    // The parser may hand one text over in several pieces (at line ends and
    // references); they are joined.
    if (m_inCreateParam && m_haveParameterName && m_currentParameters)
        (*m_currentParameters)[m_currentParameterName] += text;
}

// --- Skin elements ------------------------------------------------------------------------

void LControlFactory::StartSkin(const LXmlAttributes& attributes) {
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor);
    Read(attributes, u"Name", skin->name);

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
        m_readDescriptors.push_back(root);
        m_roots.Append(root);
        m_currentControl = root;
        m_fontTranslations.clear();
        return;
    }

    // The skin of the current control, with the font its SubControl gave.
    if (const String* lookList = attributes.Find(u"LookList"))
        skin->lookList = FindLookList(*lookList);
    skin->fontInheritsFromParent = m_pendingFont.inheritsFromParent;
    skin->fontSizeIsRelative = m_pendingFont.sizeIsRelative;
    skin->fontName = m_pendingFont.name;
    const auto translated = m_fontTranslations.find(skin->fontName);
    if (translated != m_fontTranslations.end())
        skin->fontName = translated->second;
    skin->fontSize = m_pendingFont.size;
    skin->fontStyle = m_pendingFont.style;
    m_currentControl->skin = skin;
}

void LControlFactory::StartFontXLat(const LXmlAttributes& attributes) {
    const String* name = attributes.Find(u"Name");
    const String* translation = attributes.Find(u"XLat");
    if (name == nullptr || translation == nullptr || m_fontLocale != m_languageId)
        return;
    m_fontTranslations.emplace(*name, *translation);
    if (m_roots.GetCount() > 0) {
        const RCPtr<LControlDescriptor>& root = m_roots[m_roots.GetCount() - 1];
        if (root && root->skin && root->skin->fontName == *name)
            root->skin->fontName = *translation;
    }
}

void LControlFactory::StartSubControl(const LXmlAttributes& attributes) {
    const String* className = attributes.Find(u"Class");
    const String* controlName = attributes.Find(u"Name");
    if (className == nullptr || controlName == nullptr)
        RaiseBadSubcontrolElement();

    RCPtr<LControlDescriptor> descriptor(new LControlDescriptor);
    descriptor->className = *className;
    descriptor->name = *controlName;
    descriptor->parent = m_currentControl;
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    descriptor->layout = layout;
    m_readDescriptors.push_back(descriptor);

    LLayoutDescriptor& l = *layout;
    Read(attributes, u"ClipToParent", l.clipToParent);
    ReadInt(attributes, u"Z_Order", l.zOrder);
    // A top-level control keeps tab stop 0 and starts visible.
    const bool topLevel =
        m_currentControl && m_roots.GetCount() > 0 && m_currentControl == m_roots[m_roots.GetCount() - 1];
    if (!topLevel) {
        ReadInt(attributes, u"TabStop", l.tabStop);
        Read(attributes, u"IsVisible", l.visible);
    }
    ReadHex(attributes, u"LayoutOrder", l.layoutOrder);
    Read(attributes, u"XIsDocked", l.xDocked);
    Read(attributes, u"YIsDocked", l.yDocked);

    Read(attributes, u"XPlacementAnchor", l.xPosition.anchor);
    Read(attributes, u"YPlacementAnchor", l.yPosition.anchor);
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
    for (const LimitAttributes& limit : limits) {
        if (const String* text = attributes.Find(limit.reference))
            ReadLimitReference(*text, limit.limit);
        Read(attributes, limit.rel, limit.limit.rel);
        ReadPixels(attributes, limit.abs, limit.limit.abs);
    }

    Read(attributes, u"TextDecoration", l.textDecoration);
    if (const String* text = attributes.Find(u"TextOverflowXType")) {
        if (Is(*text, u"Clip"))
            l.textOverflowX = LLayoutDescriptor::OverflowClip;
        else if (Is(*text, u"Expand"))
            l.textOverflowX = LLayoutDescriptor::OverflowExpand;
        else if (Is(*text, u"Wrap"))
            l.textOverflowX = LLayoutDescriptor::OverflowWrap;
    }
    if (const String* text = attributes.Find(u"TextOverflowYType")) {
        if (Is(*text, u"Clip"))
            l.textOverflowY = LLayoutDescriptor::OverflowClip;
        else if (Is(*text, u"Expand"))
            l.textOverflowY = LLayoutDescriptor::OverflowExpand;
    }

    // The font goes to the nested Skin when it arrives.
    m_pendingFont = PendingFont();
    Read(attributes, u"FontInheritsFromParent", m_pendingFont.inheritsFromParent);
    Read(attributes, u"FontName", m_pendingFont.name);
    ReadHex(attributes, u"FontStyle", m_pendingFont.style);
    if (attributes.Has(u"FontSize")) {
        Read(attributes, u"FontSize", m_pendingFont.size);
        Read(attributes, u"FontSizeIsRelative", m_pendingFont.sizeIsRelative);
    }

    if (m_currentControl)
        m_currentControl->children.Append(descriptor);
    // Without an enclosing skin the descriptor stays outside every tree.
    m_currentControl = descriptor;
}

void LControlFactory::EndSubControl() {
    if (!m_currentControl)
        return;
    RCPtrArray<LControlDescriptor>& children = m_currentControl->children;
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

void LControlFactory::StartLookList(const LXmlAttributes& attributes) {
    m_currentLookList = nullptr;
    const String* name = attributes.Find(u"Name");
    const String* count = attributes.Find(u"NumLooks");
    if (name == nullptr || count == nullptr)
        return;
    const std::int32_t slots = ReadHexInteger(*count);
    if (slots < 0 || slots > kMaxLookListSlots)
        return;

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

void LControlFactory::StartLook(const LXmlAttributes& attributes) {
    if (m_inLooks) {
        RCPtr<LLookDescriptor> look(new LLookDescriptor);
        Read(attributes, u"Name", look->name);
        m_looks.emplace(look->name, look);
        // A repeated name is read into a look that is not kept.
        m_currentLook = look;
        m_nonClientPartCount = 0;
        return;
    }
    if (!m_currentLookList)
        return;
    std::int32_t index = 0;
    ReadInt(attributes, u"Index", index);
    if (index < 0 || index >= m_currentLookList->GetCount())
        return;
    const String* name = attributes.Find(u"Name");
    (*m_currentLookList)[index] = name != nullptr ? FindLook(*name) : RCPtr<LLookDescriptor>();
}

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
    for (const Edge& edge : edges) {
        if (const String* text = attributes.Find(edge.attribute)) {
            docked->anchors |= edge.flag;
            edge.offset = ReadHexInteger(*text);
        }
    }
    ReadHex(attributes, u"Width", docked->width);
    ReadHex(attributes, u"Height", docked->height);
    docked->hasFixedWidth = docked->width > 0;
    docked->hasFixedHeight = docked->height > 0;
    m_currentLook->nonClientParts.Append(docked);
    ++m_nonClientPartCount;
}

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
    if (Is(*resize, u"Tile"))
        part->resizeType = LVisualPartDescriptor::Tile;
    else if (Is(*resize, u"Center"))
        part->resizeType = LVisualPartDescriptor::Center;
    else
        part->resizeType = LVisualPartDescriptor::Stretch;

    const String* imageFile = attributes.Find(u"ImageFile");
    const String* imageX = attributes.Find(u"ImageLocX");
    const String* imageY = attributes.Find(u"ImageLocY");
    if (imageFile != nullptr && !imageFile->IsEmpty() && imageX != nullptr && imageY != nullptr) {
        part->image.fileName = SkinFilePath(*imageFile);
        part->image.x = ReadHexInteger(*imageX);
        part->image.y = ReadHexInteger(*imageY);
        part->image.width = part->width;
        part->image.height = part->height;
    }
    if (const String* colorizer = attributes.Find(u"ColorizerName"))
        part->colorizer = FindColorizer(*colorizer);
    // Without an image or a known colorizer there is nothing to draw.
    if (!part->image.IsSet() && !part->colorizer)
        return;

    Read(attributes, u"ColorizerAlphaMod", part->colorizerAlpha);
    const String* maskFile = attributes.Find(u"ColorizerMaskFile");
    const String* maskX = attributes.Find(u"MaskLocX");
    const String* maskY = attributes.Find(u"MaskLocY");
    if (maskFile != nullptr && !maskFile->IsEmpty() && maskX != nullptr && maskY != nullptr) {
        part->mask.fileName = SkinFilePath(*maskFile);
        part->mask.x = ReadHexInteger(*maskX);
        part->mask.y = ReadHexInteger(*maskY);
        part->mask.width = part->width;
        part->mask.height = part->height;
    }
    m_parts.emplace(part->name, part);
}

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
    if (Is(*type, u"LinearGradient"))
        colorizer->type = LColorizer::LinearGradient;
    else if (Is(*type, u"RadialGradient"))
        colorizer->type = LColorizer::RadialGradient;
    colorizer->color = ReadColor(*color);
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

// --- String-table elements ---------------------------------------------------------------------

void LControlFactory::StartStringTableElement(const String& name, const LXmlAttributes& attributes) {
    if (Is(name, u"StringTable")) {
        const String* id = attributes.Find(u"ID");
        m_haveTable = id != nullptr;
        m_currentTableId = m_haveTable ? *id : String();
        m_haveString = false;
    } else if (Is(name, u"String")) {
        const String* id = attributes.Find(u"ID");
        m_haveString = id != nullptr;
        m_currentStringId = m_haveString ? *id : String();
    } else if (Is(name, u"Locale")) {
        const String* lcid = attributes.Find(u"LCID");
        if (!m_haveTable || !m_haveString || lcid == nullptr || ReadHexInteger(*lcid) != m_passLanguage)
            return;
        ++m_matchCount;
        m_collectingText = true;
        m_collectedText.Empty();
    }
}

void LControlFactory::EndStringText() {
    if (!m_collectingText)
        return;
    m_collectingText = false;
    RCPtr<LStringTable>& table = m_stringTables[m_currentTableId];
    if (!table)
        table = new LStringTable;
    table->Add(m_currentStringId, m_collectedText);
    m_collectedText.Empty();
}

} // namespace Oryx
