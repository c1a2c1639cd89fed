// The TIFF codec driven by the imaging library: a file found through the session's codec
// lookup, read into a file-backed image (its tiles straight from the file's own tiles, or
// from regions of strips), scaled by a third with Lanczos3 and written through a write
// descriptor as a tiled LZW TIFF, which libtiff reads back to the rows the library scaled.

#include "codec_session_test_util.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/convert_bitonal_to.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "imaging/filters/transform/resampler.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using formats_test::pathSpecifier;
using tiff_test::corpus;

namespace {

class TiffSessionTest : public formats_test::CodecSessionTest {
protected:
    // Every row of a provider, its pixels' bytes only.
    static tiff_test::Rows pull(Pixa::RowProviderInterface& rows, int bytesPerPixel = 4)
    {
        const Pixa::Size size = rows.size();
        Pixa::DataBuffer row(rows.bytesPerRow());
        tiff_test::Rows out;
        while (rows.rowsRemaining() > 0) {
            rows.getNextRow(row);
            out.emplace_back(row.data(), row.data() + bytesPerPixel * size.width);
        }
        return out;
    }

    // The pixels of rows end to end, as ImageMagick writes raw samples.
    static std::string joined(const tiff_test::Rows& rows)
    {
        std::string bytes;
        for (const tiff_test::Bytes& row : rows)
            bytes.append(row.begin(), row.end());
        return bytes;
    }

    // The image's rows scaled by a third with Lanczos3.
    static Pixa::RowProviderInterface* scaledThird(const Pixa::Image& image)
    {
        Pixa::ImageRep* rep = Pixa::Image::rep(image);
        const Pixa::Size size = rep->size();
        return Pixa::makeResampleFilter(rep->read(size, Pixa::Offset(0, 0)), Pixa::Size(size.width / 3, size.height / 3),
                                        Pixa::kLanczos3Kernel, false, false);
    }

    // Whether the red, green and blue bytes of two sets of 32-bit rows agree.
    static int differingPixels(const tiff_test::Rows& a, const tiff_test::Rows& b)
    {
        int differing = std::abs(int(a.size()) - int(b.size()));
        for (size_t y = 0; y < std::min(a.size(), b.size()); ++y)
            for (size_t x = 0; x + 3 < std::min(a[y].size(), b[y].size()); x += 4)
                differing += !std::equal(a[y].begin() + ptrdiff_t(x), a[y].begin() + ptrdiff_t(x + 3),
                                         b[y].begin() + ptrdiff_t(x));
        return differing;
    }
};

TEST_F(TiffSessionTest, ScaledRowsWrittenAsTiledLzwReadBackInLibtiff)
{
    // Square tiles the library reads directly, and strips it reads by regions.
    for (const std::string organisation : {"-c zip -t -w 64 -l 64", "-c lzw -r 16"}) {
        SCOPED_TRACE(organisation);
        const std::string source = m_folder.file("source.tif");
        const std::string out = m_folder.file("scaled.tif");
        std::filesystem::remove(source);
        std::filesystem::remove(out);
        ASSERT_TRUE(tiff_test::make("tiffcp " + organisation + " " + corpus("rgb-3c-8b.tiff") + " " + source));
        Pixa::FileReadDescriptor file(pathSpecifier(source));
        ASSERT_NE(dynamic_cast<TiffFormatCodec*>(file.formatCodec()), nullptr);
        const Pixa::Image image(file, Pixa::DataModelAttributes::kTileDefault);
        ASSERT_NE(Pixa::Image::rep(image)->readDescriptor(), nullptr) << "a file-backed image";
        const Pixa::Size size = Pixa::Image::rep(image)->size();
        std::unique_ptr<Pixa::RowProviderInterface> whole(Pixa::Image::rep(image)->read(size, Pixa::Offset(0, 0)));
        EXPECT_EQ(differingPixels(pull(*whole), tiff_test::libtiffRgba(source)), 0);

        std::unique_ptr<Pixa::RowProviderInterface> ours(scaledThird(image));
        const Pixa::Size scaledSize = ours->size();
        const tiff_test::Rows scaled = pull(*ours);

        auto writer = std::make_unique<Pixa::FileWriteDescriptor>(file.formatCodec());
        ASSERT_TRUE(writer->setFileSpecifier(pathSpecifier(out)));
        writer->createFrame(*file.dataModel(), scaledSize);
        ASSERT_TRUE(writer->readyToWrite());
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> organization(writer->getProperty(4));
        auto* tiles = dynamic_cast<TiffDataOrganization*>(organization.get());
        ASSERT_TRUE(tiles && tiles->setOrganization(1) && tiles->setTileSize(32, 32));
        // LZW is read, not offered for writing; a compression chosen for reading asks for it.
        EXPECT_TRUE(writer->setProperty(TiffCompression(24, TiffCompressionType::kLzw, false, true, false)));
        EXPECT_TRUE(writer->setProperty(*tiles));
        ASSERT_EQ(writer->write(scaledThird(image)), 1);
        writer.reset();  // the directory is complete once the file is closed

        TIFF* tif = tiff_test::openQuietly(out);
        ASSERT_NE(tif, nullptr);
        uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(compression, COMPRESSION_LZW);
        EXPECT_TRUE(TIFFIsTiled(tif));
        TIFFClose(tif);
        EXPECT_EQ(differingPixels(tiff_test::libtiffRgba(out), scaled), 0);
    }
}

TEST_F(TiffSessionTest, BilevelFilesOfEitherPolarityShowAsImageMagickShowsThem)
{
    const std::string whiteIsZero = corpus("miniswhite-1c-1b.tiff");
    const std::string blackIsZero = m_folder.file("min-is-black.tif");
    ASSERT_TRUE(tiff_test::make("/usr/bin/convert " + whiteIsZero + " -define tiff:photometric=min-is-black " +
                                blackIsZero));
    using A = Pixa::DataModelAttributes;
    for (const std::string& path : {whiteIsZero, blackIsZero}) {
        SCOPED_TRACE(path);
        const auto rgba = formats_test::runCommand("/usr/bin/convert " + path + " -depth 8 rgba:-");
        const auto gray = formats_test::runCommand("/usr/bin/convert " + path + " -depth 8 gray:-");
        ASSERT_TRUE(rgba && gray);
        Pixa::FileReadDescriptor file(pathSpecifier(path));
        ASSERT_EQ(file.dataModel()->dataModelType(), A::kBitonalModel);
        // The bitonal model's own conversions, and the one RGB asks for first.
        std::unique_ptr<Pixa::RowProviderInterface> asRgb(new Pixa::ConvertBitonalTo(file.imp()->read(), A::kRgbModel));
        std::unique_ptr<Pixa::RowProviderInterface> asGray(new Pixa::ConvertBitonalTo(file.imp()->read(), A::kGrayModel));
        const Pixa::RgbModel rgb;
        std::unique_ptr<Pixa::RowProviderInterface> rgbFirst(
            rgb.getModelConversionFrom(static_cast<const Pixa::BitonalModel*>(file.dataModel()), file.imp()->read()));
        EXPECT_EQ(joined(pull(*asRgb)), *rgba);
        EXPECT_EQ(joined(pull(*rgbFirst)), *rgba);
        EXPECT_EQ(joined(pull(*asGray, 1)), *gray);
    }
}

TEST_F(TiffSessionTest, ACopyGivenTheSourcesPropertiesShowsTheSourcesPixels)
{
    // Photometric interpretations that say the opposite of what the library's rows mean:
    // white is zero for gray levels, black is zero for bits.
    const std::string gray = m_folder.file("gray-min-is-white.tif");
    const std::string bilevel = m_folder.file("bilevel-min-is-black.tif");
    ASSERT_TRUE(tiff_test::make("/usr/bin/convert " + corpus("minisblack-1c-8b.tiff") +
                                " -define tiff:photometric=min-is-white " + gray));
    ASSERT_TRUE(tiff_test::make("/usr/bin/convert " + corpus("miniswhite-1c-1b.tiff") +
                                " -define tiff:photometric=min-is-black " + bilevel));
    for (const std::string& source : {gray, bilevel}) {
        SCOPED_TRACE(source);
        const std::string copy = source + ".copy.tif";
        Pixa::FileReadDescriptor file(pathSpecifier(source));
        {
            Pixa::FileWriteDescriptor writer(file.formatCodec());
            ASSERT_TRUE(writer.setFileSpecifier(pathSpecifier(copy)));
            writer.createFrame(*file.dataModel(), file.getCurrentSize());
            std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties(file.newPropertySetIterator());
            for (properties->start(); !properties->endOfList(); properties->step())
                writer.setProperty(*properties->current());
            ASSERT_EQ(writer.write(file.imp()->read()), 1);
        }
        EXPECT_EQ(tiff_test::libtiffRgba(copy), tiff_test::libtiffRgba(source));
    }
}

// Frames whose rows the codec does not decode (samples the file cannot hold) are refused
// by a scaled read as a file-backed image refuses them, never scaled into blank rows.
TEST_F(TiffSessionTest, FramesWithoutRowsAreRefusedByScaledReads)
{
    // 8192 by 16 gray pixels of 16129 samples in 16 by 16 tiles: rows of tiles of 2 GB in
    // a file of some kilobytes.
    const std::string many = m_folder.file("many-samples.tif");
    ASSERT_TRUE(tiff_test::writeSparseTiles(many, {8192, 16, 16, 16, 16129, COMPRESSION_ADOBE_DEFLATE}));
    Pixa::FileReadDescriptor refusing(pathSpecifier(many));
    ASSERT_TRUE(refusing.dataModel());
    for (const int method : {0, 5}) {
        const Pixa::PixaExceptionPtr refused = Pixa::catchPixa([&] {
            const std::unique_ptr<Pixa::RowProviderInterface> rows(refusing.scaledRead(0.5, method));
            ADD_FAILURE() << "rows of " << (rows ? rows->size().width : -1) << " pixels";
        });
        ASSERT_TRUE(dynamic_cast<const Pixa::ImageConstructionException*>(refused.get())) << method;
        EXPECT_EQ(Pixa::errorOf(*refused), Pixa::kConstructionEmptySize);
    }
    // 16 by 16 pixels of 65535 samples in one tile: decoded, and scaled from the file's
    // own pixels (every second one, nearest), not from blank rows.
    const std::string most = m_folder.file("most-samples.tif");
    ASSERT_TRUE(tiff_test::writeSparseTiles(most, {16, 16, 16, 16, 65535, COMPRESSION_ADOBE_DEFLATE}));
    Pixa::FileReadDescriptor descriptor(pathSpecifier(most));
    const std::unique_ptr<Pixa::RowProviderInterface> rows(descriptor.scaledRead(0.5, 0));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), Pixa::Size(8, 8));
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < 8; ++y) {
        rows->getNextRow(row);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(row.data()[x], uint8_t(2 * x * 7 + 2 * y * 3)) << x << ", " << y;
    }
}

}  // namespace
