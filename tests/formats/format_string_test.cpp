// Message texts with numbered inserts, filled one at a time.

#include "formats/framework/format_string.h"
#include "formats_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using formats_test::textOf;

namespace {

std::string text(const FormatString& format)
{
    Pixa::StringBuffer out;
    return format.getText(out) ? textOf(out) : "<none>";
}

// Drops the result; tests that care whether a template is accepted call the method directly.
void setTemplate(FormatString& format, const char* templateText)
{
    format.setTemplate(Pixa::AsciiStringBuffer(templateText));
}

TEST(FormatString, FillsInsertsInOrder)
{
    FormatString format;
    setTemplate(format, "%1!s! %2!s!");
    EXPECT_TRUE(format.setString(1, "NAD83"));
    EXPECT_TRUE(format.setString(2, Pixa::AsciiStringBuffer("UTM Zone 17")));
    Pixa::StringBuffer out;
    ASSERT_TRUE(format.getText(out));
    EXPECT_EQ(textOf(out), "NAD83 UTM Zone 17");
    // 17 characters and the terminator.
    EXPECT_EQ(out.numBytes(), 18);
    // ASCII goes in, yet the result is marked multi-byte.
    EXPECT_EQ(out.encoding(), Pixa::StringBuffer::kMultiByte);
}

// What stands between the marks is applied as a printf conversion: 5.2f pads 3.14 to five places,
// which gives the leading blank, and 04d makes 0042 of 42.
TEST(FormatString, NumbersTakeTheInsertsOwnConversion)
{
    FormatString format;
    setTemplate(format, "%1!5.2f! by %2!04d!, %3!x!, %4!c!, %5!ld!");
    EXPECT_TRUE(format.setDouble(1, 3.14159));
    EXPECT_TRUE(format.setInt(2, 42));
    EXPECT_TRUE(format.setInt(3, 255));
    EXPECT_TRUE(format.setChar(4, 'q'));
    EXPECT_TRUE(format.setInt(5, -7));  // a 32-bit value here, whatever the modifier says
    EXPECT_EQ(text(format), " 3.14 by 0042, ff, q, -7");
}

// A bare %n has no type to disagree with, so text, integer, double and character are all accepted.
TEST(FormatString, InsertWithoutConversionTakesValuesAsTheyAre)
{
    FormatString format;
    setTemplate(format, "[%1] [%2] [%3] [%4]");
    EXPECT_TRUE(format.setString(1, "text"));
    EXPECT_TRUE(format.setInt(2, 17));
    EXPECT_TRUE(format.setDouble(3, 0.5));
    EXPECT_TRUE(format.setChar(4, 'z'));
    EXPECT_EQ(text(format), "[text] [17] [0.5] [z]");
}

TEST(FormatString, ConversionOfAnotherTypeIsRefused)
{
    // Formatting a number with %s (or a text with %d) would read an argument that is
    // not there: the fill is refused and the text stays as it was.
    struct Case {
        const char* templateText;
        // A plain function pointer is enough because the lambdas capture nothing.
        bool (*fill)(FormatString&);
    };
    // Beyond simple mismatches, %n would write through its argument, * would take a width from a
    // further argument, and d%s holds a second conversion. Flags, zero padding or a precision on s
    // and c are refused as well, and so is an empty conversion.
    const Case cases[] = {
        {"%1!s!", [](FormatString& f) { return f.setInt(1, 5); }},
        {"%1!s!", [](FormatString& f) { return f.setDouble(1, 5.0); }},
        {"%1!s!", [](FormatString& f) { return f.setChar(1, 'c'); }},
        {"%1!d!", [](FormatString& f) { return f.setDouble(1, 5.0); }},
        {"%1!f!", [](FormatString& f) { return f.setInt(1, 5); }},
        {"%1!d!", [](FormatString& f) { return f.setString(1, "x"); }},
        {"%1!n!", [](FormatString& f) { return f.setInt(1, 5); }},
        {"%1!*d!", [](FormatString& f) { return f.setInt(1, 5); }},
        {"%1!d%s!", [](FormatString& f) { return f.setInt(1, 5); }},
        {"%1!%d!", [](FormatString& f) { return f.setInt(1, 5); }},
        {"%1!#s!", [](FormatString& f) { return f.setString(1, "x"); }},
        {"%1!05s!", [](FormatString& f) { return f.setString(1, "x"); }},
        {"%1!.3c!", [](FormatString& f) { return f.setChar(1, 'c'); }},
        {"%1!!", [](FormatString& f) { return f.setInt(1, 5); }},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so no text is carried over from the one before.
        FormatString format;
        setTemplate(format, c.templateText);
        EXPECT_FALSE(c.fill(format)) << c.templateText;
        EXPECT_EQ(text(format), c.templateText);
    }
}

TEST(FormatString, MissingInsertLeavesTheText)
{
    FormatString format;
    setTemplate(format, "no inserts %2!d!");
    EXPECT_FALSE(format.setInt(1, 3));
    // Number 0 is refused like any number the template lacks.
    EXPECT_FALSE(format.setInt(0, 3));
    EXPECT_FALSE(format.replaceText("absent", "x"));
    EXPECT_EQ(text(format), "no inserts %2!d!");
}

TEST(FormatString, OnlyTheFirstOccurrenceIsReplaced)
{
    FormatString format;
    setTemplate(format, "%1 and %1");
    EXPECT_TRUE(format.setString(1, "one"));
    EXPECT_EQ(text(format), "one and %1");
}

// Insert 1 is filled first on purpose: a plain search for "%1" would hit the start of "%12!s!" and
// spoil it.
TEST(FormatString, InsertOneIsNotThePrefixOfInsertTwelve)
{
    FormatString format;
    setTemplate(format, "%12!s!-%1!s!");
    EXPECT_TRUE(format.setString(1, "a"));
    EXPECT_TRUE(format.setString(12, "l"));
    EXPECT_EQ(text(format), "l-a");
}

TEST(FormatString, FilledValuesAreTextLikeAnyOther)
{
    // A value holding a later insert's key is where that insert is then filled.
    FormatString format;
    setTemplate(format, "%1!s! %2!s!");
    format.setString(1, "<%2>");
    format.setString(2, "two");
    // After the first call the text is "<%2> %2!s!". The second fill takes the first %2 it finds,
    // the one inside the value, and the template's own insert stays.
    EXPECT_EQ(text(format), "<two> %2!s!");
}

TEST(FormatString, EmptyOrForeignTemplates)
{
    FormatString format;
    EXPECT_FALSE(format.setTemplate(Pixa::AsciiStringBuffer("")));
    // The refused empty template leaves the object without a text, so there is nothing to get and
    // nothing to fill.
    EXPECT_EQ(text(format), "<none>");
    EXPECT_FALSE(format.setInt(1, 1));

    setTemplate(format, "kept %1");
    const char16_t wide[] = u"wide";
    // A wide template and a buffer without data both return true but do not replace the text
    // already set. The result therefore does not tell whether the new template was taken.
    EXPECT_TRUE(format.setTemplate(Pixa::StringBuffer(sizeof wide, wide, Pixa::StringBuffer::kWide)));
    EXPECT_TRUE(format.setTemplate(Pixa::StringBuffer()));
    EXPECT_EQ(text(format), "kept %1");

    // An unterminated block ends at its last byte.
    EXPECT_TRUE(format.setTemplate(Pixa::StringBuffer(3, "abcdef", Pixa::StringBuffer::kMultiByte)));
    EXPECT_EQ(text(format), "abc");
}

TEST(FormatString, FindsInsertsAndTheirFormats)
{
    FormatString format;
    setTemplate(format, "x %1!-8.3f! y %2 z %3!s");
    char out[32];
    // findInsert copies the insert as it stands, marks included, while insertFormat gives the
    // printf conversion made from it, with %s for a bare insert.
    ASSERT_TRUE(format.findInsert(1, out, sizeof out));
    EXPECT_STREQ(out, "%1!-8.3f!");
    ASSERT_TRUE(format.insertFormat(1, out, sizeof out));
    EXPECT_STREQ(out, "%-8.3f");
    ASSERT_TRUE(format.insertFormat(2, out, sizeof out));
    EXPECT_STREQ(out, "%s");
    EXPECT_FALSE(format.findInsert(3, out, sizeof out));  // no closing mark
    EXPECT_FALSE(format.findInsert(1, out, 9));          // does not fit with its terminator
    // "%1!-8.3f!" is 9 characters, so 10 bytes with the terminator is the least that works.
    EXPECT_TRUE(format.findInsert(1, out, 10));
}

TEST(FormatString, NumbersAreCutToTheirRoom)
{
    FormatString format;
    setTemplate(format, "%1!40d!|");
    EXPECT_TRUE(format.setInt(1, 1));
    // The full result would be 39 blanks and the digit. It is cut after 31 characters, so the 1 is
    // lost while the text behind the insert is kept.
    EXPECT_EQ(text(format), std::string(31, ' ') + "|");
}

TEST(FormatString, WideTextsAreRefused)
{
    FormatString format;
    setTemplate(format, "%1!s!");
    const char16_t wide[] = u"w";
    EXPECT_FALSE(format.setString(1, Pixa::StringBuffer(sizeof wide, wide, Pixa::StringBuffer::kWide)));
    // A buffer without data counts as an empty text: the insert is removed and nothing takes its
    // place.
    EXPECT_TRUE(format.setString(1, Pixa::StringBuffer()));
    EXPECT_EQ(text(format), "");
}

}  // namespace
