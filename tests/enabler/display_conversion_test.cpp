// The display conversion filters: every organisation of RGB, palette and gray rows checked
// against a byte reorder written here, packed rows that end where they should, valid-data
// spans, and inputs the filters cannot convert.

#include "enabler/render/display_conversion.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"
#include "tests/pipeline/fake_rows.h"

#include <gtest/gtest.h>

#include <string>

using namespace PixaTest;

namespace {

// The host's organisations as the order of R, G, B, A in each output pixel.
std::string layoutOf(int organization)
{
    switch (organization) {
    case 3: return "RGBA";
    case 4: return "BGRA";
    case 5: return "ARGB";
    case 6: return "ABGR";
    case 7: return "BGR";
    case 8: return "RGB";
    default: return "";
    }
}

Bytes reordered(const std::vector<Pixa::RgbColor>& pixels, int organization)
{
    Bytes out;
    for (const Pixa::RgbColor& c : pixels)
        for (char channel : layoutOf(organization))
            out.push_back(channel == 'R' ? c.red : channel == 'G' ? c.green : channel == 'B' ? c.blue : c.alpha);
    return out;
}

// One row pulled into a buffer prefilled with 0xEE, so that bytes the filter must not
// touch are seen; the whole buffer comes back.
Bytes pullRow(Pixa::RowProviderInterface& rows)
{
    Pixa::DataBuffer row(rows.bytesPerRow() + 16);
    std::fill(row.data(), row.data() + row.numBytes(), 0xEE);
    rows.getNextRow(row);
    return Bytes(row.data(), row.data() + row.numBytes());
}

MemoryRows* rgbRows(const std::vector<Pixa::RgbColor>& pixels, bool* deleted = nullptr)
{
    Bytes row;
    for (const Pixa::RgbColor& c : pixels)
        row.insert(row.end(), {c.red, c.green, c.blue, c.alpha});
    return new MemoryRows(Pixa::RgbModel(32), int(pixels.size()), {row, row}, deleted);
}

// Rows whose only valid pixels are columns 2 to 4; the span is read once per reset.
class SpannedRows : public MemoryRows {
public:
    using MemoryRows::MemoryRows;
    bool hasSpans() override { return true; }
    int numSpans() override { return 1; }
    bool getNextSpan(int& start, int& length) override
    {
        if (m_read)
            return false;
        m_read = true;
        start = 2;
        length = 3;
        return true;
    }
    void reset() override
    {
        MemoryRows::reset();
        m_read = false;
    }

private:
    bool m_read = false;
};

const std::vector<Pixa::RgbColor> kTwoPixels = {{10, 20, 30, 255}, {1, 2, 3, 0}};

}  // namespace

TEST(DisplayConversion, RgbRowsTakeEveryOrganisation)
{
    // The worked bytes, beside the reorder: code 5 of the two pixels.
    EXPECT_EQ(reordered(kTwoPixels, 5), (Bytes{255, 10, 20, 30, 0, 1, 2, 3}));
    for (DrGiImageOrg organization : {kDrGiRGBA, kDrGiBGRA, kDrGiARGB, kDrGiABGR, kDrGiBGR, kDrGiRGB}) {
        SCOPED_TRACE(organization);
        const Bytes expected = reordered(kTwoPixels, organization);
        const bool packed = organization >= 7;

        ConvertRgbaOrgA a(rgbRows(kTwoPixels), organization);
        ASSERT_TRUE(a.isValid());
        EXPECT_EQ(a.size(), Pixa::Size(packed ? 6 : 2, 2));
        EXPECT_EQ(a.dataModel()->dataModelType(),
                  packed ? Pixa::DataModelAttributes::kGeneric : Pixa::DataModelAttributes::kRgbModel);
        const Bytes rowA = pullRow(a);
        EXPECT_EQ(Bytes(rowA.begin(), rowA.begin() + long(expected.size())), expected);
        EXPECT_EQ(a.rowsRemaining(), 1);

        ConvertRgbaOrg b(rgbRows(kTwoPixels), organization);
        const Bytes rowB = pullRow(b);
        EXPECT_EQ(Bytes(rowB.begin(), rowB.begin() + long(expected.size())), expected);
    }
}

TEST(DisplayConversion, PackedRowsEndAfterThreeBytesAPixel)
{
    const std::vector<Pixa::RgbColor> five(5, Pixa::RgbColor(7, 8, 9, 255));
    const Pixa::RgbColor palette[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    for (DrGiImageOrg organization : {kDrGiBGR, kDrGiRGB}) {
        ConvertRgbaOrgA rgb(rgbRows(five), organization);
        ConvertPaletteOrgA indexed(
            new MemoryRows(Pixa::RgbPaletteModel(2, palette), 5, {Bytes{0, 1, 0, 1, 1}}), organization);
        for (Pixa::RowProviderInterface* rows : {static_cast<Pixa::RowProviderInterface*>(&rgb),
                                                 static_cast<Pixa::RowProviderInterface*>(&indexed)}) {
            const Bytes row = pullRow(*rows);
            EXPECT_NE(row[14], 0xEE) << organization;
            for (size_t i = 15; i < row.size(); ++i)
                ASSERT_EQ(row[i], 0xEE) << organization << " byte " << i;
        }
    }
}

TEST(DisplayConversion, PaletteAndGrayRowsExpandThroughTheTable)
{
    const Pixa::RgbColor entries[3] = {{0, 0, 0, 255}, {200, 100, 50, 128}, {9, 9, 9, 255}};
    Pixa::RgbGrayModel gray;
    gray.setAlpha(3, 0);
    for (DrGiImageOrg organization : {kDrGiRGBA, kDrGiBGRA, kDrGiARGB, kDrGiABGR, kDrGiBGR, kDrGiRGB}) {
        SCOPED_TRACE(organization);
        ConvertPaletteOrgA indexed(new MemoryRows(Pixa::RgbPaletteModel(3, entries), 3, {Bytes{1, 2, 0}}),
                                   organization);
        ASSERT_TRUE(indexed.isValid());
        const Bytes expected = reordered({entries[1], entries[2], entries[0]}, organization);
        const Bytes row = pullRow(indexed);
        EXPECT_EQ(Bytes(row.begin(), row.begin() + long(expected.size())), expected);

        // Gray levels carry their model's alpha.
        ConvertPaletteOrgA levels(new MemoryRows(gray, 2, {Bytes{7, 3}}), organization);
        ASSERT_TRUE(levels.isValid());
        const Bytes grayRow = pullRow(levels);
        const Bytes grayExpected = reordered({{7, 7, 7, 255}, {3, 3, 3, 0}}, organization);
        EXPECT_EQ(Bytes(grayRow.begin(), grayRow.begin() + long(grayExpected.size())), grayExpected);
    }
    // The worked values.
    EXPECT_EQ(reordered({entries[1]}, 5), (Bytes{128, 200, 100, 50}));
    EXPECT_EQ(reordered({{7, 7, 7, 255}}, 6), (Bytes{255, 7, 7, 7}));
}

TEST(DisplayConversion, OnlyPixelsInsideTheSpansAreReordered)
{
    Bytes pixels;
    for (int x = 0; x < 10; ++x)
        pixels.insert(pixels.end(), {uint8_t(x), 100, uint8_t(200 + x), 255});
    auto* rows = new SpannedRows(Pixa::RgbModel(32), 10, {pixels});
    ConvertRgbaOrgA filter(rows, kDrGiBGRA);
    ASSERT_TRUE(filter.hasSpans());
    const Bytes row = pullRow(filter);
    for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x <= 4;
        EXPECT_EQ(row[size_t(4 * x)], inside ? 200 + x : x) << x;
        EXPECT_EQ(row[size_t(4 * x + 2)], inside ? x : 200 + x) << x;
    }
    // The consumer reads the same spans again after the row.
    int start = 0, length = 0;
    EXPECT_TRUE(filter.getNextSpan(start, length));
    EXPECT_EQ(start, 2);
}

TEST(DisplayConversion, PackedSpansCountBytes)
{
    ConvertRgbaOrgA filter(new SpannedRows(Pixa::RgbModel(32), 10, {Bytes(40)}), kDrGiBGR);
    int start = 0, length = 0;
    ASSERT_TRUE(filter.getNextSpan(start, length));
    // The input's span, (2, 3) in pixels.
    EXPECT_EQ(start, 6);
    EXPECT_EQ(length, 9);
    EXPECT_FALSE(filter.getNextSpan(start, length));

    // Without spans of the input, a packed palette row is one span of its bytes; with them,
    // the palette rows' spans count bytes too, so that what lies outside the image stays
    // marked however the pixels are laid out.
    const Pixa::RgbColor entries[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    ConvertPaletteOrgA indexed(new MemoryRows(Pixa::RgbPaletteModel(2, entries), 5, {Bytes{0, 1, 0, 1, 1}}), kDrGiRGB);
    EXPECT_FALSE(indexed.hasSpans());
    ASSERT_TRUE(indexed.getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 15);
    ConvertPaletteOrgA spanned(new SpannedRows(Pixa::RgbPaletteModel(2, entries), 10, {Bytes(10)}), kDrGiBGR);
    EXPECT_TRUE(spanned.hasSpans());
    EXPECT_EQ(spanned.numSpans(), 1);
    ASSERT_TRUE(spanned.getNextSpan(start, length));
    EXPECT_EQ(start, 6);
    EXPECT_EQ(length, 9);
    EXPECT_TRUE(filter.hasSpans());
}

TEST(DisplayConversion, InputsThatCannotBeConvertedAreRefusedAndFreed)
{
    // Sixteen-bit samples without a colour model convert to nothing.
    const Pixa::DataModel raw(Pixa::DataModelAttributes::kSixteenBit, 16);
    bool deleted = false;
    {
        ConvertRgbaOrgA filter(new MemoryRows(raw, 4, {Bytes(8)}, &deleted), kDrGiBGRA);
        EXPECT_FALSE(filter.isValid());
    }
    EXPECT_TRUE(deleted);

    deleted = false;
    {
        ConvertPaletteOrgA filter(rgbRows(kTwoPixels, &deleted), kDrGiBGRA);
        EXPECT_FALSE(filter.isValid());
    }
    EXPECT_TRUE(deleted);

    deleted = false;
    try {
        ConvertRgbaOrg filter(new MemoryRows(raw, 4, {Bytes(8)}, &deleted), kDrGiBGRA);
        ADD_FAILURE() << "no exception";
    } catch (Pixa::PIXAException* e) {
        EXPECT_NE(std::string(e->getMessage().c_str()).find("No valid inputs"), std::string::npos);
        delete e;
    }
    EXPECT_TRUE(deleted);
}
