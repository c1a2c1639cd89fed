// The TIFF codec: identification of TIFF, BigTIFF, damaged and foreign files, frame
// counts of multi-directory files, and the codec's answers.

#include "test_paths.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/exceptions.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using tiff_test::corpus;
using tiff_test::make;

namespace {

// Drives the TIFF codec from file paths and checks its answers to identification, frame counting,
// reading, write support and property names. Inputs come from the corpus or are built in a
// temporary folder by command-line tools and libtiff helpers, then handed to the codec as path
// specifiers. Reading goes from the codec to an open file, from there to a frame, and from the
// frame to its row iterator or tiles. GoogleTest builds a fresh fixture for each test, so no codec
// state or generated file carries over from one test to the next.
class TiffCodecTest : public ::testing::Test {
protected:
    int identify(const std::string& path, int kind = Pixa::FileSpecifier::kPath)
    {
        return m_codec.identifyFile(pathSpecifier(path, kind), nullptr);
    }
    // Gives -1 when no reader comes back, which keeps that case apart from a reader that holds no
    // frames and gives 0.
    int frames(const std::string& path)
    {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(m_codec.openForRead(pathSpecifier(path)));
        return file ? file->numFrames() : -1;
    }

    TiffFormatCodec m_codec;
    TemporaryFolder m_folder;
};

TEST_F(TiffCodecTest, IdentifiesTiffVariantsDamagedAndForeignFiles)
{
    const std::string rgb = corpus("rgb-3c-8b.tiff");
    const std::string gray = corpus("minisblack-1c-8b.tiff");
    // Each build step is an ASSERT because a tool that failed would leave no file, and a missing
    // file has an identification answer of its own, 2, which would mislead.
    ASSERT_TRUE(make("tiffcp -8 " + rgb + " " + m_folder.file("big.tif")));
    ASSERT_TRUE(make("tiffcp -c lzw " + rgb + " " + m_folder.file("lzw.tif")));
    ASSERT_TRUE(make("tiffcp -c zip " + rgb + " " + m_folder.file("zip.tif")));
    ASSERT_TRUE(make("tiffcp -c packbits " + rgb + " " + m_folder.file("packbits.tif")));
    // tiffset edits a file in place, so the corpus image is copied first. Tag 254 is
    // NewSubfileType, and the value 4 marks the image as a transparency mask.
    ASSERT_TRUE(make("cp " + rgb + " " + m_folder.file("mask3.tif") + " && tiffset -s 254 4 " + m_folder.file("mask3.tif")));
    ASSERT_TRUE(make("cp " + gray + " " + m_folder.file("mask1.tif") + " && tiffset -s 254 4 " + m_folder.file("mask1.tif")));
    ASSERT_TRUE(make("head -c 300 " + rgb + " > " + m_folder.file("truncated.tif")));
    // The length is given because the embedded zero byte would otherwise end the string after
    // three characters; 23 counts the literal's 22 characters and its terminator. The header is a
    // valid little-endian one, but the directory offset it gives is the text " not", 0x746F6E20,
    // far past the end of the file.
    formats_test::writeFile(m_folder.file("text.tif"), std::string("II*\0 not really a TIFF", 23));
    // With 1 as the fourth byte the version reads 0x012A, or 298, instead of 42, so this is a
    // foreign file (2) and not a damaged TIFF (3).
    formats_test::writeFile(m_folder.file("nearly.tif"), std::string("II*\1 not a TIFF at all", 23));

    // The answers are 0 for a file the codec reads, 1 for a TIFF of an unsupported layout, 2 for
    // something that is no TIFF or cannot be found, and 3 for a damaged TIFF. The mask tag alone
    // does not decide: the three-sample mask gets 1, the gray one 0.
    const struct {
        std::string path;
        int answer;
    } cases[] = {
        {rgb, 0},
        {corpus("minisblack-1c-16b.tiff"), 0},  // one 16-bit sample
        {corpus("rgb-3c-16b.tiff"), 1},         // three 16-bit samples
        {m_folder.file("big.tif"), 0},
        {m_folder.file("lzw.tif"), 0},
        {m_folder.file("zip.tif"), 0},
        {m_folder.file("packbits.tif"), 1},  // 8-bit colour PackBits
        {m_folder.file("mask3.tif"), 1},
        {m_folder.file("mask1.tif"), 0},
        {corpus("test_ifd_loop_to_self.tif"), 0},
        {corpus("logluv-3c-16b.tiff"), 0},  // through libtiff's RGBA decoder
        // Files that begin as a TIFF does but hold no directory are damaged TIFFs.
        {m_folder.file("truncated.tif"), 3},
        {m_folder.file("text.tif"), 3},
        {m_folder.file("nearly.tif"), 2},
        {corpus("rgb-3c-8b.ppm"), 2},
        {m_folder.file("missing.tif"), 2},
        {m_folder.path(), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identify(c.path), c.answer) << c.path;
    // The same readable file under another specifier kind is refused, so the answer depends on the
    // kind as well as the path.
    EXPECT_EQ(identify(rgb, 1), 2);
    EXPECT_EQ(identify(""), 2);
}

TEST_F(TiffCodecTest, LooksUpOnlyWhatTheRowIteratorsDeliver)
{
    // Layouts no iterator decodes are unsupported at lookup, rather than opened and read
    // as nothing; separated (CMYK) and LogLuv pixels, which libtiff's decoder turns into
    // colour, are read as libtiff reads them.
    const auto zero = [](uint32_t, uint32_t, uint16_t) { return 0u; };
    // The samples of a pixel lie 90 apart, so swapped channels would show. For x 8, y 4, s 3 the
    // sum is 296 + 44 + 270 = 610, which wraps to 98.
    const auto level = [](uint32_t x, uint32_t y, uint16_t s) { return (x * 37 + y * 11 + s * 90) % 256; };
    const auto none = [](TIFF*) {};
    struct Layout {
        const char* name;
        uint16_t bits;
        uint16_t samples;
        uint16_t photometric;
        int answer;
    } layouts[] = {
        {"gray6", 6, 1, PHOTOMETRIC_MINISBLACK, 1},   {"gray10", 10, 1, PHOTOMETRIC_MINISBLACK, 1},
        {"gray12", 12, 1, PHOTOMETRIC_MINISWHITE, 1}, {"gray14", 14, 1, PHOTOMETRIC_MINISBLACK, 1},
        {"rgb2", 2, 3, PHOTOMETRIC_RGB, 1},           {"rgb4", 4, 3, PHOTOMETRIC_RGB, 1},
        {"logl", 16, 1, PHOTOMETRIC_LOGL, 1},          {"cmyk", 8, 4, PHOTOMETRIC_SEPARATED, 0},
    };
    for (const Layout& l : layouts) {
        const std::string path = m_folder.file(std::string(l.name) + ".tif");
        // Only a supported layout gets varied pixels, as its file is decoded further down. The
        // conditional compiles because both lambdas capture nothing and convert to the same
        // function pointer type; a capture in either would break it.
        ASSERT_TRUE(tiff_test::writeTiff(path, 9, 5, l.bits, l.samples, l.photometric, l.answer ? zero : level, none));
        EXPECT_EQ(identify(path), l.answer) << l.name;
    }
    const std::string palette16 = m_folder.file("palette16.tif");
    // A colour map for 16-bit samples has 2^16 entries a channel, and libtiff reads that many from
    // each pointer, so a shorter vector would be overrun. One array serves all three channels.
    std::vector<uint16_t> map(65536, 0);
    ASSERT_TRUE(tiff_test::writeTiff(palette16, 9, 5, 16, 1, PHOTOMETRIC_PALETTE, zero, [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }));
    EXPECT_EQ(identify(palette16), 1);

    // cmyk.tif was written by the layout loop above, so this loop has to come after it.
    for (const std::string& path : {m_folder.file("cmyk.tif"), corpus("logluv-3c-16b.tiff")}) {
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame) << path;
        EXPECT_EQ(f.frame->dataModelType(), Pixa::DataModelAttributes::kRgbModel) << path;
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows) << path;
        const tiff_test::Rows expected = tiff_test::libtiffRgba(path);
        // Guards expected[0] on the next line, whose size sets how many bytes of each row are
        // compared.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(tiff_test::readRows(*rows, expected[0].size()), expected) << path;
    }
}

TEST_F(TiffCodecTest, CountsTheDirectoriesThatHoldImages)
{
    const std::string a = corpus("minisblack-1c-8b.tiff");
    const std::string b = corpus("rgb-3c-8b.tiff");
    const std::string c = corpus("palette-1c-8b.tiff");
    ASSERT_TRUE(make("tiffcp " + a + " " + b + " " + c + " " + m_folder.file("three.tif")));
    ASSERT_TRUE(make("/usr/bin/convert " + a + " " + b + " -adjoin " + m_folder.file("magick.tif")));
    EXPECT_EQ(frames(m_folder.file("three.tif")), 3);
    EXPECT_EQ(frames(m_folder.file("magick.tif")), 2);
    EXPECT_EQ(frames(corpus("test_two_ifds.tif")), 2);
    // The directory names itself as the next one; the count has to stop at a directory already
    // seen, or it would not end.
    EXPECT_EQ(frames(corpus("test_ifd_loop_to_self.tif")), 1);
    EXPECT_EQ(frames(corpus("test_ifd_loop_to_first.tif")), 2);
    EXPECT_EQ(frames(corpus("tiff_with_subifd_chain.tif")), 2);  // SubIFDs are no frames
    // Zero rather than -1: opening a foreign or missing file still yields a reader, one without
    // frames.
    EXPECT_EQ(frames(corpus("rgb-3c-8b.ppm")), 0);
    EXPECT_EQ(frames(m_folder.file("missing.tif")), 0);
}

TEST_F(TiffCodecTest, AMaskDirectoryIsNoFrameAndTheImagesAfterItStayReachable)
{
    const std::string file = m_folder.file("masked.tif");
    // tiffset counts directories from 0, so -d 1 marks the middle image. The file then holds gray
    // at 0, the mask at 1 and RGB at 2.
    ASSERT_TRUE(make("tiffcp " + corpus("minisblack-1c-8b.tiff") + " " + corpus("miniswhite-1c-1b.tiff") + " " +
                     corpus("rgb-3c-8b.tiff") + " " + file + " && tiffset -d 1 -s 254 4 " + file));
    std::unique_ptr<Pixa::ReadImageFileInterface> read(m_codec.openForRead(pathSpecifier(file)));
    ASSERT_EQ(read->numFrames(), 2);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> first(read->openFrame(0));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> second(read->openFrame(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frameNumber(), 0);
    EXPECT_EQ(first->dataModelType(), Pixa::DataModelAttributes::kGrayModel);
    // openFrame takes an index among the images, while frameNumber gives the position among all
    // directories: index 1 skips the mask and lands on directory 2.
    EXPECT_EQ(second->frameNumber(), 2);
    EXPECT_EQ(second->dataModelType(), Pixa::DataModelAttributes::kRgbModel);
    // Directory 2 exists, but only indexes 0 and 1 are valid, since the mask is not counted.
    EXPECT_EQ(read->openFrame(2), nullptr);
    EXPECT_EQ(read->openFrame(-1), nullptr);
}

TEST_F(TiffCodecTest, EveryCorpusFileOpensAndReadsWithoutFault)
{
    // Damaged directory chains, odd compressions and colour models: whatever the codec
    // makes of them, it answers, and reads rows and tiles without touching bad memory.
    // The fax files whose strips libtiff cannot decode (tiffcp fails on them too) fail
    // their rows with the codec's error.
    const std::set<std::string> undecodable = {"testfax3_bug54_1dnoEOL.tif", "testfax3_bug_513.tiff"};
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VEXI_CORPUS_DIR) + "/tiff")) {
        const std::string path = entry.path().string();
        // Only foreign files are skipped. Unsupported and damaged TIFFs go on to be opened, and
        // one without frames simply passes the loop below.
        if (identify(path) == 2)
            continue;
        std::unique_ptr<Pixa::ReadImageFileInterface> read(m_codec.openForRead(pathSpecifier(path)));
        for (int i = 0; i < read->numFrames(); ++i) {
            std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(i));
            ASSERT_NE(frame, nullptr) << path;
            std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties(frame->createPropertySetIterator());
            EXPECT_NE(properties, nullptr);
            // A null iterator is accepted here, as some layouts have no row decoding; such a frame
            // still goes on to the tile check.
            if (std::unique_ptr<Pixa::RowIteratorInterface> rows{frame->createRowIterator()}) {
                const Pixa::PixaExceptionPtr error =
                    Pixa::catchPixa([&] { tiff_test::readRows(*rows, size_t(rows->bytesPerRow())); });
                // Checks both ways: a listed file must fail, and a file not listed must read to
                // its end. A newly added corpus file that cannot be decoded has to be added to the
                // set.
                EXPECT_EQ(error != nullptr, undecodable.count(entry.path().filename().string()) == 1) << path;
                EXPECT_TRUE(!error || Pixa::errorOf(*error) == Pixa::kCodecCorruptImage) << path;
            }
            // A second view of the same object, which frame still owns, so tiles must not outlive
            // it.
            auto* tiles = dynamic_cast<Pixa::DirectTileReadInterface*>(frame.get());
            // An edge of 0 means the frame offers no tiles at this level, and no read is tried.
            if (const int edge = tiles->tileEdge(0)) {
                // Room for eight bytes a pixel: an edge of 256 takes 524288 bytes. The cast comes
                // first so that the product is not computed in int, which an edge of 16384 would
                // already overflow. The pixels are not compared; the call only has to return.
                std::vector<unsigned char> tile(size_t(edge) * edge * 8);
                tiles->readTile(0, 0, tile.data());
            }
        }
    }
}

TEST_F(TiffCodecTest, WritesEveryModelButGenericInPixelsOfOneEightOrThirtyTwoBits)
{
    using A = Pixa::DataModelAttributes;
    const Pixa::Size size(10, 10);
    // The bit count may be smaller than the pixel that holds it: 24 in 32 here, 4 in 8 for the
    // palette below.
    EXPECT_TRUE(m_codec.canWrite(Pixa::DataModel(A::kRgbModel, A::kThirtyTwoBit, 24), size));
    EXPECT_TRUE(m_codec.canWrite(Pixa::DataModel(A::kPaletteModel, A::kEightBit, 4), size));
    EXPECT_TRUE(m_codec.canWrite(Pixa::DataModel(A::kGrayModel, A::kEightBit, 8), size));
    EXPECT_TRUE(m_codec.canWrite(Pixa::DataModel(A::kBitonalModel, A::kOneBit, 1), size));
    EXPECT_FALSE(m_codec.canWrite(Pixa::DataModel(A::kGeneric, A::kEightBit, 8), size));
    // Writing is narrower than reading: 16-bit gray files are identified as readable, yet the
    // model is refused here.
    EXPECT_FALSE(m_codec.canWrite(Pixa::DataModel(A::kGrayModel, A::kSixteenBit, 16), size));
    EXPECT_FALSE(m_codec.canWrite(Pixa::DataModel(A::kRgbModel, A::kSixtyFourBit, 48), size));
    EXPECT_FALSE(m_codec.canWrite(Pixa::DataModel(A::kGrayModel, A::kEightBit, 8), Pixa::Size(0, 10)));
    // A size can be refused for being too large as well as for being empty.
    EXPECT_FALSE(m_codec.canWrite(Pixa::DataModel(A::kGrayModel, A::kEightBit, 8), Pixa::Size(10, INT_MAX)));
}

TEST_F(TiffCodecTest, NamesItsPropertyKinds)
{
    // The starting text shows that kind 0 is accepted without the name being touched.
    Pixa::StringBuffer name = Pixa::AsciiStringBuffer("unchanged");
    EXPECT_TRUE(m_codec.propertyKindName(0, name));
    EXPECT_EQ(tiff_test::text(name), "unchanged");
    EXPECT_TRUE(m_codec.propertyKindName(3, name));
    EXPECT_EQ(tiff_test::text(name), tiff_test::catalogueText(14147));
    EXPECT_TRUE(m_codec.propertyKindName(15, name));
    EXPECT_EQ(tiff_test::text(name), tiff_test::catalogueText(14180));
    // Kind 15 is the last one accepted, so 16 and -1 test the two ends of the range.
    EXPECT_FALSE(m_codec.propertyKindName(16, name));
    EXPECT_FALSE(m_codec.propertyKindName(-1, name));

    TiffText artist(TiffProperty::kArtistKind);
    TiffText byteOrder(TiffProperty::kByteOrderKind);
    // For the first argument 0 the answer depends on the property passed, and null is refused; for
    // 5, null is accepted.
    EXPECT_TRUE(m_codec.supportsProperty(0, &artist));
    EXPECT_FALSE(m_codec.supportsProperty(0, &byteOrder));
    EXPECT_FALSE(m_codec.supportsProperty(0, nullptr));
    EXPECT_TRUE(m_codec.supportsProperty(5, nullptr));
    EXPECT_FALSE(m_codec.supportsProperty(7, nullptr));
}

}  // namespace
