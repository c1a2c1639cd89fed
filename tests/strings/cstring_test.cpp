/*
 * Exercises VexiCString as a reference-counted, copy-on-write byte string, checking text, length
 * and allocated capacity, and in places the reference count in the header. Expected values are
 * written out by hand, except in one formatting test, which takes them from snprintf. The tests
 * share no state, so they can run in any order. Those that load string resources open the module
 * named by VEXI_STRINGS_TEST_RES themselves and free it at the end.
 */
#include "test_paths.h"
#include "strings/vexi_cstring.h"

#include "platform/com/bstr.h"
#include "platform/mbcs.h"
#include "platform/modules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// A byte-exact view of a string's text.
std::string text(const VexiCString& s) { return std::string(s, size_t(s.GetLength())); }

// Lays the string's header open, as callers inlining against it see it.
struct Peek : VexiCString {
    using VexiCString::VexiCString;
    // Republishes GetData() so that a test can read nRefs, which the string's text and length do
    // not reveal.
    const VexiCStringData* data() const { return GetData(); }
};

TEST(CString, EmptyStringsShareTheStaticBuffer)
{
    Peek a;
    Peek b("");
    // An address this low is no readable text, so construction has to give the empty string
    // without dereferencing it.
    Peek c(reinterpret_cast<const char*>(uintptr_t(0x1234)));
    Peek d(static_cast<const char*>(nullptr));
    for (const Peek* s : {&a, &b, &c, &d}) {
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_EQ(s->GetAllocLength(), 0);
        // A count of -1 marks the static buffer, as opposed to a counted block. The pointer
        // comparison below then proves that the four strings share one buffer, not merely equal
        // contents.
        EXPECT_EQ(s->data()->nRefs, -1);
        EXPECT_EQ(static_cast<const char*>(*s), static_cast<const char*>(a));
    }
}

TEST(CString, CopiesShareUntilTheFirstWrite)
{
    VexiCString a("abcdef");
    VexiCString b(a);
    EXPECT_EQ(static_cast<const char*>(a), static_cast<const char*>(b));
    // The write must detach b first; without that, a would turn to upper case too.
    b.MakeUpper();
    EXPECT_EQ(text(a), "abcdef");
    EXPECT_EQ(text(b), "ABCDEF");
    EXPECT_NE(static_cast<const char*>(a), static_cast<const char*>(b));

    a = a;
    EXPECT_EQ(text(a), "abcdef");
    // Source and destination are the same block here, so the old text must stay readable while the
    // string grows from 6 to 12 characters.
    a += a;
    EXPECT_EQ(text(a), "abcdefabcdef");

    VexiCString c("sixsix");
    c = "ab";
    EXPECT_EQ(text(c), "ab");
    // A shorter text reuses the block: two characters are stored, but the capacity stays at the
    // six of "sixsix".
    EXPECT_EQ(c.GetAllocLength(), 6);
    // An empty text empties the string, whether it comes as text or as an empty string.
    c = "";
    EXPECT_EQ(c.GetLength(), 0);
    EXPECT_EQ(*static_cast<const char*>(c), '\0');
    c = "xy";
    c = VexiCString();
    EXPECT_TRUE(c.IsEmpty());
    c = "xy";
    c = static_cast<const char*>(nullptr);
    EXPECT_TRUE(c.IsEmpty());
}

TEST(CString, Extraction)
{
    const VexiCString s("abcdef");
    EXPECT_EQ(text(s.Left(-1)), "");
    EXPECT_EQ(text(s.Left(3)), "abc");
    EXPECT_EQ(text(s.Mid(7)), "");
    EXPECT_EQ(text(s.Right(11)), "abcdef");
    EXPECT_EQ(text(s.Right(2)), "ef");
    EXPECT_EQ(text(s.Mid(2, 100)), "cdef");
    // Adding 1 to INT_MAX would overflow an int, so the count has to be clamped to the remaining
    // text without computing that sum.
    EXPECT_EQ(text(s.Mid(1, INT_MAX)), "bcdef");
    // A negative start is moved to 0 and the count stays 2, giving "ab"; it is not shortened by
    // the three skipped positions.
    EXPECT_EQ(text(s.Mid(-3, 2)), "ab");
    EXPECT_EQ(text(s.SpanIncluding("cba")), "abc");
    EXPECT_EQ(text(s.SpanExcluding("d")), "abc");
    EXPECT_EQ(text(VexiCString("abc", -1)), "");
    EXPECT_EQ(text(VexiCString("abc", 100)), "abc");
    EXPECT_EQ(text(VexiCString('x', 3)), "xxx");
}

TEST(CString, ConcatenationAndTrimming)
{
    VexiCString a("ab");
    EXPECT_EQ(text(a + "cd"), "abcd");
    EXPECT_EQ(text("cd" + a), "cdab");
    EXPECT_EQ(text(a + 'x'), "abx");
    EXPECT_EQ(text('x' + a), "xab");
    EXPECT_EQ(text(a + static_cast<const char*>(nullptr)), "ab");
    a += static_cast<const char*>(nullptr);
    a += '!';
    EXPECT_EQ(text(a), "ab!");

    VexiCString t("  a b \t ");
    t.TrimRight();
    EXPECT_EQ(text(t), "  a b");
    t.TrimLeft();
    EXPECT_EQ(text(t), "a b");
    VexiCString blanks("   ");
    blanks.TrimLeft();
    EXPECT_EQ(blanks.GetLength(), 0);
    VexiCString r("abc");
    r.MakeReverse();
    EXPECT_EQ(text(r), "cba");
}

TEST(CString, DirectBuffer)
{
    VexiCString s;
    char* p = s.GetBuffer(10);
    // GetBuffer(10) leaves room for ten characters plus the terminator, hence the size of 11.
    std::snprintf(p, 11, "abc");
    // Passing -1 takes the length from the terminator, so the text must be terminated before this
    // call.
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetAllocLength(), 10);
    s.FreeExtra();
    EXPECT_EQ(s.GetAllocLength(), 3);
    EXPECT_EQ(text(s), "abc");

    // A length beyond the block is taken from the text instead.
    s.GetBuffer(4);
    s.ReleaseBuffer(1000);
    EXPECT_EQ(text(s), "abc");
    std::memset(s.GetBufferSetLength(5), 'z', 5);
    EXPECT_EQ(text(s), "zzzzz");
}

TEST(CString, Search)
{
    const VexiCString s("abcabc");
    EXPECT_EQ(s.Find('c'), 2);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.ReverseFind('a'), 3);
    EXPECT_EQ(s.FindOneOf("xc"), 2);
    EXPECT_EQ(s.CompareNoCase("ABCABC"), 0);
    EXPECT_LT(s.Compare("abd"), 0);
}

TEST(CString, FormatSizesByTheEstimate)
{
    VexiCString s;
    s.Format("%s;%5d", static_cast<const char*>(nullptr), 42);
    EXPECT_EQ(text(s), "(null);   42");
    // The result has 12 characters, but the block keeps the 39 estimated before formatting; it is
    // not trimmed to fit.
    EXPECT_EQ(s.GetAllocLength(), 39);
}

TEST(CString, FormatMatchesSnprintf)
{
    struct Case {
        const char* format;
        double value;
    };
    for (const Case& c : {Case{"%E", 1.5}, Case{"%f", 1e300}, Case{"%-12.3g|", 3.14159},
                          Case{"%+08.2f", -2.5}, Case{"%a", 0.5}}) {
        VexiCString s;
        s.Format(c.format, c.value);
        // The longest case, 1e300 under %f, needs 301 digits, a point and six decimals, 308
        // characters in total.
        char expected[512];
        std::snprintf(expected, sizeof expected, c.format, c.value);
        EXPECT_EQ(text(s), expected) << c.format;
        EXPECT_GE(s.GetAllocLength(), s.GetLength());
    }
    VexiCString s;
    const void* p = &s;
    s.Format("%p %x %#o %lld %c%%", p, 255, 8, 1LL << 40, 'q');
    char expected[128];
    std::snprintf(expected, sizeof expected, "%p %x %#o %lld %c%%", p, 255, 8, 1LL << 40, 'q');
    EXPECT_EQ(text(s), expected);
}

TEST(CString, FormatReadsSixteenBitText)
{
    const char16_t wide[] = u"wide";
    VexiCString s;
    // %S, %ls and %C read 16-bit text, while %hs, %Fs and %Ns read bytes. In %6.2S the precision
    // cuts "wide" to "wi" and the width then pads it with four blanks.
    s.Format("%S|%ls|%hs|%6.2S|%-3C|%Fs%Ns", wide, wide, "narrow", wide, int(u'W'), "f", "n");
    EXPECT_EQ(text(s), "wide|wide|narrow|    wi|W  |fn");
}

TEST(CString, LoadString)
{
    HINSTANCE module = LoadLibraryExA(VEXI_STRINGS_TEST_RES, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    VexiCString s;
    EXPECT_TRUE(s.LoadStringA(module, 1));
    EXPECT_EQ(text(s), "Short text");
    EXPECT_TRUE(s.LoadStringA(module, 2));
    ASSERT_EQ(s.GetLength(), 500);
    EXPECT_EQ(text(s.Left(3)), "abc");
    // 499 % 26 is 5, so the last character must be 'f'; this shows that the long text arrives
    // whole.
    EXPECT_EQ(s[499], 'a' + 499 % 26);
    // A failed load empties the string instead of leaving the previous text in place.
    EXPECT_FALSE(s.LoadStringA(module, 99));
    EXPECT_EQ(s.GetLength(), 0);

    s.Format(module, 3, 7, "ten");
    EXPECT_EQ(text(s), "Value 7 of ten");

    char buffer[4];
    // The size counts the terminator, so four bytes hold three characters, and the return value is
    // the number copied.
    EXPECT_EQ(afxLoadString(module, 1, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "Sho");
    EXPECT_EQ(afxLoadString(module, 99, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    FreeLibrary(module);
}

TEST(CString, FormatMessage)
{
    VexiCString s;
    // Inserts are chosen by number, not by order, so %2 prints "box" first. %n breaks the line,
    // !5s! pads "ab" to five, and %0 ends the message, dropping " cut".
    s.FormatMessageA("%2 has %1!d! items%n, %3!5s!|%0 cut", 12, "box", "ab");
    EXPECT_EQ(text(s), "box has 12 items\n,    ab|");
    s.FormatMessageA("100%% %.");
    EXPECT_EQ(text(s), "100% .");
    HINSTANCE module = LoadLibraryExA(VEXI_STRINGS_TEST_RES, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    s.FormatMessageA(module, 4, "one", "two");
    EXPECT_EQ(text(s), "two before one");
    FreeLibrary(module);
}

TEST(CString, ValidStrings)
{
    EXPECT_FALSE(afxIsValidString(static_cast<const char*>(nullptr), 4));
    EXPECT_TRUE(afxIsValidString("abc", -1));
    EXPECT_TRUE(afxIsValidString(reinterpret_cast<const unsigned short*>(u"abc"), 3));
    // The address is not mapped, so the check must report false rather than fault.
    EXPECT_FALSE(afxIsValidString(reinterpret_cast<const char*>(uintptr_t(0x10)), 4));
}

TEST(CString, SharingAcrossThreads)
{
    const Peek shared("shared text");
    const VexiCString empty;
    auto churn = [&] {
        for (int i = 0; i < 1000000; ++i) {
            VexiCString a(shared);
            VexiCString b(empty);
            // Makes b leave the static buffer for the shared block, so each round takes two
            // references to it and drops both when a and b go out of scope.
            b = a;
        }
    };
    std::thread t1(churn);
    std::thread t2(churn);
    t1.join();
    t2.join();
    EXPECT_EQ(text(shared), "shared text");
    // Read only after both joins. A lost increment or decrement would leave a count other than 1.
    EXPECT_EQ(shared.data()->nRefs, 1);
    EXPECT_EQ(empty.GetAllocLength(), 0);
}

TEST(CString, WideTextAndSystemStrings)
{
    const char16_t wide[] = u"caf\u00e9 \u4e00";
    VexiCString s(reinterpret_cast<const unsigned short*>(wide));
    EXPECT_EQ(text(s), "caf\xe9 ?");  // code page 1252 lacks the ideograph
    BSTR b = s.AllocSysString();
    EXPECT_EQ(std::u16string(b), u"caf\u00e9 ?");
    VexiCString t("x");
    // The call may change b through its address, so b must hold the returned string afterwards.
    // Only that final string is freed below.
    EXPECT_EQ(t.SetSysString(&b), b);
    EXPECT_EQ(std::u16string(b), u"x");
    SysFreeString(b);
}

}  // namespace
