/*
 * Loads the test shared library at PLATFORM_TEST_MODULE_PATH through Module and checks symbol
 * lookup, error text, unloading and move semantics. The library's PlatformTestCount returns a call
 * counter kept inside the loaded library. Its value therefore tells whether two handles share one
 * loaded instance, or whether a reload started from fresh state. ErrorText is expected to be empty
 * after a success and non-empty after a failure.
 */
#include "Platform/Module.h"

#include <gtest/gtest.h>

namespace Oryx::Platform {
namespace {

using AddFn = int (*)(int, int);
using CountFn = int (*)();

TEST(ModuleTest, LoadsResolvesAndUnloads) {
    Module module;
    // On failure ErrorText carries the reason, which is streamed into the assertion message.
    ASSERT_TRUE(module.Load(PLATFORM_TEST_MODULE_PATH)) << module.ErrorText();
    EXPECT_TRUE(module.IsLoaded());
    EXPECT_TRUE(module.ErrorText().empty());

    auto add = module.ResolveFunction<AddFn>("PlatformTestAdd");
    ASSERT_NE(add, nullptr) << module.ErrorText();
    EXPECT_EQ(add(2, 40), 42);

    auto count = module.ResolveFunction<CountFn>("PlatformTestCount");
    ASSERT_NE(count, nullptr);
    // The counter lives in the loaded library, so consecutive calls give 1 and then 2.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(), 2);

    module.Unload();
    EXPECT_FALSE(module.IsLoaded());
    // After Unload a lookup returns null and leaves an error text.
    EXPECT_EQ(module.Resolve("PlatformTestAdd"), nullptr);
    EXPECT_FALSE(module.ErrorText().empty());

    // Loaded anew, the module starts from fresh state: it really was unloaded.
    ASSERT_TRUE(module.Load(PLATFORM_TEST_MODULE_PATH));
    EXPECT_EQ(module.ResolveFunction<CountFn>("PlatformTestCount")(), 1);
}

TEST(ModuleTest, MissingSymbolReportsError) {
    Module module(PLATFORM_TEST_MODULE_PATH);
    ASSERT_TRUE(module.IsLoaded());
    EXPECT_EQ(module.Resolve("NoSuchExport"), nullptr);
    // The error text is expected to name the symbol that was not found.
    EXPECT_NE(module.ErrorText().find("NoSuchExport"), std::string::npos) << module.ErrorText();
    // Symbols the module keeps hidden cannot be resolved either.
    EXPECT_EQ(module.Resolve("g_calls"), nullptr);
    // A later success clears the error.
    EXPECT_NE(module.Resolve("PlatformTestAdd"), nullptr);
    EXPECT_TRUE(module.ErrorText().empty());
}

TEST(ModuleTest, LoadFailuresReportError) {
    // A missing file, an empty path and a directory must each fail to load, and no lookup may
    // succeed afterwards.
    for (const char* path : {"/nonexistent/libNothing.so", "", "/"}) {
        Module module;
        EXPECT_FALSE(module.Load(path)) << path;
        EXPECT_FALSE(module.IsLoaded());
        EXPECT_FALSE(module.ErrorText().empty()) << path;
        EXPECT_EQ(module.Resolve("PlatformTestAdd"), nullptr);
    }
}

TEST(ModuleTest, MoveTransfersOwnership) {
    Module first(PLATFORM_TEST_MODULE_PATH);
    auto count = first.ResolveFunction<CountFn>("PlatformTestCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);

    Module second(std::move(first));
    EXPECT_FALSE(first.IsLoaded()); // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_TRUE(second.IsLoaded());
    // Still the same loaded instance.
    EXPECT_EQ(count(), 2);

    Module third;
    third = std::move(second);
    EXPECT_TRUE(third.IsLoaded());
    EXPECT_EQ(third.Path(), PLATFORM_TEST_MODULE_PATH);
    // Move assignment carries over both the path and the same loaded instance, so the counter goes
    // on to 3.
    EXPECT_EQ(third.ResolveFunction<CountFn>("PlatformTestCount")(), 3);
}

} // namespace
} // namespace Oryx::Platform
