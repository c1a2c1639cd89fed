// The TIFF codec driven by the imaging library: a file found through the session's codec
// lookup, read through a read descriptor, scaled by a third with Lanczos3 and written
// through a write descriptor as a tiled LZW TIFF, which libtiff reads back to the rows
// the library scaled.

#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/files/file_read_descriptor.h"
#include "imaging/core/files/file_read_descriptor_imp.h"
#include "imaging/core/files/file_write_descriptor.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "imaging/filters/transform/resampler.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

using formats_test::pathSpecifier;
using formats_test::ScratchFolder;
using tiff_test::corpus;

namespace {

class TiffSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Pixa::createSession(m_folder.path().c_str()), nullptr);
        for (int i = 0; i < getFormatCodecCount(); ++i)
            Pixa::PIXASession::current()->registerCodec(getFormatCodec(i));
    }
    void TearDown() override
    {
        Pixa::destroySession();
        releaseFormatCodecs(-1);
    }

    // The file's rows scaled by a third with Lanczos3.
    static Pixa::RowProviderInterface* scaledThird(Pixa::FileReadDescriptor& file)
    {
        const Pixa::Size size = file.getCurrentSize();
        return Pixa::makeResampleFilter(file.imp()->read(), Pixa::Size(size.width / 3, size.height / 3),
                                        Pixa::kLanczos3Kernel, false, false);
    }

    ScratchFolder m_folder;
};

TEST_F(TiffSessionTest, ScaledRowsWrittenAsTiledLzwReadBackInLibtiff)
{
    const std::string source = m_folder.file("source.tif");
    ASSERT_TRUE(tiff_test::make("tiffcp -c zip -t -w 64 -l 64 " + corpus("rgb-3c-8b.tiff") + " " + source));
    Pixa::FileReadDescriptor file(pathSpecifier(source));
    ASSERT_NE(dynamic_cast<TiffFormatCodec*>(file.formatCodec()), nullptr);

    // Our own scaled rows.
    std::unique_ptr<Pixa::RowProviderInterface> rows(scaledThird(file));
    const Pixa::Size size = rows->size();
    Pixa::DataBuffer row(rows->bytesPerRow());
    tiff_test::Rows scaled;
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        scaled.emplace_back(row.data(), row.data() + 4 * size.width);
    }

    const std::string out = m_folder.file("scaled.tif");
    auto writer = std::make_unique<Pixa::FileWriteDescriptor>(file.formatCodec());
    ASSERT_TRUE(writer->setFileSpecifier(pathSpecifier(out)));
    writer->createFrame(*file.dataModel(), size);
    ASSERT_TRUE(writer->readyToWrite());
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> organization(writer->getProperty(4));
    auto* tiles = dynamic_cast<TiffDataOrganization*>(organization.get());
    ASSERT_TRUE(tiles && tiles->setOrganization(1) && tiles->setTileSize(32, 32));
    EXPECT_TRUE(writer->setProperty(TiffCompression(24, TiffCompressionType::kLzw, false, true, false)));
    EXPECT_TRUE(writer->setProperty(*tiles));
    ASSERT_EQ(writer->write(scaledThird(file)), 1);
    writer.reset();  // the directory is complete once the file is closed

    TIFF* tif = tiff_test::openQuietly(out);
    ASSERT_NE(tif, nullptr);
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    EXPECT_TRUE(TIFFIsTiled(tif));
    TIFFClose(tif);
    const tiff_test::Rows back = tiff_test::libtiffRgba(out);
    ASSERT_EQ(back.size(), scaled.size());
    int bad = 0;
    for (size_t y = 0; y < back.size(); ++y)
        for (int x = 0; x < size.width; ++x)
            bad += !std::equal(back[y].begin() + 4 * x, back[y].begin() + 4 * x + 3, scaled[y].begin() + 4 * x);
    EXPECT_EQ(bad, 0);
}

}  // namespace
