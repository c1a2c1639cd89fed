#pragma once
// Helpers of the JPEG codec's tests: files opened through the codec, their rows, and
// djpeg's decoding with the floating-point DCT as the oracle.

#include "formats/raster/jfif/jfif_format_codec.h"
#include "formats/raster/jfif/jfif_properties.h"
#include "png_test_util.h"

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

namespace jfif_test {

using png_test::Bytes;

inline JfifFormatCodec& codec()
{
    static JfifFormatCodec jfif;
    return jfif;
}

inline Pixa::ImageFormatCodecStreamingInterface& streaming()
{
    return codec();
}

inline png_test::Opened open(const std::string& path)
{
    png_test::Opened opened;
    opened.file.reset(codec().openForRead(formats_test::pathSpecifier(path)));
    if (opened.file)
        opened.frame.reset(opened.file->openFrame(0));
    return opened;
}

// The frame's rows as delivered.
inline std::vector<Bytes> rowsOf(Pixa::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    return rows ? PixaTest::readIteratorRows(*rows) : std::vector<Bytes>{};
}

// djpeg's rows of a file with the floating-point DCT, widened as the codec delivers
// them: red, green, blue and 255 for colour, one byte for gray. What djpeg decodes of a
// damaged file counts too (it then ends with status 2).
inline std::vector<Bytes> djpegRows(const std::string& path)
{
    const auto pnm = formats_test::runCommand("djpeg -dct float -pnm '" + path + "'; test $? -le 2");
    if (!pnm)
        return {};
    const png_test::Rgba image = png_test::parsePnm(*pnm);
    const bool gray = pnm->compare(0, 2, "P5") == 0;
    std::vector<Bytes> rows;
    for (int y = 0; y < image.height; ++y) {
        Bytes row;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            if (gray)
                row.push_back(p[0]);
            else
                row.insert(row.end(), p, p + 4);
        }
        rows.push_back(row);
    }
    return rows;
}

// Calls inspect(info) on a file's decompressor after its header, with the comments saved.
template <class Inspect>
bool withLibjpeg(const std::string& path, Inspect inspect)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info;
    struct Errors {
        jpeg_error_mgr standard;
        jmp_buf exit;
    } errors;
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->exit, 1); };
    bool read = false;
    jpeg_create_decompress(&info);
    if (!setjmp(errors.exit)) {
        jpeg_stdio_src(&info, file);
        jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        inspect(info);
        read = true;
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return read;
}

}  // namespace jfif_test
