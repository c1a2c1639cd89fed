#pragma once
// The write side every writable codec shares. Output is always a new file: openFile
// refuses a path where anything exists, and a write file destroyed before a frame was
// completely written removes its output, so a failed or abandoned write leaves nothing
// behind. Parameter and consistency errors of writers are thrown as
// Pixa::FormatCodecException with the texts and codes below.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"

#include <string>

namespace PixaFormats {

class TEV_FORMATS_API CommonWriteFile : public Pixa::WriteImageFileInterface {
public:
    ~CommonWriteFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    // False for a specifier that names no real file, for a path where anything exists
    // and for a write file that already has its output.
    bool openFile(const Pixa::FileSpecifier& file) override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;

protected:
    explicit CommonWriteFile(Pixa::ImageFormatCodec* codec);

    const FileHandle& output() const { return m_output; }
    bool frameWritten() const { return m_written; }
    // Keeps the output: called once a frame has been written completely.
    void setFrameWritten() { m_written = true; }

private:
    Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_specifier;
    std::string m_path;
    FileHandle m_output;
    bool m_written = false;
};

// The writers' shared errors; each throws a Pixa::FormatCodecException.
enum class WriterError {
    kNullParameter,                // "NULL parameter", 0
    kInvalidFrameAttributes,       // "Invalid Frame Attributes", 0
    kRequiredPropertiesNotSet,     // "Required Properties Not Set", 1
    kInvalidRowIteratorDimensions, // "Invalid RowIterator dimensions", 2
    kRowIteratorMismatch,          // "RowIterator-Set Parameters mismatch", 3
    kParametersMismatch,           // "Parameters Set mismatch", 4
    kInvalidColorModel,            // "Invalid Color Model", 6
    kInvalidBitsPerPixel,          // "Invalid Bits Per Pixel", 7
    kWriteFailed,                  // "Write file error", 10
};

[[noreturn]] TEV_FORMATS_API void throwWriterError(WriterError error);
// "<format> does not support multiple frames", code 5: a second frame for one file.
[[noreturn]] TEV_FORMATS_API void throwMultipleFrames(const char* format);
// A side file (world file, resource file) that cannot be created or written: a
// Pixa::FileIOException with text.
[[noreturn]] void throwWriteError(const char* text);

}  // namespace PixaFormats
