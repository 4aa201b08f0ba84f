/*
 * Checks the exact text that the raise macros put into each exception kind: a kind label, the
 * description, the method name, then a source name and line. MessageOf runs a lambda, catches the
 * expected type, checks that GetMessageText and what() agree, and returns the text.
 * WithoutSourceAndLine then checks and cuts off the source-and-line tail, so the rest can be
 * compared whole. Further tests check the line alone, how SourceNameFromFile trims paths, which
 * bases catch each kind, and that succeeding results raise nothing.
 */
#include "Utilities/Storage/Exception.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace Oryx {
namespace {

// Splits off " : <source> : Line <n>" and checks that part's shape; returns the rest.
std::string WithoutSourceAndLine(const std::string& text, const std::string& expectedSource) {
    const std::regex tail(" : ([^:]+) : Line ([0-9]+)$");
    std::smatch m;
    // A non-fatal check: with no match, m stays empty and the whole text is returned, so the
    // caller's exact comparison fails and shows it.
    EXPECT_TRUE(std::regex_search(text, m, tail)) << text;
    if (m.empty())
        return text;
    EXPECT_EQ(m[1].str(), expectedSource);
    // position(0) is where the leading " : " of the tail starts, so only the text before the tail
    // is kept.
    return text.substr(0, static_cast<std::size_t>(m.position(0)));
}

// Returns an empty string and records a failure when raise returns normally; an exception of any
// other type leaves this function uncaught.
template <class E, class F> std::string MessageOf(F&& raise) {
    try {
        raise();
    } catch (const E& e) {
        // This binding only compiles when E derives from ExceptionBase.
        const ExceptionBase& base = e;
        EXPECT_STREQ(base.GetMessageText(), e.what());
        return e.what();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

TEST(ErrorText, KindsDescriptionsAndMethodsComeOutExactly) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // An empty description from ORYX_RAISE drops its segment, while ORYX_RAISE_NULL keeps an empty
    // one, which leaves two spaces between colons in the last entry.
    const Case cases[] = {
        {MessageOf<RuntimeError>([] {
             ORYX_RAISE_NULL("Invalid Control Name", "Oryx::LApplicationBase<class LApplication>::CreateMainWindow");
         }),
         "Runtime Error : Null Pointer : Invalid Control Name : "
         "Oryx::LApplicationBase<class LApplication>::CreateMainWindow"},
        {MessageOf<OutOfRangeError>([] {
             ORYX_RAISE(OutOfRangeError, "Unknown Path ID.", "Oryx::MFCFrameworkApp<class LApplication>::GetFolder");
         }),
         "Out of Range : Unknown Path ID. : Oryx::MFCFrameworkApp<class LApplication>::GetFolder"},
        {MessageOf<FailedResultError>([] {
             // Results are written in upper-case hex without leading zeros: E_FAIL gives 80004005,
             // and 0x0000ABCD in the next entry gives ABCD.
             ORYX_CHECK_RESULT(E_FAIL, "Oryx::MFCFrameworkApp<class LApplication>::Run");
         }),
         "Failed Result : ORYXRESULT = 80004005 : Oryx::MFCFrameworkApp<class LApplication>::Run"},
        {MessageOf<FailedResultError>([] { ORYX_RAISE_FAILED(0x0000ABCD, "M"); }),
         "Failed Result : ORYXRESULT = ABCD : M"},
        {MessageOf<LogicError>([] {
             ORYX_RAISE(LogicError, "Undo() not implemented for RefCountedObject", "Oryx::LRefCountedObject::Undo");
         }),
         "Logic Error : Undo() not implemented for RefCountedObject : Oryx::LRefCountedObject::Undo"},
        {MessageOf<DomainError>([] { ORYX_RAISE(DomainError, "", "Oryx::LRenderer::Create"); }),
         "Domain Error : Oryx::LRenderer::Create"},
        {MessageOf<InvalidArgumentError>([] { ORYX_RAISE(InvalidArgumentError, "Bad", "M::N"); }),
         "Invalid Argument : Bad : M::N"},
        {MessageOf<RuntimeError>([] { ORYX_RAISE_NULL("", "Oryx::X::Y"); }),
         "Runtime Error : Null Pointer :  : Oryx::X::Y"},
    };
    // Every case is raised in this file, so each tail must name this file's source name.
    for (const Case& c : cases)
        EXPECT_EQ(WithoutSourceAndLine(c.text, "ObjectBase/ExceptionTest"), c.expected);
}

TEST(ErrorText, LineComesFromTheRaiseSite) {
    int line = 0;
    const std::string text = MessageOf<RuntimeError>([&] {
        // The macro sits on the next line, and the test requires the tail to carry that line.
        line = __LINE__ + 1;
        ORYX_RAISE(RuntimeError, "x", "m");
    });
    EXPECT_TRUE(text.ends_with(" : Line " + std::to_string(line))) << text;
}

TEST(ErrorText, SourceNameIsRelativeToTheSourceRootWithoutExtension) {
    EXPECT_EQ(SourceNameFromFile("OryxFramework/Renderer/Gdi/GDIRenderer.cpp"), "Renderer/Gdi/GDIRenderer");
    EXPECT_EQ(SourceNameFromFile("Panel/Engine/RootModuleEngine.cpp"), "Engine/RootModuleEngine");
    EXPECT_EQ(SourceNameFromFile("OryxFramework/ObjectBase/RefCountedObject.h"), "ObjectBase/RefCountedObject");
    // A dot inside a directory name is not read as an extension, and this path comes back
    // unchanged.
    EXPECT_EQ(SourceNameFromFile("Some.dir/NoExtension"), "Some.dir/NoExtension");
}

TEST(ErrorText, ExceptionBaseCatchesEveryKind) {
    // Catches only through ExceptionBase; if raise returns normally the result is "not caught".
    const auto caughtAsBase = [](auto raise) {
        try {
            raise();
        } catch (const ExceptionBase& e) {
            return std::string(e.GetMessageText());
        }
        return std::string("not caught");
    };
    EXPECT_EQ(caughtAsBase([] { RaiseBadAlloc(); }), "bad allocation");
    EXPECT_TRUE(caughtAsBase([] { ORYX_RAISE_FAILED(E_INVALIDARG, "M"); })
                    .starts_with("Failed Result : ORYXRESULT = 80070057 : M : "));
    EXPECT_TRUE(caughtAsBase([] { ORYX_RAISE(OutOfRangeError, "", "M"); }).starts_with("Out of Range : M : "));
    // The standard bases still catch them.
    EXPECT_THROW(RaiseBadAlloc(), std::bad_alloc);
    // The kinds also derive from the matching standard classes, so code catching only std:: types
    // still sees them.
    EXPECT_THROW(ORYX_RAISE(OutOfRangeError, "", "M"), std::out_of_range);
    EXPECT_THROW(ORYX_RAISE(DomainError, "", "M"), std::logic_error);
}

TEST(ErrorText, SucceedingResultRaisesNothing) {
    // S_FALSE counts as success just as S_OK does; only failing results, such as E_FAIL above,
    // raise.
    EXPECT_NO_THROW(ORYX_CHECK_RESULT(S_FALSE, "M"));
    EXPECT_NO_THROW(ORYX_CHECK_RESULT(S_OK, "M"));
}

} // namespace
} // namespace Oryx
