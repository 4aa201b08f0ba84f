#pragma once
// Helpers of the skin and control factory tests: documents in UTF-8 and
// UTF-16, a temporary folder, error texts without their line, and a small
// control class that the factory can create.
#include "ControlBase/ControlFactory.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace skin_test {

using Oryx::String;

inline std::string Narrow(const String& text) {
    return text.ToUTF8().ToStd();
}

// A UTF-16 (little-endian) document with byte-order mark, as the string
// tables are stored.
inline std::string Utf16Document(const std::u16string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Parses a skin document with a factory set up for reading skins.
inline Oryx::ORYXRESULT ParseSkin(Oryx::LControlFactory& factory, const std::string& document) {
    return factory.ParseXml(document.c_str(), document.size());
}

// A fresh folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "oryx-skin-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    std::string m_path;
};

// The text of a framework error without its line number.
inline std::string WithoutLine(const std::string& text) {
    const std::regex tail(" : Line [0-9]+$");
    std::smatch m;
    if (!std::regex_search(text, m, tail))
        return text;
    return text.substr(0, static_cast<std::size_t>(m.position(0)));
}

// A control as small as the factory allows: it records what the factory
// asks of it and creates its children like the control base does.
class TestControl : public Oryx::IControlFactoryTarget {
public:
    // The parent is not owned: it owns its children.
    TestControl(Oryx::IControlFactoryTarget* parent, const String& name) : m_parent(parent), m_name(name) {}

    String GetName() const override { return m_name; }
    Oryx::RCPtr<Oryx::LControlDescriptor> GetDescriptor() const override { return m_descriptor; }
    Oryx::ORYXRESULT ApplyDescriptor(const Oryx::RCPtr<Oryx::LControlDescriptor>& descriptor) override {
        m_descriptor = descriptor;
        m_layout = descriptor && descriptor->layout ? descriptor->layout->Clone() : nullptr;
        ++m_applyCount;
        return Oryx::S_OK;
    }
    Oryx::ORYXRESULT SetRootWindow(Oryx::IRootWindow* window) override {
        m_rootWindow = window;
        m_hasRootWindowCall = true;
        return Oryx::S_OK;
    }

    Oryx::IControlFactoryTarget* GetParent() const { return m_parent; }
    const Oryx::RCPtr<Oryx::LLayoutDescriptor>& GetLayout() const { return m_layout; }
    const Oryx::RCPtr<Oryx::LStringTable>& GetStrings() const { return m_strings; }
    Oryx::IRootWindow* GetRootWindow() const { return m_rootWindow; }
    bool HasRootWindowCall() const { return m_hasRootWindowCall; }
    int GetApplyCount() const { return m_applyCount; }
    std::vector<Oryx::RCPtr<TestControl>>& Children() { return m_children; }
    // The child with this name, or empty.
    Oryx::RCPtr<TestControl> FindChild(const String& name) const {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            if ((*it)->GetName() == name)
                return *it;
        }
        return Oryx::RCPtr<TestControl>();
    }

    void SetStrings(const Oryx::RCPtr<Oryx::LStringTable>& strings) { m_strings = strings; }
    void AddChild(const Oryx::RCPtr<TestControl>& child) { m_children.push_back(child); }

private:
    Oryx::IControlFactoryTarget* m_parent;
    String m_name;
    Oryx::RCPtr<Oryx::LControlDescriptor> m_descriptor;
    Oryx::RCPtr<Oryx::LLayoutDescriptor> m_layout;
    Oryx::RCPtr<Oryx::LStringTable> m_strings;
    std::vector<Oryx::RCPtr<TestControl>> m_children;
    Oryx::IRootWindow* m_rootWindow = nullptr;
    bool m_hasRootWindowCall = false;
    int m_applyCount = 0;
};

// The factory the create functions of the tests use.
inline Oryx::LControlFactory*& CurrentFactory() {
    static Oryx::LControlFactory* factory = nullptr;
    return factory;
}

// Create function of TestControl, doing what every create function does:
// construct (fetching the string-table entry), apply the descriptor, create
// the children, and hand the control back.
inline Oryx::RCPtr<Oryx::IControlFactoryTarget>&
CreateTestControl(Oryx::RCPtr<Oryx::IControlFactoryTarget>& result,
                  const Oryx::RCPtr<Oryx::IControlFactoryTarget>& parent,
                  const Oryx::RCPtr<Oryx::LControlDescriptor>& descriptor) {
    Oryx::LControlFactory& factory = *CurrentFactory();
    Oryx::RCPtr<TestControl> control(new TestControl(parent.Get(), descriptor->name));
    control->SetStrings(factory.GetStringTableEntry(parent, descriptor->name));
    control->ApplyDescriptor(descriptor);
    if (parent) {
        Oryx::RCPtr<TestControl> parentControl(Oryx::ConstRCPtr<Oryx::IControlFactoryTarget>(parent), 0);
        if (parentControl)
            parentControl->AddChild(control);
    }
    factory.CreateChildControls(control, descriptor);
    result = control;
    return result;
}

// Makes a factory current for the create functions while it lives.
class ScopedFactory {
public:
    explicit ScopedFactory(Oryx::LControlFactory& factory) { CurrentFactory() = &factory; }
    ~ScopedFactory() { CurrentFactory() = nullptr; }
    ScopedFactory(const ScopedFactory&) = delete;
    ScopedFactory& operator=(const ScopedFactory&) = delete;
};

} // namespace skin_test
