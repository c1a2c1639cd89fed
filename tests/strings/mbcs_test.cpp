/*
 * Compares the platform layer's conversions between ANSI, OEM and wide text, and the string class
 * that uses them, with literals and with what Python's codecs answer for code pages 1252 and 932.
 * Python runs as a child process and its output is parsed back into bytes or tables. The ANSI code
 * page is process-wide state, so the tests that switch it to 932 go back to 1252 when they end,
 * through TearDown in the parameterised fixture and by a closing call elsewhere.
 */
#include "platform/com/bstr.h"
#include "platform/mbcs.h"
#include "strings/vexi_cstring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sstream>
#include <map>
#include <thread>
#include <vector>

namespace {

std::string text(const VexiCString& s) { return std::string(s, size_t(s.GetLength())); }

// What Python's codecs make of text (given as Python string literal) in a page.
std::string pythonEncode(const std::string& literal, const std::string& codec)
{
    // The literal reaches the shell inside double quotes, where a backslash before u stays as it
    // is, so Python resolves the escapes. A double quote in it would end the argument. Hex output
    // carries any byte through the text pipe, and 'replace' turns a character the codec lacks into
    // '?'.
    const std::string command = "/usr/bin/python3 -c \"import sys; sys.stdout.write(" + literal +
                                ".encode('" + codec + "', 'replace').hex())\"";
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    std::string hex;
    char buffer[1024];
    while (out && fgets(buffer, sizeof buffer, out.get())) {
        hex += buffer;
    }
    std::string bytes;
    // Two digits make one byte: "fc" becomes 0xFC. Empty output, as when the command cannot start,
    // gives an empty result.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

class CodePage : public ::testing::TestWithParam<UINT> {
protected:
    void SetUp() override { ASSERT_TRUE(platform::setAnsiCodePage(GetParam())); }
    void TearDown() override { platform::setAnsiCodePage(1252); }
};

TEST_P(CodePage, AnsiAndOemAgreeWithPython)
{
    const std::string literal = "'Gr\\u00fc\\u00dfe \\u00e9t\\u00e9 x\\u00bd'";
    const std::string ansiCodec = GetParam() == 932 ? "cp932" : "cp1252";
    // Under 932 both codecs are the same, so CharToOemA must leave the bytes alone; under 1252 it
    // must turn 0xFC into cp850's 0x81.
    const std::string oemCodec = GetParam() == 932 ? "cp932" : "cp850";
    const std::string ansi = pythonEncode(literal, ansiCodec);
    const std::string oem = pythonEncode(literal, oemCodec);
    ASSERT_FALSE(ansi.empty());
    VexiCString s(ansi.c_str());
    s.CharToOemA();
    EXPECT_EQ(text(s), oem);
    // Only the 1252 pair is checked on the way back: each character of the literal exists in
    // cp1252 and in cp850, so nothing is lost.
    if (GetParam() == 1252) {
        s.OemToCharA();
        EXPECT_EQ(text(s), ansi);
    }
}

TEST_P(CodePage, WideTextAndSystemStringsAgreeWithPython)
{
    const std::u16string wide = u"A\u00e9\u8868\uff1d\uff76z";
    const std::string literal = "'A\\u00e9\\u8868\\uff1d\\uff76z'";
    const std::string expected = pythonEncode(literal, GetParam() == 932 ? "cp932" : "cp1252");
    VexiCString s(reinterpret_cast<const unsigned short*>(wide.c_str()));
    EXPECT_EQ(text(s), expected);
    BSTR b = s.AllocSysString();
    // What the page lacks came back as '?', and so it reads back.
    std::u16string back(b);
    // Both pages give six characters. Under 932 the eight bytes hold two pairs, 0x95 0x5C and 0x81
    // 0x81, each read back as one character; under 1252 the six bytes read one by one.
    EXPECT_EQ(back.size(), GetParam() == 932 ? 6u : wide.size());
    SysFreeString(b);
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePage, ::testing::Values(1252u, 932u));

TEST(Mbcs, DoubleByteCharactersStayWhole)
{
    ASSERT_TRUE(platform::setAnsiCodePage(932));
    // U+FF22 is 0x82 0x61: its trail byte reads as 'a' alone.
    VexiCString s("b\x82\x61" "c\x95\x5c");
    s.MakeUpper();
    EXPECT_EQ(text(s), "B\x82\x61" "C\x95\x5c");
    s.MakeReverse();
    EXPECT_EQ(text(s), "\x95\x5c" "C\x82\x61" "B");
    // 0x5C occurs here only as the second half of 0x95 0x5C, so a search for a backslash must miss
    // it.
    EXPECT_EQ(s.ReverseFind('\\'), -1);
    EXPECT_EQ(s.CompareNoCase("\x95\x5c" "c\x82\x61" "b"), 0);
    // A lead byte with only the terminator after it counts as one character.
    EXPECT_EQ(_mbslen(reinterpret_cast<const unsigned char*>("\x95")), 1u);
    platform::setAnsiCodePage(1252);
    // The refused page must leave 1252 and its OEM partner 850 in force.
    EXPECT_FALSE(platform::setAnsiCodePage(437));
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 850u);
}

// Lines a Python script prints (the script holds no single quote).
std::vector<std::string> pythonLines(const std::string& script)
{
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(("/usr/bin/python3 -c '" + script + "'").c_str(), "r"), pclose);
    std::vector<std::string> lines;
    char buffer[256];
    while (out && fgets(buffer, sizeof buffer, out.get())) {
        lines.emplace_back(buffer);
    }
    return lines;
}

// The width forms of the Japanese page by Unicode's own pairing of full-width and
// half-width characters: "B byte code" for each single byte with a double-byte form, "C
// code byte" for each double-byte character with a single-byte form, "N count" of the
// double-byte characters the codec knows.
const char* widthScript = R"(import unicodedata
def spacing(x):
    # the page holds the spacing voiced marks, not the combining ones
    return {0x3099: 0x309B, 0x309A: 0x309C}.get(x, x)
full_of = {}
for b in list(range(0x20, 0x7f)) + list(range(0xa1, 0xe0)):
    h = bytes([b]).decode("cp932")
    if b < 0x80:
        fulls = [chr(u) for u in list(range(0xff01, 0xff5f)) + [0x3000]
                 if unicodedata.decomposition(chr(u)) == "<wide> %04X" % ord(h)]
        full = fulls[0] if fulls else None
    else:
        d = unicodedata.decomposition(h).split()
        full = chr(spacing(int(d[1], 16))) if d and d[0] == "<narrow>" else None
    if full is None:
        continue
    full_of[b] = full
    code = full.encode("cp932")
    if code[0] in (0xed, 0xee):
        # the page holds these twice; the system writes the IBM row
        code = next(bytes([l, t]) for l in (0xfa, 0xfb, 0xfc) for t in range(0x40, 0xfd)
                    if bytes([l, t]).decode("cp932", "replace") == full)
    print("B", b, int.from_bytes(code, "big"))
narrow = {v: k for k, v in full_of.items()}
count = 0
for lead in list(range(0x81, 0xa0)) + list(range(0xe0, 0xfd)):
    for trail in list(range(0x40, 0x7f)) + list(range(0x80, 0xfd)):
        try:
            u = bytes([lead, trail]).decode("cp932")
        except UnicodeDecodeError:
            continue
        count += 1
        if u in narrow:
            print("C", lead * 256 + trail, narrow[u])
print("N", count)
)";

TEST(Mbcs, WidthFormsAgreeWithUnicodeThroughPython)
{
    std::map<unsigned, unsigned> toDouble, toSingle;
    size_t known = 0;
    for (const std::string& line : pythonLines(widthScript)) {
        std::istringstream in(line);
        char kind = 0;
        unsigned a = 0, b = 0;
        in >> kind >> a >> b;
        if (kind == 'N') {
            known = a;
        } else {
            (kind == 'B' ? toDouble : toSingle)[a] = b;
        }
    }
    // Codes absent from the tables are expected to map to themselves, so an empty table after a
    // failed Python run would make the loops below expect no mapping at all.
    ASSERT_GT(toDouble.size(), 150u);
    ASSERT_GT(known, 7000u);
    ASSERT_TRUE(platform::setAnsiCodePage(932));
    for (unsigned c = 0; c < 0x100; ++c) {
        const unsigned expected = toDouble.count(c) ? toDouble[c] : c;
        EXPECT_EQ(_mbbtombc(c), expected) << c;
        // Codes with no double-byte form must survive the round trip too. '7' goes from 0x37 to
        // 0x8256 and back.
        EXPECT_EQ(_mbctombb(_mbbtombc(c)), c) << c;
    }
    int mapped = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC && IsDBCSLeadByte(BYTE(lead)); ++trail) {
            const unsigned c = lead << 8 | trail;
            // Asking count first keeps operator[] from adding entries, which would spoil the size
            // compared after the loops.
            const unsigned expected = toSingle.count(c) ? toSingle[c] : c;
            mapped += expected != c;
            EXPECT_EQ(_mbctombb(c), expected) << std::hex << c;
        }
    }
    // Holds only if the loops reached every entry of the table, so no listed code lies outside the
    // lead and trail ranges walked.
    EXPECT_EQ(mapped, int(toSingle.size()));
    platform::setAnsiCodePage(1252);
    EXPECT_EQ(_mbbtombc('7'), unsigned('7'));
    EXPECT_EQ(_mbctombb(0x8256), 0x8256u);
}

TEST(Mbcs, PreviousCharacterWalksFromTheStart)
{
    ASSERT_TRUE(platform::setAnsiCodePage(932));
    // a, U+FF1D (0x81 0x81), U+8868 (0x95 0x5C), b: trail bytes in the lead range and a
    // backslash trail byte.
    const char text[] = "a\x81\x81\x95\x5c" "b";
    EXPECT_EQ(CharPrevA(text, text), text);
    EXPECT_EQ(CharPrevA(text, text + 1), text);
    // The byte before text + 3 is 0x81, a lead value that is here the trail of the character at
    // offset 1. Looking back one byte cannot tell which it is; a walk from the start can.
    EXPECT_EQ(CharPrevA(text, text + 3), text + 1);
    EXPECT_EQ(CharPrevA(text, text + 5), text + 3);
    EXPECT_EQ(CharPrevA(text, text + 6), text + 5);
    EXPECT_EQ(CharNextA(text + 1), text + 3);
    EXPECT_EQ(CharNextA(text + 6), text + 6);
    platform::setAnsiCodePage(1252);
    // Under 1252 every byte is a character, so one step back from 5 is 4.
    EXPECT_EQ(CharPrevA(text, text + 5), text + 4);
}

// A thread whose own page differs from the process's: wide text converts in the thread's
// page, system strings in the process's.
TEST(Mbcs, ThreadCodePageApartFromTheProcess)
{
    const char16_t wide[] = u"\u8868x";
    EXPECT_FALSE(platform::setThreadAnsiCodePage(437));
    std::string inThread, fromSystem;
    UINT threadAcp = 0;
    std::thread worker([&] {
        platform::setThreadAnsiCodePage(932);
        const VexiCString s(reinterpret_cast<const unsigned short*>(wide));
        inThread = text(s);
        char bytes[8] = {};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes, sizeof bytes, nullptr, nullptr);
        fromSystem = bytes;
        threadAcp = GetACP();
    });
    // The join comes before the reads, so the results the worker writes by reference are complete.
    worker.join();
    EXPECT_EQ(inThread, "\x95\x5cx");
    EXPECT_EQ(fromSystem, "?x");
    EXPECT_EQ(threadAcp, 1252u);
    // This thread never changed its page.
    EXPECT_EQ(text(VexiCString(reinterpret_cast<const unsigned short*>(wide))), "?x");
}

TEST(Mbcs, ConversionSizesAndBadInput)
{
    const char16_t wide[] = u"abc";
    // A length of -1 counts the terminator too: three letters need 4 bytes. The explicit 3 given
    // for "xyz" below counts none.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 4);
    char small[2];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "xyz", 3, nullptr, 0), 3);
}

TEST(Mbcs, BadReadPointers)
{
    const long page = 4096;
    void* map = mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* p = static_cast<char*>(map);
    ASSERT_EQ(mprotect(p + page, size_t(page), PROT_NONE), 0);
    // No NUL is written, so an unbounded scan runs on into the protected page.
    std::memset(p, 'x', size_t(page));
    EXPECT_FALSE(IsBadReadPtr(p, size_t(page)));
    // Two of the four bytes lie past the boundary.
    EXPECT_TRUE(IsBadReadPtr(p + page - 2, 4));
    EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
    // A text running into an unreadable page is no valid string; a bounded one is.
    EXPECT_FALSE(afxIsValidString(p + page - 8, -1));
    EXPECT_TRUE(afxIsValidString(p + page - 8, 8));
    munmap(map, size_t(page) * 2);
}

}  // namespace
