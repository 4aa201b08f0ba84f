/*
 * Implements the control panel's application object on top of LApplicationBase. Start-up runs the
 * base first, then registers the panel's classes and skin-look fallbacks and creates the root
 * module engine; shut-down and the destructor release the engine. Two settings files are opened
 * lazily through an LSettingsFiles built from folder kinds 2 and 3, which GetFolder creates on
 * disk. The renderer type read from them is cached in a file-level static for the whole process,
 * while the skin index is read or written on each call.
 */
#include "Application/Application.h"

#include "ControlBase/Control.h"
#include "Platform/KnownFolders.h"
#include "Utilities/Storage/Exception.h"

#if __has_include("UI/ControlPanelClasses.h")
#include "UI/ControlPanelClasses.h"
#define KESTREL_HAS_CONTROL_PANEL_CLASSES 1
#endif

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "0.0.0"
#endif

using namespace Oryx;

namespace {

// The renderer type of this process, read once (-1 until then).
std::int32_t g_rendererType = -1;

constexpr const char16_t* kRendererTypeKey = u"RendererType";
constexpr const char16_t* kSkinIndexKey = u"CurrentSkinIndex";

} // namespace

bool HasRendererGdiOption(std::u16string_view line) noexcept {
    std::size_t at = 0;
    while (true) {
        at = line.find_first_of(u"-/", at);
        if (at == std::u16string_view::npos)
            return false;
        const std::size_t start = at + 1;
        const std::size_t end = line.find_first_of(u"-/ ", start);
        const std::u16string_view token = line.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (token == u"renderer_gdi")
            return true;
        if (end == std::u16string_view::npos)
            return false;
        // The search resumes at the terminator itself, so a "-" or "/" that ended one token starts
        // the next: in "app -x/renderer_gdi" the tokens are "x" then "renderer_gdi", and the
        // result is true.
        at = end;
    }
}

void LApplication::ResetRendererTypeCache() noexcept {
    g_rendererType = -1;
}

const VersionInfo& LApplication::GetVersionInfo() {
    // Built once on the first call as a function-local static and returned by reference, so
    // callers may keep the reference for the life of the program.
    static const VersionInfo info{{VersionTranslation{
        0x0409,
        0x04B0,
        {{String(u"CompanyName"), String(u"Corvane")},
         {String(u"ProductName"), String(u"Kestrel Control Panel")},
         {String(u"FileDescription"), String(u"Kestrel Control Panel")},
         {String(u"ProductVersion"), String(KESTREL_VERSION)},
         {String(u"FileVersion"), String(KESTREL_VERSION)}},
    }}};
    return info;
}

LApplication::LApplication(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& frameworkStrings,
                           std::string commandLineUtf8)
    : LApplicationBase<LApplication>(factory, frameworkStrings, std::move(commandLineUtf8)) {}

LApplication::~LApplication() {
    if (m_engine)
        m_engine.Reset();
    // It calls LSettingsFiles directly rather than GetSettingsFile, so nothing is created here; it
    // closes only non-zero handles, and only while the settings store still exists.
    if (m_settingsFiles && GetSettingsStore()) {
        for (std::int32_t file : {LSettingsFiles::kApplicationSettings, LSettingsFiles::kUserSettings})
            if (const std::int32_t handle = m_settingsFiles->GetSettingsFile(file); handle != 0)
                GetSettingsStore()->CloseIniFile(handle, 0);
    }
    m_settingsFiles.reset();
}

ORYXRESULT LApplication::ParseCommandLine(const String& commandLine) {
    const std::u16string_view line(commandLine.GetString(), static_cast<std::size_t>(commandLine.GetLength()));
    if (HasRendererGdiOption(line))
        SetRendererType(LRenderer::Gdi);
    // Always reports success, even when the option was absent or the write failed.
    return S_OK;
}

Platform::CursorHandle LApplication::GetCursorHandle(const String& name) const {
    // The drag cursors are the program's cursor resources 102 and 103 (the
    // arrow should one be missing).
    for (const auto& [cursorName, id] : {std::pair{u"UI_CURSOR_DROP_MOVE", kDropMoveCursor},
                                         std::pair{u"UI_CURSOR_DROP_COPY", kDropCopyCursor}}) {
        if (name == String(cursorName)) {
            if (const Platform::CursorHandle cursor = Platform::LoadResourceCursor(id); cursor != 0)
                return cursor;
            return Platform::GetSystemCursor(Platform::SystemCursor::Arrow);
        }
    }
    // These names answer 0, no cursor at all, rather than whatever the base class would give.
    for (const char16_t* none : {u"UI_CURSOR_SPLIT_V", u"UI_CURSOR_SPLIT_H", u"UI_CURSOR_ROTATE", u"UI_CURSOR_MAG",
                                 u"UI_CURSOR_MAG_PLUS", u"UI_CURSOR_MAG_MINUS"})
        if (name == String(none))
            return 0;
    return LApplicationBase<LApplication>::GetCursorHandle(name);
}

String LApplication::GetFolder(std::int32_t kind) const {
    if (kind != 2 && kind != 3)
        return LApplicationBase<LApplication>::GetFolder(kind);
    const String company = LApplicationBase<LApplication>::GetFolder(kind);
    if (company.IsEmpty())
        return String();
    // For a base folder "D:/Data/Co" the result is "D:/Data/Co/" followed by the cleaned
    // identifier, converted through narrow strings.
    const std::string folder = std::string(NarrowString(company.GetString()).GetString()) + "/" +
                               NarrowString(CleanFolderName(String(kApplicationGuid)).GetString()).GetString();
    // The directories are created on every call; if that fails, the folder is reported as empty.
    return Platform::MakeDirectories(folder) ? String(folder.c_str()) : String();
}

std::int32_t LApplication::GetSettingsFile(std::int32_t file) {
    // Created on first use, with both folders resolved at that moment, so this call also creates
    // them; later calls reuse the same object.
    if (!m_settingsFiles)
        m_settingsFiles = std::make_unique<LSettingsFiles>(GetSettingsStore(), GetFolder(2), GetFolder(3),
                                                           GetProductName());
    return m_settingsFiles->GetSettingsFile(file);
}

std::int32_t LApplication::GetRendererType() {
    if (g_rendererType >= 0)
        return g_rendererType;
    // Starts at the GDI renderer, so that is the answer, and the cached one, when the application
    // settings file cannot be opened.
    std::int32_t type = LRenderer::Gdi;
    if (const std::int32_t handle = GetSettingsFile(LSettingsFiles::kApplicationSettings); handle != 0)
        GetSettingsStore()->GetIniValueInt(handle, String(kRendererTypeKey), LRenderer::Gdi, type);
    // Cached even when it came from the default, so a file that opens later is not read again
    // until ResetRendererTypeCache.
    g_rendererType = type;
    return type;
}

bool LApplication::SetRendererType(std::int32_t type) {
    const std::int32_t handle = GetSettingsFile(LSettingsFiles::kApplicationSettings);
    if (handle == 0)
        return false;
    return !Failed(GetSettingsStore()->SetIniValueInt(handle, String(kRendererTypeKey), type));
}

std::int32_t LApplication::GetCurrentSkinIndex() {
    const std::int32_t handle = GetSettingsFile(LSettingsFiles::kUserSettings);
    if (handle == 0)
        return 0;
    std::int32_t index = 0;
    GetSettingsStore()->GetIniValueInt(handle, String(kSkinIndexKey), 0, index);
    return index;
}

void LApplication::OnSkinChanged(std::int32_t index) {
    if (const std::int32_t handle = GetSettingsFile(LSettingsFiles::kUserSettings); handle != 0)
        GetSettingsStore()->SetIniValueInt(handle, String(kSkinIndexKey), index);
}

ORYXRESULT LApplication::RunApplicationStartup() {
    const ORYXRESULT result = LApplicationBase<LApplication>::RunApplicationStartup();
    // If the base start-up fails, no classes are registered and no engine is created.
    if (Failed(result))
        return result;
    LControlFactory& factory = *GetFactory();
#ifdef KESTREL_HAS_CONTROL_PANEL_CLASSES
    RegisterControlPanelClasses(factory);
#endif
    // Classes of the skin without an implementation yet show their looks.
    RegisterSkinLookFallbacks(factory, u"ControlPanel.");
    RegisterSkinLookFallbacks(factory, u"Framework.");
    // The engine exists only after the factory is populated; GetEngine returns null before this
    // point or after a failed base start-up.
    m_engine = RCPtr<LRootModuleEngine>(new LRootModuleEngine());
    m_engine->Initialize(0);
    return result;
}

ORYXRESULT LApplication::ShutDown() {
    const ORYXRESULT result = LApplicationBase<LApplication>::ShutDown();
    m_engine.Reset();
    return result;
}

bool LApplication::CanExit() {
    // Test hook: while the file named by KESTREL_TEST_REFUSE_EXIT exists,
    // the main control refuses to let the program end.
    if (const char* refuse = std::getenv("KESTREL_TEST_REFUSE_EXIT"); refuse != nullptr && *refuse != '\0') {
        // The error_code overload keeps filesystem errors from throwing; on an error, exists
        // returns false and exit is allowed.
        std::error_code error;
        if (std::filesystem::exists(refuse, error))
            return false;
    }
    return true;
}
