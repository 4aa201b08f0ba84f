// Message boxes without a window system: the test hook, and the default
// presenter's standard error answer and log record (on Windows too, where
// no desktop is to be used: ORYX_NO_DESKTOP).
#include "Platform/MessageBox.h"

#include "Support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace Oryx::Platform {
namespace {

// Test presenter: appends "caption|text;" to the std::string passed as context and answers No. The
// default presenter answers Yes for YesNo, so a No shows that the hook was used.
MessageBoxResult Record(const MessageBoxRequest& request, void* context) {
    *static_cast<std::string*>(context) += request.caption + "|" + request.text + ";";
    return MessageBoxResult::No;
}

TEST(MessageBoxTest, TheHookAnswersElseStandardErrorWithTheDefaultAndTheLog) {
    std::string seen;
    SetMessageBoxPresenter(&Record, &seen);
    MessageBoxRequest request{"Kestrel", "Line one\nback\\slash", MessageBoxButtons::YesNo, MessageBoxIcon::Warning};
    EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::No);
    EXPECT_EQ(seen, "Kestrel|Line one\nback\\slash;");
    // Clearing the presenter gives ShowMessageBox its default behaviour for the rest of the test.
    SetMessageBoxPresenter(nullptr, nullptr);

    const std::filesystem::path log = std::filesystem::temp_directory_path() / "oryx-message-box-test.log";
    // The log is removed first because exactly two records are expected below, and records from an
    // earlier run would break that.
    std::filesystem::remove(log);
    // The constant is turned into a std::string so that c_str() yields a NUL-terminated variable
    // name.
    test_support::ScopedEnv logVariable(std::string(kMessageBoxLogVariable).c_str(), log.string());
    test_support::ScopedEnv noDesktop("ORYX_NO_DESKTOP", std::string("1"));
    testing::internal::CaptureStderr();
    // Without a desktop the default presenter answers Yes for YesNo and Ok for OkCancel, and
    // writes "caption: text" to standard error.
    EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::Yes);
    request.buttons = MessageBoxButtons::OkCancel;
    EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::Ok);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_NE(stderrText.find("Kestrel: Line one"), std::string::npos) << stderrText;

    std::string content;
    if (std::FILE* file = std::fopen(log.string().c_str(), "rb")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            content.append(buffer, n);
        std::fclose(file);
    }
    // Each record writes the newline of the text as backslash-n and doubles the backslash, records
    // YesNo as buttons 2 and OkCancel as 1, and ends with a blank line.
    EXPECT_EQ(content, "caption: Kestrel\ntext: Line one\\nback\\\\slash\nbuttons: 2\n\n"
                       "caption: Kestrel\ntext: Line one\\nback\\\\slash\nbuttons: 1\n\n");
    std::filesystem::remove(log);
}

} // namespace
} // namespace Oryx::Platform
