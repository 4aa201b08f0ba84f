/*
 * Tests the copy-on-write String and NarrowString. All empty strings share one buffer, and copies
 * share a reference-counted buffer until one of them changes. Lock and Unlock let callers write
 * into the buffer directly, and a string can adopt a buffer the caller built. The tests also cover
 * comparison, searching, slicing, appending, case mapping and conversion to std types. Buffer
 * identity is compared through GetBufferObject to show when text is shared rather than copied.
 * Allocation counts are asserted only when AllocationCounting reports that the build counts them.
 */
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/StringArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Calls of operator new so far in this program, when this build can count
// them (AllocationCounter.cpp).
long AllocationCount();
// When this returns false, the tests still run but skip their checks on allocation counts.
bool AllocationCounting();

using namespace Oryx;

namespace {

// Cuts the " : Line N" tail of an error text; without that tail, rfind gives npos and the whole
// text is kept.
std::string Text(const std::string& what) {
    return what.substr(0, what.rfind(" : Line "));
}

template <class S> const LIBuffer* BufferOf(const S& s) {
    return s.GetBufferObject().Get();
}

// first is built before the count starts, so only the strings made below are counted.
TEST(StringTest, EmptyStringsShareOneBufferAndAllocateNothing) {
    const String first;
    const long before = AllocationCount();
    String a;
    String b(u"");
    String c(static_cast<const char16_t*>(nullptr));
    String d("", -1);
    // Mid(3) of a three-unit string is empty, so it must return the shared empty buffer even
    // though "abc" was allocated.
    String e = String(u"abc").Mid(3);
    const long after = AllocationCount();
    if (AllocationCounting()) {
        EXPECT_EQ(after - before, 1); // only the "abc" of the last line
    }
    for (const String* s : {&a, &b, &c, &d, &e}) {
        EXPECT_EQ(BufferOf(*s), BufferOf(first));
        EXPECT_EQ(s->GetLength(), 0);
        ASSERT_NE(s->GetString(), nullptr);
        EXPECT_EQ(s->GetString()[0], 0);
    }
    EXPECT_EQ(BufferOf(NarrowString()), BufferOf(NarrowString("")));
}

TEST(StringTest, CopiesShareUntilOneChanges) {
    String a(u"hello");
    // Sizes are in bytes: 5 units plus the zero at 2 bytes each gives 12, with no spare capacity.
    EXPECT_EQ(a.GetBufferObject()->GetSize(), 12u); // exact: 5 units and the zero
    EXPECT_EQ(a.GetBufferObject()->GetCapacity(), 12u);

    const long before = AllocationCount();
    String b = a;
    String c;
    c = b;
    if (AllocationCounting()) {
        EXPECT_EQ(AllocationCount(), before); // copies allocate nothing
    }
    EXPECT_EQ(BufferOf(b), BufferOf(a));
    // a, b and c hold one buffer, so its count is 3.
    EXPECT_EQ(a.GetBufferObject()->GetRefCount(), 3);

    // Appending detaches b onto a new buffer and drops the shared count to 2, leaving a unchanged.
    b.Append(u'!');
    EXPECT_NE(BufferOf(b), BufferOf(a));
    EXPECT_TRUE(a.Equals(u"hello"));
    EXPECT_TRUE(b.Equals(u"hello!"));
    EXPECT_EQ(a.GetBufferObject()->GetRefCount(), 2);

    // MakeUpper detaches c the same way, so a ends up as the only holder.
    c.MakeUpper();
    EXPECT_TRUE(c.Equals(u"HELLO"));
    EXPECT_TRUE(a.Equals(u"hello"));
    EXPECT_EQ(a.GetBufferObject()->GetRefCount(), 1);

    String moved = std::move(a);
    EXPECT_TRUE(moved.Equals(u"hello"));
    EXPECT_EQ(a.GetLength(), 0); // NOLINT: a moved-from string is empty and usable
    a = moved;
    EXPECT_EQ(BufferOf(a), BufferOf(moved));
}

// 4 threads each make 20000 pairs of copies. The count returning to 1 checks that no increment or
// decrement was lost between threads.
TEST(StringTest, CopiesAcrossThreadsKeepTheCount) {
    const String shared(u"shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                String copy = shared;
                String other(copy);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared.GetBufferObject()->GetRefCount(), 1);
}

// Lock(10) gives a buffer of 10 units (20 bytes) with the text at the front and zeros after it.
// Lock fails while a lock is held. Unlock cuts the text at the first zero and shrinks the buffer
// to fit: "abcd" gives (4 + 1) * 2 = 10 bytes. A second Unlock returns S_FALSE.
TEST(StringLockTest, SecondLockReturnsNullAndUnlockEndsAtTheFirstZero) {
    String s(u"abc");
    String shared = s;
    char16_t* p = s.Lock(10);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(BufferOf(s), BufferOf(shared)); // a shared buffer is copied first
    EXPECT_TRUE(shared.Equals(u"abc"));
    EXPECT_EQ(s.GetBufferObject()->GetSize(), 20u);
    EXPECT_EQ(std::u16string(p, 10), std::u16string(u"abc\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(s.Lock(10), nullptr);
    EXPECT_EQ(s.Lock(0), nullptr);

    // A copy of a locked string gets its own buffer; the lock stays.
    String copy = s;
    EXPECT_NE(BufferOf(copy), BufferOf(s));
    EXPECT_TRUE(s.IsLocked());
    EXPECT_FALSE(copy.IsLocked());

    p[3] = u'd';
    EXPECT_EQ(s.Unlock(), S_OK);
    EXPECT_TRUE(s.Equals(u"abcd"));
    EXPECT_EQ(s.GetBufferObject()->GetSize(), 10u);
    EXPECT_EQ(s.Unlock(), S_FALSE);
    EXPECT_FALSE(s.IsLocked());

    // A negative length is refused with a null pointer, not by locking the current size.
    EXPECT_EQ(s.Lock(-1), nullptr);
}

TEST(StringLockTest, LockZeroKeepsTheTextAndAnEmptyUnlockSharesTheEmptyBuffer) {
    String s(u"xyz");
    // Lock(0) keeps the current size and text, so the caller can edit in place.
    char16_t* p = s.Lock(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::u16string(p), u"xyz");
    p[0] = 0;
    EXPECT_EQ(s.Unlock(), S_OK);
    // The text became empty, so Unlock swaps in the shared empty buffer instead of keeping a
    // buffer of its own.
    EXPECT_EQ(BufferOf(s), BufferOf(String()));

    String empty;
    p = empty.Lock(0); // the shared empty buffer is copied, never written
    ASSERT_NE(p, nullptr);
    EXPECT_NE(BufferOf(empty), BufferOf(String()));
    EXPECT_EQ(empty.Unlock(), S_OK);
    EXPECT_EQ(BufferOf(empty), BufferOf(String()));
}

// All three units overwrite the spot a terminator would hold; Unlock must still end the text after
// them, giving length 3.
TEST(StringLockTest, OverwrittenTerminatorIsRestoredOnUnlock) {
    String s;
    char16_t* p = s.Lock(3);
    ASSERT_NE(p, nullptr);
    p[0] = u'a';
    p[1] = u'b';
    p[2] = u'c';
    EXPECT_EQ(s.Unlock(), S_OK);
    EXPECT_TRUE(s.Equals(u"abc"));
    EXPECT_EQ(s.GetLength(), 3);
}

// A buffer that cannot be copied.
class LUncopyableBuffer final : public LIBuffer {
public:
    // 6 bytes hold "ab" and its zero as UTF-16.
    LUncopyableBuffer() {
        m_bytes.Allocate(6);
        std::memcpy(m_bytes.GetData(), u"ab", 6);
    }
    std::size_t GetSize() const override { return m_bytes.GetSize(); }
    void Allocate(std::size_t size) override { m_bytes.Allocate(size); }
    void Resize(std::size_t size) override { m_bytes.Resize(size); }
    ORYXRESULT FillBytes(std::uint8_t v, std::size_t o, std::ptrdiff_t c) override {
        return m_bytes.FillBytes(v, o, c);
    }
    ORYXRESULT FillWords(std::uint16_t v, std::size_t o, std::ptrdiff_t c) override {
        return m_bytes.FillWords(v, o, c);
    }
    std::size_t GetCapacity() const override { return m_bytes.GetCapacity(); }
    std::uint8_t* GetData() const override { return m_bytes.GetData(); }
    // Returning null makes any copy attempt fail, which drives the error path of Lock on a shared
    // buffer.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override { return nullptr; }

private:
    ByteBuffer m_bytes;
};

TEST(StringLockTest, LockOfAnUncopyableSharedBufferRaises) {
    String s{ConstRCPtr<LIBuffer>(new LUncopyableBuffer())};
    ASSERT_TRUE(s.Equals(u"ab"));
    String other = s;
    try {
        s.Lock(4);
        FAIL() << "no exception";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(Text(e.what()),
                  "Runtime Error : Oryx::StringT<wchar_t,char>::Lock : Utilities/Storage/String");
    }
    EXPECT_FALSE(s.IsLocked());
    EXPECT_EQ(BufferOf(s), BufferOf(other));
    EXPECT_TRUE(s.Equals(u"ab"));
}

// An adopted buffer must hold whole UTF-16 units and a zero. 3 bytes is odd and is refused; 4
// bytes as "ab" lacks a terminator and is refused until unit 1 becomes zero. A text that ends at
// the buffer's end is kept as is.
TEST(StringTest, AdoptedBuffersMustHoldATerminatedText) {
    RCPtr<LStringBuffer> odd(new LStringBuffer(3));
    EXPECT_THROW(String{ConstRCPtr<LIBuffer>(odd)}, InvalidArgumentError);
    RCPtr<LStringBuffer> open(new LStringBuffer(4));
    open->GetElements()[0] = u'a';
    open->GetElements()[1] = u'b';
    EXPECT_THROW(String{ConstRCPtr<LIBuffer>(open)}, InvalidArgumentError);
    open->GetElements()[1] = 0;
    String adopted{ConstRCPtr<LIBuffer>(open)};
    EXPECT_TRUE(adopted.Equals(u"a"));
    EXPECT_EQ(BufferOf(adopted), static_cast<const LIBuffer*>(open.Get()));

    // 8 bytes as "a", zero, "b", zero; the text ends before the buffer does, so the string copies
    // it into a buffer of its own instead of adopting this one.
    RCPtr<LStringBuffer> inner(new LStringBuffer(8));
    std::memcpy(inner->GetData(), u"a\0b", 8);
    String cut{ConstRCPtr<LIBuffer>(inner)};
    EXPECT_TRUE(cut.Equals(u"a")); // the text ends at its first zero
    EXPECT_NE(BufferOf(cut), static_cast<const LIBuffer*>(inner.Get()));
}

TEST(StringTest, EqualsAndComparisons) {
    const String abc(u"abc");
    EXPECT_TRUE(abc.Equals(u"abc"));
    EXPECT_FALSE(abc.Equals(u"ab"));
    EXPECT_FALSE(abc.Equals(u"abcd"));
    EXPECT_FALSE(abc.Equals(u"ABC"));
    EXPECT_TRUE(String().Equals(static_cast<const char16_t*>(nullptr)));
    EXPECT_TRUE(String().Equals(u""));
    EXPECT_FALSE(abc.Equals(static_cast<const char16_t*>(nullptr)));
    EXPECT_TRUE(abc == String(u"abc"));
    EXPECT_TRUE(abc == u"abc");

    EXPECT_LT(abc.Compare(u"abd"), 0);
    EXPECT_GT(abc.Compare(u"ab"), 0);
    EXPECT_LT(abc.Compare(String(u"abcd")), 0);
    EXPECT_TRUE(String(u"a") < String(u"b"));

    EXPECT_EQ(String(u"Hello").CompareNoCase(u"hELLO"), 0);
    EXPECT_EQ(String(u"\u00C4rger \u0416").CompareNoCase(u"\u00E4RGER \u0436"), 0);
    EXPECT_LT(String(u"a").CompareNoCase(u"B"), 0);
    // '_' is 0x5F and 'a' is 0x61. With upper-case forms, 'A' at 0x41 would make '_' compare
    // greater, so the negative result shows lower case is used.
    EXPECT_LT(String(u"_").CompareNoCase(u"a"), 0); // lower-case forms are compared
    EXPECT_EQ(NarrowString("TRUE").CompareNoCase("true"), 0);
}

TEST(StringTest, FindAndParts) {
    const String s(u"hello world");
    EXPECT_EQ(s.Find(u"o"), 4);
    EXPECT_EQ(s.Find(u"o", 5), 7);
    EXPECT_EQ(s.Find(u"o", 100), -1);
    EXPECT_EQ(s.Find(u"xyz"), -1);
    EXPECT_EQ(s.Find(u"", 3), 3);
    EXPECT_EQ(s.Find(u'w'), 6);
    EXPECT_EQ(s.Find(u'w', -4), 6);
    EXPECT_EQ(s.FindOneOf(u"rw"), 6);
    EXPECT_EQ(s.FindOneOf(u"rw", 7), 8);
    EXPECT_EQ(s.FindOneOf(u""), -1);
    EXPECT_EQ(s.ReverseFind(u'o'), 7);

    EXPECT_TRUE(s.Left(5).Equals(u"hello"));
    EXPECT_TRUE(s.Mid(6).Equals(u"world"));
    EXPECT_TRUE(s.Mid(6, 100).Equals(u"world"));
    // A negative start is clamped to 0 with the length kept: Mid(-3, 2) gives the first two units.
    EXPECT_TRUE(s.Mid(-3, 2).Equals(u"he"));
    EXPECT_TRUE(s.Mid(100).Equals(u""));
    EXPECT_TRUE(s.Right(5).Equals(u"world"));
    EXPECT_TRUE(s.Left(-1).Equals(u""));
    // A slice that covers the whole text returns the same buffer instead of a copy.
    EXPECT_EQ(BufferOf(s.Left(100)), BufferOf(s));
}

TEST(StringTest, AppendAndConcatenate) {
    String s;
    const String part(u"ab");
    s.Append(part);
    // Appending to an empty string only shares the other buffer; the later appends detach before
    // writing, so part stays "ab".
    EXPECT_EQ(BufferOf(s), BufferOf(part)); // appending to an empty string shares
    s.Append(s);
    EXPECT_TRUE(s.Equals(u"abab"));
    EXPECT_TRUE(part.Equals(u"ab"));
    // The source points into s's own buffer, so Append must read it before reallocating or
    // overwriting.
    s.Append(s.GetString() + 1, 2); // a part of the string itself
    EXPECT_TRUE(s.Equals(u"ababba"));
    s.Append(u"xyz", 2).Append(u'!').Append(u'\0');
    EXPECT_TRUE(s.Equals(u"ababbaxy!"));
    EXPECT_EQ(s.GetBufferObject()->GetSize(), 20u);

    const String joined = String(u"x") + u"yz" + String(u"") + u'!';
    EXPECT_TRUE(joined.Equals(u"xyz!"));
    // The result is sized exactly: 4 units plus the zero, at 2 bytes each, gives 10.
    EXPECT_EQ(joined.GetBufferObject()->GetCapacity(), 10u);
    EXPECT_TRUE((u"<" + part).Equals(u"<ab"));
    EXPECT_EQ(BufferOf(part + String()), BufferOf(part));
}

// Case mapping covers Latin-1, Latin Extended, Greek, Cyrillic and fullwidth letters. The final
// sigma uppercases to capital sigma and lowercases back to the ordinary sigma, so this is not a
// round trip. Digits and punctuation are left as they are.
TEST(StringTest, CaseMappingAndReplacing) {
    String s(u"abc\u00E9\u00FF\u0101\u0142\u03B1\u03C2\u0430\u0451\uFF41 1-_");
    s.MakeUpper();
    EXPECT_EQ(s.ToStd(), u"ABC\u00C9\u0178\u0100\u0141\u0391\u03A3\u0410\u0401\uFF21 1-_");
    s.MakeLower();
    EXPECT_EQ(s.ToStd(), u"abc\u00E9\u00FF\u0101\u0142\u03B1\u03C3\u0430\u0451\uFF41 1-_");

    NarrowString n("abc\xC3\xA9");
    n.MakeUpper();
    EXPECT_EQ(n.ToStd(), "ABC\xC3\xA9"); // UTF-8 bytes are left alone

    String path(u"a/b\\c");
    const String before = path;
    EXPECT_EQ(path.ReplaceChars(u"/\\", u'_'), 2);
    EXPECT_TRUE(path.Equals(u"a_b_c"));
    EXPECT_TRUE(before.Equals(u"a/b\\c"));
    EXPECT_EQ(path.ReplaceChars(u"q", u'_'), 0);
    // ReplaceChars returns how many units it replaced. Replacing with a zero ends the text at the
    // first replacement, so "a_b_c" becomes "a".
    EXPECT_EQ(path.ReplaceChars(u"_", u'\0'), 2);
    EXPECT_TRUE(path.Equals(u"a"));
}

TEST(StringTest, StdInterop) {
    const std::u16string text = u"std text";
    const String s(text);
    EXPECT_EQ(s.ToStd(), text);
    EXPECT_EQ(s.ToView(), std::u16string_view(text));
    // Both the view and the pointer-with-length forms stop at the first zero, even though a length
    // of 5 is given.
    EXPECT_EQ(String(std::u16string_view(u"ab\0cd", 5)).GetLength(), 2); // a text ends at its first zero
    EXPECT_EQ(String(u"ab\0cd", 5).GetLength(), 2);

    StringArray array;
    array.Append(s);
    array.Append(String(u"two"));
    // Appending to a StringArray shares the string's buffer instead of copying the text.
    EXPECT_EQ(BufferOf(array[0]), BufferOf(s));
    StringPair pair{String(u"k"), String(u"v")};
    EXPECT_TRUE(pair.second.Equals(u"v"));
}

} // namespace
