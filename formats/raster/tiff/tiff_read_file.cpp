/*
 * Scans a file's directories once on construction and opens frames by their index among the image
 * directories. The handle used for the scan stays in m_scanned, and the first openFrame call with
 * a valid index moves it into that frame; later frames are passed an empty handle.
 */
#include "formats/raster/tiff/tiff_read_file.h"

#include "formats/framework/file_handle.h"
#include "formats/raster/tiff/tiff_handle_p.h"
#include "formats/raster/tiff/tiff_read_file_frame.h"

#include <tiffio.h>

namespace {

// Directories of images: NewSubfileType 0, or a reduced-resolution image or a page. They
// are read through tif, opened on the file here.
std::vector<int> imageDirectories(const Pixa::FileSpecifier& file, PixaFormats::TiffHandle& tif)
{
    std::vector<int> directories;
    tif = PixaFormats::namesRealFile(file) ? PixaFormats::openTiff(PixaFormats::nativePath(file)) : nullptr;
    if (!tif)
        return directories;
    int directory = 0;
    do {
        uint32_t subfileType = 0;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SUBFILETYPE, &subfileType);
        // Other types, such as a mask (4), are skipped but still counted: types 0, 4, 1 give
        // directories 0 and 2, so frame 1 is directory 2.
        if (subfileType == 0 || (subfileType & (FILETYPE_REDUCEDIMAGE | FILETYPE_PAGE)) != 0)
            directories.push_back(directory);
        ++directory;
    } while (TIFFReadDirectory(tif.get()));
    return directories;
}

}  // namespace

TiffReadFile::TiffReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                           std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_codec(codec),
      m_file(file),
      m_correlations(std::move(correlations)),
      m_frameDirectories(imageDirectories(file, m_scanned))
{
}

// The copy takes over the directory list without a new scan and gets its own correlations, but no
// scanned handle.
TiffReadFile::TiffReadFile(const TiffReadFile& other)
    : m_codec(other.m_codec),
      m_file(other.m_file),
      m_correlations(other.m_correlations
                         ? std::make_unique<Pixa::FormatCodecPropertySetIterator>(*other.m_correlations)
                         : nullptr),
      m_frameDirectories(other.m_frameDirectories)
{
}

TiffReadFile::~TiffReadFile() = default;

Pixa::ImageFormatCodec* TiffReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& TiffReadFile::fileSpecifier() const
{
    return m_file;
}

int TiffReadFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier TiffReadFile::getFile(int)
{
    return m_file;
}

int TiffReadFile::numFrames()
{
    return static_cast<int>(m_frameDirectories.size());
}

int TiffReadFile::frameDirectory(int index) const
{
    return index >= 0 && size_t(index) < m_frameDirectories.size() ? m_frameDirectories[size_t(index)] : -1;
}

Pixa::ReadImageFileFrameInterface* TiffReadFile::openFrame(int index)
{
    const int directory = frameDirectory(index);
    if (directory < 0)
        return nullptr;
    auto frame =
        std::make_unique<TiffReadFileFrame>(this, m_file, directory, m_correlations.get(), std::move(m_scanned));
    // A frame that failed to open is destroyed here; otherwise the caller owns it.
    return frame->isOpen() ? frame.release() : nullptr;
}
