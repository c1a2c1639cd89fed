/*
 * Forges small images in memory or in a temporary folder, opens them through the readers, and
 * checks the properties, georeference and failure texts that come out. The metadata tests go
 * through openWith, which lets a callback add keys before the image is opened and turns an
 * exception into text that a test can compare. The navigator and decoder tests mostly need sizes
 * and levels alone, so they use a fake image and a fake decoder with no stream behind them. Tests
 * that read scenes register the default transformers first and clear them at the end, because that
 * registry is shared by the whole process.
 */
#include "mg2_failure_text.h"
#include "mg2_image_fixtures.h"

#include "mrsid/kit/classical_metadata.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_decoder.h"
#include "mrsid/kit/image_metadata.h"
#include "tests/support/mrsid/memory_compat_stream.h"
#include "tests/support/mrsid/mg3_image_forge.h"

#include <fstream>
#include <functional>

using namespace Nimbrel;
using namespace Mg2Test;

namespace {

// An image of any size and level count, georeferenced as a test sets it.
class FakeImage : public SidImage {
public:
    FakeImage(int32_t width, int32_t height, int32_t levels) : m_width(width), m_height(height), m_levels(levels) {}
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    int32_t getNumBands() const override { return 1; }
    int32_t getNumLevels() const override { return m_levels; }
    uint8_t getVersion(SidVersion& version) const override
    {
        version = m_version;
        return version[2];
    }
    const ImageMetadata& getMetadata() const override { return m_metadata; }
    // Defined further down, because it creates a FakeDecoder and that class must be complete
    // first.
    ImageDecoder* createDecoder() override;

    // Writes the base class's georeference members directly, so a test can place the image without
    // any metadata keys.
    void georeference(double xOrigin, double yOrigin, double xResolution, double yResolution)
    {
        m_georeferenced = true;
        m_xOrigin = xOrigin;
        m_yOrigin = yOrigin;
        m_xResolution = xResolution;
        m_yResolution = yResolution;
    }

    // The dump prints this as 3.2.0, so the top bit of the first byte is not part of the major
    // number.
    SidVersion m_version{0x83, 2, 0};
    // How many decodes are still to throw; a failing decode takes one off, so with 1 the next
    // attempt succeeds.
    int decodesToFail = 0;

private:
    int32_t m_width, m_height, m_levels;
    ImageMetadata m_metadata{new MetadataDatabase};
};

class FakeDecoder : public ImageDecoder {
public:
    // The image may be null, and then decode does not fail. The two flags are the base class's own
    // and decide which levels setLevel accepts.
    FakeDecoder(FakeImage* image, bool levels, bool negative) : m_image(image)
    {
        m_canSetLevel = levels;
        m_allowsNegativeLevel = negative;
    }
    void initialize() override {}
    void decode(SceneBuffer&) override
    {
        if (m_image && m_image->decodesToFail > 0) {
            // Counted down before the throw, or each later decode would fail as well.
            --m_image->decodesToFail;
            throw DataFormatException("damaged");
        }
    }
    void finish() override { ++finished; }
    int finished = 0;

private:
    FakeImage* m_image;
};

ImageDecoder* FakeImage::createDecoder()
{
    return new FakeDecoder(this, true, true);
}

// Each band holds 64 equal values, the 8 x 8 pixels, so a test can check any pixel against the one
// value.
Forge::Picture flat(int32_t bands, uint8_t value = 9)
{
    Forge::Picture picture{8, 8, std::vector<std::vector<double>>(size_t(bands), std::vector<double>(64, value))};
    return picture;
}

using Fill = std::function<void(ClassicalMetadataTable&)>;

// The value goes in by address, so the type code must match what is pointed to: 7 goes with a
// double here, 3 with a 32-bit integer and 1 with bytes. The number after it counts the
// dimensions, whose lengths the array holds.
void addDouble(ClassicalMetadataTable& table, const char* name, double value)
{
    const int32_t one[1] = {1};
    classicalMetadataAddTag(&table, name, 7, 1, one, &value);
}

void addLong(ClassicalMetadataTable& table, const char* name, uint32_t value)
{
    const int32_t one[1] = {1};
    classicalMetadataAddTag(&table, name, 3, 1, one, &value);
}

// An 8 x 8 image of the bands with the keys the fill adds, opened through the reader.
struct Opened {
    Forge::ForgedImage forged;
    // The image is opened on this stream, so it is declared later and destroyed first. The stream
    // lives on the heap, so its address stays the same when the struct is moved.
    std::unique_ptr<PixaTest::MemoryCompatStream> stream;
    std::unique_ptr<SidStreamImage> image;
    std::string failure;
};

// The image pointer stays null when opening throws, and failure then holds the text; otherwise
// failure is "(nothing thrown)". Test one of them before using the image. The fill may be empty
// where no keys are wanted.
Opened openWith(int32_t bands, const Fill& fill, bool georeferenced = false, uint16_t bits = 8)
{
    Forge::ImageOptions options;
    options.numLevels = 1;
    options.georeferenced = georeferenced;
    options.bitsPerSample = bits;
    options.metadata = fill;
    Opened opened;
    opened.forged = Forge::forgeImage(flat(bands), options);
    opened.stream = std::make_unique<PixaTest::MemoryCompatStream>(opened.forged.bytes);
    opened.failure = failureOf([&] { opened.image = std::make_unique<SidStreamImage>(*opened.stream, 0); });
    return opened;
}

const std::string kUnknownColorSpace =
    "[4][2014]The Color Space is unknown, and not enough information is available to continue with this image.";

}  // namespace

TEST(SidImageMetadata, GeoreferenceNeedsOriginAndBothResolutions)
{
    // The Y resolution is left out on purpose: without it the origin and the X resolution that are
    // present are not used either.
    const Opened partial = openWith(1, [](ClassicalMetadataTable& t) {
        const double origin[2] = {5, 6};
        const int32_t two[1] = {2};
        classicalMetadataAddTag(&t, "IMAGE::XY_ORIGIN", 7, 1, two, origin);
        addDouble(t, "IMAGE::X_RESOLUTION", 3);
        addDouble(t, "IMAGE::X_ROTATION", 0.5);
    });
    ASSERT_EQ(partial.failure, "(nothing thrown)");
    double value = 0;
    EXPECT_FALSE(partial.image->getXResolution(value));
    // The default of 1, not the 3 from the key; likewise the Y origin below is 7, one less than
    // the image's 8 rows, and not the 6 given.
    EXPECT_EQ(value, 1.0);
    partial.image->getYOrigin(value);
    EXPECT_EQ(value, 7.0);

    const Opened full = openWith(1, [](ClassicalMetadataTable& t) { addDouble(t, "IMAGE::X_ROTATION", 0.5); }, true);
    // The georeference is complete, yet the rotation reads 0 although the fill sets 0.5: the key
    // does not reach it.
    EXPECT_TRUE(full.image->getXRotation(value));
    EXPECT_EQ(value, 0.0);
    full.image->getYOrigin(value);
    EXPECT_EQ(value, 2000.5);
    full.image->getYResolution(value);
    EXPECT_EQ(value, 2.0);
}

TEST(SidImageMetadata, DataTypesBitsAndColourSchemes)
{
    struct Case {
        const char* what;
        int32_t bands;
        Fill fill;
        uint16_t bits;
        std::string failure;
        // Not looked at when the image fails to open, so the failing cases leave them 0.
        int32_t dataType, bitsPerSample, colorSpace;
    };
    const std::vector<Case> cases = {
        {"16-bit", 1, [](auto& t) { addLong(t, "IMAGE::DATA_TYPE", 2); }, 8, "(nothing thrown)", kUint16, 8, kGrayscale},
        {"float ignores the bits", 1, [](auto& t) { addLong(t, "IMAGE::DATA_TYPE", 1); }, 5, "(nothing thrown)",
         kFloat32, 8, kGrayscale},
        {"unknown data type", 1, [](auto& t) { addLong(t, "IMAGE::DATA_TYPE", 3); }, 8, kUnknownColorSpace, 0, 0, 0},
        {"bits from the window", 1,
         [](auto& t) {
             // The bits are passed as 0, so the depth comes from the window: 4096 is 2 to the
             // 12th, which gives 12 bits.
             addLong(t, "IMAGE::DATA_TYPE", 2);
             addDouble(t, "IMAGE::DYNAMIC_RANGE_WINDOW", 4096);
             addDouble(t, "IMAGE::DYNAMIC_RANGE_LEVEL", 2048);
         },
         0, "(nothing thrown)", kUint16, 12, kGrayscale},
        {"two bands without a scheme", 2, nullptr, 8, kUnknownColorSpace, 0, 0, 0},
        {"four bands are CMYK", 4, nullptr, 8, "(nothing thrown)", kUint8, 8, kCMYK},
        {"a scheme given", 3, [](auto& t) { addLong(t, "IMAGE::COLOR_SCHEME", kMultispectral); }, 8,
         "(nothing thrown)", kUint8, 8, kMultispectral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = openWith(c.bands, c.fill, false, c.bits);
        EXPECT_EQ(opened.failure, c.failure);
        // A refused image has no properties to compare; its failure text has been checked already.
        if (!opened.image)
            continue;
        const PixelProperties& properties = opened.image->getPixelProperties();
        EXPECT_EQ(properties.getDataType(), c.dataType);
        EXPECT_EQ(properties.getBitsPerSample(), c.bitsPerSample);
        EXPECT_EQ(properties.getColorSpace().getCode(), c.colorSpace);
        EXPECT_EQ(properties.getColorSpace().getNumSamples(), c.bands);
    }
}

TEST(SidImageMetadata, InputTablesAndDefaultValues)
{
    // Returns a fill for a table of that many columns. The count is captured by value, because the
    // fill runs after this lambda has returned.
    const auto table = [](int32_t columns) {
        return [columns](ClassicalMetadataTable& t) {
            std::vector<uint8_t> values(size_t(columns) * 256);
            // Wrapping at 251 rather than 256 keeps the columns apart: values 256 places apart
            // differ, so reading the wrong column shows.
            for (size_t n = 0; n < values.size(); ++n)
                values[n] = uint8_t(n % 251);
            const int32_t dims[2] = {columns, 256};
            classicalMetadataAddTag(&t, "IMAGE::INPUT_LUT", 1, 2, dims, values.data());
        };
    };
    // Three columns match the bands and five are more than the bands; the first three must read
    // the same in both.
    for (int32_t columns : {3, 5}) {
        SCOPED_TRACE(columns);
        const Opened opened = openWith(3, table(columns));
        ASSERT_EQ(opened.failure, "(nothing thrown)");
        const LookupTable& lut = opened.image->getInputLut();
        ASSERT_EQ(lut.getNumEntries(), 256);
        const uint8_t* entry = nullptr;
        lut.getEntry(5, entry);
        // Values are numbered row by row: column k of entry e is value k x 256 + e.
        EXPECT_EQ(entry[0], 5);
        // 261 % 251 is 10 and 517 % 251 is 15. Were the table stored entry by entry, entry 5 of
        // three columns would begin at value 15 instead of 5.
        EXPECT_EQ(entry[1], 261 % 251);
        EXPECT_EQ(entry[2], 517 % 251);
    }

    const auto noData = [](ClassicalMetadataTable& t) {
        const uint8_t values[3] = {1, 2, 3};
        const int32_t three[1] = {3};
        classicalMetadataAddTag(&t, "IMAGE::NO_DATA_VALUE", 1, 1, three, values);
    };
    const Opened eight = openWith(3, noData);
    const Pixel pixel = eight.image->getDefaultPixel();
    EXPECT_EQ(std::vector<uint8_t>(pixel.getSamples(), pixel.getSamples() + 3), (std::vector<uint8_t>{1, 2, 3}));
    // The same three bytes are not taken for 16-bit samples: the default pixel is zero, three
    // samples of two bytes each.
    const Opened sixteen = openWith(3, [&](ClassicalMetadataTable& t) {
        noData(t);
        addLong(t, "IMAGE::DATA_TYPE", 2);
    });
    const Pixel zero = sixteen.image->getDefaultPixel();
    EXPECT_EQ(std::vector<uint8_t>(zero.getSamples(), zero.getSamples() + 6), std::vector<uint8_t>(6, 0));
    // Two values for three bands are dropped as a whole; the first two samples do not take 1 and
    // 2.
    const Opened tooFew = openWith(3, [](ClassicalMetadataTable& t) {
        const uint8_t values[2] = {1, 2};
        const int32_t two[1] = {2};
        classicalMetadataAddTag(&t, "IMAGE::DEFAULT_DATA_VALUE", 1, 1, two, values);
    });
    const Pixel none = tooFew.image->getDefaultPixel();
    EXPECT_EQ(std::vector<uint8_t>(none.getSamples(), none.getSamples() + 3), std::vector<uint8_t>(3, 0));
}

// No georeference and an empty metadata database: the origin prints as 0, the resolution as 1, and
// nothing follows the line for the keys.
TEST(SidImageMetadata, DumpWritesTheImageLines)
{
    FakeImage image(30, 20, 2);
    std::ostringstream out;
    image.dumpInfo(out);
    EXPECT_EQ(out.str(), "  Image width: 30\n  Image height: 20\n  Samples-per-pixel: 1\n  Number of levels: 2\n"
                         "  X UL: 0\n  Y UL: 0\n  X res: 1\n  Y res: 1\n  File version: 3.2.0\nMetadata Keys:\n");
}

TEST(SidStreamImages, SignatureAndVersionChooseTheReader)
{
    const Forge::ForgedImage forged = Forge::forgeImage(flat(1), Forge::ImageOptions{});
    const std::string newer = "[4][2207]Unsupported version. [4][2008]";
    struct Case {
        // Laid over the first bytes of a valid image: four letters of signature, then the version.
        // The rest of the stream stays as forged.
        std::vector<uint8_t> head;
        std::string failure;  // its beginning
    };
    const std::vector<Case> cases = {
        // A generation 2 stream marked 3 goes to the generation 3 reader, which finds no
        // container in it.
        {{'m', 's', 'i', 'd', 3}, "[4][2415]"},
        {{'m', 's', 'i', 'd', 4}, newer},
        {{'m', 's', 'i', 'd', 127}, newer},
        // Below 3 as a signed byte: the generation 2 reader, whose header refuses it.
        {{'m', 's', 'i', 'd', 0x80}, newer},
        {{'x', 'm', 's', 'i', 'd'}, "[4][2009]Error: Stream does not contain a bonafide MrSID image."},
        {{'m', 's', 'i', 'e', 1}, "[4][2009]"},
        {{'m', 's', 'i', 'd', 1}, "(nothing thrown)"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = forged.bytes;
        std::copy(c.head.begin(), c.head.end(), bytes.begin());
        PixaTest::MemoryCompatStream stream(bytes);
        const std::string failure = failureOf([&] { SidStreamImage image(stream, 0); });
        // Compares beginnings, so a case may give just the codes. The version byte is cast so that
        // the message shows a number and not a character.
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << int(c.head[4]);
    }

    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 1;
    // A header with the image's description is enough here: the size and the levels are read
    // without decoding a pixel.
    PixaTest::MemoryCompatStream stream(
        PixaTest::Mg3Forge().header(PixaTest::forgeMg3ImageInfo(5, 4, 1, recipe)).bytes());
    SidStreamImage image(stream, 0);
    EXPECT_TRUE(image.isGeneration3());
    EXPECT_EQ(image.getWidth(), 5);
    EXPECT_EQ(image.getNumLevels(), 1);

    // An image cannot be opened on a closed stream; the refusal has the same text as a missing
    // file.
    stream.close();
    EXPECT_EQ(failureOf([&] { SidStreamImage closed(stream, 0); }), "[4][2368]Cannot open file.");
}

TEST(SidStreamImages, WorldFilesReplaceTheGeoreference)
{
    struct Case {
        std::string lines;
        bool georeferenced;
        std::vector<double> values;  // x res, x rot, y rot, y res, x origin, y origin
    };
    // The first case is complete, and the sign of its Y resolution is dropped, -0.5 becoming 0.5.
    // The second stops after four lines: those values are taken, but the origin stays at its
    // default (0, 7) and the image does not count as georeferenced. The third shows that a line
    // gives the number it begins with, 12.5 from "12.5abc", and 0 where it begins with none.
    const std::vector<Case> cases = {
        {"0.5\n0\n0\n-0.5\n100\n200\n", true, {0.5, 0, 0, 0.5, 100, 200}},
        {"3 x size\n0.25\n0.125\n-4\n", false, {3, 0.25, 0.125, 4, 0, 7}},
        {"  12.5abc\nletters\n0\n2\n-1\n-2\n", true, {12.5, 0, 0, 2, -1, -2}},
    };
    Forge::ImageOptions options;
    options.georeferenced = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        PixaTest::TemporaryFolder folder;
        const Forge::ForgedImage forged = Forge::forgeImage(flat(1), options);
        PixaTest::writeFileBytes(folder.file("a.sid"), forged.bytes);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the image looks for it. Just the .sid path is passed on; the world file is found
        // beside it by its base name.
        std::ofstream(folder.file("a.sdw")) << c.lines;
        SidFileImage image(FileSpecification(folder.file("a.sid")), 0);
        std::vector<double> values(6);
        EXPECT_EQ(image.getXResolution(values[0]), c.georeferenced);
        image.getXRotation(values[1]);
        image.getYRotation(values[2]);
        image.getYResolution(values[3]);
        image.getXOrigin(values[4]);
        image.getYOrigin(values[5]);
        EXPECT_EQ(values, c.values);
    }
    EXPECT_EQ(failureOf([] { SidFileImage missing(FileSpecification("/nonexistent/a.sid"), 0); }),
              "[4][2368]Cannot open file.");
}

TEST(SidStreamImages, ACopyOpensAgainOnTheSharedStream)
{
    TransformerRegistry::registerDefaults();
    PixaTest::TemporaryFolder folder;
    const Forge::ForgedImage forged = Forge::forgeImage(flat(1, 44), Forge::ImageOptions{});
    PixaTest::writeFileBytes(folder.file("a.sid"), forged.bytes);
    SidFileImage image(FileSpecification(folder.file("a.sid")), 0);
    {
        // The copy goes away at the end of this block, before the original decodes, so destroying
        // it must leave the shared stream open.
        SidFileImage copy(image);
        EXPECT_EQ(copy.getWidth(), 8);
        EXPECT_EQ(copy.getFileSpecification().getPath(), folder.file("a.sid"));
    }
    MrSIDNavigator navigator(image);
    EXPECT_EQ(readScene(navigator, kGrayscale, kUint8).byteAt(0, 0, 0), 44);
    TransformerRegistry::clear();
}

TEST(Navigator, WindowsLevelsAndGeoreference)
{
    FakeImage image(1000, 600, 4);
    MrSIDNavigator navigator(image);
    EXPECT_EQ(navigator.getLevel(), 4);
    // Level 4 divides by 16: 62.5 x 37.5 rounds up to 63 x 38, and both corners are inclusive.
    EXPECT_EQ(navigator.getSupport(), Rectangle(Point(0, 0), Point(62, 37)));
    navigator.setLevel(0);
    // Changing the level keeps the window's 63 x 38 pixels and places them near the middle of the
    // full-size image.
    EXPECT_EQ(navigator.getSupport(), Rectangle(Point(464, 285), Point(526, 322)));
    // Zooming in lowers the level, and it stops at -100; zooming out by 10 from level 0 stops at
    // 4, the image's level count.
    navigator.zoom(200);
    EXPECT_EQ(navigator.getLevel(), -100);
    navigator.setLevel(0);
    navigator.zoom(-10);
    EXPECT_EQ(navigator.getLevel(), 4);

    MrSIDNavigator window(image, 0, Rectangle(Point(0, 0), Point(127, 127)));
    window.moveTo(256, 128, kUpperLeft);
    // A resize to the present size changes nothing. Halving about the centre then takes (128 - 64)
    // / 2 = 32 pixels off each side, so the left edge moves from 256 to 288.
    window.resize(128, 128, kCenter);
    EXPECT_EQ(window.getSupport(), Rectangle(Point(256, 128), Point(383, 255)));
    window.resize(64, 64, kCenter);
    EXPECT_EQ(window.getSupport(), Rectangle(Point(288, 160), Point(351, 223)));

    MrSIDNavigator odd(image, 4, Rectangle(Point(10, 0), Point(72, 9)));
    // The window is already at the deepest level, yet zooming out moves its odd width of 63 one
    // column left, from 10 to 9.
    odd.zoom(-1);
    EXPECT_EQ(odd.getSupport().x0, 9);

    image.georeference(1000.5, 500.0, 1.0, 1.0);
    MrSIDNavigator level2(image, 2, Rectangle(Point(10, 3), Point(20, 9)));
    double value = 0;
    EXPECT_TRUE(level2.getXOrigin(value));
    // Origins are pixel centres. The image's left edge is 1000.5 - 0.5 = 1000, a pixel of level 2
    // covers 4 units, and the centre of column 10 lies 10.5 x 4 = 42 further on. Y runs downwards
    // from the top edge, 500 + 0.5.
    EXPECT_EQ(value, 1042.0);
    EXPECT_TRUE(level2.getYOrigin(value));
    EXPECT_EQ(value, 500.5 - 3.5 * 4);
    level2.getXResolution(value);
    EXPECT_EQ(value, 4.0);

    image.georeference(0, 0, 2.0, 2.0);
    int32_t level = 0;
    Rectangle rect;
    WorldRectangle area;
    area.x1 = 4000;
    area.y0 = 0;
    area.y1 = -100;
    EXPECT_TRUE(MrSIDNavigator::levelForWorldRect(image, area, Dimensions(500, 500), false, level, rect, false, -100));
    // At 2 units a pixel the area is 2000 x 50 pixels. Level 2 brings the width to the 500 asked
    // for and the height to 12.5, rounded to 13; the rectangle is not cut to the image's 250
    // columns at that level.
    EXPECT_EQ(level, 2);
    EXPECT_EQ(rect, Rectangle(Point(0, 0), Point(500, 13)));

    Rectangle negative;
    negative.x0 = 5;
    negative.x1 = 0;
    negative.y0 = 0;
    negative.y1 = 4;
    // x1 lies left of x0. The text of the inner refusal is nested in that of the outer one, so
    // both codes appear.
    EXPECT_EQ(failureOf([&] { MrSIDNavigator bad(image, 0, negative); }),
              "[4][2334]Invalid argument passed to function: "
              "[4][2015]Error. Invalid support supplied to MrSIDNavigator constructor..");
}

TEST(Navigator, AFailedDecodeEndsTheSceneAndLeavesTheNavigatorUsable)
{
    TransformerRegistry::registerDefaults();
    FakeImage image(40, 30, 1);
    image.decodesToFail = 1;
    MrSIDNavigator navigator(image);
    SceneBuffer buffer(PixelProperties(0, ColorSpace(kGrayscale), kUint8));
    EXPECT_EQ(failureOf([&] { navigator.readScene(buffer); }).substr(0, 9), "[4][2205]");
    // The exception leaves through readScene, but the scene must be ended on the way, or the
    // buffer could not take the second read.
    EXPECT_FALSE(buffer.isActive());
    EXPECT_EQ(failureOf([&] { navigator.readScene(buffer); }), "(nothing thrown)");
    TransformerRegistry::clear();
}

TEST(ImageDecoderBase, LevelsClippingAndTheUnusedOperation)
{
    FakeImage image(1000, 600, 4);
    FakeDecoder fixed(nullptr, false, false);
    // A decoder without levels ignores the request and stays at 0; one without negative levels
    // ignores -1 and keeps the level it had.
    fixed.setLevel(3);
    EXPECT_EQ(fixed.getLevel(), 0);
    FakeDecoder positive(nullptr, true, false);
    positive.setLevel(3);
    positive.setLevel(-1);
    EXPECT_EQ(positive.getLevel(), 3);
    positive.setScene(Rectangle(Point(100, 50), Point(199, 149)));
    // At level 3 the image is 125 x 75, so the scene is cut at column 124 and row 74. The next
    // scene begins at column 200 and comes out with width 0.
    EXPECT_EQ(positive.clipSceneToImage(image), Rectangle(Point(100, 50), Point(124, 74)));
    positive.setScene(Rectangle(Point(200, 0), Point(210, 5)));
    const Rectangle outside = positive.clipSceneToImage(image);
    EXPECT_EQ(outside.getWidth(), 0);

    FakeDecoder magnifying(nullptr, true, true);
    magnifying.setLevel(-1);
    magnifying.setScene(Rectangle(Point(0, 0), Point(5000, 5000)));
    // Level -1 doubles the image to 2000 x 1200, so clipping follows the magnified size.
    EXPECT_EQ(magnifying.clipSceneToImage(image), Rectangle(Point(0, 0), Point(1999, 1199)));

    EXPECT_EQ(failureOf([&] { magnifying.decodeFurther(); }),
              "[4][2202]Unimplemented method - file:nb_imageDecoder line:107.");
    // An empty pointer is accepted here, and the failure comes at the first progress call.
    magnifying.setCallbacks(RefPtr<NB_ProcessCallbacks>());
    EXPECT_EQ(failureOf([&] { magnifying.progress(0.5f); }), "[4][2004]Null pointer exception");
}
