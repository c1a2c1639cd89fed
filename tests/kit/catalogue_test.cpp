/*
 * Checks the message catalogue against a data file and the string conversions against fixed
 * values. Each line of the file is turned into a status code and an unescaped text, and the
 * catalogue's answer for that code must match it byte for byte. Other tests cover codes without an
 * entry, bits of the code that are ignored, and several threads asking at once.
 */
#include "test_paths.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/string_conversions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Nimbrel;

namespace {

struct ExpectedText {
    uint32_t code;
    std::string text;
};

// Turns \n into a newline and any other escaped character into itself. Skipping the second
// character matters: two backslashes followed by n give one backslash and an n, not a newline. A
// lone backslash at the end is kept.
std::string unescape(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            plain += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::vector<ExpectedText> expectedTexts()
{
    std::ifstream in(VEXI_TEST_DATA_DIR "/kit/catalogue_texts.txt");
    std::vector<ExpectedText> expected;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The first colon belongs to the code, so the text may contain more of them. A line
        // "4:34", tab, "mailto" has its colon at 1 and its tab at 4, which gives group 4, number
        // 34 and the text after the tab.
        const std::size_t colon = line.find(':');
        const std::size_t tab = line.find('\t');
        expected.push_back({makeStatus(std::stoul(line.substr(0, colon)),
                                       std::stoul(line.substr(colon + 1, tab - colon - 1))),
                            unescape(line.substr(tab + 1))});
    }
    return expected;
}

// A std::string must not be built from a null pointer, so a missing entry becomes a visible word
// in the failure message.
std::string textOf(uint32_t code)
{
    const char* text = MessageCatalogue::getText(code);
    return text ? text : "(null)";
}

}  // namespace

TEST(MessageCatalogue, HoldsEveryRaisedTextByteForByte)
{
    const auto expected = expectedTexts();
    // An unreadable file would yield an empty list and the loop would check nothing; the count
    // prevents that.
    ASSERT_EQ(expected.size(), 111u);
    for (const auto& [code, text] : expected)
        EXPECT_EQ(textOf(code), text) << (code >> 24) << ':' << (code & 0xFFFF);
}

TEST(MessageCatalogue, TextsWithoutAGivenWordingHaveTheirNumberAndForm)
{
    // rfind with position 0 can match at the start alone, so a result of 0 means the text begins
    // with this prefix. The contact details between prefix and ending are left open.
    const std::string newer = textOf(makeStatus(1, 7));
    EXPECT_EQ(newer.rfind("[4][2008]Error: This is a newer MrSID image than this decompression "
                          "SDK supports. Please contact Nimbrel (", 0),
              0u);
    EXPECT_TRUE(newer.ends_with(") for an update.")) << newer;
    EXPECT_EQ(textOf(makeStatus(1, 11)).rfind("[4][2012]", 0), 0u);
}

TEST(MessageCatalogue, AnswersNullOutsideItsEntries)
{
    const uint32_t missing[] = {
        makeStatus(4, 0),   makeStatus(4, 10), makeStatus(4, 14), makeStatus(4, 15),
        makeStatus(1, 199), makeStatus(1, 412), makeStatus(1, 452), makeStatus(4, 35),
        makeStatus(0, 14),  makeStatus(3, 1),   makeStatus(2, 0),   makeStatus(5, 0),
        makeStatus(15, 1),  makeStatus(1, 0xFFFF),
    };
    for (uint32_t code : missing)
        EXPECT_EQ(MessageCatalogue::getText(code), nullptr) << std::hex << code;
    // Bits 16 to 23 and 28 to 31 take no part in the look-up.
    EXPECT_EQ(textOf(0xF1FF0003u), "[4][2004]Null pointer exception");
}

TEST(MessageCatalogue, ThreadsRacingForTheFirstTextAllSeeTheWholeTable)
{
    std::vector<std::thread> threads;
    std::vector<std::string> seen(8);
    // Each thread writes its own element of a vector that is never resized while they run, so no
    // lock is needed; the results are read after the joins.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = textOf(makeStatus(1, 44)) + textOf(makeStatus(4, 34)); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& text : seen)
        EXPECT_EQ(text, textOf(makeStatus(1, 44)) + "mailto");
}

TEST(StringConversions, NumbersAndTexts)
{
    EXPECT_EQ(intToString(-42), "-42");
    EXPECT_EQ(intToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(intToWideString(-7), u"-7");
    EXPECT_EQ(narrowString(nullptr), "");
    // Narrowing keeps the low 8 bits, so U+0141 becomes 0x41. Widening sign-extends, so 0xE9
    // becomes 0xFFE9 and the round trip does not restore it.
    EXPECT_EQ(narrowString(u"a\u00E9\u0141"), "a\xE9\x41");
    EXPECT_EQ(widenString("a\xE9"), std::u16string(u"a\uFFE9"));
    EXPECT_EQ(toStdString(nullptr), "");
    EXPECT_EQ(stringToLong(std::string("  -12x")), -12);
    // Numbers out of range stop at the 32-bit limit instead of wrapping.
    EXPECT_EQ(stringToLong(u"99999999999"), INT32_MAX);
    EXPECT_DOUBLE_EQ(stringToDouble(u"2.5e3"), 2500.0);
    EXPECT_EQ(toLowerString("MrSID.SID"), "mrsid.sid");
    // Letters outside ASCII keep their case.
    EXPECT_EQ(toUpperString(u"tile\u00E9"), u"TILE\u00E9");
    EXPECT_EQ(toLowerString(static_cast<const char*>(nullptr)), "");
    EXPECT_LT(compareNoCase(u"abc", u"ABD"), 0);
    EXPECT_EQ(compareNoCase(u"Tile", u"tILE"), 0);
    EXPECT_GT(compareNoCase(u"tiles", u"TILE"), 0);
}

TEST(StringConversions, FormatTextKeepsLongDetailsWhole)
{
    // 5000 characters and two brackets make 5002; the closing bracket shows that nothing was cut
    // off.
    const std::string detail(5000, 'd');
    const std::string text = formatText("[%s]", detail.c_str());
    EXPECT_EQ(text.size(), 5002u);
    EXPECT_EQ(text.back(), ']');
}
