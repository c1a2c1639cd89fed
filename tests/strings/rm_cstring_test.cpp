/*
 * Exercises VexiRmCString's separator editing, field extraction, character comparison and width
 * conversion, with the parameterized tests run once under code page 1252 and once under 932. The
 * fixture sets the page before a test body and puts 1252 back afterwards. Many expectations branch
 * on japanese(), because the same bytes form different characters under the two pages. The
 * constructor test at the end stands outside the fixture.
 */
#include "strings/vexi_rm_cstring.h"

#include "platform/mbcs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const VexiCString& s) { return std::string(s, size_t(s.GetLength())); }

// Under the Japanese page, with D = U+8868 (0x95 0x5C), whose trail byte is a backslash's
// value, and full-width forms beside their half-width ones.
class RmCString : public ::testing::TestWithParam<UINT> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the body, whose expectations hold only under
    // the page asked for.
    void SetUp() override { ASSERT_TRUE(platform::setAnsiCodePage(GetParam())); }
    void TearDown() override { platform::setAnsiCodePage(1252); }
    bool japanese() const { return GetParam() == 932; }
};

const std::string D = "\x95\x5c";

TEST_P(RmCString, Separators)
{
    struct Case {
        std::string before;
        std::string added;
        std::string removed;
    };
    // Under 1252, D is two characters, the second a backslash.
    const bool j = japanese();
    // In the last row the text ends in 0x95 0x5C. Under 1252 the final byte is a backslash, so
    // adding changes nothing and removing leaves 0x95; under 932 it belongs to D, so adding
    // appends and removing changes nothing. The third row shows that one call removes one
    // backslash, not the whole run.
    const Case cases[] = {
        {"C:\\App", "C:\\App\\", "C:\\App"},
        {"C:\\App\\", "C:\\App\\", "C:\\App"},
        {"a\\\\", "a\\\\", "a\\"},
        {"", "\\", ""},
        {"C:\\" + D, j ? "C:\\" + D + "\\" : "C:\\" + D, j ? "C:\\" + D : "C:\\\x95"},
    };
    for (const Case& c : cases) {
        VexiRmCString s(c.before.c_str());
        // Copied before the edits, so that the last check of the loop shows that changing s does
        // not reach a copy.
        const VexiRmCString shared(s);
        s.addBackslash();
        EXPECT_EQ(text(s), c.added) << c.before;
        s = VexiRmCString(c.before.c_str());
        s.removeBackslash();
        EXPECT_EQ(text(s), c.removed) << c.before;
        EXPECT_EQ(text(shared), c.before);
    }
    VexiRmCString s("a/b");
    s.addForwardslash();
    EXPECT_EQ(text(s), "a/b/");
    s.addForwardslash();
    EXPECT_EQ(text(s), "a/b/");
    s.removeForwardslash();
    s.removeForwardslash();
    EXPECT_EQ(text(s), "a/b");
}

TEST_P(RmCString, FieldsAndCharacters)
{
    VexiCString out("previous");
    const VexiRmCString fields("a,b,c");
    EXPECT_EQ(fields.extractSubString(out, 2, ','), 1);
    EXPECT_EQ(text(out), "c");
    // Fields count from 0, so "a,b,c" ends at field 2; asking for field 3 returns 0 and leaves out
    // as it was.
    EXPECT_EQ(fields.extractSubString(out, 3, ','), 0);
    EXPECT_EQ(text(out), "c");
    // An empty field is still a field: the result 1 tells it from a missing one.
    EXPECT_EQ(VexiRmCString("a,,").extractSubString(out, 2, ','), 1);
    EXPECT_EQ(text(out), "");
    EXPECT_EQ(VexiRmCString("whole").extractSubString(out, 0, ','), 1);
    EXPECT_EQ(text(out), "whole");
    // The trail byte of D splits nothing under the Japanese page.
    const VexiRmCString path(("x" + D + "y\\z").c_str());
    EXPECT_EQ(path.extractSubString(out, 1, '\\'), 1);
    EXPECT_EQ(text(out), japanese() ? "z" : "y");

    VexiRmCString r(("\\a" + D + "\\").c_str());
    r.removeChar('\\');
    EXPECT_EQ(text(r), japanese() ? "a" + D : "a\x95");

    VexiRmCString c(("a" + D + "b").c_str());
    EXPECT_EQ(c.compareAt(0, "a"), 1);
    // Positions count characters: "b" follows a and D at 2 under 932, but three single bytes at 3
    // under 1252.
    EXPECT_EQ(c.compareAt(japanese() ? 2 : 3, "b"), 1);
    EXPECT_EQ(c.compareAt(japanese() ? 3 : 4, ""), 1);  // the NUL
    EXPECT_EQ(c.compareAt(9, "a"), 0);
    EXPECT_EQ(c.compareAt(-1, "a"), 0);
    // Under 932 a lone lead byte is no character, so repeating it gives an empty string.
    EXPECT_EQ(VexiRmCString(char(0x95), 2).GetLength(), japanese() ? 0 : 2);
}

TEST_P(RmCString, WidthForms)
{
    VexiRmCString s;
    const std::string sevenWide = "\x82\x56";  // U+FF17
    if (japanese()) {
        EXPECT_EQ(s.charCompare(sevenWide.c_str(), "7"), 0);
        EXPECT_EQ(s.charCompare("7", sevenWide.c_str()), 0);
        EXPECT_EQ(s.charCompare("\xB6", "\x83\x4A"), 0);  // half-width and full-width KA
        EXPECT_NE(s.charCompare("8", sevenWide.c_str()), 0);
        EXPECT_EQ(VexiRmCString(("a" + sevenWide).c_str()).compareAt(1, "7"), 1);
    }
    EXPECT_LT(s.charCompare("a", "b"), 0);
    // Only the first character of each text counts.
    EXPECT_EQ(s.charCompare("ab", "ac"), 0);

    VexiRmCString whole(("\x82\x60" "b" + sevenWide + "\x81\x40").c_str());  // A, b, 7, ideographic space
    EXPECT_EQ(whole.multibyteToSinglebyte(), 1);
    EXPECT_EQ(text(whole), japanese() ? "Ab7 " : "\x82\x60" "b\x82\x56\x81\x40");
    const std::string kept = "\x82\x60" + D;
    VexiRmCString partial(kept.c_str());
    // D has no half-width form, so under 932 the call returns 0 and keeps even the wide A it could
    // have converted.
    EXPECT_EQ(partial.multibyteToSinglebyte(), japanese() ? 0 : 1);
    EXPECT_EQ(text(partial), kept);
}

INSTANTIATE_TEST_SUITE_P(Pages, RmCString, ::testing::Values(1252u, 932u));

TEST(RmCStringForms, ConstructorsShareAndCopy)
{
    const VexiCString base("shared");
    const VexiRmCString s(base);
    // Equal pointers show that the constructor shares the base string's buffer instead of copying
    // it.
    EXPECT_EQ(static_cast<const char*>(s), static_cast<const char*>(base));
    EXPECT_EQ(sizeof(VexiRmCString), sizeof(VexiCString));
    EXPECT_TRUE(VexiRmCString(reinterpret_cast<const char*>(0x1234)).IsEmpty());
    EXPECT_EQ(text(VexiRmCString("abc", 2)), "ab");
    EXPECT_EQ(text(VexiRmCString('x', 3)), "xxx");
    EXPECT_TRUE(VexiRmCString('x', 0).IsEmpty());
}

}  // namespace
