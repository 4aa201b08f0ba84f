// The document reader of the control factory: the Expat binding, the
// dispatch of elements to their handlers and the string-table elements.
// Skin and control elements: ControlFactorySkinElements.cpp; looks:
// ControlFactoryLookElements.cpp.
#include "ControlBase/ControlFactory.h"
#include "ControlBase/SkinAttributes.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>

namespace Oryx {

using namespace SkinAttributes;
using SkinValues::ReadHexInteger;

namespace {

// What the Expat callbacks share with ParseXml.
struct ParseContext {
    // The factory that receives the elements and character data of the parse.
    LControlFactory* factory = nullptr;
    // Needed by Abort to stop the parse and read the current line.
    XML_Parser parser = nullptr;
    // Set by Abort; once it is set, Guarded skips any later callback.
    bool failed = false;
    // The handler's message, which ParseXml reports in place of the parser's own error.
    std::string message;
    std::int32_t line = 0;
};

// Expat's line count is unsigned and may be wider than 32 bits, so it is clamped to the largest
// int32.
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
    // Stopping with XML_FALSE cannot be resumed, so XML_Parse returns an error status and ParseXml
    // reports the stored message.
    XML_StopParser(context.parser, XML_FALSE);
}

// Runs a factory handler inside the callback and turns any exception into Abort, so no exception
// crosses Expat's frames.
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
        // Expat passes attributes as alternating name and value pointers, ending with a null name.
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
    // Expat's character data is not NUL-terminated, so the given length is used.
    Guarded(userData, [&](LControlFactory& factory) { factory.XMLCharacterData(String(text, length)); });
}

// Frees the parser when the unique_ptr in ParseXml goes out of scope, on every return path.
struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

} // namespace

// --- Parsing -----------------------------------------------------------------------

ORYXRESULT LControlFactory::ParseXml(const char* text, std::size_t length) {
    if (text == nullptr)
        return E_FAIL;
    // A length of 0 means the text is NUL-terminated. For an empty text the loop below still makes
    // one call with size 0 and last set, so Expat reports its own error.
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
    // A handler error keeps the message and line recorded by Abort; otherwise Expat's own error
    // and current line are used.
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
    // Application is read in both modes, before string-table elements are routed to their own
    // handler.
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
        // CreateParam entries fill this new map, and it is handed to the current control when
        // CreateParamList ends.
        m_currentParameters = new LStringMap;
    } else if (Is(name, u"CreateParam")) {
        m_inCreateParam = true;
        const String* id = attributes.Find(u"ID");
        // Text is collected only when the element has an ID and a parameter list is open. Set
        // resets the value to empty, so a repeated ID keeps only the text of its last element.
        m_haveParameterName = id != nullptr && m_currentParameters;
        if (m_haveParameterName) {
            m_currentParameterName = *id;
            m_currentParameters->Set(*id, String());
        }
    } else if (Is(name, u"LookLists")) {
        // Clearing the current control keeps LookList elements in this section from being attached
        // to a control's skin.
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
        // The list of the current look is cleared, so a repeated NonClientParts section replaces
        // the parts rather than adding to them.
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
    // In string-table mode any end tag ends the text being collected. An element nested inside a
    // Locale therefore ends that text at its own end tag.
    if (m_stringTableMode) {
        EndStringText();
        return;
    }
    if (Is(name, u"SubControl")) {
        EndSubControl();
    } else if (Is(name, u"Skin")) {
        // Only the most recently added root stops being current at the end of a Skin.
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
        // A Look inside a LookList never became current, so only a Look inside Looks clears the
        // current look.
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

// --- String-table elements ---------------------------------------------------------------------

void LControlFactory::StartStringTableElement(const String& name, const LXmlAttributes& attributes) {
    // Each table resets the string flag, so a Locale needs a String inside the same table.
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
        // A Locale counts only when both IDs are known and its LCID equals the language of the
        // pass.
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
    // operator[] creates the entry for a new table ID, and the table itself is made on the first
    // matching string.
    RCPtr<LStringTable>& table = m_stringTables[m_currentTableId];
    if (!table)
        table = new LStringTable;
    table->Add(m_currentStringId, m_collectedText);
    m_collectedText.Empty();
}

} // namespace Oryx
