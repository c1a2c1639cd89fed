// The generation 3 reader: what it takes from the image description, the georeference
// record and the classical metadata packet, and the files it refuses.

#include "mg2_failure_text.h"

#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/metadata_element.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_reader.h"
#include "tests/kit/mg3_meta_fixtures.h"
#include "tests/support/mrsid/memory_compat_stream.h"
#include "tests/support/mrsid/mg3_image_forge.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Nimbrel;
using Mg2Test::failureOf;
using Mg3MetaFixtures::ClassicalRecord;
using Mg3MetaFixtures::classicalBlock;
using Mg3MetaFixtures::eomRecord;
using Mg3MetaFixtures::somRecord;
using PixaTest::Bytes;
using PixaTest::Mg3Forge;
using PixaTest::Mg3ImageRecipe;

namespace {

// Packs the values one after another in the fixtures' own encoding of a double, so the result can
// serve directly as a record's data.
Bytes doubles(std::initializer_list<double> values)
{
    Bytes out;
    for (const double value : values)
        Mg3MetaFixtures::putDouble(out, value);
    return out;
}

Bytes shorts(std::initializer_list<uint16_t> values)
{
    Bytes out;
    for (const uint16_t value : values)
        Mg3MetaFixtures::put16(out, value);
    return out;
}

// The length of the list serves both as the record's single dimension and as its value count, so
// the two can't disagree: two origin values give {2} and 2. Type code 7 goes with double data
// here, as 1 goes with bytes and 2 with 16-bit words in the records below.
ClassicalRecord doubleRecord(const char* name, std::initializer_list<double> values)
{
    return {name, 7, {int32_t(values.size())}, int32_t(values.size()), doubles(values)};
}

// What one test file holds. Each test changes just the fields it is about, and the defaults give a
// 40 by 30 image of three components without georeference or metadata. Expected values such as a y
// origin of 29 and three values per pixel rest on these defaults.
struct Description {
    uint32_t width = 40;
    uint32_t height = 30;
    uint16_t components = 3;
    Mg3ImageRecipe recipe;
    std::vector<ClassicalRecord> records;
    std::optional<Mg3GeoInfo> geo;
};

// Writes the header first, then the optional geo record, then the optional metadata packet. With
// no geo and no records the file is the header element alone, which is how the cases that expect
// defaults get their input.
Bytes fileOf(const Description& d)
{
    Mg3Forge forge;
    Mg3ImageInfo info = PixaTest::forgeMg3ImageInfo(d.width, d.height, d.components, d.recipe);
    forge.header(info);
    if (d.geo)
        forge.geoInfo(0, *d.geo);
    // The records travel between a start and an end record, in the order given. An empty list
    // writes no packet at all, rather than a packet with just the two framing records.
    if (!d.records.empty()) {
        std::vector<ClassicalRecord> all{somRecord()};
        all.insert(all.end(), d.records.begin(), d.records.end());
        all.push_back(eomRecord());
        forge.metadata(1, 0, 0, classicalBlock(all));
    }
    return forge.bytes();
}

// Keeps a stream and the reader on it together for a test's lifetime. The stream is declared
// first, so it is built before the reader that takes it and destroyed after it; swapping the
// members would break that. A file the reader refuses throws out of this constructor.
struct OpenedReader {
    explicit OpenedReader(const Bytes& bytes) : stream(bytes), reader(stream) {}
    PixaTest::MemoryCompatStream stream;
    Mg3ImageReader reader;
};

// The lower right corner is the position of the last pixel, 39 columns and 29 rows on, so it fits
// the default 40 by 30 image only. With (100, 900, 2, -4) it is (178, 784).
Mg3GeoInfo geoRecord(double xUL, double yUL, double xRes, double yRes)
{
    Mg3GeoInfo geo;
    geo.setExtent(xUL, yUL, xUL + 39 * xRes, yUL + 29 * yRes, xRes, yRes);
    return geo;
}

}  // namespace

// A default three-band image and a six-band 16-bit one, so that a value fixed for the common case
// would show in the second.
TEST(Mg3ImageReader, TakesSizeBandsLevelsAndRangeFromTheDescription)
{
    Description d;
    d.recipe.levels = 3;
    OpenedReader opened(fileOf(d));
    const Mg3ImageReader& reader = opened.reader;
    EXPECT_EQ(reader.getWidth(), 40);
    EXPECT_EQ(reader.getHeight(), 30);
    EXPECT_EQ(reader.getNumBands(), 3);
    EXPECT_EQ(reader.getNumLevels(), 3);
    // Full size counts as a resolution besides the three reduced levels.
    EXPECT_EQ(reader.getNumResolutions(), 4);
    EXPECT_EQ(reader.getColorSpace().getCode(), 0);
    EXPECT_EQ(reader.getDataType(), kUint8);
    // The window counts both ends of the range and the level is its midpoint: 0 to 255 gives 255 -
    // 0 + 1 = 256 and 255 / 2 = 127.5.
    EXPECT_EQ(*reader.getDynamicRangeWindow(), 256.0);
    EXPECT_EQ(*reader.getDynamicRangeLevel(), 127.5);
    EXPECT_FALSE(reader.getDither());
    SidVersion version{};
    // The return value repeats the last number of the version that is filled in.
    EXPECT_EQ(reader.getVersion(version), 26);
    EXPECT_EQ(version, (SidVersion{3, 0, 26}));

    // Multispectral images count their bands from the components; 16-bit ones are type 1.
    Description spectral;
    spectral.components = 6;
    spectral.recipe.colorSpace = Mg3ColorSpace::kMultispectral;
    spectral.recipe.dataType = Mg3DataType::kUint16;
    spectral.recipe.rangeMin = 10;
    spectral.recipe.rangeMax = 4095;
    OpenedReader multi(fileOf(spectral));
    EXPECT_EQ(multi.reader.getNumBands(), 6);
    EXPECT_EQ(multi.reader.getColorSpace().getCode(), 3000);
    EXPECT_EQ(multi.reader.getDataType(), kUint16);
    // By the same rule 10 to 4095 gives 4095 - 10 + 1 = 4086, and (10 + 4095) / 2 = 2052.5.
    EXPECT_EQ(*multi.reader.getDynamicRangeWindow(), 4086.0);
    EXPECT_EQ(*multi.reader.getDynamicRangeLevel(), 2052.5);
}

// The geo record comes first, the metadata keys second, and defaults last. Origin and both
// resolutions must all be present for the keys to count, while the rotations are optional but
// count as a pair.
TEST(Mg3ImageReader, GeoreferenceFromTheRecordOrTheMetadataKeys)
{
    // One file and all it should report. The six numbers are in the order of the getters called
    // below.
    struct Case {
        const char* name;
        std::optional<Mg3GeoInfo> geo;
        std::vector<ClassicalRecord> records;
        bool georeferenced;
        double xOrigin, yOrigin, xResolution, yResolution, xRotation, yRotation;
    };
    const auto origin = doubleRecord("IMAGE::XY_ORIGIN", {500.0, 0.0});
    const auto xRes = doubleRecord("IMAGE::X_RESOLUTION", {-2.0});
    const auto yRes = doubleRecord("IMAGE::Y_RESOLUTION", {-3.0});
    const auto xRot = doubleRecord("IMAGE::X_ROTATION", {0.25});
    const auto yRot = doubleRecord("IMAGE::Y_ROTATION", {0.5});
    // A y origin of 0 in the record becomes 29, the height of 30 less 1, and so does the default
    // when there is no georeference. From the keys the same 0 is kept as it stands, and negative
    // resolutions keep their sign, where the record's lose it.
    const std::vector<Case> cases = {
        {"record, resolutions made positive", geoRecord(100.0, 900.0, 2.0, -4.0), {}, true, 100, 900, 2, 4, 0, 0},
        {"record with y origin 0 counts from the bottom", geoRecord(5.0, 0.0, -1.0, 1.0), {}, true, 5, 29, 1, 1, 0, 0},
        {"the record wins over the keys", geoRecord(1.0, 2.0, 1.0, 1.0), {origin, xRes, yRes}, true, 1, 2, 1, 1, 0, 0},
        {"nothing", std::nullopt, {}, false, 0, 29, 1, 1, 0, 0},
        {"keys keep y origin 0 and signs", std::nullopt, {origin, xRes, yRes, xRot, yRot}, true, 500, 0, -2, -3, 0.25, 0.5},
        {"one rotation key is none", std::nullopt, {origin, xRes, yRes, xRot}, true, 500, 0, -2, -3, 0, 0},
        {"two of three keys are none", std::nullopt, {origin, xRes}, false, 0, 29, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Description d;
        d.geo = c.geo;
        d.records = c.records;
        OpenedReader opened(fileOf(d));
        const SidImage& image = opened.reader;
        double value = 0;
        // Only this tells a default from a stored value, since a file with no georeference still
        // reports an origin and resolutions. The numbers compared are exact in binary, so plain
        // equality is enough.
        EXPECT_EQ(image.hasGeoreference(), c.georeferenced) << c.name;
        image.getXOrigin(value);
        EXPECT_EQ(value, c.xOrigin) << c.name;
        image.getYOrigin(value);
        EXPECT_EQ(value, c.yOrigin) << c.name;
        image.getXResolution(value);
        EXPECT_EQ(value, c.xResolution) << c.name;
        image.getYResolution(value);
        EXPECT_EQ(value, c.yResolution) << c.name;
        image.getXRotation(value);
        EXPECT_EQ(value, c.xRotation) << c.name;
        image.getYRotation(value);
        EXPECT_EQ(value, c.yRotation) << c.name;
    }
}

// The background pixel of the geo record is tried first, then the default value, then the no-data
// value. Every case has three bands, so a usable source must supply three values.
TEST(Mg3ImageReader, NoDataValuesFromTheBackgroundPixelOrTheMetadata)
{
    // Copies as many bytes as the case expects, and gives an empty vector for a null pointer, so a
    // missing default pixel fails the comparison instead of being read.
    const auto bytesOf = [](const Mg3ImageReader& reader, int count) {
        const uint8_t* data = reader.getDefaultData();
        return data ? Bytes(data, data + count) : Bytes{};
    };
    const uint8_t three[3] = {1, 2, 3};
    const uint16_t words[3] = {300, 400, 500};
    const auto withBackground = [](Mg3PixelValue pixel) {
        Mg3GeoInfo geo = geoRecord(0, 10, 1, 1);
        geo.setBackPixel(pixel);
        return geo;
    };
    // The values differ between the records, so the expected bytes show which one was taken: 7, 8,
    // 9 from the default value and 4, 5, 6 from the no-data value.
    const ClassicalRecord defaultValue{"IMAGE::DEFAULT_DATA_VALUE", 2, {3}, 3, shorts({7, 8, 9})};
    const ClassicalRecord noData8{"IMAGE::NO_DATA_VALUE", 1, {3}, 3, {4, 5, 6}};
    const ClassicalRecord noData16{"IMAGE::NO_DATA_VALUE", 2, {3}, 3, shorts({4, 5, 6})};
    const ClassicalRecord narrow{"IMAGE::NO_DATA_VALUE", 1, {2}, 2, {4, 5}};
    // Expected samples are laid out in the host's byte order, as the reader hands them over in
    // memory, unlike the record data, which goes through the fixtures' encoding.
    auto word = [](uint16_t v) {
        Bytes out(2);
        std::memcpy(out.data(), &v, 2);
        return out;
    };
    auto concat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* name;
        Mg3DataType type;
        std::optional<Mg3GeoInfo> geo;
        std::vector<ClassicalRecord> records;
        Bytes expected;
    };
    // A background too narrow for the bands yields no default pixel, even though a usable default
    // value record lies beside it: the reader doesn't fall back. The no-data value counts for the
    // 8-bit image and is passed over for the 16-bit one.
    const std::vector<Case> cases = {
        {"background bytes", Mg3DataType::kUint8, withBackground(Mg3PixelValue(three, 3, Mg3DataType::kUint8)),
         {defaultValue}, {1, 2, 3}},
        {"background words on a 16-bit image", Mg3DataType::kUint16,
         withBackground(Mg3PixelValue(words, 3, Mg3DataType::kUint16)), {}, concat({word(300), word(400), word(500)})},
        // Stored at the image's width, so that the default pixel never reads past them.
        {"background bytes on a 16-bit image", Mg3DataType::kUint16,
         withBackground(Mg3PixelValue(three, 3, Mg3DataType::kUint8)), {}, concat({word(1), word(2), word(3)})},
        {"background with fewer values than bands", Mg3DataType::kUint8,
         withBackground(Mg3PixelValue(three, 2, Mg3DataType::kUint8)), {defaultValue}, {}},
        {"default value", Mg3DataType::kUint16, std::nullopt, {defaultValue, noData16},
         concat({word(7), word(8), word(9)})},
        {"no-data value of an 8-bit image", Mg3DataType::kUint8, std::nullopt, {noData8}, {4, 5, 6}},
        {"no-data value of a 16-bit image", Mg3DataType::kUint16, std::nullopt, {noData16}, {}},
        {"no-data value narrower than the bands", Mg3DataType::kUint8, std::nullopt, {narrow}, {}},
    };
    for (const Case& c : cases) {
        Description d;
        d.recipe.dataType = c.type;
        d.geo = c.geo;
        d.records = c.records;
        OpenedReader opened(fileOf(d));
        EXPECT_EQ(bytesOf(opened.reader, int(c.expected.size())), c.expected) << c.name;
        // An empty expectation copies zero bytes and would match a pointer of any kind, so the
        // null pointer is checked separately.
        if (c.expected.empty()) {
            EXPECT_EQ(opened.reader.getDefaultData(), nullptr) << c.name;
        }
    }
}

// The first dimension has to equal the number of bands; the second is the number of entries. Value
// e of band b lies at b * entries + e, so entry 1 takes positions 1, 3 and 5, which hold 2, 4 and
// 6.
TEST(Mg3ImageReader, InputTableBandAfterBandOrNoneWhenItsWidthIsNotTheBands)
{
    Description d;
    // Two entries of three bands, stored band after band: (1, 3, 5) and (2, 4, 6).
    d.records = {{"IMAGE::INPUT_LUT", 1, {3, 2}, 6, {1, 2, 3, 4, 5, 6}}};
    OpenedReader opened(fileOf(d));
    const LookupTable& table = opened.reader.getInputLut();
    ASSERT_EQ(table.getNumEntries(), 2);
    const uint8_t* entry = nullptr;
    table.getEntry(0, entry);
    EXPECT_EQ(Bytes(entry, entry + 3), (Bytes{1, 3, 5}));
    table.getEntry(1, entry);
    EXPECT_EQ(Bytes(entry, entry + 3), (Bytes{2, 4, 6}));

    // The same six bytes with the dimensions swapped describe two bands of three entries. That
    // doesn't fit three bands, so the table stays empty and the file still opens.
    d.records = {{"IMAGE::INPUT_LUT", 1, {2, 3}, 6, {1, 2, 3, 4, 5, 6}}};
    OpenedReader narrow(fileOf(d));
    EXPECT_EQ(narrow.reader.getInputLut().getNumEntries(), 0);
}

// Goes through SidStreamImage rather than the reader itself, so it also covers the choice of the
// generation 3 reader for the stream. The start record that frames the packet must not turn up
// among the elements.
TEST(Mg3ImageReader, MetadataFromTheClassicalPacket)
{
    Description d;
    d.records = {{"IMAGE::NAME", 5, {}, 1, {'o', 'r', 't', 'h', 'o', 0}}, {"IMAGE::NO_DITHER", 2, {}, 1, {0, 1}}};
    PixaTest::MemoryCompatStream stream(fileOf(d));
    SidStreamImage image(stream, 0);
    EXPECT_TRUE(image.isGeneration3());
    EXPECT_TRUE(image.getMetadata().contains("IMAGE::NAME"));
    EXPECT_TRUE(image.getMetadata().contains("IMAGE::NO_DITHER"));
    EXPECT_FALSE(image.getMetadata().contains("IMAGE::SOM"));
}

// Each refusal comes while the reader is being constructed, so building an OpenedReader inside the
// lambda is enough to get the failure's text.
TEST(Mg3ImageReader, RefusesWhatItCannotDeliver)
{
    const std::string unsupported = "[4][2208]Unsupported image format.";
    // The Header carries 8, 15 (signed) or 16 bits: the signed width is refused.
    Description signedImage;
    signedImage.components = 1;
    signedImage.recipe.dataType = Mg3DataType::kSint16;
    // Three components declared gray: every pixel would be read at the wrong width.
    Description grayOfThree;
    grayOfThree.recipe.colorSpace = Mg3ColorSpace::kGreyscale;
    for (const Description* d : {&signedImage, &grayOfThree})
        EXPECT_EQ(failureOf([&] { OpenedReader opened(fileOf(*d)); }), unsupported) << int(d->recipe.dataType);

    // Container and image statuses come through as kit exceptions.
    EXPECT_EQ(failureOf([&] { OpenedReader opened(Mg3Forge().metadata(1, 0, 0, {}).bytes()); }),
              "[4][2005]Invalid argument passed to function");
    // Starts from a file that opens as it stands, so the one bit set here is what makes parsing
    // fail.
    Bytes reserved = fileOf(Description{});
    reserved[8] |= 0x80;  // the first element header
    EXPECT_EQ(failureOf([&] { OpenedReader opened(reserved); }), "[4][2415]Error parsing MrSID stream.");
}
