// The TIFF writer: every data model in strips and tiles with the compressions it offers,
// read back by libtiff, ImageMagick and GDAL; multi-frame files, side files, and the
// output-file protocol.

#include "formats/framework/world_correlation.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "formats/raster/tiff/tiff_write_file_frame.h"
#include "imaging/core/values/exceptions.h"
#include "tiff_test_util.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/resource.h>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using tiff_test::Bytes;
using tiff_test::corpus;
using tiff_test::make;
using tiff_test::Rows;
using A = Pixa::DataModelAttributes;

namespace {

// Rows held in memory, packed as the library's write descriptor hands them to writers.
class PackedRows : public Pixa::RowIteratorInterface {
public:
    // Takes the rows by value, so the iterator owns its copy and a Picture can be written several
    // times over.
    PackedRows(int width, Rows rows) : m_width(width), m_rows(std::move(rows)) {}

    // The first row stands for the rest, so a test must give rows of equal length. No rows, or a
    // first row left empty as in the too-wide picture, give 0.
    int bytesPerRow() override { return m_rows.empty() ? 0 : int(m_rows[0].size()); }
    // The smaller of the two sizes bounds the copy, so a buffer shorter than the row is not
    // overrun; bytes of a longer buffer past the row keep what they held. at() throws if the
    // writer reads after stepping past the end.
    void readRow(Pixa::DataBuffer& row) override
    {
        const Bytes& bytes = m_rows.at(size_t(m_row));
        std::copy_n(bytes.begin(), std::min(bytes.size(), size_t(row.numBytes())), row.data());
    }
    // Returns true even past the end, so it is the expectation that reports a writer stepping too
    // far. For 100 rows, 99 steps after start() are allowed and the hundredth fails the test.
    bool nextRow() override
    {
        ++m_row;
        EXPECT_LT(m_row, numRows()) << "the writer asked for a row past the last";
        return true;
    }
    int numRows() override { return int(m_rows.size()); }
    int rowLength() override { return m_width; }
    // Back to the first row, so a writer may walk the same rows again from the top.
    void start() override { m_row = 0; }
    void finish() override {}

private:
    int m_width;
    Rows m_rows;
    int m_row = 0;
};

// An image to write: its data model, its packed rows and its palette.
struct Picture {
    int model;
    // Bits per pixel in the rows as handed over, against the bits per pixel the file is to hold.
    // They differ where the writer has to pack: colour comes as 32 and is stored as 24, small
    // indexes come as 8 and are stored as 4.
    int sourceBits;
    int storedBits;
    int width;
    Rows rows;
    std::vector<uint8_t> palette;  // red, green, blue per entry
};

// The picture a frame of a file delivers through the codec's reader.
Picture pictureOf(const std::string& path, int storedBits = 0)
{
    const tiff_test::Frame f = tiff_test::openFrame(path);
    // The pixel type gives the size of a pixel as the reader delivers it, which may be wider than
    // the one in the file. Width, rows and palette start empty and are filled in below.
    Picture p{f.frame->dataModelType(), A::bitsPerPixel(f.frame->pixelType()), 0, 0, {}, {}};
    int height = 0;
    // The height comes first in this call. It is not kept, since the number of rows read says the
    // same.
    f.frame->getSize(height, p.width);
    // Zero means the depth the file itself has; another value asks for that depth when the picture
    // is written again.
    p.storedBits = storedBits ? storedBits : f.frame->bitsPerPixel();
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    // Bits are rounded up to whole bytes: 57 pixels of 1 bit make (57 + 7) / 8 = 8 bytes.
    p.rows = tiff_test::readRows(*rows, (size_t(p.width) * size_t(p.sourceBits) + 7) / 8);
    // Sized before the call that fills it, three bytes an entry. A picture without a palette has
    // zero entries and keeps an empty vector.
    p.palette.resize(size_t(f.frame->numPaletteEntries()) * 3);
    f.frame->getPalette(f.frame->numPaletteEntries(), p.palette.data());
    return p;
}

// Each test gets its own codec and folder. write() makes a file of a single frame; writeFrame()
// adds a frame to a writer the test keeps open, for files of several frames and for failures
// between them.
class TiffWriterTest : public ::testing::Test {
protected:
    // Writes the picture with the properties given (compression code and organisation
    // among them); throws what the writer throws.
    template <class SetProperties>
    int write(const std::string& path, const Picture& p, SetProperties setProperties)
    {
        // The writer lives until this function is left, by return or by exception, so the file is
        // finished or removed by the time a test looks at it.
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
        // Frames are numbered from 1, so -1 cannot be taken for a frame that was written.
        if (!writer->openFile(pathSpecifier(path)))
            return -1;
        return writeFrame(*writer, p, setProperties);
    }

    // Returns the number the writer gives the frame: 1 for the first in the file, 2 for the next.
    template <class SetProperties>
    int writeFrame(Pixa::WriteImageFileInterface& writer, const Picture& p, SetProperties setProperties)
    {
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer.createFrame());
        // Height first, then width. The size, depth and model are set before the properties
        // because the frame judges a property by its pixels: transparency, for one, is refused on
        // gray.
        frame->setSize(int(p.rows.size()), p.width);
        frame->setBitsPerPixel(p.sourceBits);
        frame->setBitsUsed(p.storedBits);
        frame->setDataModelType(p.model);
        // The number of entries goes in before the bytes, which are passed as a bare pointer
        // without a length.
        if (p.model == A::kPaletteModel) {
            frame->setNumPaletteEntries(int(p.palette.size() / 3));
            frame->setPalette(p.palette.data());
        }
        // The caller's choices come last, when the frame already knows what pixels it will hold.
        setProperties(*frame);
        PackedRows rows(p.width, p.rows);
        return writer.writeFrame(frame.get(), &rows);
    }

    // Selects a compression code and an organisation in the frame's own properties.
    static void compressAndOrganise(Pixa::WriteImageFileFrameInterface& frame, int code, bool tiles)
    {
        // The caller owns the iterator. It walks the property sets this frame offers, and the
        // casts below pick out the two of interest, so sets of other kinds pass untouched.
        std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        for (set->start(); !set->endOfList(); set->step()) {
            if (auto* compression = dynamic_cast<TiffCompression*>(set->current())) {
                // The selection is an index into the offered compressions, not the code, hence the
                // search. A code that the frame does not offer leaves the selection as it was, and
                // setProperty still succeeds; such a code has to be set by the caller directly.
                for (int i = 0; i < compression->getNumProperties(); ++i)
                    if (dynamic_cast<TiffCompressionType*>(compression->getProperty(i))->compressionCode() == code)
                        compression->setSelection(i);
                // The set in hand is changed first and then given back to the frame, which takes
                // up the choice through this call.
                EXPECT_TRUE(frame.setProperty(*compression));
            }
            if (auto* organization = dynamic_cast<TiffDataOrganization*>(set->current())) {
                // 1 asks for tiles and 2 for strips; 0, used further down, asks for one strip
                // holding the whole image.
                organization->setOrganization(tiles ? 1 : 2);
                // The size is set for strips too, where it plays no part. TIFF wants tile sides in
                // multiples of 16, which 64 is.
                organization->setTileSize(64, 64);
                EXPECT_TRUE(frame.setProperty(*organization));
            }
        }
    }

    TiffFormatCodec m_codec;
    TemporaryFolder m_folder;
};

// Each source is read through the codec, written in every listed compression as strips and as
// tiles, and compared with the source by other programs, so an error shared by the codec's own
// reader and writer would still show.
TEST_F(TiffWriterTest, EveryModelReadsBackInLibtiffImageMagickAndGdal)
{
    // A width of 57 leaves the last byte of a row partly filled: at 2 bits it is 114 bits in 15
    // bytes with 6 to spare, at 4 bits 228 bits in 29 bytes with 4 to spare.
    const std::string gray2 = m_folder.file("gray2.tif");
    const std::string gray4 = m_folder.file("gray4.tif");
    // (x + y) % 4 runs through all four levels and shifts by one from row to row, so swapped
    // pixels or rows are noticed.
    ASSERT_TRUE(tiff_test::writeTiff(gray2, 57, 33, 2, 1, PHOTOMETRIC_MINISBLACK,
                                     [](uint32_t x, uint32_t y, uint16_t) { return (x + y) % 4; }, [](TIFF*) {}));
    ASSERT_TRUE(tiff_test::writeTiff(gray4, 57, 33, 4, 1, PHOTOMETRIC_MINISBLACK,
                                     [](uint32_t x, uint32_t y, uint16_t) { return (x * 3 + y) % 16; }, [](TIFF*) {}));
    // The alpha channel is a gradient rather than a constant, so that lost or misplaced alpha
    // changes the samples.
    ASSERT_TRUE(make("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + corpus("rgb-3c-8b.tiff") +
                     "').convert('RGBA'); a = Image.linear_gradient('L').resize(im.size); im.putalpha(a); im.save('" +
                     m_folder.file("rgba.tif") + "')\""));
    const struct {
        std::string source;
        std::vector<int> codes;  // besides none, Deflate and PackBits
    } sources[] = {
        {corpus("miniswhite-1c-1b.tiff"), {1, 3, 4}},
        {corpus("minisblack-1c-8b.tiff"), {}},
        {gray4, {}},
        {gray2, {}},
        {corpus("palette-1c-8b.tiff"), {}},
        {corpus("palette-1c-4b.tiff"), {}},
        {corpus("rgb-3c-8b.tiff"), {}},
        {m_folder.file("rgba.tif"), {}},
    };
    // Counts across all sources, so every output has a name of its own; the writer refuses a file
    // that exists.
    int n = 0;
    for (const auto& s : sources) {
        Picture picture = pictureOf(s.source);
        if (s.source == gray2)
            picture.model = A::kGrayModel;  // two bits of gray have no model of their own
        // None, Deflate and PackBits for every picture, then the codes that go with this source.
        // The bitonal picture thus makes 6 codes times 2 organisations, 12 files.
        std::vector<int> codes = {0, 9, 6};
        codes.insert(codes.end(), s.codes.begin(), s.codes.end());
        for (const int code : codes)
            for (const bool tiles : {false, true}) {
                const std::string out = m_folder.file("out" + std::to_string(n++) + ".tif");
                SCOPED_TRACE(s.source + " code " + std::to_string(code) + (tiles ? " tiles" : " strips"));
                ASSERT_EQ(write(out, picture,
                                [&](Pixa::WriteImageFileFrameInterface& frame) {
                                    compressAndOrganise(frame, code, tiles);
                                    // Only the picture with alpha is stored at 32 bits. Its fourth
                                    // channel is written when the transparency property is set, so
                                    // it has to be set here for the samples to match.
                                    if (picture.storedBits == 32) {
                                        EXPECT_TRUE(frame.setProperty(TiffTransparency()));
                                    }
                                }),
                          1);
                // libtiff decodes the same samples as a copy tiffcp makes of the source.
                const std::string reference = m_folder.file("reference.tif");
                const std::string strips = m_folder.file("strips.tif");
                // Both copies are made anew in each round. Removing the old ones keeps a tiffcp
                // that fails quietly from leaving an earlier round's copy to be compared.
                std::filesystem::remove(reference);
                std::filesystem::remove(strips);
                // -s makes tiffcp write strips whatever the input has, and -c none removes the
                // compression, so both sides of the comparison are laid out alike.
                ASSERT_TRUE(make("tiffcp -c none " + s.source + " " + reference + " && tiffcp -s -c none " + out + " " +
                                 strips));
                // -t has tiffcmp pass over differences in the tags; the samples are what must
                // agree.
                EXPECT_TRUE(make("tiffcmp -t " + strips + " " + reference));
            }
        // ImageMagick and GDAL see the source's pixels in one of the files (palette colours
        // lose their low byte, so ImageMagick is asked about the other pictures only).
        const std::string last = m_folder.file("out" + std::to_string(n - 1) + ".tif");
        if (picture.model != A::kPaletteModel) {
            // rgba:- sends bare pixels to standard output, with no header in which the two files
            // could differ.
            EXPECT_EQ(formats_test::runCommand("/usr/bin/convert " + last + " rgba:-"),
                      formats_test::runCommand("/usr/bin/convert " + s.source + " rgba:-"));
        }
        // ENVI output is a bare pixel file with its header in a file beside it, so comparing the
        // .img files byte for byte compares pixels alone.
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of ENVI " + last + " " + m_folder.file("ours.img")));
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of ENVI " + s.source + " " + m_folder.file("source.img")));
        EXPECT_EQ(formats_test::readFile(m_folder.file("ours.img")), formats_test::readFile(m_folder.file("source.img")));
    }
}

// JPEG changes the samples slightly, so the test bounds the mean difference instead of asking for
// equality.
TEST_F(TiffWriterTest, JpegKeepsThePicture)
{
    for (const std::string& source : {corpus("minisblack-1c-8b.tiff"), corpus("rgb-3c-8b.tiff")})
        for (const bool tiles : {false, true}) {
            const Picture picture = pictureOf(source);
            const std::string out = m_folder.file(tiles ? "tiles.tif" : "strips.tif");
            // Both sources use the same two names, and the writer would refuse the file left by
            // the first one.
            std::filesystem::remove(out);
            ASSERT_EQ(write(out, picture, [&](auto& frame) { compressAndOrganise(frame, 8, tiles); }), 1);
            // Both files are decoded in the same way, so what differs comes from the compression
            // and not from the decoder.
            const Rows ours = tiff_test::expectedRows(out, m_folder.path());
            const Rows theirs = tiff_test::expectedRows(source, m_folder.path());
            ASSERT_EQ(ours.size(), theirs.size());
            // Sum of the absolute differences of the bytes, divided by their number below. The
            // limit of 4 is out of 255 levels, small enough that swapped channels or shifted rows
            // in an ordinary picture should stand out.
            double error = 0;
            size_t samples = 0;
            for (size_t y = 0; y < ours.size(); ++y)
                for (size_t i = 0; i < ours[y].size(); ++i, ++samples)
                    error += std::abs(int(ours[y][i]) - int(theirs[y][i]));
            EXPECT_LT(error / double(samples), 4.0) << source;
        }
}

// The same colour rows are written twice, first as they are and then with the transparency
// property; what changes in the file is a fourth sample and the tag that describes it.
TEST_F(TiffWriterTest, ColourIsWrittenWithAlphaOnlyWhenTransparencyIsSet)
{
    Picture picture = pictureOf(corpus("rgb-3c-8b.tiff"));
    ASSERT_EQ(write(m_folder.file("rgb.tif"), picture, [](auto&) {}), 1);
    // The stored depth has to count the alpha channel as well: 4 samples of 8 bits.
    picture.storedBits = 32;
    ASSERT_EQ(write(m_folder.file("rgba.tif"), picture, [](auto& frame) { frame.setProperty(TiffTransparency()); }), 1);
    const tiff_test::Frame rgb = tiff_test::openFrame(m_folder.file("rgb.tif"));
    const tiff_test::Frame rgba = tiff_test::openFrame(m_folder.file("rgba.tif"));
    EXPECT_EQ(rgb.frame->bitsPerPixel(), 24);
    EXPECT_EQ(rgba.frame->bitsPerPixel(), 32);
    // The tags are asked of libtiff itself, since the codec's reader reports the depth but not the
    // kind of the extra sample.
    TIFF* tif = tiff_test::openQuietly(m_folder.file("rgba.tif"));
    uint16_t samples = 0;
    uint16_t extras = 0;
    // libtiff points this at an array belonging to the open file, so it is read before TIFFClose
    // and not freed here.
    uint16_t* types = nullptr;
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &types);
    EXPECT_EQ(samples, 4);
    // An assertion, because without an extra sample the pointer read next would still be null.
    ASSERT_EQ(extras, 1);
    // Unassociated alpha means the colours are stored as they are, not multiplied by the alpha.
    EXPECT_EQ(types[0], EXTRASAMPLE_UNASSALPHA);
    TIFFClose(tif);

    // An alpha channel on gray pixels would no longer match the rows: refused.
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(m_folder.file("gray.tif"))));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    frame->setSize(2, 2);
    // Depth and model are set first, so that the refusal comes from the gray pixels and not from a
    // frame that knows nothing yet.
    frame->setBitsPerPixel(8);
    frame->setBitsUsed(8);
    frame->setDataModelType(A::kGrayModel);
    EXPECT_FALSE(frame->setProperty(TiffTransparency()));

    // Nor does a gray photometric interpretation name colour samples.
    std::unique_ptr<Pixa::WriteImageFileInterface> colourWriter(m_codec.openForWrite());
    ASSERT_TRUE(colourWriter->openFile(pathSpecifier(m_folder.file("colour.tif"))));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> colour(colourWriter->createFrame());
    colour->setSize(2, 2);
    // The usual shape of colour: 32 bits a pixel in the rows, 24 in the file.
    colour->setBitsPerPixel(32);
    colour->setBitsUsed(24);
    colour->setDataModelType(A::kRgbModel);
    // 1 is TIFF's value for gray with black as zero.
    EXPECT_FALSE(colour->setProperty(TiffPhotometricInterpretation(1)));
}

// Rows of one byte per pixel go in, and the file must hold them packed at the stored depth, with
// the palette's 8-bit values widened to the 16 bits of TIFF's colour map.
TEST_F(TiffWriterTest, SmallIndexesArePackedAndTheColourMapWidened)
{
    // Seven 4-bit indexes make four bytes, the last holding pixel 7 in its high half;
    // 2-bit levels are packed four to a byte.
    Picture palette{A::kPaletteModel, 8, 4, 7, {{1, 2, 3, 4, 5, 6, 15}}, std::vector<uint8_t>(48, 0)};
    // Entry 1 starts at byte 3: red 255, green 128 and blue left at 0.
    palette.palette[3] = 255;
    palette.palette[4] = 128;
    ASSERT_EQ(write(m_folder.file("p4.tif"), palette, [](auto&) {}), 1);
    // Gray rows carry 8-bit levels even for two stored bits, so each is brought down to one of
    // four: 0, 85, 170 and 255 become 0, 1, 2 and 3.
    Picture gray{A::kGrayModel, 8, 2, 6, {{0, 85, 170, 255, 85, 170}}, {}};
    ASSERT_EQ(write(m_folder.file("g2.tif"), gray, [](auto&) {}), 1);

    EXPECT_EQ(tiff_test::libtiffScanlines(m_folder.file("p4.tif"))[0], (Bytes{0x12, 0x34, 0x56, 0xF0}));
    // Levels 0, 1, 2, 3 are the bits 00 01 10 11, or 0x1B; the last two, 1 and 2, are 01 10
    // followed by four zero bits, or 0x60.
    EXPECT_EQ(tiff_test::libtiffScanlines(m_folder.file("g2.tif"))[0], (Bytes{0x1B, 0x60}));
    TIFF* tif = tiff_test::openQuietly(m_folder.file("p4.tif"));
    // The three arrays belong to the open file as well and are good until TIFFClose.
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue));
    EXPECT_EQ(bits, 4);
    // Each byte is repeated into both halves, which is a multiplication by 257: 255 gives 65535
    // and 128 gives 32896 (0x8080).
    EXPECT_EQ(red[1], 65535);
    EXPECT_EQ(green[1], 32896);
    EXPECT_EQ(blue[1], 0);
    TIFFClose(tif);
    // Programs that scale the map to 8 bits read the palette's own bytes: white stays white.
    EXPECT_EQ(formats_test::runCommand("/usr/bin/convert " + m_folder.file("p4.tif") + "[1x1+0+0] -depth 8 rgb:-"),
              std::string("\xff\x80\x00", 3));
    // Byte 4 is the red of the second pixel, at four bytes a pixel. Its level 1 of 3 expands to
    // 255 / 3 = 85, the value that went in.
    EXPECT_EQ(tiff_test::libtiffRgba(m_folder.file("g2.tif"))[0][4], 85);
}

// The last tile row is short in every case; the width ends inside a tile or on its edge.
TEST_F(TiffWriterTest, PartialTilesAreZeroFilledAndTheLastTileRowIsWritten)
{
    // With tiles of 256 both widths need two tiles across. 300 leaves 44 columns in the second
    // tile, 512 fills it exactly.
    for (const int width : {300, 512})
        for (const int code : {0, 5, 9}) {
            SCOPED_TRACE(std::to_string(width) + " wide, code " + std::to_string(code));
            const std::string out = m_folder.file("tiles" + std::to_string(width) + "_" + std::to_string(code) + ".tif");
            // Every pixel is 7, so a zero in a decoded tile can only be filling.
            Picture p{A::kGrayModel, 8, 8, width, Rows(300, Bytes(size_t(width), 7)), {}};
            ASSERT_EQ(write(out, p,
                            [&](auto& frame) {
                                compressAndOrganise(frame, code, true);
                                // The frame offers LZW for reading only; a caller may still ask for it.
                                if (code == TiffCompressionType::kLzw) {
                                    EXPECT_TRUE(frame.setProperty(TiffCompression(8, code, false, true, false)));
                                }
                                // The frame hands out its organisation property as an object the
                                // caller owns; changing it has no effect on the frame until
                                // setProperty gives it back.
                                std::unique_ptr<Pixa::FormatCodecPropertyInterface> organization(
                                    frame.getPropertyByKind(4));
                                auto* tiles = dynamic_cast<TiffDataOrganization*>(organization.get());
                                // Replaces the 64 by 64 set by compressAndOrganise. An ASSERT
                                // inside a lambda leaves the lambda alone, so the frame would
                                // still be written and the tile count below would tell.
                                ASSERT_TRUE(tiles && tiles->setTileSize(256, 256));
                                EXPECT_TRUE(frame.setProperty(*tiles));
                            }),
                      1);
            TIFF* tif = tiff_test::openQuietly(out);
            // Two tiles across and two down, since 300 rows also run into a second row of tiles.
            ASSERT_EQ(TIFFNumberOfTiles(tif), 4u);
            uint16_t written = 0;
            TIFFGetField(tif, TIFFTAG_COMPRESSION, &written);
            EXPECT_EQ(written, code == 0 ? COMPRESSION_NONE : code == 5 ? COMPRESSION_LZW : COMPRESSION_ADOBE_DEFLATE);
            Bytes tile(size_t(TIFFTileSize(tif)));
            // Tiles are numbered from left to right and then down, so 3 is the lower right one,
            // where both the right and the bottom filling can appear.
            ASSERT_GT(TIFFReadEncodedTile(tif, 3, tile.data(), -1), 0);
            // Image columns within that tile: 300 - 256 = 44, or 512 - 256 = 256 when the tile is
            // full.
            const size_t inside = size_t(width - 256);
            EXPECT_EQ(tile[0], 7);
            EXPECT_EQ(tile[inside - 1], 7);
            // In a full tile index 256 is already the first pixel of the next row, which is image
            // and not filling.
            if (inside < 256) {
                EXPECT_EQ(tile[inside], 0);
            }
            // 300 - 256 = 44 rows of the image reach into this tile, so row 43 is the last with
            // pixels and row 44 the first of zeros.
            EXPECT_EQ(tile[size_t(43) * 256], 7);
            EXPECT_EQ(tile[size_t(44) * 256], 0);
            EXPECT_EQ(tile.back(), 0);
            TIFFClose(tif);
        }
}

// Strips of about 8 KB go to the file as their rows arrive, unless the frame's properties
// chose an organisation; JPEG data stays in one strip.
TEST_F(TiffWriterTest, WithoutAnOrganisationStripsHoldAboutEightKilobytes)
{
    // One way of writing a 100-row image, with the strip height expected for it.
    struct Case {
        const char* name;
        int model, bits, width;
        bool oneStrip;  // the organisation property asks for one strip
        int code;
        // Rows in a full strip. 100 stands for the whole image in one strip.
        uint32_t rowsPerStrip;
    };
    const Case cases[] = {
        {"gray", A::kGrayModel, 8, 1000, false, 0, 8},        // 8192 / 1000 bytes
        {"bitonal", A::kBitonalModel, 1, 4000, false, 0, 16},  // 8192 / 500 bytes
        {"deflate", A::kGrayModel, 8, 1000, false, 9, 8},
        {"one strip asked", A::kGrayModel, 8, 1000, true, 0, 100},
        {"jpeg", A::kGrayModel, 8, 1000, false, 8, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = m_folder.file(std::string(c.name) + ".tif");
        Rows rows;
        // Each row has one value, 3 more than the row above and wrapping at 256 (row 86 holds 2),
        // so lost or exchanged rows show when the file is read back.
        for (int y = 0; y < 100; ++y)
            rows.push_back(Bytes(size_t(c.width * c.bits / 8), uint8_t(y * 3)));
        const Picture p{c.model, c.bits, c.bits, c.width, rows, {}};
        ASSERT_EQ(write(out, p,
                        [&](Pixa::WriteImageFileFrameInterface& frame) {
                            // Code 0 leaves the property unset, which also covers a frame whose
                            // compression nobody chose.
                            if (c.code != 0) {
                                EXPECT_TRUE(frame.setProperty(TiffCompression(c.bits, c.code, false, true, c.bits == 8)));
                            }
                            if (!c.oneStrip)
                                return;
                            std::unique_ptr<Pixa::FormatCodecPropertyInterface> organization(frame.getPropertyByKind(4));
                            auto* strips = dynamic_cast<TiffDataOrganization*>(organization.get());
                            ASSERT_TRUE(strips);
                            // One strip for the whole image, in contrast to the strips of 8 KB
                            // written when nothing is asked.
                            strips->setOrganization(0);
                            EXPECT_TRUE(frame.setProperty(*strips));
                        }),
                  1);
        // As stored: libtiff would chop one uncompressed strip into strips of 8 KB for reading.
        TIFF* tif = TIFFOpen(out.c_str(), "rc");
        ASSERT_TRUE(tif);
        uint32_t rowsPerStrip = 0;
        // Where the tag is missing libtiff supplies its default, the largest 32-bit number,
        // meaning one strip; the min below brings that down to the 100 rows there are.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        EXPECT_EQ(std::min<uint32_t>(rowsPerStrip, 100), c.rowsPerStrip);
        // Division rounded up, as the last strip may be short: 8 rows a strip give 107 / 8 = 13
        // strips, the last of 4 rows; 16 give 115 / 16 = 7.
        EXPECT_EQ(TIFFNumberOfStrips(tif), (100 + c.rowsPerStrip - 1) / c.rowsPerStrip);
        TIFFClose(tif);
        // JPEG does not give back the exact bytes, so its rows are not compared.
        if (c.code != 8) {
            EXPECT_EQ(pictureOf(out).rows, rows);
        }
    }
}

// Two frames of different models, compressions and organisations share one file, which shows that
// settings of the first do not carry over to the second.
TEST_F(TiffWriterTest, FramesMakeDirectoriesAndSideFilesAreWritten)
{
    const Picture gray = pictureOf(corpus("minisblack-1c-8b.tiff"));
    const Picture rgb = pictureOf(corpus("rgb-3c-8b.tiff"));
    const std::string out = m_folder.file("pages.tif");
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(out)));
    EXPECT_EQ(writeFrame(*writer, gray,
                         [&](Pixa::WriteImageFileFrameInterface& frame) {
                             // The correlation is made with the path of the image, from which the
                             // name of its side file, pages.tfw, is derived. Setting the insertion
                             // point is what makes it worth writing.
                             FormatCodecWorldCorrelation world(pathSpecifier(out));
                             world.setInsertionPoint(Pixa::Point3d{100, 200, 0});
                             EXPECT_TRUE(frame.setProperty(world));
                         }),
              1);
    // Same writer, next frame: the number returned goes up to 2.
    EXPECT_EQ(writeFrame(*writer, rgb, [](auto& frame) { compressAndOrganise(frame, 9, true); }), 2);
    // Destroying the writer finishes the file, which has to happen before it is opened for
    // reading.
    writer.reset();
    EXPECT_TRUE(std::filesystem::exists(m_folder.file("pages.tfw")));
    std::unique_ptr<Pixa::ReadImageFileInterface> read(m_codec.openForRead(pathSpecifier(out)));
    ASSERT_EQ(read->numFrames(), 2);
    // The last argument picks the frame, counted from 0, so 1 is the colour frame.
    EXPECT_EQ(tiff_test::expectedRows(out, m_folder.path(), 1), tiff_test::expectedRows(corpus("rgb-3c-8b.tiff"), m_folder.path()));
}

// Sets a compression, a density and a text, then takes them all back before the frame is written.
TEST_F(TiffWriterTest, ResetPropertiesForgetsWhatPropertiesWrote)
{
    const Picture gray = pictureOf(corpus("minisblack-1c-8b.tiff"));
    ASSERT_EQ(write(m_folder.file("reset.tif"), gray,
                    [](Pixa::WriteImageFileFrameInterface& frame) {
                        compressAndOrganise(frame, 9, false);
                        TiffDensity density(300, 300, 2);
                        EXPECT_TRUE(frame.setProperty(density));
                        EXPECT_TRUE(frame.setProperty(TiffText(TiffProperty::kArtistKind, Pixa::AsciiStringBuffer("me"))));
                        // Clears the properties but not the size, depth and model set earlier by
                        // writeFrame, without which the frame could not be written.
                        frame.resetProperties();
                    }),
              1);
    TIFF* tif = tiff_test::openQuietly(m_folder.file("reset.tif"));
    uint16_t compression = 0;
    float resolution = 0;
    char* artist = nullptr;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    // Plain TIFFGetField returns 0 for a tag the file lacks, so these two check absence and not a
    // default value.
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution));
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_ARTIST, &artist));
    TIFFClose(tif);
    EXPECT_EQ(tiff_test::expectedRows(m_folder.file("reset.tif"), m_folder.path()),
              tiff_test::expectedRows(corpus("minisblack-1c-8b.tiff"), m_folder.path()));
}

// Opening creates the output at once but refuses a name already taken, and a writer that goes away
// without a complete frame takes its file with it.
TEST_F(TiffWriterTest, ExistingFilesAreNeverOverwrittenAndUnfinishedOutputsGo)
{
    const std::string existing = m_folder.file("existing.tif");
    formats_test::writeFile(existing, "keep me");
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    EXPECT_FALSE(writer->openFile(pathSpecifier(existing)));
    // The second argument makes a specifier that is no plain file path, and the writer opens
    // nothing else.
    EXPECT_FALSE(writer->openFile(pathSpecifier(m_folder.file("x.tif"), 1)));
    // Checked after both refusals: the existing file must not have been truncated or removed.
    EXPECT_EQ(formats_test::readFile(existing), "keep me");

    const std::string abandoned = m_folder.file("abandoned.tif");
    writer.reset(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(abandoned)));
    EXPECT_TRUE(std::filesystem::exists(abandoned));
    // No frame was written, so the destructor removes the file that openFile made.
    writer.reset();
    EXPECT_FALSE(std::filesystem::exists(abandoned));
}

// Walks through failures before, at and after the first row. Each must throw, and what stays on
// disk depends on whether an earlier frame was complete.
TEST_F(TiffWriterTest, FailuresThrowAndLeaveNoIncompleteFrame)
{
    const Picture gray = pictureOf(corpus("minisblack-1c-8b.tiff"));
    // Gives the error code of what f throws, or -1 if it throws nothing, a value none of the
    // checks expects.
    auto codeOf = [](const std::function<void()>& f) {
        Pixa::PixaExceptionPtr e = Pixa::catchPixa(f);
        return e ? Pixa::errorOf(*e) : -1;
    };

    // Rows of another size than the frame.
    const std::string mismatch = m_folder.file("mismatch.tif");
    // One row fewer than the frame is told to expect. writeFrame of the fixture takes the height
    // from the rows, so the frame is set up by hand here.
    Picture shorter = gray;
    shorter.rows.pop_back();
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(mismatch)));
    EXPECT_EQ(codeOf([&] {
                  std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
                  frame->setSize(int(gray.rows.size()), gray.width);
                  frame->setBitsPerPixel(8);
                  frame->setBitsUsed(8);
                  frame->setDataModelType(A::kGrayModel);
                  PackedRows rows(shorter.width, shorter.rows);
                  writer->writeFrame(frame.get(), &rows);
              }),
              3);
    // The writer is still there after the failure and refuses null arguments with a code of its
    // own instead of reading through them.
    EXPECT_EQ(codeOf([&] { writer->writeFrame(nullptr, nullptr); }), 0);
    writer.reset();
    EXPECT_FALSE(std::filesystem::exists(mismatch));

    // Rows too long for any row buffer (more bytes than an int counts) are refused
    // before a row is read.
    const std::string wide = m_folder.file("wide.tif");
    // 700000000 pixels of 4 bytes are 2800000000 bytes, beyond the 2147483647 an int holds. The 3
    // stored bytes a pixel would still fit, so it is the row as handed over that is too long. The
    // one row given is empty, which keeps the test small.
    const Picture tooWide{A::kRgbModel, 32, 24, 700000000, Rows(1), {}};
    for (bool tiles : {false, true}) {
        EXPECT_EQ(codeOf([&] { write(wide, tooWide, [&](auto& frame) { compressAndOrganise(frame, 0, tiles); }); }),
                  10);
        // Also lets the second round use the same name, since the writer would refuse a file left
        // by the first.
        EXPECT_FALSE(std::filesystem::exists(wide));
    }

    // A compression libtiff refuses for the pixels fails the frame's first row.
    const std::string refused = m_folder.file("refused.tif");
    EXPECT_EQ(codeOf([&] {
                  // The compression is one set up for 1-bit pixels, while the picture has 8.
                  // Whether setProperty accepts it is not checked; the failure looked for is the
                  // one raised by writing.
                  write(refused, gray, [](auto& frame) { frame.setProperty(TiffCompression(1, 4, true, false, false)); });
              }),
              10);
    EXPECT_FALSE(std::filesystem::exists(refused));

    // A frame failing after a complete one leaves the complete one alone.
    const std::string second = m_folder.file("second.tif");
    // A new writer, kept outside the calls so that the complete and the failing frame go into the
    // same file.
    writer.reset(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(second)));
    EXPECT_EQ(writeFrame(*writer, gray, [](auto&) {}), 1);
    EXPECT_EQ(codeOf([&] {
                  writeFrame(*writer, gray, [](auto& frame) { frame.setProperty(TiffCompression(1, 4, true, false, false)); });
              }),
              10);
    EXPECT_EQ(writer->createFrame(), nullptr);  // the file ends with its last complete frame
    writer.reset();
    std::unique_ptr<Pixa::ReadImageFileInterface> read(m_codec.openForRead(pathSpecifier(second)));
    // The reader finds the complete frame and no trace of the failed one; tiffinfo then goes over
    // the file independently.
    EXPECT_EQ(read->numFrames(), 1);
    EXPECT_TRUE(make("tiffinfo " + second));
}

// The writer gathers what libtiff writes into large blocks: a file that refuses them fails
// the frame whether it refuses a block sent while the rows come or the last one, sent as
// the frame ends.
TEST_F(TiffWriterTest, AFileThatRefusesWritesFailsTheFrame)
{
    // Files of this process end at 64 KB while the guard lives; writes past it fail.
    struct SizeLimit {
        SizeLimit()
        {
            // The old limit is saved first, to be put back by the destructor.
            getrlimit(RLIMIT_FSIZE, &before);
            // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the
            // write fails with an error instead, which is what the writer has to notice.
            signal = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = before;
            // Only the soft limit is lowered. The hard one stays, so the process may raise the
            // soft limit again without special rights.
            limit.rlim_cur = 64 * 1024;
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        ~SizeLimit()
        {
            // The limit goes back before the signal's handling, so no write can pass the low limit
            // with the default action in force.
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, signal);
        }
        rlimit before{};
        void (*signal)(int) = nullptr;
    };
    // Both sizes exceed the limit of 65536 bytes: 100 rows of 1000 bytes by little, 3000 rows by
    // far.
    for (const int rows : {100, 3000}) {  // 100 KB, then 3 MB
        SCOPED_TRACE(rows);
        const std::string out = m_folder.file("limited" + std::to_string(rows) + ".tif");
        const Picture gray{A::kGrayModel, 8, 8, 1000, Rows(size_t(rows), Bytes(1000, 7)), {}};
        Pixa::PixaExceptionPtr e;
        {
            // The inner block ends the limit before any check runs, so that the test's own output
            // is not subject to it. The exception is kept outside to outlive the block.
            const SizeLimit limit;
            e = Pixa::catchPixa([&] { write(out, gray, [](auto&) {}); });
        }
        // An assertion, since the exception is dereferenced next.
        ASSERT_TRUE(e);
        EXPECT_EQ(Pixa::errorOf(*e), 10);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
