// The tiled image: construction and its refusals, setters, clearing, copies sharing
// tiles, reactors, and images filled from rows in every stored orientation.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_reactor.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"

#include <cstring>
#include <stdexcept>
#include <string>

using namespace Pixa;
using namespace ImageTest;

namespace {

constexpr auto kEight = DataModelAttributes::kEightBit;

using TiledImageTest = SessionTest;

// Each row breaks a single rule and leaves the other values acceptable, so the error number can be
// tied to its cause: 2 for a side that is zero or negative, 0 for a tile size the model does not
// take, 1 for a clear colour whose pixel type is not the model's.
TEST_F(TiledImageTest, ConstructionRefusals)
{
    DataModel eight(kEight, 8);
    DataModel rgb(DataModelAttributes::kThirtyTwoBit, 32);
    const struct {
        Size size;
        DataModel* model;
        ImagePixel clear;
        DataModelAttributes::TileSize code;
        int error;
    } cases[] = {
        {{0, 10}, &eight, ImagePixel(kEight), DataModelAttributes::kTileDefault, 2},
        {{10, -1}, &eight, ImagePixel(kEight), DataModelAttributes::kTileDefault, 2},
        {{10, 10}, &eight, ImagePixel(kEight), DataModelAttributes::kTile64, 0},
        {{10, 10}, &rgb, ImagePixel(DataModelAttributes::kThirtyTwoBit), DataModelAttributes::kTile512, 0},
        {{10, 10}, &eight, ImagePixel(DataModelAttributes::kGray), DataModelAttributes::kTile128, 1},
    };
    for (const auto& c : cases) {
        // A fresh image for every case, so the check that it is still invalid afterwards cannot be
        // met or spoiled by an earlier row.
        TiledImage image;
        const PixaExceptionPtr e = catchPixa([&] { image.construct(c.size, c.model, c.clear, c.code); });
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<ImageConstructionException*>(e.get()), nullptr);
        EXPECT_EQ(errorOf(*e), c.error);
        EXPECT_EQ(messageOf(*e), "TiledImage::construct");
        EXPECT_FALSE(image.isValid());
    }
}

// Partial tiles count as whole ones. 1000 columns over 256 round up to 4 and 300 rows over 256
// round up to 2, which gives the 8 tiles; at 8 bits a pixel a tile row takes 256 bytes and a tile
// 256 * 256 = 65536.
TEST_F(TiledImageTest, TileGridAndDimensions)
{
    DataModel eight(kEight, 8);
    TiledImage wide;
    wide.construct(Size(1000, 300), &eight, ImagePixel(kEight), DataModelAttributes::kTile256);
    int down = 0;
    int across = 0;
    EXPECT_EQ(wide.tileGrid(down, across), 8);
    EXPECT_EQ(across, 4);
    EXPECT_EQ(down, 2);
    Size tile;
    wide.tileDimensions(tile);
    EXPECT_EQ(tile, Size(256, 256));
    EXPECT_EQ(wide.bytesPerTileRow(), 256);
    EXPECT_EQ(wide.bytesPerTile(), 65536);
    EXPECT_TRUE(wide.isValid());
    EXPECT_FALSE(wide.isModified());
    EXPECT_FALSE(wide.isStatic());
    EXPECT_FALSE(wide.isSameImage(wide));

    // The default tile size is the model's.
    BitonalModel bitonal;
    // An image exactly as large as its tile needs one tile, with no empty extra row or column at
    // the edge.
    TiledImage single;
    single.construct(Size(1024, 1024), &bitonal, ImagePixel(DataModelAttributes::kBitonal),
                     DataModelAttributes::kTile1024);
    EXPECT_EQ(single.tileGrid(down, across), 1);
    TiledImage byDefault;
    byDefault.construct(Size(10, 10), &bitonal, ImagePixel(DataModelAttributes::kBitonal),
                        DataModelAttributes::kTileDefault2);
    // The dimensions are those of the full tile, not of the 10 by 10 part that the image covers.
    byDefault.tileDimensions(tile);
    EXPECT_EQ(tile, Size(512, 512));
}

// The two setters differ in strictness. The clear colour must have the model's own pixel type, so
// an eight-bit value is refused on a gray image, while the model itself may be exchanged for one
// of another pixel type: eight-bit replaces gray here, and sixteen-bit is refused.
TEST_F(TiledImageTest, SettersCheckTheirValues)
{
    RgbGrayModel gray;
    TiledImage image;
    image.construct(Size(70, 50), &gray, ImagePixel(DataModelAttributes::kGray, 3), DataModelAttributes::kTile128);

    PixaExceptionPtr e = catchPixa([&] { image.setClearColor(ImagePixel(kEight, 5)); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 4);
    EXPECT_EQ(messageOf(*e), "TiledImage::setClearColor");
    image.setClearColor(ImagePixel(DataModelAttributes::kGray, 200));
    // No tile was written, so the whole image reads 200 and not the 3 it was constructed with: a
    // later clear colour reaches tiles that are still blank. Reading with 2 as second argument
    // swaps the sides, which turns the 70 by 50 image into a picture 50 wide and 70 high.
    EXPECT_EQ(readImage(image, 2), Picture(50, 70, 200));

    DataModel sixteen(DataModelAttributes::kSixteenBit, 16);
    e = catchPixa([&] { image.setDataModel(sixteen); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 1);
    EXPECT_EQ(messageOf(*e), "TiledImage::setDataModel");
    DataModel eight(kEight, 8);
    image.setDataModel(eight);
    EXPECT_EQ(*image.dataModel(), eight);

    // The results fit the mode in force after the call, not the one before it: a normal image
    // answers true when switched on and false when switched off.
    EXPECT_TRUE(image.setSingleThreaded(true));
    EXPECT_FALSE(image.setSingleThreaded(false));
    TiledImage scratch;
    scratch.constructSingleThreaded(Size(10, 10), &eight, ImagePixel(kEight), DataModelAttributes::kTileDefault);
    // An image constructed single-threaded stays so. The request to switch back is answered with
    // true, and the tile table still reports that it is not thread-safe.
    EXPECT_TRUE(scratch.setSingleThreaded(false));
    EXPECT_FALSE(scratch.tileTable().isThreadSafe());
}

TEST_F(TiledImageTest, ClearedImageReadsClearEvenWhereACopySharesTiles)
{
    DataModel eight(kEight, 8);
    Image original(Size(300, 200), &eight, ImagePixel(kEight, 4), DataModelAttributes::kTile128);
    const Picture pattern = writePattern(tiledOf(original), 4, nullptr);
    Image copy(original);
    TiledImage& first = tiledOf(original);
    TiledImage& second = tiledOf(copy);
    // The copy starts out unmodified although a pattern was written to the original before it was
    // made; the clear below is what sets the flag.
    EXPECT_FALSE(second.isModified());

    second.clear();
    EXPECT_TRUE(second.isModified());
    EXPECT_EQ(readImage(second), Picture(300, 200, 4));
    EXPECT_EQ(readImage(first), pattern);
    // Nothing is shared any more: clearing the original leaves the copy alone too.
    second.writeTile({0, 0}, std::vector<unsigned char>(128 * 128, 77).data());
    first.clear();
    EXPECT_EQ(readImage(first), Picture(300, 200, 4));
    // Pixel (127, 127) is the last one of tile {0, 0}, the tile just filled with 77, so a clear of
    // the original that reached the copy would show here as 4.
    EXPECT_EQ(readImage(second).at(127, 127), 77u);
}

// At 64 pixels a tile, 200 by 100 makes 4 tiles across and 2 down. The write goes to the tile in
// row 1, column 2, and the other seven must still be the very same entries in both tables.
TEST_F(TiledImageTest, CopySharesTilesUntilWritten)
{
    RgbModel rgb;
    Image original(Size(200, 100), &rgb, ImagePixel(DataModelAttributes::kRgb, 0xFF000000), DataModelAttributes::kTile64);
    const Picture pattern = writePattern(tiledOf(original), 0xFF000000, nullptr);
    Image copy(original);
    TiledImage& first = tiledOf(original);
    TiledImage& second = tiledOf(copy);
    EXPECT_EQ(readImage(second), pattern);

    second.writeTile({1, 2}, std::vector<unsigned char>(64 * 64 * 4, 0x11).data());
    EXPECT_EQ(readImage(first), pattern);
    int down = 0;
    int across = 0;
    const int tiles = first.tileGrid(down, across);
    for (int i = 0; i < tiles; ++i) {
        // Turns a running index into row and column: with 4 across, index 6 becomes {1, 2}, the
        // written tile.
        const TileKey key{i / across, i % across};
        const bool written = key == TileKey{1, 2};
        EXPECT_EQ(second.tileTable().entry(key) == first.tileTable().entry(key), !written) << i;
    }
    // 140 / 64 = 2 and 70 / 64 = 1, so this pixel lies in tile {1, 2}. All four of its bytes were
    // written as 0x11, the top one included.
    EXPECT_EQ(readImage(second).at(140, 70), 0x11111111u);
}

// Records every tile it is told about.
class RecordingReactor : public ImageReactorInterface {
public:
    // The vector is borrowed. The image owns the reactor, so the vector has to live as long as
    // tiles of that image are still written.
    explicit RecordingReactor(std::vector<TileKey>* seen) : m_seen(seen) {}
    void tileModified(int row, int column) override { m_seen->push_back({row, column}); }

private:
    std::vector<TileKey>* m_seen;
};

// Fails on every notice, to show whether an exception from a reactor gets through to the code that
// changed the tile.
class RefusingReactor : public ImageReactorInterface {
public:
    void tileModified(int, int) override { throw std::runtime_error("refused"); }
};

TEST_F(TiledImageTest, ReactorsHearOfEveryWrittenTile)
{
    DataModel eight(kEight, 8);
    auto image = std::make_unique<TiledImage>();
    image->construct(Size(300, 300), &eight, ImagePixel(kEight), DataModelAttributes::kTile128);
    std::vector<TileKey> seen;
    image->addReactor(new RecordingReactor(&seen));  // the image frees it
    // These two attach themselves to the image when constructed, with no call to addReactor, and
    // remain the test's to destroy. The test lets both go before the image.
    auto writer = std::make_unique<TileModifiedReactor>(image.get());
    auto reader = std::make_unique<TileModifiedReactor>(image.get());

    const std::vector<unsigned char> band(size_t(128 * 128 * 3), 1);
    // Three tiles from column 0 fill the whole of row 1, as 300 pixels need 3 tiles of 128. One
    // call with one buffer still has to give three notices, in column order.
    image->writeTiles({1, 0}, 3, band.data());
    image->writeTile({2, 1}, band.data());
    EXPECT_EQ(seen, (std::vector<TileKey>{{1, 0}, {1, 1}, {1, 2}, {2, 1}}));
    for (TileModifiedReactor* reactor : {writer.get(), reader.get()}) {
        EXPECT_TRUE(reactor->isTileModified(1, 2));
        EXPECT_TRUE(reactor->isTileModified(2, 1));
        EXPECT_FALSE(reactor->isTileModified(0, 0));
    }
    // Marks belong to the reactor that holds them: what one consumer has dealt with stays pending
    // for the other.
    reader->clearTileModified(1, 2);
    EXPECT_FALSE(reader->isTileModified(1, 2));
    EXPECT_TRUE(writer->isTileModified(1, 2));

    // A write-locked entry written back tells the reactors too; a mark set twice stays.
    TileEntry* entry = image->lockTileForWrite({2, 1});
    image->writeLockedTile(entry, band.data());
    image->unlockTileWrite(entry);
    EXPECT_TRUE(reader->isTileModified(2, 1));

    // A reactor gone is out of the list: later writes reach only those left.
    reader.reset();
    image->writeTile({0, 0}, band.data());
    EXPECT_TRUE(writer->isTileModified(0, 0));
    writer.reset();
    image.reset();
}

// A path of changes (a line through the tiles) reaches every tile it names, in order, and
// every reactor hears of each one; a change that throws part way leaves the tiles before
// it changed and told.
TEST_F(TiledImageTest, ChangesAlongAPathReachEveryTileAndEveryReactor)
{
    constexpr int kAcross = 150;  // more tiles than the reactors are told of at once
    DataModel eight(kEight, 8);
    auto image = std::make_unique<TiledImage>();
    image->construct(Size(128 * kAcross, 256), &eight, ImagePixel(kEight, 5), DataModelAttributes::kTile128);
    std::vector<TileKey> seen;
    image->addReactor(new RecordingReactor(&seen));  // the image frees it
    // Along row 0, then down into row 1 at the last column.
    std::vector<TileKey> path;
    for (int column = 0; column < kAcross; ++column)
        path.push_back({0, column});
    path.push_back({1, kAcross - 1});
    size_t at = 0;
    // The callback gets the bytes of the current tile, names the following one in next and returns
    // true to go on. On entry at is the index of the current tile, so the first tile gets 1 and
    // the last, number 151, gets 151, which still fits a byte. On the last tile it returns false
    // and leaves next alone.
    image->changeTiles(path[0], [&](unsigned char* bytes, TileKey& next) {
        bytes[1] = uint8_t(at + 1);
        if (++at == path.size())
            return false;
        next = path[at];
        return true;
    });
    EXPECT_EQ(at, path.size());
    // Comparing the whole list checks order and count together: a notice lost, doubled or out of
    // turn where one batch ends and another begins would show.
    EXPECT_EQ(seen, path);
    std::vector<unsigned char> tile(128 * 128);
    for (size_t i = 0; i < path.size(); ++i) {
        TileEntry* entry = image->lockTileForRead(path[i]);
        ASSERT_TRUE(entry->readInto(tile.data()));
        image->unlockTileRead(entry);
        EXPECT_EQ(tile[0], 5);  // a blank tile comes in the clear colour
        EXPECT_EQ(tile[1], uint8_t(i + 1));
    }

    seen.clear();
    at = 0;
    // The first two calls change {1, 0} and {1, 1} and raise at to 2. The third, for {1, 2},
    // throws before it touches a byte, so that tile is not among those reported.
    EXPECT_THROW(image->changeTiles({1, 0},
                                    [&](unsigned char* bytes, TileKey& next) -> bool {
                                        if (at == 2)
                                            throw std::runtime_error("refused");
                                        bytes[0] = 9;
                                        next = {1, int(++at)};
                                        return true;
                                    }),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<TileKey>{{1, 0}, {1, 1}}));

    // A reactor's exception reaches the caller, from a path as from one tile.
    auto refusing = std::make_unique<TiledImage>();
    refusing->construct(Size(256, 128), &eight, ImagePixel(kEight, 5), DataModelAttributes::kTile128);
    refusing->addReactor(new RefusingReactor);
    // The callback changes nothing and the reactor is still told: a notice follows the call, not a
    // comparison of the bytes.
    EXPECT_THROW(refusing->changeTile({0, 0}, [](unsigned char*) {}), std::runtime_error);
    EXPECT_THROW(refusing->changeTiles({0, 1}, [](unsigned char*, TileKey&) { return false; }), std::runtime_error);
}

// The upright image of rows given in a frame's stored orientation.
Picture uprightOf(const Picture& rows, int orientation)
{
    const int w = rows.width;
    const int h = rows.height;
    const bool columns = orientation >= 4;
    Picture out(columns ? h : w, columns ? w : h);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Sides of the output, not of the rows. In cases 4 to 7 W equals h and H equals w,
            // which keeps the mirrored indices inside the stored picture.
            const int W = out.width;
            const int H = out.height;
            switch (orientation) {
            case 0: out.at(x, y) = rows.at(x, y); break;
            case 1: out.at(x, y) = rows.at(w - 1 - x, y); break;
            case 2: out.at(x, y) = rows.at(x, h - 1 - y); break;
            case 3: out.at(x, y) = rows.at(w - 1 - x, h - 1 - y); break;
            case 4: out.at(x, y) = rows.at(y, x); break;
            case 5: out.at(x, y) = rows.at(y, W - 1 - x); break;
            case 6: out.at(x, y) = rows.at(H - 1 - y, x); break;
            case 7: out.at(x, y) = rows.at(H - 1 - y, W - 1 - x); break;
            }
        }
    }
    return out;
}

// The parameter is the session's memory limit. The expected pixels do not depend on it, so both
// limits have to build identical images.
class FromRows : public SessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(FromRows, EveryStoredOrientationBuildsTheUprightImage)
{
    const int memoryLimit = GetParam();
    session->setMemoryLimit(memoryLimit);
    const std::unique_ptr<DataModel> models[] = {
        std::make_unique<BitonalModel>(),
        std::make_unique<DataModel>(kEight, 8),
        std::make_unique<DataModel>(DataModelAttributes::kSixteenBit, 16),
        std::make_unique<RgbModel>(),
        std::make_unique<DataModel>(DataModelAttributes::kSixtyFourBit, 64),
    };
    for (const auto& model : models) {
        const int bits = bitsOf(model->basicPixelType());
        // Wider than one tile of the model's default size, and not a whole number of them.
        const int width = bits == 1 ? 1100 : 300;
        const int height = 140;
        Picture rows(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rows.at(x, y) = patternAt(x, y, bits);
        for (int orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, orientation " << orientation);
            // The image takes over the rows, so every orientation needs a new reader over the same
            // picture.
            Image image(new PictureRows(*model, rows), orientation, DataModelAttributes::kTileDefault);
            TiledImage& tiled = tiledOf(image);
            const Picture expected = uprightOf(rows, orientation);
            // Stops here on a wrong size, before the pixels are compared.
            ASSERT_EQ(tiled.size(), Size(expected.width, expected.height));
            EXPECT_EQ(readImage(tiled), expected);
            EXPECT_EQ(*tiled.dataModel(), *model);
            // No clear colour is passed when an image is built from rows; it comes out as value 0
            // in the model's pixel type.
            EXPECT_EQ(tiled.clearColor(), ImagePixel(model->pixelType(), 0));
        }
    }
}

// Every value except 24 is named Ample. GoogleTest wants unique names within a suite, so a third
// limit needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(Budgets, FromRows, ::testing::Values(51200, 24),
                         [](const auto& info) { return info.param == 24 ? "OneTile" : "Ample"; });

// The test keeps no pointer to the rows it passes, so after a refusal nothing here could free
// them. The same image is tried twice, first with rows of zero width (error 2), then with a tile
// size the model refuses (error 0), and is still invalid at the end.
TEST_F(TiledImageTest, RowsAreTakenOverEvenWhenRefused)
{
    DataModel eight(kEight, 8);
    TiledImage image;
    const PixaExceptionPtr e = catchPixa([&] {
        image.construct(new PictureRows(eight, Picture(0, 3)), 0, DataModelAttributes::kTileDefault);
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 2);
    const PixaExceptionPtr badTile = catchPixa([&] {
        image.construct(new PictureRows(eight, Picture(5, 3)), 0, DataModelAttributes::kTile1024);
    });
    ASSERT_NE(badTile, nullptr);
    EXPECT_EQ(errorOf(*badTile), 0);
    EXPECT_FALSE(image.isValid());
}

}  // namespace
