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

constexpr std::int32_t kEnglish = 9;

// The language of the second string-table pass: the primary language,
// except that Chinese of Taiwan, Hong Kong and Macao becomes traditional
// Chinese.
std::int32_t FallbackLanguage(std::int32_t languageId) {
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

LControlFactory::LControlFactory(const String& applicationName) : m_applicationName(applicationName) {}

LControlFactory::~LControlFactory() {
    // Children hold their parents: break those links so that the trees go
    // with the factory. Descriptors still held elsewhere keep their children.
    for (const RCPtr<LControlDescriptor>& descriptor : m_readDescriptors)
        descriptor->parent = nullptr;
}

// --- Control classes -----------------------------------------------------

ORYXRESULT LControlFactory::RegisterControlClass(const String& className, CreateFunction createFunction) {
    if (createFunction == nullptr)
        return E_INVALIDARG;
    m_classes.emplace(className, createFunction);
    return S_OK;
}

CreateFunction LControlFactory::GetControlCreateFunction(const String& className) const {
    const auto found = m_classes.find(className);
    if (found == m_classes.end())
        ORYX_RAISE(RuntimeError, "", "Oryx::LControlFactory::GetControlCreateFunction");
    return found->second;
}

void LControlFactory::RaiseBadSubcontrolElement() {
    ORYX_RAISE(RuntimeError, "Bad Subcontrol Element", "Oryx::LControlFactory::XMLStartElement");
}

// --- Loading ---------------------------------------------------------------

ORYXRESULT LControlFactory::Load(const String& source, std::int32_t languageId) {
    m_languageId = languageId;
    String applicationTables;
    String frameworkTables;
    String skins;
    if (source.Equals(u"::")) {
        m_skinSourcePrefix = source;
        applicationTables = u"::APP_STRINGS";
        frameworkTables = u"::FRAMEWORK_STRINGS";
        skins = u"::APP_SKINS";
    } else {
        // Image names of parts are relative to the folder.
        m_skinSourcePrefix = source;
        if (!source.IsEmpty() && !IsPathSeparator(source[source.GetLength() - 1]))
            m_skinSourcePrefix += kPathSeparator;
        applicationTables = CombinePath(source, String(u"StringTables.xml"));
        frameworkTables = CombinePath(source, String(u"FrameworkStrings.xml"));
        skins = CombinePath(source, String(u"Skins.xml"));
    }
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
        if (!resource || resource.size == 0)
            return S_FALSE;
        try {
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
        if (static_cast<std::uint64_t>(length) >= text.max_size())
            return E_OUTOFMEMORY;
        text.resize(static_cast<std::size_t>(length) + 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(length)) {
        const std::int64_t read = file.Read(text.data() + done, static_cast<std::size_t>(length) - done,
                                            static_cast<std::int64_t>(done));
        if (read <= 0)
            break;
        done += static_cast<std::size_t>(read);
    }
    text.resize(done + 1);
    text[done] = '\0';
    return S_OK;
}

ORYXRESULT LControlFactory::ParseStringTables(const char* text, std::size_t length, std::int32_t languageId) {
    m_stringTableMode = true;
    m_matchCount = 0;
    m_passLanguage = languageId;
    const ORYXRESULT result = ParseXml(text, length);
    m_stringTableMode = false;
    return result;
}

ORYXRESULT LControlFactory::LoadStringTables(const String& applicationPath, const String& frameworkPath,
                                             std::int32_t languageId) {
    std::vector<char> text;
    std::int32_t language = languageId;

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
    m_stringTableLanguage = language;

    result = ReadDocument(frameworkPath, text);
    if (Failed(result))
        return result;
    if (result == S_OK) {
        if (Failed(result = ParseStringTables(text.data(), text.size() - 1, language)))
            return result;
        if (m_matchCount == 0 && Failed(result = ParseStringTables(text.data(), text.size() - 1, kEnglish)))
            return result;
    }
    return S_OK;
}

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
    m_currentTree = 0;
    return result;
}

void LControlFactory::SetError(const String& text, std::int32_t line) {
    m_errorText = text;
    m_errorLine = line;
}

String LControlFactory::SkinFilePath(const String& fileName) const {
    return m_skinSourcePrefix + fileName;
}

// --- Control trees ----------------------------------------------------------

RCPtr<IControlFactoryTarget> LControlFactory::CreateControl(const RCPtr<LControlDescriptor>& descriptor,
                                                            const RCPtr<IControlFactoryTarget>& parent) {
    RCPtr<IControlFactoryTarget> result;
    if (!descriptor)
        return result;
    if (descriptor->createFunction == nullptr)
        descriptor->createFunction = GetControlCreateFunction(descriptor->className);
    descriptor->createFunction(result, parent, descriptor);
    return result;
}

ORYXRESULT LControlFactory::CreateChildControls(const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
    if (!descriptor)
        return S_OK;
    // A copy: creating a child must not be disturbed by changes to the list.
    const RCPtrArray<LControlDescriptor> children = descriptor->children;
    for (const RCPtr<LControlDescriptor>& child : children) {
        if (child && !child->GetCreateFlag(String(u"DEFER_CREATE")))
            CreateControl(child, parent);
    }
    return S_OK;
}

RCPtr<IControlFactoryTarget> LControlFactory::CreateTopLevelControl(const String& name,
                                                                    IRootWindow* rootWindow) {
    const RCPtr<LControlDescriptor> descriptor = FindTopLevelDescriptor(name);
    if (!descriptor)
        return RCPtr<IControlFactoryTarget>();
    if (descriptor->layout)
        descriptor->layout->visible = true;
    RCPtr<IControlFactoryTarget> control = CreateControl(descriptor, RCPtr<IControlFactoryTarget>());
    if (control)
        control->SetRootWindow(rootWindow);
    return control;
}

ORYXRESULT LControlFactory::Reskin(const RCPtr<IControlFactoryTarget>& control) {
    if (!control)
        return E_FAIL;
    const RCPtr<LControlDescriptor> descriptor = FindTopLevelDescriptor(control->GetName());
    if (!descriptor)
        return E_FAIL;
    return control->ApplyDescriptor(descriptor);
}

RCPtr<LControlDescriptor> LControlFactory::FindTopLevelDescriptor(const String& name) const {
    const RCPtr<LControlDescriptor> root = GetRootDescriptor(m_currentTree);
    if (!root)
        return RCPtr<LControlDescriptor>();
    return root->FindChild(name);
}

RCPtr<LControlDescriptor> LControlFactory::CloneDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                                           const RCPtr<LLayoutDescriptor>& layout,
                                                           const String& name) const {
    if (!descriptor)
        return RCPtr<LControlDescriptor>();
    RCPtr<LControlDescriptor> clone(new LControlDescriptor);
    clone->className = descriptor->className;
    clone->name = name;
    clone->parent = descriptor->parent;
    clone->children = descriptor->children;
    clone->skin = descriptor->skin;
    clone->layout = layout;
    clone->createParameters = descriptor->createParameters;
    clone->createFunction = descriptor->createFunction;
    return clone;
}

// --- Skins ---------------------------------------------------------------------

RCPtr<LControlDescriptor> LControlFactory::GetRootDescriptor(std::int32_t index) const {
    if (index < 0 || index >= m_roots.GetCount())
        return RCPtr<LControlDescriptor>();
    return m_roots[index];
}

ORYXRESULT LControlFactory::SetCurrentSkinIndex(std::int32_t index) {
    if (index < 0 || index >= m_roots.GetCount())
        return E_INVALIDARG;
    m_currentTree = index;
    return S_OK;
}

bool LControlFactory::GetDefaultFont(String& fontName, float& fontSize, std::int32_t& fontStyle) const {
    const RCPtr<LControlDescriptor> root = GetRootDescriptor(m_currentTree);
    if (!root || !root->skin)
        return true;
    const LSkinDescriptor& skin = *root->skin;
    bool reported = false;
    if (!skin.fontName.IsEmpty()) {
        fontName = skin.fontName;
        reported = true;
    }
    if (skin.fontSize >= 1.0f) {
        fontSize = skin.fontSize;
        reported = true;
    }
    if (skin.fontStyle != -1) {
        fontStyle = skin.fontStyle;
        reported = true;
    }
    return !reported;
}

// --- String tables -------------------------------------------------------------

RCPtr<LStringTable> LControlFactory::GetFrameworkStrings() const {
    return GetStringTable(String(u"Framework"));
}

RCPtr<LStringTable> LControlFactory::GetApplicationStrings() const {
    return GetStringTable(u"|" + m_applicationName);
}

RCPtr<LStringTable> LControlFactory::GetControlStrings(const String& parentClassName,
                                                       const String& controlName) const {
    return GetStringTable(parentClassName + u"|" + controlName);
}

RCPtr<LStringTable> LControlFactory::GetStringTableEntry(const RCPtr<IControlFactoryTarget>& parent,
                                                         const String& controlName) const {
    String parentClass = m_applicationName;
    if (parent) {
        const RCPtr<LControlDescriptor> descriptor = parent->GetDescriptor();
        parentClass = descriptor ? descriptor->className : String();
    }
    return GetControlStrings(parentClass, controlName);
}

} // namespace Oryx
