#pragma once
// LApplication: the control panel's application object. On top of the
// framework's start-up it registers the control panel's classes and
// creates the device engine; it keeps the two settings files
// ("AppSettings.ini" in the common, "UserSettings.ini" in the per-user
// settings folder), reads the renderer type and the skin index from them,
// and answers the "-renderer_gdi" option.
//
// Thread rule: user-interface thread only; the engine's own thread reaches
// the program only by posting to the center "application".
#include "Application/ApplicationBase.h"
#include "Application/Version.h"
#include "Engine/RootModuleEngine.h"
#include "Utilities/Storage/SettingsFiles.h"

#include <cstdint>
#include <memory>
#include <string_view>

class LApplication : public Oryx::LApplicationBase<LApplication> {
public:
    // The product's identifier; the window class is it followed by
    // "_ControlPanel".
    static constexpr const char* kApplicationGuid = "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
    // The program's drag cursors ("UI_CURSOR_DROP_MOVE", "UI_CURSOR_DROP_COPY").
    static constexpr int kDropMoveCursor = 102;
    static constexpr int kDropCopyCursor = 103;

    LApplication(const Oryx::RCPtr<Oryx::LControlFactory>& factory,
                 const Oryx::RCPtr<Oryx::LStringTable>& frameworkStrings, std::string commandLineUtf8);
    ~LApplication() override;

    // "renderer_gdi" introduced by "-" or "/" stores renderer type 1.
    Oryx::ORYXRESULT ParseCommandLine(const Oryx::String& commandLine) override;
    Oryx::String GetSettingsVersion() const override { return Oryx::String(u"1_0_0"); }
    Oryx::String GetMainControlName() const override { return Oryx::String(u"mainControl"); }
    Oryx::Platform::CursorHandle GetCursorHandle(const Oryx::String& name) const override;
    // Kinds 2 and 3: the common and per-user settings folders, each ending
    // in "<company>/{6A3F0C1E-...}".
    Oryx::String GetFolder(std::int32_t kind) const override;

    // "RendererType" of "AppSettings.ini" (default 1), read once per
    // process.
    std::int32_t GetRendererType() override;
    // Stores "RendererType"; true when written. The cached type stays.
    bool SetRendererType(std::int32_t type);
    // "CurrentSkinIndex" of "UserSettings.ini" (default 0).
    std::int32_t GetCurrentSkinIndex() override;
    // The settings file 0 ("AppSettings.ini") or 1 ("UserSettings.ini"); 0
    // when it cannot be opened.
    std::int32_t GetSettingsFile(std::int32_t file);

    Oryx::ORYXRESULT RunApplicationStartup() override;
    Oryx::ORYXRESULT ShutDown() override;
    // Asks the main control; a running test may refuse through
    // KESTREL_TEST_REFUSE_EXIT (see the source).
    bool CanExit() override;

    const Oryx::RCPtr<::LRootModuleEngine>& GetEngine() const noexcept { return m_engine; }

    // The program's version values (company, product, version).
    static const Oryx::VersionInfo& GetVersionInfo();
    // Forgets the renderer type read (for tests: a process runs one
    // application otherwise).
    static void ResetRendererTypeCache() noexcept;

protected:
    void OnSkinChanged(std::int32_t index) override;

private:
    Oryx::RCPtr<::LRootModuleEngine> m_engine;
    std::unique_ptr<Oryx::LSettingsFiles> m_settingsFiles;
};

// Whether a command line holds the option "renderer_gdi": tokens start
// after each "-" or "/" and run to the next "-", "/" or blank.
bool HasRendererGdiOption(std::u16string_view commandLine) noexcept;
