#include "Platform/Process.h"
#include "Platform/Thread.h"
#include "TestEmulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace Oryx::Platform {
namespace {

// The words the helper received, as written to its output file.
std::vector<std::string> RunEcho(const std::vector<std::string>& words) {
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("platform-echo-" + std::to_string(std::hash<std::string>()(
                                                              ::testing::UnitTest::GetInstance()->current_test_info()->name())) +
                                       ".out");
    std::filesystem::remove(out);
    // A build whose programs run through an emulator starts the helper
    // through it too (Windows programs under Wine start each other directly).
    std::vector<std::string> command;
#ifndef _WIN32
    command = TestEmulatorPrefix();
#endif
    command.push_back(PLATFORM_TEST_ECHO_PATH);
    command.push_back(out.string());
    command.insert(command.end(), words.begin(), words.end());
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    std::string error;
    EXPECT_TRUE(StartProcess(command.front(), arguments, &error)) << error;
    for (int i = 0; i < 300 && !std::filesystem::exists(out); ++i)
        SleepMs(50);
    std::string content;
    if (std::FILE* file = std::fopen(out.string().c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            content.append(buffer, n);
        std::fclose(file);
    }
    std::filesystem::remove(out);
    std::vector<std::string> received;
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = content.find('\0', start);
        received.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return received;
}

TEST(ProcessTest, ArgumentsArriveAsTheyWereGiven) {
    // Words a command line must quote: spaces, tabs, quotes, backslashes
    // before quotes and at the end, empty words, characters beyond ASCII,
    // and what a shell would interpret.
    const std::vector<std::string> words{"plain",        "with space",  "quote\"inside", "trailing\\",
                                         "sp ace\\",     "\\\\server\\share\\", "",      "tab\there",
                                         "a\\\\\"b",     "\"",          "\\\"",          "ünï ✓",
                                         "$(echo no)",   "& del x",     "%PATH%",        "`x` ; y | z"};
    EXPECT_EQ(RunEcho(words), words);
}

TEST(ProcessTest, MissingProgramIsAnError) {
    std::string error;
    EXPECT_FALSE(StartProcess("", {}, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
#ifndef _WIN32
    if (!TestEmulatorPrefix().empty())
        GTEST_SKIP() << "an emulated process starts its children as a fork, which cannot report a failed start";
#endif
    EXPECT_FALSE(StartProcess(PLATFORM_TEST_ECHO_PATH ".missing", {}, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace Oryx::Platform
