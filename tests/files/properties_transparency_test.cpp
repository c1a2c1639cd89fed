/*
 * Checks the transparency property, which holds either a palette alpha table, a gray alpha table
 * or a list of key colors. The kind chosen at construction decides which calls act: setters of
 * another kind change nothing and their getters return false. Key colors also remember their entry
 * size, taken from the pointer type passed to the setter, and come back only through a matching
 * getter. Copies take over the kind and own their tables.
 */
#include "imaging/core/codec/format_codec_transparency.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>

using namespace Pixa;

namespace {

// A falling ramp gives every index its own alpha, and 255 - i never equals i, so a shifted,
// partial or index-filled table cannot pass for a correct copy.
std::array<unsigned char, 256> rampAlphas()
{
    std::array<unsigned char, 256> alphas;
    for (int i = 0; i < 256; ++i)
        alphas[i] = static_cast<unsigned char>(255 - i);
    return alphas;
}

}  // namespace

TEST(FormatCodecTransparency, AlphaTablesAnswerOnlyTheirKind)
{
    const auto alphas = rampAlphas();
    std::array<unsigned char, 256> out{};
    // The getter returns true although no table was set: its result speaks for the kind, not for
    // the presence of data. The entry count tells whether there is a table.
    FormatCodecTransparency palette(FormatCodecTransparency::kPaletteAlphas);
    EXPECT_TRUE(palette.getPaletteAlphas(out.data())) << "an unset table copies nothing";
    EXPECT_EQ(palette.getNumEntries(), 0);

    const uint32_t keys[] = {0x00FF00FF};
    palette.setKeyColors(1, keys);
    palette.setGrayAlphas(alphas.data());
    EXPECT_EQ(palette.getNumEntries(), 0) << "setters of another kind are ignored";

    palette.setPaletteAlphas(alphas.data());
    EXPECT_EQ(palette.getNumEntries(), 256);
    // Alpha tables report 0 bits per entry; the tests below see an entry size only with key
    // colors.
    EXPECT_EQ(palette.getBitsPerEntry(), 0);
    uint32_t keyOut[1] = {};
    EXPECT_FALSE(palette.getKeyColors(keyOut));
    EXPECT_FALSE(palette.getGrayAlphas(out.data()));
    ASSERT_TRUE(palette.getPaletteAlphas(out.data()));
    EXPECT_EQ(out, alphas);

    FormatCodecTransparency gray(FormatCodecTransparency::kGrayAlphas);
    gray.setPaletteAlphas(alphas.data());
    EXPECT_EQ(gray.getNumEntries(), 0);
    gray.setGrayAlphas(alphas.data());
    // The buffer still holds the same ramp from the palette check, so it is cleared to prove that
    // the gray getter writes it.
    out.fill(0);
    ASSERT_TRUE(gray.getGrayAlphas(out.data()));
    EXPECT_EQ(out, alphas);
    EXPECT_FALSE(gray.getPaletteAlphas(out.data()));
}

TEST(FormatCodecTransparency, KeyColorsComeBackOnlyInTheirEntrySize)
{
    FormatCodecTransparency t(FormatCodecTransparency::kKeyColors);
    const uint64_t wide[] = {0x0102030405060708ull, 0xFFFFull};
    const uint32_t words[] = {0x7F7FFFFF};
    const uint16_t halves[] = {1, 2, 3};
    uint64_t wideOut[2] = {};
    uint32_t wordOut[1] = {};
    uint16_t halfOut[3] = {};
    unsigned char bytesOut[3] = {};

    // The pointer type selects the overload and with it the entry size, here 64 bits. The count is
    // in entries, not bytes.
    t.setKeyColors(2, wide);
    EXPECT_EQ(t.getNumEntries(), 2);
    EXPECT_EQ(t.getBitsPerEntry(), 64);
    EXPECT_FALSE(t.getKeyColors(wordOut));
    EXPECT_FALSE(t.getKeyColors(halfOut));
    EXPECT_FALSE(t.getKeyColors(bytesOut));
    ASSERT_TRUE(t.getKeyColors(wideOut));
    EXPECT_EQ(wideOut[0], wide[0]);
    EXPECT_EQ(wideOut[1], wide[1]);

    // A new list replaces both the old entries and their size, so the 64-bit getter that worked a
    // moment ago is now refused.
    t.setKeyColors(1, words);
    EXPECT_EQ(t.getBitsPerEntry(), 32);
    EXPECT_FALSE(t.getKeyColors(wideOut));
    ASSERT_TRUE(t.getKeyColors(wordOut));
    EXPECT_EQ(wordOut[0], 0x7F7FFFFFu);

    t.setKeyColors(3, halves);
    ASSERT_TRUE(t.getKeyColors(halfOut));
    EXPECT_EQ(halfOut[2], 3);

    unsigned char alphas[256] = {};
    EXPECT_FALSE(t.getPaletteAlphas(alphas));
    EXPECT_FALSE(t.getGrayAlphas(alphas));
}

TEST(FormatCodecTransparency, TwentyFourBitKeysAsBytesOrColors)
{
    FormatCodecTransparency t(FormatCodecTransparency::kKeyColors);
    // Three bytes make one entry, so a count of 2 reads six bytes.
    const unsigned char rgb[] = {10, 20, 30, 40, 50, 60};
    t.setKeyColors(2, rgb);
    EXPECT_EQ(t.getBitsPerEntry(), 24);
    unsigned char bytes[6] = {};
    ASSERT_TRUE(t.getKeyColors(bytes));
    EXPECT_EQ(std::memcmp(bytes, rgb, sizeof rgb), 0);
    RgbColor colors[2];
    ASSERT_TRUE(t.getKeyColors(colors));
    // Each byte triple becomes red, green and blue in that order, and the fourth component is 0.
    EXPECT_EQ(colors[0], RgbColor(10, 20, 30, 0));
    EXPECT_EQ(colors[1], RgbColor(40, 50, 60, 0));

    // An empty 24-bit list: the colour form answers, the byte form does not.
    t.setKeyColors(0, rgb);
    EXPECT_EQ(t.getNumEntries(), 0);
    EXPECT_TRUE(t.getKeyColors(colors));
    EXPECT_FALSE(t.getKeyColors(bytes));

    // A count that cannot describe a table leaves an empty one.
    t.setKeyColors(-5, rgb);
    EXPECT_EQ(t.getNumEntries(), 0);
    // The cast picks the 24-bit overload; a bare nullptr would fit several pointer types and be
    // ambiguous.
    t.setKeyColors(3, static_cast<const unsigned char*>(nullptr));
    EXPECT_EQ(t.getNumEntries(), 0);
    EXPECT_FALSE(t.getKeyColors(bytes));
}

TEST(FormatCodecTransparency, CopiesOwnTheirTables)
{
    const auto alphas = rampAlphas();
    auto original = std::make_unique<FormatCodecTransparency>(FormatCodecTransparency::kPaletteAlphas);
    original->setPaletteAlphas(alphas.data());

    std::unique_ptr<FormatCodecPropertyInterface> clone(original->clone());
    FormatCodecTransparency copy(*original);
    // The target starts with another kind and a filled list, so assignment has to replace the
    // kind, the count and the table together.
    FormatCodecTransparency assigned(FormatCodecTransparency::kKeyColors);
    const uint32_t keys[] = {1, 2};
    assigned.setKeyColors(2, keys);
    assigned = *original;

    const std::array<unsigned char, 256> zeros{};
    // Zeroing the source table before destroying it exposes a copy that shares storage instead of
    // owning it.
    original->setPaletteAlphas(zeros.data());
    original.reset();

    const auto* cloned = dynamic_cast<const FormatCodecTransparency*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    // as_const gives all three pointers the same const type, which the braced list needs for its
    // type to be deduced.
    for (const FormatCodecTransparency* t : {cloned, &std::as_const(copy), &std::as_const(assigned)}) {
        std::array<unsigned char, 256> out{};
        EXPECT_EQ(t->getKind(), FormatCodecTransparency::kPaletteAlphas);
        EXPECT_EQ(t->getNumEntries(), 256);
        ASSERT_TRUE(t->getPaletteAlphas(out.data()));
        EXPECT_EQ(out, alphas);
    }
}
