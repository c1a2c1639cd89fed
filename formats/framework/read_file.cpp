/*
 * Opens the file once, in the constructor, and from then on reports one file, and one frame if the
 * open worked.
 */
#include "formats/framework/read_file.h"

namespace PixaFormats {

CommonReadFile::CommonReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                               std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_codec(codec), m_specifier(file), m_correlations(std::move(correlations))
{
    // A specifier that names no real file leaves m_file closed, which numFrames reports as 0
    // rather than an error.
    if (namesRealFile(file))
        m_file = FileHandle::openForReading(nativePath(file));
}

CommonReadFile::~CommonReadFile() = default;

Pixa::ImageFormatCodec* CommonReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& CommonReadFile::fileSpecifier() const
{
    return m_specifier;
}

int CommonReadFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier CommonReadFile::getFile(int)
{
    return m_specifier;
}

int CommonReadFile::numFrames()
{
    return m_file.isOpen() ? 1 : 0;
}

std::unique_ptr<Pixa::FormatCodecPropertySetIterator> CommonReadFile::takeCorrelations()
{
    // Moving from the unique_ptr leaves it null, so a second call returns null.
    return std::move(m_correlations);
}

}  // namespace PixaFormats
