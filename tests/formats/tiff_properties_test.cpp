// The TIFF format properties: what a directory's property set holds for reading and for
// writing, and the properties' own rules.

#include "formats/raster/tiff/tiff_properties.h"
#include "formats/raster/tiff/tiff_property_set.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <vector>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using tiff_test::corpus;
using tiff_test::make;

namespace {

// Checks the property sets made from TIFF directories, for reading and for writing, and some
// properties built directly. readSet() and writeSet() open a file, make the set and close the file
// before returning, so the set is examined without its TIFF handle. findProperty() then walks the
// set and gives the first property of a type, or null. The pointer belongs to the set, which
// therefore has to be kept in a variable for as long as the property is used.
template <class P>
const P* findProperty(Pixa::FormatCodecPropertySetIterator& set)
{
    for (set.start(); !set.endOfList(); set.step())
        if (const auto* p = dynamic_cast<const P*>(set.current()))
            return p;
    return nullptr;
}

// The codes stand in the order offered; selected is a compression code, not a position in that
// list.
struct Alternatives {
    std::vector<int> codes;
    int selected;
};

Alternatives alternativesOf(const TiffCompression& compression)
{
    // The walk uses the property as non-const but changes nothing in it.
    auto& set = const_cast<TiffCompression&>(compression);
    Alternatives a{{}, -1};
    // Every alternative is taken to be a TiffCompressionType; another type would give a null
    // pointer here.
    for (int i = 0; i < set.getNumProperties(); ++i)
        a.codes.push_back(dynamic_cast<TiffCompressionType*>(set.getProperty(i))->compressionCode());
    // Turns the position into a code: for the Group 4 file, position 5 in {0, 9, 1, 2, 3, 4} is
    // code 4. A selection outside the list throws and fails the test.
    a.selected = a.codes.at(size_t(set.getSelection()));
    return a;
}

// The flag asks for the reading set, which describes the directory the file opens on.
std::unique_ptr<TiffFormatCodecPropertySetIterator> readSet(const std::string& path)
{
    TIFF* tif = tiff_test::openQuietly(path);
    auto set = makeTiffPropertySet(tif, false);
    TIFFClose(tif);
    return set;
}

// The set a writer offers for a directory of that layout.
std::unique_ptr<TiffFormatCodecPropertySetIterator> writeSet(const std::string& path, uint32_t width,
                                                             uint32_t height, uint16_t bits, uint16_t samples,
                                                             uint16_t photometric)
{
    // Only the layout tags are set and no pixels are written, since the set is made from the
    // directory's fields alone.
    TIFF* tif = tiff_test::openQuietly(path, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    auto set = makeTiffPropertySet(tif, true);
    TIFFClose(tif);
    return set;
}

class TiffPropertiesTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
};

TEST_F(TiffPropertiesTest, CompressionAlternativesFitTheImage)
{
    // The two compressed inputs are made by tiffcp, so the selected code can be checked against a
    // known compression.
    ASSERT_TRUE(make("tiffcp -c lzw " + corpus("rgb-3c-8b.tiff") + " " + m_folder.file("lzw.tif")));
    ASSERT_TRUE(make("tiffcp -c g4 " + corpus("miniswhite-1c-1b.tiff") + " " + m_folder.file("g4.tif")));
    const auto bilevel = readSet(m_folder.file("g4.tif"));
    const auto rgbRead = readSet(m_folder.file("lzw.tif"));
    const auto rgbWrite = writeSet(m_folder.file("w.tif"), 10, 10, 8, 3, PHOTOMETRIC_RGB);
    const auto gray16 = readSet(corpus("minisblack-1c-16b.tiff"));

    const Alternatives a = alternativesOf(*findProperty<TiffCompression>(*bilevel));
    // A bilevel image is offered the CCITT codes 1 to 4, which the 8-bit and 16-bit images below
    // are not.
    EXPECT_EQ(a.codes, (std::vector<int>{0, 9, 1, 2, 3, 4}));
    EXPECT_EQ(a.selected, 4);
    const Alternatives b = alternativesOf(*findProperty<TiffCompression>(*rgbRead));
    EXPECT_EQ(b.codes, (std::vector<int>{0, 9, 6, 8, 7, 5}));
    EXPECT_EQ(b.selected, 5);
    const Alternatives c = alternativesOf(*findProperty<TiffCompression>(*rgbWrite));
    // Writing leaves out 7 and 5, old-style JPEG and LZW, which the reading sets list. With no
    // compression tag set, the selection is 0, uncompressed.
    EXPECT_EQ(c.codes, (std::vector<int>{0, 9, 6, 8}));
    EXPECT_EQ(c.selected, 0);
    const Alternatives d = alternativesOf(*findProperty<TiffCompression>(*gray16));
    EXPECT_EQ(d.codes, (std::vector<int>{0, 9, 6, 8, 7, 5}));
}

TEST_F(TiffPropertiesTest, CompressionCodesMapToTiffValues)
{
    // Going from stored value to code and back is not always the identity. Old-style JPEG becomes
    // code 7 and is written as JPEG, word-aligned CCITT RLE becomes 2 and is written as plain RLE,
    // and WebP, which has no code, falls to 0.
    const struct {
        uint16_t stored;
        int code;
        uint16_t written;
    } cases[] = {
        {COMPRESSION_NONE, 0, COMPRESSION_NONE},       {COMPRESSION_CCITTRLE, 1, COMPRESSION_CCITTRLE},
        {COMPRESSION_CCITTRLEW, 2, COMPRESSION_CCITTRLE}, {COMPRESSION_CCITTFAX3, 3, COMPRESSION_CCITTFAX3},
        {COMPRESSION_CCITTFAX4, 4, COMPRESSION_CCITTFAX4}, {COMPRESSION_LZW, 5, COMPRESSION_LZW},
        {COMPRESSION_PACKBITS, 6, COMPRESSION_PACKBITS}, {COMPRESSION_OJPEG, 7, COMPRESSION_JPEG},
        {COMPRESSION_JPEG, 8, COMPRESSION_JPEG},         {COMPRESSION_DEFLATE, 9, COMPRESSION_ADOBE_DEFLATE},
        {COMPRESSION_ADOBE_DEFLATE, 9, COMPRESSION_ADOBE_DEFLATE}, {COMPRESSION_WEBP, 0, COMPRESSION_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TiffCompressionType::codeOf(c.stored), c.code) << c.stored;
        EXPECT_EQ(TiffCompressionType(c.code).tiffCompression(), c.written) << c.code;
    }
    // A code outside the table still has a name, taken from the message catalogue.
    EXPECT_EQ(tiff_test::text(TiffCompressionType(42).getName()), tiff_test::catalogueText(14107));
}

TEST_F(TiffPropertiesTest, WritingOrganisationDefaultsToTilesAndSafeStrips)
{
    // At 1000 pixels wide, 16 rows of 1000 bytes, 5 rows of 3000 and 8 rows of 2000 keep a strip
    // at 15000 to 16000 bytes. The tile side falls from 512 for bilevel to 256 for 8-bit gray and
    // 128 for RGB; 16-bit gray gets -1, no default tile size.
    const struct {
        uint32_t width, height;
        uint16_t bits, samples, photometric;
        int rowsPerStrip, tile;
    } cases[] = {
        {10, 100, 1, 1, PHOTOMETRIC_MINISWHITE, 1, 512},  // (1 * 10) >> 4 is 0: no division by zero
        {1000, 2, 8, 1, PHOTOMETRIC_MINISBLACK, 1, 256},  // fewer than 3 strips
        {1000, 100, 8, 1, PHOTOMETRIC_MINISBLACK, 16, 256},
        {1000, 100, 8, 3, PHOTOMETRIC_RGB, 5, 128},
        {1000, 100, 16, 1, PHOTOMETRIC_MINISBLACK, 8, -1},
    };
    for (const auto& c : cases) {
        const auto set = writeSet(m_folder.file("w.tif"), c.width, c.height, c.bits, c.samples, c.photometric);
        const auto* organization = findProperty<TiffDataOrganization>(*set);
        ASSERT_NE(organization, nullptr);
        int rows = 0;
        int width = 0;
        int height = 0;
        organization->getRowsPerStrip(rows);
        organization->getTileSize(width, height);
        // The organization is 1 in every case, even where the tile size is -1, and the rows per
        // strip are filled in beside it.
        EXPECT_EQ(organization->getOrganization(), 1);
        EXPECT_EQ(rows, c.rowsPerStrip) << c.width << "x" << c.height;
        EXPECT_EQ(width, c.tile);
        EXPECT_EQ(height, c.tile);
    }
}

TEST_F(TiffPropertiesTest, RequestedTilesAreSquareMultiplesOfSixteen)
{
    TiffDataOrganization organization(1);
    // 200 is not a multiple of 16, as 12 * 16 is 192. Zero is refused although it divides evenly.
    EXPECT_FALSE(organization.setTileSize(200, 100));
    EXPECT_FALSE(organization.setTileSize(0, 0));
    // The width decides: the height of 128 is accepted but replaced by 256.
    EXPECT_TRUE(organization.setTileSize(256, 128));
    int width = 0;
    int height = 0;
    organization.getTileSize(width, height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    Pixa::StringBuffer text;
    EXPECT_TRUE(organization.getText(text));
    EXPECT_EQ(tiff_test::text(text), "Tiles of 256 by 256 pixels");
    // An organization of 3 has no description, so the call reports failure.
    EXPECT_FALSE(TiffDataOrganization(3).getText(text));
}

TEST_F(TiffPropertiesTest, ReadingDescribesTheDirectory)
{
    const std::string file = m_folder.file("tagged.tif");
    // The tags go into a striped file first, and tiffcp carries them over when it rewrites the
    // image as tiles.
    ASSERT_TRUE(tiff_test::writeTiff(
        m_folder.file("strips.tif"), 100, 40, 8, 1, PHOTOMETRIC_MINISBLACK, [](uint32_t x, uint32_t, uint16_t) { return x; },
        [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_ARTIST, "Ansel");
            TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, uint16_t(3));
            TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, uint16_t(250));
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
        }));
    ASSERT_TRUE(make("tiffcp -t -w 64 -l 32 " + m_folder.file("strips.tif") + " " + file));
    const auto set = readSet(file);
    const auto* organization = findProperty<TiffDataOrganization>(*set);
    ASSERT_NE(organization, nullptr);
    int width = 0;
    int height = 0;
    organization->getTileSize(width, height);
    EXPECT_EQ(organization->getOrganization(), 1);
    EXPECT_EQ(width, 64);
    // A tile size that is read stays as stored, 64 by 32; the square rule applies to requested
    // sizes.
    EXPECT_EQ(height, 32);

    const auto* artist = findProperty<TiffText>(*set);
    ASSERT_NE(artist, nullptr);
    Pixa::StringBuffer value;
    artist->getValue(value);
    // The search matches on the type alone, so the kind shows that the text found is the artist.
    EXPECT_EQ(artist->kind(), TiffProperty::kArtistKind);
    EXPECT_EQ(tiff_test::text(value), "Ansel");

    const auto* range = findProperty<TiffSampleRange>(*set);
    ASSERT_NE(range, nullptr);
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    range->getValues(minimum, maximum);
    EXPECT_EQ(minimum, 3);
    EXPECT_EQ(maximum, 250);

    const auto* association = findProperty<TiffAssociation>(*set);
    ASSERT_NE(association, nullptr);
    EXPECT_EQ(association->getFirst(), 0);  // reduced-resolution image
    const auto* photometric = findProperty<TiffPhotometricInterpretation>(*set);
    ASSERT_NE(photometric, nullptr);
    // The selection equals the tag's value here, 1 for PHOTOMETRIC_MINISBLACK.
    EXPECT_EQ(photometric->getSelection(), 1);
    // An 8-bit image has no fill order property; the bilevel file in the density test has one.
    EXPECT_EQ(findProperty<TiffFillOrder>(*set), nullptr);
    EXPECT_EQ(findProperty<TiffGrayResponseCurve>(*set), nullptr);  // the file has no curve
}

TEST_F(TiffPropertiesTest, DensityWithoutResolutionTagsIsOneByOneInch)
{
    ASSERT_TRUE(make("tiffcp " + corpus("miniswhite-1c-1b.tiff") + " " + m_folder.file("plain.tif")));
    const auto set = readSet(m_folder.file("plain.tif"));
    const auto* density = findProperty<TiffDensity>(*set);
    ASSERT_NE(density, nullptr);
    double x = 0;
    double y = 0;
    int units = 0;
    density->getValues(x, y);
    density->getUnits(units);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    // 2 is the TIFF resolution unit for inches, the default when the tag is absent.
    EXPECT_EQ(units, 2);
    EXPECT_NE(findProperty<TiffFillOrder>(*set), nullptr);
}

TEST_F(TiffPropertiesTest, PrivateTagNamesCarryTheTagNumber)
{
    Pixa::StringBuffer name;
    // The name is a fixed prefix followed by the decimal tag number, and privateTagNumber() reads
    // it back.
    privateTagPropertyName(33535, name);
    EXPECT_EQ(tiff_test::text(name), "$TIFF_Private_Tag#33535");
    EXPECT_EQ(privateTagNumber(name), 33535);
    privateTagPropertyName(0, name);
    // 0 is also the answer for a name that is not a private tag's, as the next two checks show, so
    // tag 0 cannot be told from a failure.
    EXPECT_EQ(privateTagNumber(name), 0);
    EXPECT_EQ(privateTagNumber(Pixa::AsciiStringBuffer("Private_Tag#33535")), 0);
    EXPECT_EQ(privateTagNumber(Pixa::AsciiStringBuffer("$TIFF_Private_Tag#")), 0);
    // Parsing stops at the first character that is not a digit.
    EXPECT_EQ(privateTagNumber(Pixa::AsciiStringBuffer("$TIFF_Private_Tag#42x")), 42);

    const uint16_t values[] = {7, 8, 9};
    TiffPrivateTag tag(40000, TIFF_SHORT, 3, values);
    // Three shorts of 2 bytes each; the buffer given to copyValue() must hold that many bytes.
    EXPECT_EQ(tag.byteSize(), 6u);
    uint16_t copy[3] = {};
    EXPECT_TRUE(tag.copyValue(copy));
    EXPECT_EQ(copy[2], 9);
    // A type code without a known size makes the value 0 bytes long, and copying it is refused.
    EXPECT_EQ(TiffPrivateTag(40000, 13, 3, values).byteSize(), 0u);
    EXPECT_FALSE(TiffPrivateTag(40000, 13, 3, values).copyValue(copy));
}

TEST_F(TiffPropertiesTest, SampleRangeAndGrayResponseCurveHoldTheirValues)
{
    TiffSampleRange range;
    // Starting from 1 shows that both defaults, 0 and 255, are really written.
    uint16_t minimum = 1;
    uint16_t maximum = 1;
    range.getValues(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 255);
    Pixa::StringBuffer text;
    EXPECT_TRUE(range.getText(text));
    EXPECT_EQ(tiff_test::text(text), "0 to 255");

    TiffGrayResponseCurve curve;
    EXPECT_EQ(curve.table(), nullptr);
    const uint16_t table[] = {0, 50, 100, 200};
    // Entries are divided by the last argument: 200 / 100 gives the 2.0 expected at index 3. The
    // output array needs room for one float per entry.
    curve.setTable(4, table, 100);
    float values[4] = {};
    curve.responseValues(values);
    EXPECT_EQ(curve.entryCount(), 4);
    EXPECT_FLOAT_EQ(values[3], 2.0f);
}

}  // namespace
