/*
 * Manages the life of a writer's output file and holds the throw helpers the writers share.
 * openFile creates the file and records its path, setFrameWritten marks it complete, and the
 * destructor removes it if that mark was never set. A writer must therefore set the mark only
 * after its last row is on disk.
 */
#include "formats/framework/write_file.h"

#include "formats/framework/correlation_set.h"
#include "imaging/core/values/exceptions.h"

#include <unistd.h>

namespace PixaFormats {

CommonWriteFile::CommonWriteFile(Pixa::ImageFormatCodec* codec) : m_codec(codec) {}

CommonWriteFile::~CommonWriteFile()
{
    m_output.close();
    // The output is this writer's own new file; unfinished, it must not look like an image.
    if (!m_path.empty() && !m_written)
        ::unlink(m_path.c_str());
}

Pixa::ImageFormatCodec* CommonWriteFile::formatCodec()
{
    return m_codec;
}

bool CommonWriteFile::openFile(const Pixa::FileSpecifier& file)
{
    if (file.kind() != Pixa::FileSpecifier::kPath || m_output.isOpen())
        return false;
    // Set before the file is created, so after a failed open fileSpecifier names the file that was
    // refused.
    m_specifier = file;
    const std::string path = nativePath(file);
    m_output = FileHandle::createNew(path);
    // Recorded only once the file has been created here. Setting it earlier would let the
    // destructor delete a file that was already at a refused path.
    if (m_output.isOpen())
        m_path = path;
    return m_output.isOpen();
}

const Pixa::FileSpecifier& CommonWriteFile::fileSpecifier() const
{
    return m_specifier;
}

int CommonWriteFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier CommonWriteFile::getFile(int)
{
    return m_specifier;
}

std::unique_ptr<Pixa::FormatCodecPropertySetIterator> CommonWriteFile::outputCorrelations()
{
    return std::make_unique<CorrelationPropertySetIterator>(true, formatCodec(), fileSpecifier(), nullptr);
}

void throwWriterError(WriterError error)
{
    struct Text {
        const char* message;
        int code;
    };
    // Entries stand in the order of WriterError, which indexes them; a new enumerator needs its
    // entry at the same position.
    static constexpr Text texts[] = {
        {"NULL parameter", Pixa::kCodecNullParameter},
        {"Invalid Frame Attributes", Pixa::kCodecNullParameter},
        {"Required Properties Not Set", Pixa::kCodecRequiredPropertiesNotSet},
        {"Invalid RowIterator dimensions", Pixa::kCodecInvalidRowIterator},
        {"RowIterator-Set Parameters mismatch", Pixa::kCodecRowIteratorMismatch},
        {"Parameters Set mismatch", Pixa::kCodecParametersMismatch},
        {"Invalid Color Model", Pixa::kCodecInvalidColorModel},
        {"Invalid Bits Per Pixel", Pixa::kCodecInvalidBitsPerPixel},
        {"Write file error", Pixa::kCodecWriteFailed},
    };
    // The index is not the code reported: kRowIteratorMismatch has index 4 and picks the fifth
    // entry, whose code is 3.
    const Text& text = texts[static_cast<int>(error)];
    Pixa::throwPixa<Pixa::FormatCodecException>(text.message, text.code);
}

void throwMultipleFrames(const char* format)
{
    const std::string message = std::string(format) + " does not support multiple frames";
    Pixa::throwPixa<Pixa::FormatCodecException>(message.c_str(), Pixa::kCodecMultipleFrames);
}

void throwWriteError(const char* text)
{
    Pixa::throwPixa<Pixa::FileIOException>(text, Pixa::kFileIOCannotWrite);
}

}  // namespace PixaFormats
