// Building images from read descriptors for standard definitions, and the ring of undo
// images kept for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "enabler/components/bit_remap.h"
#include "enabler/components/image_loading.h"
#include "enabler/components/undo_image_store.h"
#include "imaging/core/codec/read_image_file_frame_interface.h"
#include "imaging/core/codec/read_image_file_interface.h"
#include "imaging/core/codec/row_iterator_interface.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/test_format_codec.h"

namespace {

using enablertest::EnablerTest;

// A codec of gray frames of any claimed size, "SIZED <width> <height>", whose rows are all
// zero: enough to make the library refuse to build their images.
class SizedRows : public Pixa::RowIteratorInterface {
public:
    SizedRows(int width, int height) : m_width(width), m_height(height) {}
    // One byte per pixel, in step with the 8 bits and the gray type that SizedFrame reports, so
    // the row's bytes equal its width.
    int bytesPerRow() override { return m_width; }
    void readRow(Pixa::DataBuffer&) override {}
    // No end is ever reported here, so numRows is the only limit on the rows that a reader gets
    // from this iterator.
    bool nextRow() override { return true; }
    int numRows() override { return m_height; }
    int rowLength() override { return m_width; }
    void start() override {}
    void finish() override {}

private:
    int m_width, m_height;
};

// Reports the claimed size as fact without having any pixels behind it. What the library does with
// an impossible size can be tested without a file of that size.
class SizedFrame : public PixaTest::TestReadFrame {
public:
    SizedFrame(int width, int height) : m_width(width), m_height(height) {}
    int frameNumber() override { return 0; }
    // Height comes first here, while the constructors take the width first. Both are int, so a
    // swap would compile without a word.
    void getSize(int& height, int& width) override { height = m_height, width = m_width; }
    int dataModelType() override { return Pixa::DataModelAttributes::kGrayModel; }
    Pixa::DataModelAttributes::PixelType pixelType() override { return Pixa::DataModelAttributes::kGray; }
    int bitsPerPixel() override { return 8; }
    int orientation() override { return 0; }
    // Each call makes a new iterator and the frame keeps no pointer to it, so releasing it falls
    // to the caller.
    Pixa::RowIteratorInterface* createRowIterator() override { return new SizedRows(m_width, m_height); }

private:
    int m_width, m_height;
};

class SizedFile : public PixaTest::TestReadFile {
public:
    SizedFile(PixaTest::TestFormatCodec* codec, const Pixa::FileSpecifier& file, int width, int height)
        : TestReadFile(codec, file), m_width(width), m_height(height)
    {
    }
    int numFrames() override { return 1; }
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override
    {
        // Frame 0 is the only one, in step with numFrames; another index gives null.
        return index == 0 ? new SizedFrame(m_width, m_height) : nullptr;
    }

private:
    int m_width, m_height;
};

// Keeps nothing between calls: the size is read from the file once to identify it and again to
// open it. Reading is the only access it reports, so the writing members refuse or return null.
class SizedCodec : public PixaTest::TestFormatCodec {
public:
    SizedCodec() : TestFormatCodec("SIZED", "Claimed sizes") {}
    int accessModes() override { return kCanRead; }
    bool supportsFeature(int) override { return false; }
    bool canWrite(const Pixa::DataModel&, Pixa::Size) override { return false; }
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*) override
    {
        int width = 0, height = 0;
        return sizeOf(file, width, height) ? kIdentified : kNotThisFormat;
    }
    using TestFormatCodec::openForRead;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*) override
    {
        int width = 0, height = 0;
        sizeOf(file, width, height);
        return new SizedFile(this, file, width, height);
    }
    Pixa::WriteImageFileInterface* openForWrite() override { return nullptr; }

private:
    static bool sizeOf(const Pixa::FileSpecifier& file, int& width, int& height)
    {
        std::ifstream in(file.string().c_str());
        std::string magic;
        // The size itself is not judged. "SIZED 0 10" is identified like a sensible size, so that
        // refusing it is left to the library when it builds the image.
        return in >> magic >> width >> height && magic == "SIZED";
    }
};

// The hub is started for every test because liveImages asks its session. The base SetUp runs
// first, as in the other suites built on EnablerTest.
class ImageLoading : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        startHub();
    }
    // Each call overwrites the same sized.img, so only the latest specifier matches its file. The
    // stream is a temporary that closes at the end of its statement, so the text is on disk before
    // the path is handed out.
    Pixa::FileSpecifier sized(const std::string& text)
    {
        const std::string path = temporary.file("sized.img");
        std::ofstream(path) << text;
        return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
    }
    // The count covers the whole session, so tests compare it with a value taken earlier and not
    // with a fixed number.
    int liveImages() { return hub->session()->imageCount(); }

    SizedCodec codec;
};

TEST_F(ImageLoading, AReadableFileGivesAnImageTheCallerOwns)
{
    const std::string path = temporary.file("small.tif");
    ASSERT_TRUE(PixaTest::runCommand(enablertest::kConvert + " -size 30x20 xc:teal -depth 8 '" + path + "'"));
    Pixa::FileReadDescriptor descriptor(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0));
    // The pointer starts out as an address that is no image. The function must overwrite it
    // without reading or deleting what it finds there.
    Pixa::Image* image = reinterpret_cast<Pixa::Image*>(&descriptor);
    EXPECT_EQ(makeImageFromDescriptor(&descriptor, &image), Drft::eOk);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixa::Image::rep(*image)->size(), Pixa::Size(30, 20));
    delete image;
    // After the delete above image still holds the old address, so the null checked next can only
    // come from the call.
    EXPECT_EQ(makeImageFromDescriptor(nullptr, &image), Drft::eInvalidInput);
    EXPECT_EQ(image, nullptr);
}

TEST_F(ImageLoading, ConstructionFailuresBecomeHostStatuses)
{
    struct Case {
        const char* text;
        int status;
    };
    // 1073741824 is 2 to the power of 30, so each side fits an int, but the picture would need 2
    // to the power of 60 bytes at one byte a pixel. The zero width fails in another way and gets
    // another status.
    for (const Case& c : {Case{"SIZED 0 10", 337}, Case{"SIZED 1073741824 1073741824", 6}}) {
        Pixa::FileReadDescriptor descriptor(sized(c.text), &codec);
        // Counted after the descriptor is made and before the image is attempted, so a difference
        // afterwards is an image left over from the failed construction.
        const int before = liveImages();
        // Starting from a pointer that is not null shows that a failure clears the output instead
        // of leaving it alone.
        Pixa::Image* image = reinterpret_cast<Pixa::Image*>(&descriptor);
        EXPECT_EQ(makeImageFromDescriptor(&descriptor, &image), c.status) << c.text;
        EXPECT_EQ(image, nullptr) << c.text;
        EXPECT_EQ(liveImages(), before) << c.text;
    }
}

TEST_F(ImageLoading, TheUndoStoreIsARingOfKeyedCopies)
{
    Pixa::RgbGrayModel gray;
    const Pixa::Image image(Pixa::Size(8, 8), &gray, Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 0),
                            Pixa::DataModelAttributes::kTileDefault);
    // Taken after the source image exists, so what is added from here on are the store's own
    // copies.
    const int before = liveImages();
    // With two entries, key 1 goes to entry 0, key 2 to entry 1, and key 3 wraps round to entry 0
    // and replaces key 1. find returns the entry's position, or -1 when no entry has the key.
    UndoImageStore store(2);
    store.push(&image, 1);
    store.push(&image, 2);
    store.push(&image, 3);
    EXPECT_EQ(store.find(3), 0);
    EXPECT_EQ(store.find(2), 1);
    EXPECT_EQ(store.find(1), -1);
    EXPECT_EQ(liveImages(), before + 2) << "the image pushed with key 1 was released";
    ASSERT_NE(store.image(0), nullptr);
    // The entry must be an image object of its own, since the store releases it while the caller
    // still has the original.
    EXPECT_NE(store.image(0), &image);
    EXPECT_EQ(store.image(5), nullptr);
    EXPECT_EQ(store.image(-1), nullptr);

    // Clearing forgets the keys and releases the images at once, not when the entries are next
    // overwritten.
    store.clear();
    EXPECT_EQ(liveImages(), before);
    EXPECT_EQ(store.find(0), -1) << "an unused entry's key 0 is never found";
    EXPECT_EQ(store.find(3), -1);

    store.push(&image, 7);
    // Resizing keeps nothing, even though the new size of 3 would have room for the old entries.
    store.resize(3);
    EXPECT_EQ(store.find(7), -1);
    EXPECT_EQ(liveImages(), before);

    // A store without entries must take a push and drop it, without wrapping round a ring of
    // length zero.
    UndoImageStore none(0);
    none.push(&image, 4);
    EXPECT_EQ(none.find(4), -1);
    EXPECT_EQ(none.image(0), nullptr);
    EXPECT_EQ(liveImages(), before);
}

// A gray model with nothing of its own: the store cannot know all of a model it does not
// know, so it never takes two images of one as the same picture.
class OtherGray : public Pixa::RgbGrayModel {
public:
    // A copy has to stay an OtherGray. A clone of the base class would turn into a model the store
    // knows, and the cases with an unknown model would test nothing.
    OtherGray* clone() const override { return new OtherGray(*this); }
};

// Pictures of several tiles whose pixels follow the pixel's place, or are all the clear
// colour (written, not left blank).
struct Picture {
    const char* name;
    // Makes a new model on each call, and the caller owns it; pictureOf deletes it when done.
    std::function<Pixa::DataModel*()> model;
    Pixa::DataModelAttributes::PixelType type;
    bool flat = false;
    Pixa::DataModelAttributes::TileSize tiles = Pixa::DataModelAttributes::kTile128;
};

// Serves both as the pixel value and as the clear colour of a flat picture, so clearing one leaves
// its look unchanged.
constexpr std::uint32_t kFlatValue = 9;

// With tiles of 128 pixels a side this gives 3 tiles across and 2 down, the last ones only partly
// filled: 44 pixels wide and 72 high.
constexpr int kWidth = 300, kHeight = 200;

std::uint32_t valueAt(int x, int y, const Picture& picture)
{
    const Pixa::DataModelAttributes::PixelType type = picture.type;
    if (picture.flat)
        return kFlatValue;
    // The level stays within 0 to 15, so it is also a valid index into the 16-entry palette. At x
    // 70, y 10 the sum is 520, which leaves 8; the RGB value there is 0xff08460a.
    const auto level = std::uint32_t((x * 7 + y * 3) % 16);
    // From x 256 on, the ninth bit of x runs into the lowest bit of the level. That is harmless,
    // because the pictures are written and checked through this same function.
    return type == Pixa::DataModelAttributes::kRgb ? 0xff000000u | level << 16 | std::uint32_t(x) << 8 | std::uint32_t(y)
                                                   : level;
}

// The model is deleted on return while the image lives on, so this relies on the image keeping a
// model of its own.
std::unique_ptr<Pixa::Image> pictureOf(const Picture& picture)
{
    std::unique_ptr<Pixa::DataModel> model(picture.model());
    auto image = std::make_unique<Pixa::Image>(Pixa::Size(kWidth, kHeight), model.get(),
                                               Pixa::ImagePixel(picture.type, picture.flat ? kFlatValue : 0), picture.tiles);
    std::unique_ptr<Pixa::ImageContext> context(image->createContext(Pixa::kReadWriteAccess, 4));
    // Both forms of the row are filled and one is used: 32-bit words for RGB, one byte a pixel for
    // the other types. Levels and the flat value fit a byte, so the cut loses nothing there.
    std::vector<std::uint32_t> words(kWidth);
    std::vector<std::uint8_t> bytes(kWidth);
    const bool rgb = picture.type == Pixa::DataModelAttributes::kRgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            words[size_t(x)] = valueAt(x, y, picture);
            bytes[size_t(x)] = std::uint8_t(words[size_t(x)]);
        }
        // The cast gives both branches of the choice a common pointer type; without it the
        // expression does not compile.
        context->putRow(y, 0, kWidth, rgb ? static_cast<const void*>(words.data()) : bytes.data());
    }
    return image;
}

// The pixel type is taken from the image's own model, so the value is written in the form the
// image uses. The context is gone on return, before the store looks at the image again.
void putPixel(Pixa::Image& image, int x, int y, std::uint32_t value)
{
    const Pixa::ImagePixel::PixelType type = Pixa::Image::rep(image)->dataModel()->pixelType();
    std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::kReadWriteAccess, 4));
    context->putPixel(x, y, Pixa::ImagePixel(type, value));
}

std::uint64_t pixelOf(Pixa::Image& image, int x, int y)
{
    std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::kReadOnlyAccess, 4));
    return context->getPixel(x, y).value;
}

// Compares the entries of the tile tables and not pixels, so tiles with equal bytes in separate
// storage count as different. The grid is taken from the first image alone, so both must have the
// same size and tile size, and both must be tiled images.
bool sharesEveryTile(const Pixa::Image& image, const Pixa::Image& other)
{
    const Pixa::TileTable& tiles = static_cast<Pixa::TiledImage*>(Pixa::Image::rep(image))->tileTable();
    const Pixa::TileTable& others = static_cast<Pixa::TiledImage*>(Pixa::Image::rep(other))->tileTable();
    int down = 0, across = 0;
    tiles.tileGrid(down, across);
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column)
            if (tiles.entry({row, column}) != others.entry({row, column}))
                return false;
    return true;
}

// The newest entry's key comes back for the picture it holds and for no other: any pixel,
// the data model (a level's alpha, a palette entry's colour or alpha), the clear colour or a
// clearing make another picture, as does a model the store does not know; tiles written
// again with the bytes they had do not, and the entry keeps its picture whatever the
// image does afterwards.
TEST_F(ImageLoading, TheUndoStoreFindsItsNewestPictureAgainAndNoOther)
{
    using A = Pixa::DataModelAttributes;
    Pixa::RgbColor colors[16];
    // The entries all differ and are all opaque. Entry 3 is (48, 252, 3), so turning it red or
    // making entry 5 transparent is a real change to the palette.
    for (int i = 0; i < 16; ++i)
        colors[i] = Pixa::RgbColor(std::uint8_t(i * 16), std::uint8_t(255 - i), std::uint8_t(i), 255);
    // The cases below hold references to these pictures, so they have to be named objects that
    // live until the loop is done.
    const Picture gray{"gray", [] { return new Pixa::RgbGrayModel; }, A::kGray};
    const Picture palette{"palette", [&] { return new Pixa::RgbPaletteModel(16, colors); }, A::kPalette};
    const Picture rgb{"rgb", [] { return new Pixa::RgbModel(32); }, A::kRgb};
    const Picture largeTiles{"rgb in large tiles", [] { return new Pixa::RgbModel(32); }, A::kRgb, false, A::kTile256};
    const Picture other{"another gray model", [] { return new OtherGray; }, A::kGray};
    const Picture flat{"flat gray", [] { return new Pixa::RgbGrayModel; }, A::kGray, true};
    const Picture remapped{"remapped", [] { return new BitRemapDm(nullptr, BitRemapDm::kLowByte); }, A::kEightBit};

    // Wraps a change to a model as a change to an image: the model is cloned, altered and set
    // again, so the image gets it through setDataModel and is not altered behind its back. The
    // inner lambda holds its own copy of change, which outlives this call.
    auto withModel = [](auto change) {
        return [change](Pixa::Image& image) {
            Pixa::ImageRep* rep = Pixa::Image::rep(image);
            std::unique_ptr<Pixa::DataModel> model(rep->dataModel()->clone());
            change(*model);
            rep->setDataModel(*model);
        };
    };
    struct Case {
        const char* what;
        const Picture& picture;
        std::function<void(Pixa::Image&)> change;
        // Whether the store must still recognise the image after the change.
        bool same;
    };
    const Case cases[] = {
        {"nothing", gray, [](Pixa::Image&) {}, true},
        {"nothing", palette, [](Pixa::Image&) {}, true},
        {"nothing", rgb, [](Pixa::Image&) {}, true},
        {"a pixel of the last tile", gray, [](Pixa::Image& i) { putPixel(i, kWidth - 1, kHeight - 1, 15); }, false},
        {"a pixel", rgb, [](Pixa::Image& i) { putPixel(i, 70, 10, 0xff123456u); }, false},
        {"a pixel as it was", rgb, [&](Pixa::Image& i) { putPixel(i, 70, 10, valueAt(70, 10, rgb)); }, true},
        {"every tile pasted as it was", palette,
         [](Pixa::Image& i) {
             // Reads the whole picture and writes it back over itself. The pixels end up with the
             // values they had, so the store must go by content and not by whether something was
             // written.
             Pixa::ImageRep* rep = Pixa::Image::rep(i);
             i.paste(rep->read(rep->size(), Pixa::Offset()), Pixa::Offset(), false);
         },
         true},
        {"a level's alpha", gray,
         withModel([](Pixa::DataModel& m) { static_cast<Pixa::RgbGrayModel&>(m).setTransparent(255); }), false},
        {"the same levels in another model class", gray,
         [](Pixa::Image& i) { Pixa::Image::rep(i)->setDataModel(OtherGray()); }, false},
        {"the same levels in the library's model", other,
         [](Pixa::Image& i) { Pixa::Image::rep(i)->setDataModel(Pixa::RgbGrayModel()); }, false},
        {"an entry's colour", palette,
         withModel([](Pixa::DataModel& m) {
             const Pixa::RgbColor red(255, 0, 0, 255);
             static_cast<Pixa::RgbPaletteModel&>(m).setEntries(3, 1, &red);
         }),
         false},
        {"an entry's alpha", palette,
         withModel([](Pixa::DataModel& m) { static_cast<Pixa::RgbPaletteModel&>(m).setTransparent(5); }), false},
        {"the alpha of an index past the entries", palette,
         withModel([](Pixa::DataModel& m) { static_cast<Pixa::RgbPaletteModel&>(m).setOpaque(255); }), false},
        // Index 15 keeps its alpha: only the count of entries in use tells the models apart.
        {"an entry fewer", palette,
         [&](Pixa::Image& i) {
             Pixa::RgbPaletteModel fewer(15, colors);
             fewer.setOpaque(15);
             Pixa::Image::rep(i)->setDataModel(fewer);
         },
         false},
        {"24 bits used", rgb, [](Pixa::Image& i) { Pixa::Image::rep(i)->setDataModel(Pixa::RgbModel(24)); }, false},
        {"the clear colour", rgb, [](Pixa::Image& i) { Pixa::Image::rep(i)->setClearColor({A::kRgb, 0xff00ff00u}); },
         false},
        {"a clearing", gray, [](Pixa::Image& i) { Pixa::Image::rep(i)->clear(); }, false},
        {"a clearing to the colour it showed", flat, [](Pixa::Image& i) { Pixa::Image::rep(i)->clear(); }, true},
        {"a narrower picture in tiles of the same bytes", flat,
         [](Pixa::Image& i) {
             // Cloned because the assignment replaces the image that owns the model. At 290 pixels
             // the picture still takes 3 tiles across, and with one flat value the tiles hold the
             // same bytes, so only the size tells the two apart.
             std::unique_ptr<Pixa::DataModel> model(Pixa::Image::rep(i)->dataModel()->clone());
             i = Pixa::Image(Pixa::Size(kWidth - 10, kHeight), model.get(), Pixa::ImagePixel(A::kGray, kFlatValue),
                             A::kTile128);
         },
         false},
        {"nothing", other, [](Pixa::Image&) {}, false},
        {"nothing", remapped, [](Pixa::Image&) {}, true},
        {"the other reduction", remapped,
         [](Pixa::Image& i) {
             Pixa::Image::rep(i)->setDataModel(BitRemapDm(Pixa::Image::rep(i)->dataModel(), BitRemapDm::kHighBits));
         },
         false},
        {"the same pixels in larger tiles", rgb, [&](Pixa::Image& i) { i = *pictureOf(largeTiles); }, false},
        {"the same pixels in smaller tiles", largeTiles, [&](Pixa::Image& i) { i = *pictureOf(rgb); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture.name) + ", " + c.what);
        // Each case starts from a fresh picture and a fresh store, so a change cannot carry over
        // into the next.
        std::unique_ptr<Pixa::Image> image = pictureOf(c.picture);
        UndoImageStore store(3);
        // Both entries hold the same picture, under key 4 in entry 0 and key 5 in entry 1. Only
        // the newest may answer, so the expected key is 5 and never 4.
        store.push(image.get(), 4);
        store.push(image.get(), 5);
        c.change(*image);
        // The result 0 means that the picture is not held, which is why the tests push only keys
        // other than 0.
        ASSERT_EQ(store.newestKeyHolding(image.get()), c.same ? 5 : 0);
        ASSERT_EQ(store.find(5), 1);
        // Found by its bytes or not, the entry now shares the image's tiles: the next look
        // reads nothing.
        if (c.same) {
            // Equal bytes alone would not be enough here: after a match the two images must refer
            // to the same tiles.
            EXPECT_TRUE(sharesEveryTile(*image, *store.image(1)));
        }
        // What the entry holds stays the picture as pushed.
        putPixel(*image, 100, 50, c.picture.type == A::kRgb ? 0xff654321u : 14);
        // The image has just been written to while it may share tiles with this entry. At (100,
        // 50) the level is 850 % 16 = 2 and the flat value is 9, so the 14 written there would
        // show if it reached the entry.
        Pixa::Image* held = store.image(1);
        // The pixel just overwritten, the last one, which one case changes, and the first.
        for (const auto& [x, y] : {std::pair{100, 50}, std::pair{kWidth - 1, kHeight - 1}, std::pair{0, 0}})
            EXPECT_EQ(pixelOf(*held, x, y), valueAt(x, y, c.picture)) << x << "," << y;
        EXPECT_EQ(store.newestKeyHolding(image.get()), 0) << "a pixel changed since";
    }

    // The remaining checks cover stores with nothing to compare: never filled, cleared, or without
    // entries. A null image is asked for while key 9 is held, so that 0 comes from the missing
    // image.
    std::unique_ptr<Pixa::Image> image = pictureOf(gray);
    UndoImageStore store(2);
    EXPECT_EQ(store.newestKeyHolding(image.get()), 0) << "an empty store";
    store.push(image.get(), 9);
    EXPECT_EQ(store.newestKeyHolding(nullptr), 0);
    store.clear();
    EXPECT_EQ(store.newestKeyHolding(image.get()), 0) << "a cleared store";
    UndoImageStore none(0);
    none.push(image.get(), 9);
    EXPECT_EQ(none.newestKeyHolding(image.get()), 0);
}

}  // namespace
