#pragma once
// The control factory: reads skin documents and string tables into
// descriptors, keeps the registry of control classes and creates control
// trees from the descriptors by class name.
//
// Sources: the folder "::" means the program's resources (type "ORYXXML",
// names "APP_STRINGS", "FRAMEWORK_STRINGS" and "APP_SKINS"); any other folder
// holds the files "StringTables.xml", "FrameworkStrings.xml" and "Skins.xml".
// Documents are parsed with Expat; the reader works start tag by start tag,
// and names resolve only against what was defined earlier in the document.
// The first definition of a colorizer, part, look or look list name stays.
//
// All operations run on the user-interface thread; the factory takes no
// locks.
#include "ControlBase/Colorizer.h"
#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/ControlFactoryTarget.h"
#include "ControlBase/LayoutDescriptor.h"
#include "ControlBase/LookDescriptor.h"
#include "ControlBase/SkinDescriptor.h"
#include "ControlBase/VisualPartDescriptor.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/StringMap.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Oryx {

class IRootWindow;

// The attributes of one start tag, in document order. Names are unique
// (the parser rejects repeated attributes).
class LXmlAttributes {
public:
    void Add(String name, String value) { m_items.emplace_back(std::move(name), std::move(value)); }
    // The value of `name`, or null when the attribute is absent.
    const String* Find(const char16_t* name) const {
        for (const auto& item : m_items) {
            if (item.first.Equals(name))
                return &item.second;
        }
        return nullptr;
    }
    bool Has(const char16_t* name) const { return Find(name) != nullptr; }
    void Clear() noexcept { m_items.clear(); }
    std::size_t GetCount() const noexcept { return m_items.size(); }

private:
    std::vector<std::pair<String, String>> m_items;
};

class LControlFactory : public virtual LRefCountedObject {
public:
    // `applicationName` names the roots of the control trees until a
    // document's Application element names it.
    explicit LControlFactory(const String& applicationName = String());
    ~LControlFactory() override;
    LControlFactory(const LControlFactory&) = delete;
    LControlFactory& operator=(const LControlFactory&) = delete;

    // --- Control classes ---------------------------------------------------

    // Adds the class; a name registered before keeps its first function.
    // Returns 0 (E_INVALIDARG for a null function).
    ORYXRESULT RegisterControlClass(const String& className, CreateFunction createFunction);
    // The create function of a class; an unregistered class raises a
    // runtime error.
    CreateFunction GetControlCreateFunction(const String& className) const;

    // --- Loading -----------------------------------------------------------

    // Loads the string tables (with the language fall-back) and then the
    // skin of `source` ("::" or a folder). Returns the string tables' result
    // when that fails, else the skin's. A string-table file that cannot be
    // read raises the file error.
    ORYXRESULT Load(const String& source, std::int32_t languageId);
    // Reads the application and framework string tables for a language:
    // application tables with the language, then its primary language
    // (Chinese of Taiwan, Hong Kong and Macao: 0x7C04), then English (9);
    // framework tables with the language the application pass left, then
    // English. A missing or empty resource is skipped; a file that cannot
    // be read raises the file error. E_FAIL when a document is malformed.
    ORYXRESULT LoadStringTables(const String& applicationPath, const String& frameworkPath,
                                std::int32_t languageId);
    // Reads a skin document: "::NAME" is a resource, anything else a file.
    // E_FAIL for a missing resource or file, or a malformed document;
    // E_OUTOFMEMORY when the file does not fit into memory.
    ORYXRESULT LoadSkin(const String& name);
    // Parses a document (UTF-8, or UTF-16 with byte-order mark) in the
    // current mode. `length` 0: the text is zero-terminated. On a syntax
    // error, or an error raised while reading, returns E_FAIL and keeps the
    // error text and line; 0 on success.
    ORYXRESULT ParseXml(const char* text, std::size_t length);
    // One string-table pass over a document: adds the texts of `languageId`
    // to the tables. The number of texts found is GetStringTableMatchCount().
    ORYXRESULT ParseStringTables(const char* text, std::size_t length, std::int32_t languageId);
    std::int32_t GetStringTableMatchCount() const noexcept { return m_matchCount; }

    // The error of the last failed parse or load: the parser's error text
    // (or the text of the error raised while reading) and the line.
    const String& GetLastErrorText() const noexcept { return m_errorText; }
    std::int32_t GetLastErrorLine() const noexcept { return m_errorLine; }

    // --- Parser handlers (element and attribute names as in the document) --

    void XMLStartElement(const String& name, const LXmlAttributes& attributes);
    void XMLEndElement(const String& name);
    void XMLCharacterData(const String& text);

    // --- Control trees -----------------------------------------------------

    // Creates a control of the descriptor's class (its create function is
    // looked up on first use and kept in the descriptor). An unregistered
    // class raises the runtime error of GetControlCreateFunction.
    RCPtr<IControlFactoryTarget> CreateControl(const RCPtr<LControlDescriptor>& descriptor,
                                               const RCPtr<IControlFactoryTarget>& parent);
    // Creates the children of `descriptor` under `parent`, in order, except
    // those whose create parameter "DEFER_CREATE" is set (the parent class
    // creates those itself later). Returns 0.
    ORYXRESULT CreateChildControls(const RCPtr<IControlFactoryTarget>& parent,
                                   const RCPtr<LControlDescriptor>& descriptor);
    // Finds the top-level descriptor `name` in the current tree, creates the
    // control without parent from a copy whose own layout is visible (the
    // shared descriptor is left as it is) and hands it the root window.
    // Empty when there is no such descriptor.
    RCPtr<IControlFactoryTarget> CreateTopLevelControl(const String& name, IRootWindow* rootWindow);
    // Applies the top-level descriptor with the control's name to the
    // control, as a copy with a visible layout like CreateTopLevelControl.
    // E_FAIL when the control or the descriptor is missing.
    ORYXRESULT Reskin(const RCPtr<IControlFactoryTarget>& control);
    // The top-level descriptor of the current tree with this name (the last
    // one when several have it), or empty.
    RCPtr<LControlDescriptor> FindTopLevelDescriptor(const String& name) const;
    // A new descriptor with the class, parent, children, skin and create
    // parameters of `descriptor`, and the given layout and name.
    RCPtr<LControlDescriptor> CloneDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                              const RCPtr<LLayoutDescriptor>& layout,
                                              const String& name) const;

    // --- Skins -------------------------------------------------------------

    // The top-level skins read so far, one tree each, in document order.
    std::int32_t GetTopLevelSkinCount() const noexcept { return m_roots.GetCount(); }
    RCPtr<LControlDescriptor> GetRootDescriptor(std::int32_t index) const;
    // The tree that top-level look-ups use; 0 after a load.
    std::int32_t GetCurrentSkinIndex() const noexcept { return m_currentTree; }
    // E_INVALIDARG for an index outside the trees.
    ORYXRESULT SetCurrentSkinIndex(std::int32_t index);
    // Reports the current tree's font: the name when not empty, the size
    // when at least 1, the style when not -1. True only when none of the
    // three was reported.
    bool GetDefaultFont(String& fontName, float& fontSize, std::int32_t& fontStyle) const;

    // "::" for the program's resources, else the folder and a separator;
    // image file names of parts are relative to it.
    const String& GetSkinSourcePrefix() const noexcept { return m_skinSourcePrefix; }
    const String& GetApplicationName() const noexcept { return m_applicationName; }
    void SetApplicationName(const String& name) { m_applicationName = name; }
    // The language given to Load (font translations apply for it).
    std::int32_t GetLanguageId() const noexcept { return m_languageId; }
    // The language the application pass of the string tables ended with.
    std::int32_t GetStringTableLanguage() const noexcept { return m_stringTableLanguage; }

    // Named definitions, or empty.
    RCPtr<LColorizer> FindColorizer(const String& name) const { return Lookup(m_colorizers, name); }
    RCPtr<LVisualPartDescriptor> FindPart(const String& name) const { return Lookup(m_parts, name); }
    RCPtr<LLookDescriptor> FindLook(const String& name) const { return Lookup(m_looks, name); }
    RCPtr<LLookList> FindLookList(const String& name) const { return Lookup(m_lookLists, name); }
    std::int32_t GetColorizerCount() const noexcept { return static_cast<std::int32_t>(m_colorizers.size()); }
    std::int32_t GetPartCount() const noexcept { return static_cast<std::int32_t>(m_parts.size()); }
    std::int32_t GetLookCount() const noexcept { return static_cast<std::int32_t>(m_looks.size()); }
    std::int32_t GetLookListCount() const noexcept { return static_cast<std::int32_t>(m_lookLists.size()); }
    // All definitions by name.
    const std::map<String, RCPtr<LColorizer>>& GetColorizers() const noexcept { return m_colorizers; }
    const std::map<String, RCPtr<LVisualPartDescriptor>>& GetParts() const noexcept { return m_parts; }
    const std::map<String, RCPtr<LLookDescriptor>>& GetLooks() const noexcept { return m_looks; }
    const std::map<String, RCPtr<LLookList>>& GetLookLists() const noexcept { return m_lookLists; }

    // --- String tables -----------------------------------------------------

    // The table with this ID, or empty.
    RCPtr<LStringTable> GetStringTable(const String& tableId) const {
        return Lookup(m_stringTables, tableId);
    }
    // "Framework".
    RCPtr<LStringTable> GetFrameworkStrings() const;
    // "|" + the application name.
    RCPtr<LStringTable> GetApplicationStrings() const;
    // parent class (or the application name for a top-level control) + "|"
    // + control name.
    RCPtr<LStringTable> GetControlStrings(const String& parentClassName, const String& controlName) const;
    // The table of a control about to be created under `parent` (empty for
    // a top-level control).
    RCPtr<LStringTable> GetStringTableEntry(const RCPtr<IControlFactoryTarget>& parent,
                                            const String& controlName) const;
    std::int32_t GetStringTableCount() const noexcept {
        return static_cast<std::int32_t>(m_stringTables.size());
    }
    // All tables by ID.
    const std::map<String, RCPtr<LStringTable>>& GetStringTables() const noexcept { return m_stringTables; }

private:
    // A copy of a top-level descriptor with a visible copy of its layout.
    RCPtr<LControlDescriptor> VisibleTopLevelCopy(const RCPtr<LControlDescriptor>& descriptor) const;

    template <class T> static RCPtr<T> Lookup(const std::map<String, RCPtr<T>>& map, const String& name) {
        const auto found = map.find(name);
        return found == map.end() ? RCPtr<T>() : found->second;
    }

    // Reads a document from a resource ("::NAME") or a file into `text`,
    // followed by a zero byte. A resource that is missing gives S_FALSE.
    ORYXRESULT ReadDocument(const String& path, std::vector<char>& text);
    void SetError(const String& text, std::int32_t line);
    // The error of a SubControl without Class or Name.
    [[noreturn]] static void RaiseBadSubcontrolElement();

    // Skin elements.
    void StartSkin(const LXmlAttributes& attributes);
    void StartFontXLat(const LXmlAttributes& attributes);
    void StartSubControl(const LXmlAttributes& attributes);
    void StartLookList(const LXmlAttributes& attributes);
    void StartLook(const LXmlAttributes& attributes);
    void StartClientPart(const LXmlAttributes& attributes);
    void StartNonClientPart(const LXmlAttributes& attributes);
    void StartTextProperties(const LXmlAttributes& attributes);
    void StartPart(const LXmlAttributes& attributes);
    void StartColorizer(const LXmlAttributes& attributes);
    void EndSubControl();
    // String-table elements.
    void StartStringTableElement(const String& name, const LXmlAttributes& attributes);
    void EndStringText();
    // The skin source prefix plus a file name.
    String SkinFilePath(const String& fileName) const;

    // Names and sources.
    String m_applicationName;
    String m_skinSourcePrefix;
    std::int32_t m_languageId = 9;
    std::int32_t m_stringTableLanguage = 9;

    // One root per top-level Skin, and the tree in use.
    RCPtrArray<LControlDescriptor> m_roots;
    std::int32_t m_currentTree = 0;
    // Every descriptor the reader made, also those of SubControls outside a
    // tree: their links to their parents are broken when the factory goes.
    std::vector<RCPtr<LControlDescriptor>> m_readDescriptors;

    std::map<String, CreateFunction> m_classes;
    std::map<String, RCPtr<LStringTable>> m_stringTables;
    std::map<String, RCPtr<LColorizer>> m_colorizers;
    std::map<String, RCPtr<LVisualPartDescriptor>> m_parts;
    std::map<String, RCPtr<LLookDescriptor>> m_looks;
    std::map<String, RCPtr<LLookList>> m_lookLists;

    // The reader's state while a document is parsed.
    struct PendingFont {
        bool inheritsFromParent = false;
        bool sizeIsRelative = false;
        String name;
        float size = 0.0f;
        std::int32_t style = -1;
    };
    bool m_skipRoot = false;
    bool m_stringTableMode = false;
    bool m_inCreateParam = false;
    RCPtr<LControlDescriptor> m_currentControl;
    RCPtr<LLookDescriptor> m_currentLook;
    RCPtr<LLookList> m_currentLookList;
    RCPtr<LStringMap> m_currentParameters;
    String m_currentParameterName;
    bool m_haveParameterName = false;
    std::int32_t m_nonClientPartCount = 0;
    bool m_inColorizers = false;
    bool m_inParts = false;
    bool m_inLooks = false;
    bool m_inSkins = false;
    PendingFont m_pendingFont;
    std::map<String, String> m_fontTranslations;
    std::int32_t m_fontLocale = 0;

    // String-table mode.
    std::int32_t m_passLanguage = 9;
    std::int32_t m_matchCount = 0;
    String m_currentTableId;
    bool m_haveTable = false;
    String m_currentStringId;
    bool m_haveString = false;
    bool m_collectingText = false;
    String m_collectedText;

    // The last failed parse.
    String m_errorText;
    std::int32_t m_errorLine = 0;
};

} // namespace Oryx
