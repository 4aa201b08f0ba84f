// The control factory's loading of skin documents and string tables, from
// embedded resources or files.
#include "ControlBase/ControlFactory.h"

#include "Platform/Resources.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/OryxFile.h"

#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace Oryx {

namespace {

// English is the last pass for a document, run only when neither the requested language nor its
// fallback matched any Locale element.
constexpr std::int32_t kEnglish = 9;

// The language of the second string-table pass: the primary language,
// except that Chinese of Taiwan, Hong Kong and Macao becomes traditional
// Chinese.
std::int32_t FallbackLanguage(std::int32_t languageId) {
    // Any id other than the three listed keeps only its low byte, so 0x0809 becomes 0x09, which
    // equals kEnglish.
    switch (languageId) {
    case 0x0404:
    case 0x0C04:
    case 0x1404:
        return 0x7C04;
    default:
        return languageId & 0xFF;
    }
}

} // namespace

// --- Loading ---------------------------------------------------------------

ORYXRESULT LControlFactory::Load(const String& source, std::int32_t languageId) {
    // The language is recorded before anything is read, so it is kept even when loading fails.
    m_languageId = languageId;
    String applicationTables;
    String frameworkTables;
    String skins;
    // The bare source "::" selects embedded resources instead of files, and it also becomes the
    // skin source prefix, so SkinFilePath puts "::" in front of image names.
    if (source.Equals(u"::")) {
        m_skinSourcePrefix = source;
        applicationTables = u"::APP_STRINGS";
        frameworkTables = u"::FRAMEWORK_STRINGS";
        skins = u"::APP_SKINS";
    } else {
        // Image names of parts are relative to the folder.
        m_skinSourcePrefix = source;
        // A separator is added only when one is missing, so a source that already ends in a
        // separator is kept as it is; an empty source leaves an empty prefix, and image names are
        // then used exactly as written.
        if (!source.IsEmpty() && !IsPathSeparator(source[source.GetLength() - 1]))
            m_skinSourcePrefix += kPathSeparator;
        applicationTables = CombinePath(source, String(u"StringTables.xml"));
        frameworkTables = CombinePath(source, String(u"FrameworkStrings.xml"));
        skins = CombinePath(source, String(u"Skins.xml"));
    }
    // String tables are loaded before the skin, and a failure here returns before the skin is
    // read.
    const ORYXRESULT tables = LoadStringTables(applicationTables, frameworkTables, languageId);
    if (Failed(tables))
        return tables;
    return LoadSkin(skins);
}

ORYXRESULT LControlFactory::ReadDocument(const String& path, std::vector<char>& text) {
    text.clear();
    const NarrowString narrowPath = path.ToUTF8();
    if (Platform::IsResourcePath(narrowPath.ToView())) {
        const Platform::ResourceData resource =
            Platform::FindResource("ORYXXML", Platform::ResourceNameFromPath(narrowPath.ToView()));
        // A missing or empty resource gives S_FALSE rather than a failure. LoadStringTables then
        // skips that table, while LoadSkin turns it into E_FAIL.
        if (!resource || resource.size == 0)
            return S_FALSE;
        try {
            // Reserving first turns an allocation failure into E_OUTOFMEMORY, and the assign and
            // push_back that follow fit in that capacity.
            text.reserve(resource.size + 1);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        text.assign(resource.data, resource.data + resource.size);
        text.push_back('\0');
        return S_OK;
    }

    OryxFile file;
    file.Open(path, String(), OryxFileFlags::Read);
    const std::int64_t length = file.GetLength();
    try {
        // The length plus its terminator must fit in the vector. A negative length becomes a huge
        // unsigned value and is refused in the same way.
        if (static_cast<std::uint64_t>(length) >= text.max_size())
            return E_OUTOFMEMORY;
        text.resize(static_cast<std::size_t>(length) + 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::size_t done = 0;
    // Reading continues at offset done until the whole length is read. A read of zero or less
    // stops early, the text is cut to what was read, and the result is still S_OK.
    while (done < static_cast<std::size_t>(length)) {
        const std::int64_t read = file.Read(text.data() + done, static_cast<std::size_t>(length) - done,
                                            static_cast<std::int64_t>(done));
        if (read <= 0)
            break;
        done += static_cast<std::size_t>(read);
    }
    // Every successful read ends with a NUL, so callers pass size() - 1 as the length of the text.
    text.resize(done + 1);
    text[done] = '\0';
    return S_OK;
}

// String-table mode sends every start element except the root and Application to
// StartStringTableElement. m_matchCount counts the Locale elements that match m_passLanguage,
// which lets LoadStringTables decide whether another pass is needed. The mode is cleared
// afterwards, so a later ParseXml reads skin elements.
ORYXRESULT LControlFactory::ParseStringTables(const char* text, std::size_t length, std::int32_t languageId) {
    m_stringTableMode = true;
    m_matchCount = 0;
    m_passLanguage = languageId;
    const ORYXRESULT result = ParseXml(text, length);
    m_stringTableMode = false;
    return result;
}

// Trace for 0x0404 with no matching Locale: the first pass finds nothing, the second pass runs
// with 0x7C04, and if that also finds nothing, a third pass runs with kEnglish. The variable
// language stays 0x7C04, and the framework tables are then read with that value.
ORYXRESULT LControlFactory::LoadStringTables(const String& applicationPath, const String& frameworkPath,
                                             std::int32_t languageId) {
    std::vector<char> text;
    std::int32_t language = languageId;

    // A missing application document (S_FALSE) skips straight to the framework tables, with the
    // language left unchanged.
    ORYXRESULT result = ReadDocument(applicationPath, text);
    if (Failed(result))
        return result;
    if (result == S_OK) {
        if (Failed(result = ParseStringTables(text.data(), text.size() - 1, language)))
            return result;
        if (m_matchCount == 0) {
            language = FallbackLanguage(language);
            if (Failed(result = ParseStringTables(text.data(), text.size() - 1, language)))
                return result;
            // English for this pass only: the framework tables are read with
            // the primary language, so that they may be translated where the
            // application's are not.
            if (m_matchCount == 0 &&
                Failed(result = ParseStringTables(text.data(), text.size() - 1, kEnglish)))
                return result;
        }
    }
    // This is the requested language or its fallback, never the English of the last pass.
    m_stringTableLanguage = language;

    // The same vector is reused, and ReadDocument clears it first.
    result = ReadDocument(frameworkPath, text);
    if (Failed(result))
        return result;
    if (result == S_OK) {
        if (Failed(result = ParseStringTables(text.data(), text.size() - 1, language)))
            return result;
        // The framework tables get no fallback pass of their own; they use language, then English
        // if nothing matched.
        if (m_matchCount == 0 && Failed(result = ParseStringTables(text.data(), text.size() - 1, kEnglish)))
            return result;
    }
    return S_OK;
}

// All section flags and the current control are reset, so a skin never starts inside a section
// left open by an earlier parse.
ORYXRESULT LControlFactory::LoadSkin(const String& name) {
    m_stringTableMode = false;
    m_inColorizers = m_inParts = m_inLooks = m_inSkins = false;
    m_currentControl = nullptr;

    std::vector<char> text;
    ORYXRESULT result = S_OK;
    try {
        result = ReadDocument(name, text);
    } catch (const std::exception& error) {
        // A file that cannot be opened or read.
        SetError(String(error.what()), 0);
        return E_FAIL;
    }
    if (result == S_FALSE)
        return E_FAIL;
    if (Failed(result))
        return result;
    result = ParseXml(text.data(), text.size() - 1);
    // m_currentTree is reset after every skin parse, whether it succeeded or failed.
    m_currentTree = 0;
    return result;
}

// The line is 0 for errors that are not tied to a place in the document.
void LControlFactory::SetError(const String& text, std::int32_t line) {
    m_errorText = text;
    m_errorLine = line;
}

String LControlFactory::SkinFilePath(const String& fileName) const {
    // Plain concatenation: the prefix already ends in a separator, or it is "::" or empty.
    return m_skinSourcePrefix + fileName;
}

} // namespace Oryx
