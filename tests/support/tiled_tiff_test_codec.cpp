/*
 * Identifies TIFF files and hands out readers for them, refusing everything to do with writing.
 * Identification goes from cheap to costly: the path, four signature bytes, then libtiff and a
 * walk through the directories. Opening does none of these checks itself; an unreadable file shows
 * up as a reader with no frames.
 */
#include "tests/support/tiled_tiff_test_codec.h"

#include "tests/support/byte_source_p.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_layout_p.h"
#include "tests/support/tiff_read_file_p.h"


namespace PixaTest {
namespace {

// Classic TIFF and BigTIFF, either byte order.
bool hasTiffSignature(const ByteSource& source)
{
    uint8_t head[4];
    if (!source.readAt(0, 4, head))
        return false;
    // "II" files store the version low byte first, as 42 0, and "MM" files as 0 42; 43 in place of
    // 42 marks BigTIFF.
    const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

}  // namespace

TiledTiffTestCodec::TiledTiffTestCodec() : TestFormatCodec("Tiled TIFF test image", "8-bit gray, RGB and RGBA TIFF") {}

TiledTiffTestCodec::~TiledTiffTestCodec() = default;

int TiledTiffTestCodec::accessModes()
{
    return kCanRead;
}

bool TiledTiffTestCodec::supportsFeature(int)
{
    return false;
}

// The first directory decides between 0 and 1; any directory out of bounds makes 3.
int TiledTiffTestCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    const std::string path = pathOf(file);
    const auto source = path.empty() ? nullptr : ByteSource::openFile(path);
    // Checking the signature first separates files of other formats from broken TIFFs, as libtiff
    // would fail to open both.
    if (!source || !hasTiffSignature(*source))
        return kNotThisFormat;
    const TiffHandle tif = openQuietTiff(path);
    if (!tif)
        return kDamaged;
    int answer = -1;
    // Opening has already loaded the first directory, so it is described before the loop advances.
    do {
        const int directory = describeTiffDirectory(tif.get(), source->size()).identification;
        if (directory == kDamaged)
            return kDamaged;
        if (answer < 0)
            answer = directory;
    } while (!TIFFLastDirectory(tif.get()) && TIFFReadDirectory(tif.get()));
    // The loop also stops when the next directory cannot be read. In that case the current one is
    // not the last, and the file counts as damaged.
    return TIFFLastDirectory(tif.get()) ? answer : int(kDamaged);
}

bool TiledTiffTestCodec::canWrite(const Pixa::DataModel&, Pixa::Size)
{
    return false;
}

Pixa::ReadImageFileInterface* TiledTiffTestCodec::openForRead(const Pixa::FileSpecifier& file,
                                                              Pixa::FindFileInterface*)
{
    return new TiffTestReadFile(this, file);
}

Pixa::WriteImageFileInterface* TiledTiffTestCodec::openForWrite()
{
    return nullptr;
}

}  // namespace PixaTest
