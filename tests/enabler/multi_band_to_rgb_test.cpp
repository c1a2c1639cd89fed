// Bands joined into RGB rows: the output size, the channels that borrow another's input
// for every pattern of missing bands, the fill level, refused bands, and three bands
// beside libvips's bandjoin with an opaque alpha band.
#include "enabler/render/multi_band_to_rgb.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/fixture_files.h"
#include "tests/support/whole_row_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Level = std::function<uint8_t(int x, int y)>;

// Gray rows of a level function; says when it is deleted.
class GrayRows : public PixaTest::WholeRowProvider {
public:
    // The optional flag lets a test watch ownership: it is written when the object goes, so it
    // must outlive the rows. With valid false the object still has a size and rows, and only
    // isValid() turns a reader away.
    GrayRows(int width, int height, Level level, bool* deleted = nullptr, bool valid = true)
        : m_width(width), m_height(height), m_level(std::move(level)), m_deleted(deleted), m_valid(valid)
    {
    }
    // The filter is given raw pointers, so this flag is how a test learns that it deleted what it
    // was handed.
    ~GrayRows() override
    {
        if (m_deleted)
            *m_deleted = true;
    }
    // Writes one byte per pixel, so the buffer needs at least m_width bytes. Advancing m_next is
    // what brings rowsRemaining() down to 0; a reader that goes past that would get levels for
    // rows below the image.
    void getNextRow(Pixa::DataBuffer& row) override
    {
        for (int x = 0; x < m_width; ++x)
            row.data()[x] = m_level(x, m_next);
        ++m_next;
    }
    int rowsRemaining() override { return m_height - m_next; }
    Pixa::Size size() override { return Pixa::Size(m_width, m_height); }
    const Pixa::DataModel* dataModel() override { return &m_model; }
    int bytesPerRow() override { return m_width; }
    bool isValid() override { return m_valid; }

private:
    int m_width;
    int m_height;
    Level m_level;
    bool* m_deleted;
    bool m_valid;
    int m_next = 0;
    Pixa::RgbGrayModel m_model;
};

// A band of one level everywhere, so that a wrong channel shows at whichever pixel is looked at.
Level constant(uint8_t v)
{
    return [v](int, int) { return v; };
}

// The filter's whole output with the row padding left out, so a pixel's place follows from the
// width alone.
struct Pixels {
    Pixa::Size size;
    std::vector<uint8_t> bytes;  // 4 per pixel
    // For a width of 5, pixel (4, 2) starts at byte (2 * 5 + 4) * 4 = 56. Nothing checks the
    // range, so tests compare the size before they ask for a pixel.
    const uint8_t* at(int x, int y) const { return &bytes[(size_t(y) * size.width + x) * 4]; }
};

// Runs the filter to its end, which uses it up: a filter can be drained once. The size is taken
// before the first row is read, and the rows remaining must agree with it at that point.
Pixels drain(MultiBandToRGB& filter)
{
    Pixels out{filter.size(), {}};
    EXPECT_GE(filter.bytesPerRow(), out.size.width * 4);
    Pixa::DataBuffer row(filter.bytesPerRow());
    EXPECT_EQ(filter.rowsRemaining(), out.size.height);
    while (filter.rowsRemaining() > 0) {
        filter.getNextRow(row);
        // Only width * 4 bytes are kept of each row, since bytesPerRow() may be larger and the
        // rest is no part of the picture.
        out.bytes.insert(out.bytes.end(), row.data(), row.data() + out.size.width * 4);
    }
    return out;
}

Pixa::ImagePixel fillOf(uint8_t level)
{
    // The multiplication repeats the level in the three low bytes: 77 is 0x4d and gives
    // 0xff4d4d4d. With the three alike, the order of the colour bytes does not matter.
    return Pixa::ImagePixel(Pixa::DataModelAttributes::kThirtyTwoBit, 0xff000000u | level * 0x010101u);
}

TEST(MultiBandToRgb, ThreeBandsOfDifferentSizesGiveTheLeastSize)
{
    // The levels wrap at 256: red at (99, 79) is 99 + 237 = 336, stored as 80. The same functions
    // give the expected values below, so the wrap falls on both sides alike.
    const Level red = [](int x, int y) { return uint8_t(x + 3 * y); };
    const Level green = [](int x, int y) { return uint8_t(200 - x + y); };
    const Level blue = [](int x, int y) { return uint8_t(x * y); };
    // The least width is min(100, 120, 100) = 100 and the least height min(80, 90, 100) = 80. The
    // larger bands are cut at the right and the bottom, not scaled, as pixel (x, y) is compared
    // with each band's own (x, y).
    MultiBandToRGB filter(new GrayRows(100, 80, red), new GrayRows(120, 90, green), new GrayRows(100, 100, blue),
                          fillOf(0));
    EXPECT_TRUE(filter.isValid());
    const auto* model = filter.dataModel();
    ASSERT_NE(dynamic_cast<const Pixa::RgbModel*>(model), nullptr);
    EXPECT_EQ(model->basicPixelType(), Pixa::DataModelAttributes::kThirtyTwoBit);
    EXPECT_EQ(model->bitsUsed(), 32);
    const Pixels out = drain(filter);
    ASSERT_EQ(out.size, Pixa::Size(100, 80));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t* p = out.at(x, y);
            ASSERT_EQ(p[0], red(x, y));
            ASSERT_EQ(p[1], green(x, y)) << x << ',' << y;
            ASSERT_EQ(p[2], blue(x, y));
            ASSERT_EQ(p[3], 255);
        }
}

TEST(MultiBandToRgb, LevelsPassUnchanged)
{
    // Three levels far apart, so that swapped channels or a level altered on the way cannot pass.
    MultiBandToRGB filter(new GrayRows(3, 2, constant(17)), new GrayRows(3, 2, constant(200)),
                          new GrayRows(3, 2, constant(3)), fillOf(0));
    const Pixels out = drain(filter);
    for (size_t k = 0; k < out.bytes.size(); k += 4)
        EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin() + long(k), out.bytes.begin() + long(k) + 4),
                  (std::vector<uint8_t>{17, 200, 3, 255}));
}

// Every pattern of present bands, each band of its own size and level: missing channels
// hold the fill level, the size is the least of the bands given.
TEST(MultiBandToRgb, MissingChannelsHoldTheFillLevel)
{
    // No band is least in both directions. With all three present the width 6 comes from the
    // second and the height 5 from the third, so the size cannot be taken from one band alone.
    const Pixa::Size sizes[3] = {Pixa::Size(9, 7), Pixa::Size(6, 8), Pixa::Size(8, 5)};
    const uint8_t levels[3] = {40, 120, 220};
    // Bit 4 stands for the first band, 2 for the second and 1 for the third. Pattern 5 gives the
    // first and third, so the size is min(9, 8) by min(7, 5), that is 8 x 5. Pattern 0 is left out
    // because a filter without bands throws.
    for (int pattern = 1; pattern < 8; ++pattern)
        for (uint8_t fill : {uint8_t(0), uint8_t(77)}) {
            Pixa::RowProviderInterface* bands[3] = {};
            // Larger than each band, so the first one present replaces it in both directions.
            Pixa::Size least(1000, 1000);
            for (int c = 0; c < 3; ++c)
                if (pattern & (4 >> c)) {
                    bands[c] = new GrayRows(sizes[c].width, sizes[c].height, constant(levels[c]));
                    least = Pixa::Size(std::min(least.width, sizes[c].width), std::min(least.height, sizes[c].height));
                }
            MultiBandToRGB filter(bands[0], bands[1], bands[2], fillOf(fill));
            const Pixels out = drain(filter);
            SCOPED_TRACE("pattern " + std::to_string(pattern) + " fill " + std::to_string(fill));
            ASSERT_EQ(out.size, least);
            // Neither fill level is among the band levels, so a channel that borrowed from a
            // neighbour instead of taking the fill would be seen.
            for (size_t k = 0; k < out.bytes.size(); k += 4)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out.bytes[k + size_t(c)], (pattern & (4 >> c)) ? levels[c] : fill) << c;
        }
}

TEST(MultiBandToRgb, RefusedBandsCountAsMissingAndAreDeleted)
{
    bool invalidDeleted = false;
    bool genericDeleted = false;
    // Generic samples have no gray meaning: no conversion takes them.
    class GenericRows : public GrayRows {
    public:
        using GrayRows::GrayRows;
        const Pixa::DataModel* dataModel() override { return &m_generic; }

    private:
        Pixa::DataModel m_generic{Pixa::DataModelAttributes::kGeneric, Pixa::DataModelAttributes::kEightBit, 8};
    };
    {
        // The refused bands would change the size if they counted: the generic one is 2 x 2 and
        // the invalid one 4 x 4, yet the output is to be 5 x 3, the second band's own size.
        MultiBandToRGB filter(new GrayRows(4, 4, constant(9), &invalidDeleted, false), new GrayRows(5, 3, constant(60)),
                              new GenericRows(2, 2, constant(1), &genericDeleted), fillOf(0));
        EXPECT_TRUE(filter.isValid());
        const Pixels out = drain(filter);
        ASSERT_EQ(out.size, Pixa::Size(5, 3));
        EXPECT_EQ(out.at(4, 2)[0], 0);
        EXPECT_EQ(out.at(4, 2)[1], 60);
        EXPECT_EQ(out.at(4, 2)[2], 0);
        // A refused band is not deleted at once but stays until the filter goes at the end of this
        // block.
        EXPECT_FALSE(invalidDeleted);
    }
    EXPECT_TRUE(invalidDeleted);
    EXPECT_TRUE(genericDeleted);

    // No usable band at all.
    invalidDeleted = false;
    // The constructor throws here, so the filter's destructor never runs, and the band it was
    // given must still be deleted. The flag was set by the first part and had to be cleared to
    // show this.
    const Pixa::PixaExceptionPtr error = Pixa::catchPixa(
        [&] { MultiBandToRGB(nullptr, new GrayRows(4, 4, constant(9), &invalidDeleted, false), nullptr, fillOf(0)); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(Pixa::errorOf(*error), Pixa::ImageFilter::kNoValidInputs);
    EXPECT_STREQ(error->getMessage().c_str(), "No valid inputs");
    EXPECT_TRUE(invalidDeleted);
    EXPECT_NE(Pixa::catchPixa([] { MultiBandToRGB(nullptr, nullptr, nullptr, fillOf(0)); }), nullptr);
}

// A colour band is shown through its gray levels.
TEST(MultiBandToRgb, ColourBandsAreTakenAsGray)
{
    class ColourRows : public GrayRows {
    public:
        // The level function is a placeholder that is not called, because getNextRow() is replaced
        // below; the base serves for the size and the validity.
        ColourRows() : GrayRows(2, 1, constant(0)) {}
        void getNextRow(Pixa::DataBuffer& row) override
        {
            // Two pixels of four bytes, an opaque white one and an opaque blue one.
            const uint8_t pixels[8] = {255, 255, 255, 255, 0, 0, 255, 255};
            std::memcpy(row.data(), pixels, 8);
            ++m_rows;
        }
        // The base counts rows in a private member that only its own getNextRow() advances, so
        // this class needs its own count; otherwise the drain would not end.
        int rowsRemaining() override { return 1 - m_rows; }
        const Pixa::DataModel* dataModel() override { return &m_rgb; }
        int bytesPerRow() override { return 8; }

    private:
        int m_rows = 0;
        Pixa::RgbModel m_rgb{32};
    };
    MultiBandToRGB filter(new ColourRows, nullptr, nullptr, fillOf(0));
    const Pixels out = drain(filter);
    ASSERT_EQ(out.size, Pixa::Size(2, 1));
    EXPECT_EQ(out.at(0, 0)[0], 255);
    // 0.114 of blue, rounded as the gray conversion rounds.
    EXPECT_NEAR(out.at(1, 0)[0], 29, 1);
}

// Three plasma bands beside `vips bandjoin` and `bandjoin_const 255`.
TEST(MultiBandToRgb, ThreeBandsAsLibvipsJoinsThem)
{
    PixaTest::TemporaryFolder folder;
    const int width = 123;
    const int height = 77;
    std::vector<PixaTest::Bytes> planes;
    std::string names;
    for (int c = 0; c < 3; ++c) {
        const std::string pgm = folder.file("band" + std::to_string(c) + ".pgm");
        // Seeds 5, 6 and 7 make the three bands differ from one another while each run draws the
        // same pictures.
        ASSERT_TRUE(PixaTest::runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                         " -seed " + std::to_string(5 + c) +
                                         " plasma:fractal -colorspace gray -depth 8 'pgm:" + pgm + "' 2>/dev/null"));
        PixaTest::Bytes bytes = PixaTest::readFileBytes(pgm);
        ASSERT_GE(bytes.size(), size_t(width * height));
        // The length of a PGM header varies, so the pixels are taken from the end of the file: 123
        // * 77 = 9471 bytes.
        planes.emplace_back(bytes.end() - width * height, bytes.end());
        names += (c ? " " : "") + pgm;
    }
    const std::string joined = folder.file("joined.v");
    const std::string alpha = folder.file("alpha.v");
    const std::string raw = folder.file("rgba.raw");
    // The names go as one quoted argument, separated by spaces, which is how vips takes a list of
    // images. The raw file has no header, so its size must be exactly 9471 * 4 = 37884 bytes.
    ASSERT_TRUE(PixaTest::runCommand("vips bandjoin '" + names + "' '" + joined + "' && vips bandjoin_const '" + joined +
                                     "' '" + alpha + "' 255 && vips rawsave '" + alpha + "' '" + raw + "'"));
    const PixaTest::Bytes theirs = PixaTest::readFileBytes(raw);
    ASSERT_EQ(theirs.size(), size_t(width * height * 4));

    // The rows refer to the plane without copying it, so planes must not change or go before the
    // filter is drained.
    auto rowsOf = [&](int c) {
        const PixaTest::Bytes& plane = planes[size_t(c)];
        return new GrayRows(width, height, [&plane, width](int x, int y) { return plane[size_t(y * width + x)]; });
    };
    MultiBandToRGB filter(rowsOf(0), rowsOf(1), rowsOf(2), fillOf(0));
    const Pixels ours = drain(filter);
    EXPECT_EQ(ours.bytes, std::vector<uint8_t>(theirs.begin(), theirs.end()));
}

}  // namespace
