#include "strings/mb_string.h"

#include "platform/com/bstr.h"
#include "platform/mbcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string text(const VexiCString& s) { return std::string(s, size_t(s.GetLength())); }

// Double-byte tests run under the Japanese page, with D = U+8868, whose trail byte is a
// backslash, and U+FF1D (0x81 0x81), whose trail byte is in the lead-byte range.
class MbString : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::setAnsiCodePage(932)); }
    void TearDown() override { platform::setAnsiCodePage(1252); }
};

const std::string D = "\x95\x5c";
const std::string E = "\x81\x81";

TEST_F(MbString, IndexesOfDab)
{
    const CMbString s((D + "ab").c_str());
    EXPECT_EQ(s.GetByteNum(), 4);
    EXPECT_EQ(s.GetCharNum(), 3);
    EXPECT_EQ(s.CharToByteIndex(1), 2);
    EXPECT_EQ(s.CharToByteIndex(3), 4);
    EXPECT_EQ(s.ByteToCharIndex(1), 0);
    EXPECT_EQ(s.ByteToCharIndex(2), 1);
    EXPECT_EQ(s.ByteToCharIndex(4), 3);
    EXPECT_EQ(s.bGetCharNext(0), 2);
    EXPECT_EQ(s.bGetCharPrev(2), 0);
    EXPECT_EQ(s.bGetCharNext(3), -1);
    EXPECT_EQ(text(s.bLeft(1)), D);
    EXPECT_EQ(text(s.bRight(3)), D + "ab");
    EXPECT_EQ(text(s.bMid(1, 1)), D);
    EXPECT_EQ(text(s.cLeft(2)), D + "a");
    EXPECT_EQ(text(s.cRight(1)), "b");
    EXPECT_EQ(s.bCompare(0, 'a'), 255);
    EXPECT_EQ(s.bCompare(2, 'a'), 0);
    EXPECT_EQ(s.Find('\\'), -1);  // the trail byte is no backslash of its own
    EXPECT_EQ(s.Find('a'), 2);
}

TEST_F(MbString, ContextAndRangeTestsDiffer)
{
    // In E E, byte 1 is a trail byte by context but in the lead range by itself.
    const CMbString s((E + E).c_str());
    EXPECT_EQ(s.bIsTrail(1), 1);
    EXPECT_EQ(s.bIsLead(1), 0);
    EXPECT_EQ(s.bIsLeadRange(1), 1);
    EXPECT_EQ(s.bIsLead(2), 1);
    EXPECT_EQ(s.bIsLead(9), 0);
}

TEST_F(MbString, Edits)
{
    CMbString s((D + "ab").c_str());
    EXPECT_EQ(s.bDelete(9, 1), 1);
    EXPECT_EQ(s.bDelete(1, 1), 2);
    EXPECT_EQ(text(s), "ab");

    s = CMbString((D + "ab").c_str());
    s.bSetAt(1, 'a');
    EXPECT_EQ(text(s), "aab");

    s = CMbString((D + "ab").c_str());
    EXPECT_EQ(s.cDelete(0, 2), 3);
    EXPECT_EQ(text(s), "b");

    s = CMbString(("ab" + D).c_str());
    s.bSetAt(3, "xyz");
    EXPECT_EQ(text(s), "abxyz");
    s.bInsert(5, 'q');
    EXPECT_EQ(text(s), "abxyz");
    s.bInsert(1, D.c_str());
    EXPECT_EQ(text(s), "a" + D + "bxyz");
    s.bMakeUpper(4);
    EXPECT_EQ(text(s), "a" + D + "bXyz");
    EXPECT_EQ(CMbString(D[0], 3).GetLength(), 0);
}

TEST_F(MbString, SearchAndReplace)
{
    CMbString s("a\tb\tc");
    EXPECT_EQ(s.ExpandTab(4), 2);
    EXPECT_EQ(text(s), "a    b    c");

    s = CMbString("abab");
    EXPECT_EQ(s.Replace("ab", "xaby", -1), 2);
    EXPECT_EQ(text(s), "xabyxaby");
    EXPECT_EQ(s.Replace('a', 'a', -1), 2);
    EXPECT_EQ(s.Replace('a', 'z', 1), 1);
    EXPECT_EQ(text(s), "xzbyxaby");
    EXPECT_EQ(s.Delete("by", -1), 2);
    EXPECT_EQ(text(s), "xzxa");
    EXPECT_EQ(s.Replace("", "q", -1), 0);

    s = CMbString((D + "\\" + D).c_str());
    EXPECT_EQ(s.Delete('\\', -1), 1);
    EXPECT_EQ(text(s), D + D);
    EXPECT_EQ(CMbString((D + "ab").c_str()).cFind("b"), 2);
}

TEST_F(MbString, Classification)
{
    const CMbString s(("A1 " + D + "\x81\x60" "\x82\x60").c_str());  // U+FF5E, U+FF21
    EXPECT_NE(s.bIsUpper(0), 0);
    EXPECT_NE(s.bIsDigit(1), 0);
    EXPECT_NE(s.bIsBlank(2), 0);
    EXPECT_NE(s.bIsAlpha(4), 0);  // the ideograph, asked by its trail byte
    EXPECT_EQ(s.cIsUpper(3), 0);
    EXPECT_NE(s.cIsUpper(5), 0);
    EXPECT_EQ(s.bIsAlnum(99), 0);
    EXPECT_EQ(s.bIsPrintable(0), 1);
}

TEST_F(MbString, LoneLeadByteAtTheEnd)
{
    CMbString s("ab\x95");
    EXPECT_EQ(s.GetCharNum(), 3);
    EXPECT_EQ(s.CharToByteIndex(2), 2);
    EXPECT_EQ(text(s.bRight(1)), "\x95");
    EXPECT_EQ(s.bDelete(2, 1), 1);
    EXPECT_EQ(text(s), "ab");
}

// Random texts of ASCII, half-width katakana and double-byte characters, with the byte
// offset of each character as Python's cp932 codec decodes them. The page holds the
// NEC-selected IBM extensions twice (rows 0xED-0xEE and 0xFA-0xFC); Python's encoder picks
// the first, the system the second, so the samples are written with the second.
struct Sample {
    std::string bytes;
    std::u16string wide;  // the text as Python decodes it
    std::vector<int> starts;
};

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<Sample> pythonSamples()
{
    const char* script =
        "import random\n"
        "r = random.Random(7)\n"
        "pool = [chr(c) for c in range(0x20, 0x7f)] + [chr(c) for c in range(0xff61, 0xffa0)]\n"
        "pool += [c for c in (chr(x) for x in range(0x3000, 0x9fff)) if len(c.encode('cp932', 'ignore')) == 2]\n"
        "pool += ['\\uff1d', '\\u8868', '\\u30bd']\n"
        "ibm = {}\n"
        "for code in range(0xfa40, 0xfcfc):\n"
        "    try: ibm.setdefault(code.to_bytes(2, 'big').decode('cp932'), code.to_bytes(2, 'big'))\n"
        "    except UnicodeDecodeError: pass\n"
        "def enc(c):\n"
        "    b = c.encode('cp932')\n"
        "    return ibm[c] if b[0] in (0xed, 0xee) else b\n"
        "for _ in range(200):\n"
        "    chars = [r.choice(pool) for _ in range(r.randint(1, 12))]\n"
        "    b = b''.join(enc(c) for c in chars)\n"
        "    starts, at = [], 0\n"
        "    for c in chars:\n"
        "        starts.append(at); at += len(enc(c))\n"
        "    assert b.decode('cp932') == ''.join(chars)\n"
        "    print(b.hex(), b.decode('cp932').encode('utf-16-le').hex(), *starts)\n";
    std::unique_ptr<FILE, int (*)(FILE*)> out(
        popen(("/usr/bin/python3 -c \"" + std::string(script).replace(0, 0, "") + "\"").c_str(), "r"),
        pclose);
    std::vector<Sample> samples;
    if (!out) {
        return samples;
    }
    char line[4096];
    while (fgets(line, sizeof line, out.get())) {
        std::istringstream in(line);
        std::string hex, wideHex;
        in >> hex >> wideHex;
        Sample s;
        s.bytes = fromHex(hex);
        const std::string wideBytes = fromHex(wideHex);
        for (size_t i = 0; i + 1 < wideBytes.size(); i += 2) {
            s.wide += char16_t(uint8_t(wideBytes[i]) | uint8_t(wideBytes[i + 1]) << 8);
        }
        for (int at; in >> at;) {
            s.starts.push_back(at);
        }
        samples.push_back(s);
    }
    return samples;
}

const std::vector<Sample>& samples()
{
    static const std::vector<Sample> all = pythonSamples();
    return all;
}

// Where the characters of a sample begin and end, by Python's decoding.
struct Boundaries {
    const Sample& sample;
    int bytes() const { return int(sample.bytes.size()); }
    // The first byte of the character holding byte b.
    int startOf(int b) const
    {
        int found = 0;
        for (int at : sample.starts) {
            if (at <= b) {
                found = at;
            }
        }
        return found;
    }
    // The byte behind the character holding byte b.
    int endOf(int b) const
    {
        for (int at : sample.starts) {
            if (at > b) {
                return at;
            }
        }
        return bytes();
    }
    bool isStart(int b) const
    {
        return std::find(sample.starts.begin(), sample.starts.end(), b) != sample.starts.end();
    }
    bool single(int at) const { return endOf(at) - at == 1; }
};

TEST_F(MbString, AgreesWithPythonCodecs)
{
    ASSERT_EQ(samples().size(), 200u);
    for (const Sample& sample : samples()) {
        const CMbString s(sample.bytes.c_str());
        const int chars = int(sample.starts.size());
        const int bytes = int(sample.bytes.size());
        ASSERT_EQ(s.GetCharNum(), chars);
        auto start = [&](int c) { return c >= chars ? bytes : sample.starts[size_t(c)]; };
        for (int c = 0; c <= chars; ++c) {
            EXPECT_EQ(s.CharToByteIndex(c), start(c));
            EXPECT_EQ(text(s.cLeft(c)), sample.bytes.substr(0, size_t(start(c))));
            EXPECT_EQ(text(s.cRight(c)), sample.bytes.substr(size_t(start(chars - c))));
            EXPECT_EQ(text(s.cMid(c, 2)), sample.bytes.substr(size_t(start(c)), size_t(start(c + 2) - start(c))));
            CMbString d(s);
            d.cDelete(c, 1);
            EXPECT_EQ(text(d), sample.bytes.substr(0, size_t(start(c))) + sample.bytes.substr(size_t(start(c + 1))));
        }
        for (int c = 0; c < chars; ++c) {
            const int b = start(c);
            EXPECT_EQ(s.bIsLead(b), start(c + 1) - b == 2 ? 1 : 0);
            if (start(c + 1) - b == 2) {
                EXPECT_EQ(s.bIsTrail(b + 1), 1);
                EXPECT_EQ(s.ByteToCharIndex(b + 1), c);
                EXPECT_EQ(text(s.bLeft(b + 1)), sample.bytes.substr(0, size_t(b + 2)));
                EXPECT_EQ(text(s.bMid(b + 1, 1)), sample.bytes.substr(size_t(b), 2));
            }
            EXPECT_EQ(s.ByteToCharIndex(b), c);
        }
    }
}

// bRight and bDelete at every byte index and count: what they take is the smallest run of
// whole characters that covers the bytes asked for, cut at the text's end.
TEST_F(MbString, ByteEditsAgreeWithPython)
{
    ASSERT_EQ(samples().size(), 200u);
    for (const Sample& sample : samples()) {
        const Boundaries at{sample};
        const CMbString s(sample.bytes.c_str());
        const int bytes = at.bytes();
        for (int n = -1; n <= bytes + 1; ++n) {
            const int from = bytes - std::clamp(n, 0, bytes);
            const int whole = from < bytes ? at.startOf(from) : bytes;
            ASSERT_EQ(text(s.bRight(n)), sample.bytes.substr(size_t(whole))) << n;
        }
        for (int i = -1; i <= bytes; ++i) {
            for (int n = -1; n <= bytes - i + 1; ++n) {
                CMbString d(s);
                const int deleted = d.bDelete(i, n);
                if (i < 0 || i >= bytes || n < 1) {
                    ASSERT_EQ(deleted, n);
                    ASSERT_EQ(text(d), sample.bytes);
                    continue;
                }
                const int first = at.startOf(i);
                const int end = i + n - 1 < bytes ? at.endOf(i + n - 1) : bytes;
                ASSERT_EQ(deleted, end - first) << i << " " << n;
                ASSERT_EQ(text(d), sample.bytes.substr(0, size_t(first)) + sample.bytes.substr(size_t(end)));
            }
        }
    }
}

// Searches match whole characters only: a byte value or a run of bytes is found where a
// character of the decoded text begins, never inside one.
TEST_F(MbString, FindIndexesAgreeWithPython)
{
    ASSERT_EQ(samples().size(), 200u);
    for (const Sample& sample : samples()) {
        const Boundaries at{sample};
        const CMbString s(sample.bytes.c_str());
        for (int ch = 1; ch < 256; ++ch) {
            int first = -1, last = -1;
            for (int start : sample.starts) {
                if (at.single(start) && uint8_t(sample.bytes[size_t(start)]) == ch) {
                    first = first < 0 ? start : first;
                    last = start;
                }
            }
            ASSERT_EQ(s.Find(char(ch)), first) << ch;
            ASSERT_EQ(s.bFind(char(ch)), first) << ch;
            ASSERT_EQ(s.ReverseFind(char(ch)), last) << ch;
            const char set[] = {char(ch), '\0'};
            ASSERT_EQ(s.FindOneOf(set), first) << ch;
        }
        // Every run of one to three bytes of the text, from any byte, trail bytes included.
        for (int b = 0; b < at.bytes(); ++b) {
            for (size_t k = 1; k <= 3 && b + k <= sample.bytes.size(); ++k) {
                const std::string part = sample.bytes.substr(size_t(b), k);
                int expected = -1;
                int character = -1;
                for (size_t c = 0; c < sample.starts.size(); ++c) {
                    if (sample.bytes.compare(size_t(sample.starts[c]), k, part) == 0) {
                        expected = sample.starts[c];
                        character = int(c);
                        break;
                    }
                }
                ASSERT_EQ(s.Find(part.c_str()), expected) << b << " " << k;
                ASSERT_EQ(s.cFind(part.c_str()), character) << b << " " << k;
            }
        }
    }
}

// The wide constructor, AllocSysString and SetSysString encode and decode as Python's
// cp932 codec does, and a text survives the way to a system string and back.
TEST_F(MbString, SystemStringsAgreeWithPython)
{
    ASSERT_EQ(samples().size(), 200u);
    BSTR target = SysAllocString(u"previous text");
    for (const Sample& sample : samples()) {
        const VexiCString fromWide(reinterpret_cast<const unsigned short*>(sample.wide.c_str()));
        ASSERT_EQ(text(fromWide), sample.bytes);
        const CMbString s(sample.bytes.c_str());
        BSTR fresh = s.AllocSysString();
        ASSERT_EQ(std::u16string(fresh, SysStringLen(fresh)), sample.wide);
        SysFreeString(fresh);
        ASSERT_EQ(s.SetSysString(&target), target);
        ASSERT_EQ(std::u16string(target, SysStringLen(target)), sample.wide);
        ASSERT_EQ(text(VexiCString(reinterpret_cast<const unsigned short*>(target))), sample.bytes);
    }
    SysFreeString(target);
    // The first of the two codes of U+7E8A reads as the character and is written back as
    // the second.
    const VexiCString nec("\xED\x40");
    BSTR b = nec.AllocSysString();
    EXPECT_EQ(std::u16string(b), u"\u7E8A");
    EXPECT_EQ(text(VexiCString(reinterpret_cast<const unsigned short*>(b))), "\xFA\x5C");
    SysFreeString(b);
}

}  // namespace
