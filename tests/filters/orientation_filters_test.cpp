// The orientation filters: Orient in every read orientation, through memory and through a
// tiled image, and ReorientFilter undoing every stored orientation, against the same
// transforms worked out on pixels held in memory.

#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/row_composer.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/orient.h"
#include "imaging/filters/transform/reorient_filter.h"
#include "tests/filters/row_sources.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

using namespace Pixa;
using namespace PixaTest;

namespace {

using Pixels = std::vector<std::vector<uint64_t>>;  // [row][pixel]

// The stored width of one pixel. pixelAt and setPixel take it as 1 or as a multiple of 8 up to 64,
// and each model in kModels has to keep to that.
int bitsOf(const DataModel& model)
{
    return DataModelAttributes::bitsPerPixel(model.basicPixelType());
}

uint64_t pixelAt(const uint8_t* row, int x, int bits)
{
    // The leftmost pixel is the top bit of its byte. Pixel 10 is in byte 1 (10 >> 3) and is
    // shifted down by 7 - 2 = 5.
    if (bits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Zeroed first because the copy fills only bits / 8 bytes. For a 16-bit pixel the other six
    // would otherwise hold garbage and spoil the comparison.
    uint64_t value = 0;
    std::memcpy(&value, row + size_t(x) * size_t(bits / 8), size_t(bits / 8));
    return value;
}

// The inverse of pixelAt, with the same bit order and the same byte copy, so a value written here
// reads back equal as long as it fits in the given bits.
void setPixel(uint8_t* row, int x, int bits, uint64_t value)
{
    // Bits are only ever switched on here. A zero pixel leaves the row untouched, so one-bit rows
    // must arrive cleared.
    if (bits == 1) {
        if (value & 1)
            row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
        return;
    }
    std::memcpy(row + size_t(x) * size_t(bits / 8), &value, size_t(bits / 8));
}

// Reproducible pixels of any width.
Pixels noisePixels(int width, int height, int bits)
{
    Pixels pixels(size_t(height), std::vector<uint64_t>(size_t(width), 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Eight noise values, each from its own third argument, are shifted together to fill
            // 64 bits, so wide pixels differ in their upper bytes too.
            uint64_t v = 0;
            for (int b = 0; b < 8; ++b)
                v = v << 8 | noise(uint32_t(x), uint32_t(y), uint32_t(b));
            // The mask cuts the value to what a pixel can store: 8 bits keep v & 255. Width 64
            // skips it, since shifting a 64-bit number by 64 is undefined.
            pixels[size_t(y)][size_t(x)] = bits == 64 ? v : v & ((uint64_t(1) << bits) - 1);
        }
    return pixels;
}

// A fresh row source that plays back the given pixels. A source is read once from top to bottom,
// so each filter under test gets its own. There must be at least one row, as the width comes from
// pixels[0].
GeneratedRows* rowsOf(const DataModel& model, const Pixels& pixels)
{
    const int bits = bitsOf(model);
    const Size size(int(pixels[0].size()), int(pixels.size()));
    // The pixels are captured by copy because callers pass temporaries, which are gone long before
    // a filter asks for its first row.
    return new GeneratedRows(model, size, [pixels, bits](int y, uint8_t* row) {
        for (size_t x = 0; x < pixels[size_t(y)].size(); ++x)
            setPixel(row, int(x), bits, pixels[size_t(y)][x]);
    });
}

// Pulls every row through one reused buffer and unpacks it, which leaves the provider exhausted.
// Padding at the end of a row is not looked at.
Pixels readPixels(RowProviderInterface& rows, int bits)
{
    const Size size = rows.size();
    Pixels out(size_t(size.height), std::vector<uint64_t>(size_t(size.width), 0));
    DataBuffer row(rows.bytesPerRow());
    for (int y = 0; y < size.height; ++y) {
        rows.getNextRow(row);
        for (int x = 0; x < size.width; ++x)
            out[size_t(y)][size_t(x)] = pixelAt(row.data(), x, bits);
    }
    return out;
}

// What a read in that orientation delivers of a picture: codes 4 to 7 rows (5 and 7
// mirrored, 6 and 7 from the bottom), 0 to 3 columns (1 and 3 from the right, 2 and 3
// each from the bottom).
Pixels oriented(const Pixels& in, int orientation)
{
    const int w = int(in[0].size());
    const int h = int(in.size());
    // Codes below 4 deliver a picture column as each output row, so width and height change
    // places: 7 by 3 becomes 3 by 7.
    const bool columns = orientation < 4;
    const int outWidth = columns ? h : w;
    const int outHeight = columns ? w : h;
    Pixels out(size_t(outHeight), std::vector<uint64_t>(size_t(outWidth), 0));
    for (int r = 0; r < outHeight; ++r) {
        for (int c = 0; c < outWidth; ++c) {
            int x = 0;
            int y = 0;
            // The code works as three bits: 1 mirrors x, 2 mirrors y, and 4 keeps rows as rows.
            // With code 1 on a picture 4 wide and 3 high, output row 0, column 2 comes from x = 4
            // - 1 - 0 = 3, y = 2.
            switch (orientation) {
            case 0: x = r; y = c; break;
            case 1: x = w - 1 - r; y = c; break;
            case 2: x = r; y = h - 1 - c; break;
            case 3: x = w - 1 - r; y = h - 1 - c; break;
            case 4: x = c; y = r; break;
            case 5: x = w - 1 - c; y = r; break;
            case 6: x = c; y = h - 1 - r; break;
            default: x = w - 1 - c; y = h - 1 - r; break;
            }
            out[size_t(r)][size_t(c)] = in[size_t(y)][size_t(x)];
        }
    }
    return out;
}

class OrientationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ends any session still current, so that settings made elsewhere, such as a lowered
        // memory limit, do not reach this test.
        destroySession();
        createSession(m_folder.path().c_str());
        session()->setMemoryLimit(51200);
    }
    void TearDown() override { destroySession(); }

    static PIXASession* session() { return PIXASession::current(); }

private:
    // Outlives the session that works in it: TearDown ends the session before the fixture's
    // members are destroyed.
    TemporaryFolder m_folder;
};

struct ModelCase {
    const char* name;
    // Makes a new model at each call, which the caller owns; the tests put it straight into a
    // unique_ptr.
    std::function<DataModel*()> make;
};

// Pixel widths from a single bit up to 64, so that both the bit path and the whole-byte path of
// the pixel helpers are used.
const ModelCase kModels[] = {
    {"bitonal", [] { return new BitonalModel(); }},
    {"gray", [] { return new RgbGrayModel(); }},
    {"sixteen", [] { return new DataModel(DataModelAttributes::kSixteenBit, 16); }},
    {"rgb", [] { return new RgbModel(); }},
    {"sixtyFour", [] { return new DataModel(DataModelAttributes::kSixtyFourBit, 64); }},
};

TEST_F(OrientationTest, OrientDeliversEveryReadOrientationThroughMemoryOrTiles)
{
    for (const ModelCase& m : kModels) {
        const std::unique_ptr<DataModel> model(m.make());
        const int bits = bitsOf(*model);
        int edge = 0;
        int unused = 0;
        // Only the first result is used, as the tile edge for both directions; the sizes below are
        // built around twice that edge.
        DataModelAttributes::tileSize(model->defaultTileSize(), edge, unused);
        // Exactly two tile edges each way stays in memory; one pixel more goes to tiles.
        const Size sizes[] = {{2 * edge, 2 * edge}, {2 * edge + 1, 9}, {7, 2 * edge + 1}, {3, 5}};
        for (const Size& size : sizes) {
            const Pixels picture = noisePixels(size.width, size.height, bits);
            // One side over the limit is enough: with an edge of 128, a 257 by 9 picture goes to
            // tiles although it is small.
            const bool throughTiles = size.width > 2 * edge || size.height > 2 * edge;
            for (int orientation = 0; orientation < 8; ++orientation) {
                SCOPED_TRACE(::testing::Message() << m.name << " " << size.width << "x" << size.height
                                                  << " orientation " << orientation);
                Orient orient(rowsOf(*model, picture), orientation);
                ASSERT_TRUE(orient.isValid());
                // Code 4 hands on its input unchanged at any size, so no composer stands below it
                // even for the large pictures.
                if (orientation != 4) {
                    EXPECT_EQ(dynamic_cast<RowComposer*>(orient.input(0)) != nullptr, throughTiles);
                }
                const Pixels expected = oriented(picture, orientation);
                EXPECT_EQ(orient.size(), Size(int(expected[0].size()), int(expected.size())));
                EXPECT_EQ(*orient.dataModel(), *model);
                // Checked before and after the read: the full count shows that nothing was
                // consumed by the checks above, and zero afterwards that the filter ends exactly
                // at its height.
                EXPECT_EQ(orient.rowsRemaining(), int(expected.size()));
                EXPECT_EQ(readPixels(orient, bits), expected);
                EXPECT_EQ(orient.rowsRemaining(), 0);
            }
        }
    }
}

TEST_F(OrientationTest, OrientEdgeCases)
{
    const RgbGrayModel gray;
    // Code 4 passes the input through, spans and all.
    auto* input = rowsOf(gray, noisePixels(6, 3, 8));
    // The pointer comparison below shows that the very object handed in is the input, with no copy
    // or wrapper between.
    Orient same(input, 4);
    EXPECT_EQ(same.input(0), input);
    EXPECT_EQ(same.size(), Size(6, 3));

    // Code 6 over three rows: 3, 2, 1; code 0 turns 100 by 20 into 20 by 100.
    Pixels rows(3, std::vector<uint64_t>(4));
    for (int y = 0; y < 3; ++y)
        rows[size_t(y)].assign(4, uint64_t(y + 1));
    Orient flipped(rowsOf(gray, rows), 6);
    EXPECT_EQ(readPixels(flipped, 8), (Pixels{rows[2], rows[1], rows[0]}));
    Orient turned(rowsOf(gray, noisePixels(100, 20, 8)), 0);
    EXPECT_EQ(turned.size(), Size(20, 100));

    // The nearest codes outside 0 to 7 on either side. The constructor does not throw: it leaves a
    // filter that is not valid and has no rows.
    for (const int code : {8, -1}) {
        Orient invalid(rowsOf(gray, noisePixels(5, 5, 8)), code);
        EXPECT_FALSE(invalid.isValid());
        EXPECT_EQ(invalid.rowsRemaining(), 0);
    }
    // The code itself is fine here, so the missing input alone makes the filter invalid.
    Orient empty(nullptr, 2);
    EXPECT_FALSE(empty.isValid());
}

TEST_F(OrientationTest, OrientReadsAnImagesOwnComposerUnderATinyBudget)
{
    // Lowered before the image is built, so both the image and the turning of its rows work under
    // the limit.
    session()->setMemoryLimit(1);
    RgbGrayModel gray;
    const Pixels picture = noisePixels(600, 300, 8);
    Image image(rowsOf(gray, picture), DataModelAttributes::kTile128);
    ImageRep* rep = Image::rep(image);
    // Two orientations in a row: the image delivers its rows from the bottom up, and Orient then
    // turns those. The expected pixels nest the same way, 6 inside and 1 outside; swapping them
    // would describe another picture.
    Orient orient(rep->read(rep->size(), Offset(0, 0), 6), 1);
    EXPECT_EQ(readPixels(orient, 8), oriented(oriented(picture, 6), 1));
}

TEST_F(OrientationTest, ReorientFilterUndoesEveryStoredOrientation)
{
    // Stored code -> the read orientation of the upright picture that gives the stored rows.
    for (const ModelCase& m : kModels) {
        const std::unique_ptr<DataModel> model(m.make());
        const int bits = bitsOf(*model);
        // Unequal sides make a missed exchange of width and height visible. In one-bit pixels, the
        // turned rows of 10 also end inside a byte.
        const Pixels upright = noisePixels(40, 10, bits);
        for (int stored = 0; stored < 8; ++stored) {
            SCOPED_TRACE(::testing::Message() << m.name << " stored " << stored);
            // Flipping bit 2 turns a stored code into a read code. Stored 0 becomes read 4, the
            // picture as it is; stored 5 becomes read 1, which gives rows 10 wide and 40 high.
            const Pixels rows = oriented(upright, stored ^ 4);
            ReorientFilter filter(rowsOf(*model, rows), stored);
            ASSERT_TRUE(filter.isValid());
            EXPECT_EQ(filter.size(), Size(40, 10));
            EXPECT_EQ(filter.rowsRemaining(), 10);
            EXPECT_FALSE(filter.hasSpans());
            EXPECT_EQ(readPixels(filter, bits), upright);
            EXPECT_EQ(filter.rowsRemaining(), 0);
        }
    }
    // Stored code 5 over rows of a 40 by 10 stored frame: a 10 by 40 picture.
    const RgbGrayModel gray;
    ReorientFilter columns(rowsOf(gray, noisePixels(40, 10, 8)), 5);
    EXPECT_EQ(columns.size(), Size(10, 40));

    // Rows without rows or columns: a filter that is not valid.
    for (const Size empty : {Size(40, 0), Size(0, 10)}) {
        bool deleted = false;
        ReorientFilter invalid(new GeneratedRows(gray, empty, [](int, uint8_t*) {}, &deleted), 0);
        // Tested while the filter still exists: it owns the rows and has already deleted them on
        // refusing them, not merely at its own end.
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(invalid.isValid());
        EXPECT_EQ(invalid.rowsRemaining(), 0);
        EXPECT_EQ(invalid.size(), Size(0, 0));
    }

    // Rows that fail while the filter reads them (a damaged file's) fail the filter with
    // their error, in every orientation, and are gone with it.
    for (int stored = 0; stored < 8; ++stored) {
        SCOPED_TRACE(stored);
        bool gone = false;
        // The error has to come out of the constructor, which shows that the filter pulls its rows
        // there and not at the first getNextRow.
        const PixaExceptionPtr failure = catchPixa([&] {
            ReorientFilter failing(new GeneratedRows(gray, Size(40, 10),
                                                     [](int y, uint8_t*) {
                                                         // Rows 0 to 5 succeed first, so the failure strikes
                                                         // with part of the picture already taken in.
                                                         if (y == 6)
                                                             throwPixa<FormatCodecException>("rows", kCodecCorruptImage);
                                                     },
                                                     &gone),
                                   stored);
            // Reached only if the constructor returns, which means that the error was swallowed.
            ADD_FAILURE() << "a filter of " << failing.size().height << " rows";
        });
        // A null failure gives a null cast as well, so this assertion also guards the dereference
        // below.
        ASSERT_TRUE(dynamic_cast<const FormatCodecException*>(failure.get()));
        EXPECT_EQ(errorOf(*failure), kCodecCorruptImage);
        // A constructor that throws never gets its own destructor run, so this shows that the rows
        // are released on that path too.
        EXPECT_TRUE(gone);
    }
}

}  // namespace
