// Files whose rows fail part way, read through the read descriptor as a scaled read: run-
// length Targa files cut short and Group 4 TIFF pages with a bad code word, stored in
// every orientation, and BMP files cut short. Whatever the stored orientation, the scale
// and the method, the read raises the codec's corrupt-file error (when it is made or as
// its rows are pulled), as the image made of the file does: never rows of nothing.

#include "codec_session_test_util.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

using formats_test::pathSpecifier;

namespace {

constexpr int kNearestNeighbour = 0;
constexpr int kLanczos3 = 5;

class DamagedScaledReadTest : public formats_test::CodecSessionTest {
protected:
    // The codec error that fails reading every row of what `read` makes of a descriptor
    // of the file, or -1 when none does. With `cut`, the file is cut to that many bytes
    // once the descriptor has opened it.
    template <class Read>
    static int failure(const std::string& path, Read read, size_t cut)
    {
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] {
            Pixa::FileReadDescriptor descriptor(pathSpecifier(path));
            if (cut > 0)
                std::filesystem::resize_file(path, cut);
            const std::unique_ptr<Pixa::RowProviderInterface> rows(read(descriptor));
            if (!rows || !rows->isValid())
                return;
            Pixa::DataBuffer row(rows->bytesPerRow());
            while (rows->rowsRemaining() > 0)
                rows->getNextRow(row);
        });
        return dynamic_cast<const Pixa::FormatCodecException*>(error.get()) ? Pixa::errorOf(*error) : -1;
    }

    // The file's scaled reads and the image of it each fail with the codec's error. With
    // `cut`, each read of the file cuts it to that many bytes once it is open.
    static void expectEveryReadFails(const std::string& path, size_t cut = 0)
    {
        const std::string whole = formats_test::readFile(path);
        const auto readOf = [&](auto read) {
            formats_test::writeFile(path, whole);
            return failure(path, read, cut);
        };
        const struct {
            double scale;
            int method;
        } reads[] = {{1.0, kNearestNeighbour}, {1.0, kLanczos3}, {0.5, kLanczos3}, {2.0, kNearestNeighbour}};
        for (const auto& r : reads)
            EXPECT_EQ(readOf([&](Pixa::FileReadDescriptor& d) { return d.scaledRead(r.scale, r.method); }),
                      Pixa::kCodecCorruptImage)
                << "scale " << r.scale << ", method " << r.method;
        EXPECT_EQ(readOf([](Pixa::FileReadDescriptor& d) {
                      Pixa::Image image(d, Pixa::DataModelAttributes::kTileDefault);
                      Pixa::ImageRep* rep = Pixa::Image::rep(image);
                      return rep->read(rep->size(), Pixa::Offset(0, 0));
                  }),
                  Pixa::kCodecCorruptImage)
            << "image";
    }

    std::string file(const std::string& name) const { return m_folder.file(name); }
};

// Pillow's run-length files of each data model, bottom-up and top-down, some rows' worth
// of data cut out before the footer: Pillow refuses them too.
TEST_F(DamagedScaledReadTest, CutRunLengthTargaFiles)
{
    const std::string source = file("source.ppm");
    ASSERT_TRUE(tiff_test::make("/usr/bin/convert -seed 5 -size 40x30 plasma:fractal -depth 8 " + source));
    for (const char* mode : {"RGB", "L", "P"})
        for (const int orientation : {-1, 1}) {
            SCOPED_TRACE(::testing::Message() << mode << ", orientation " << orientation);
            const std::string path = file("cut.tga");
            std::filesystem::remove(path);
            ASSERT_TRUE(tiff_test::make("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + source +
                                        "').convert('" + mode + "').save('" + path +
                                        "', rle=True, orientation=" + std::to_string(orientation) + ")\""));
            std::string bytes = formats_test::readFile(path);
            ASSERT_EQ(bytes.compare(bytes.size() - 18, 16, "TRUEVISION-XFILE"), 0);
            bytes.erase(bytes.size() - 26 - 300, 300);
            formats_test::writeFile(path, bytes);
            EXPECT_FALSE(formats_test::runCommand("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + path +
                                                  "').load()\""));
            expectEveryReadFails(path);
        }
}

// A bilevel page coded in Group 4 by tiffcp, its orientation tag set by tiffset to each
// of the eight, with four bytes in the middle of its strip garbled.
TEST_F(DamagedScaledReadTest, FaxPagesWithABadCodeWordInEveryOrientation)
{
    const std::string coded = file("g4.tif");
    ASSERT_TRUE(tiff_test::make("tiffcp -c g4 " + tiff_test::corpus("miniswhite-1c-1b.tiff") + " " + coded));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = file("oriented.tif");
        std::filesystem::copy_file(coded, path, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(tiff_test::make("tiffset -s 274 " + std::to_string(orientation) + " " + path));
        TIFF* tif = tiff_test::openQuietly(path);
        ASSERT_TRUE(tif);
        const uint64_t offset = TIFFGetStrileOffset(tif, 0);
        const uint64_t count = TIFFGetStrileByteCount(tif, 0);
        TIFFClose(tif);
        ASSERT_GT(count, 64u);
        std::string bytes = formats_test::readFile(path);
        bytes.replace(offset + count / 2, 4, 4, '\x01');
        formats_test::writeFile(path, bytes);
        expectEveryReadFails(path);
    }
}

// BMP files keep their rows bottom-up or top-down; the reader delivers them top first
// either way. A file cut in its pixels after it was opened (one cut before is refused
// when it is opened).
TEST_F(DamagedScaledReadTest, CutBmpFiles)
{
    const std::string source = file("source.ppm");
    ASSERT_TRUE(tiff_test::make("/usr/bin/convert -seed 3 -size 33x21 plasma:fractal -depth 8 " + source));
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown);
        const std::string path = file("cut.bmp");
        ASSERT_TRUE(tiff_test::make("ppmtobmp " + source + " > " + path));
        std::string bytes = formats_test::readFile(path);
        if (topDown) {
            // The height negated, the rows in the other order.
            const size_t offset = uint8_t(bytes[10]) | size_t(uint8_t(bytes[11])) << 8;
            const size_t stride = (33 * 3 + 3) / 4 * 4;
            std::string rows;
            for (size_t y = 21; y-- > 0;)
                rows += bytes.substr(offset + y * stride, stride);
            bytes.replace(offset, rows.size(), rows);
            const int32_t height = -21;
            bytes.replace(22, 4, reinterpret_cast<const char*>(&height), 4);
        }
        formats_test::writeFile(path, bytes);
        expectEveryReadFails(path, bytes.size() - 5 * ((33 * 3 + 3) / 4 * 4));
    }
}

}  // namespace
