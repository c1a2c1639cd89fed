#pragma once
// The write side every writable codec shares. Output is always a new file: openFile
// refuses a path where anything exists, and a write file destroyed before a frame was
// completely written removes its output, so a failed or abandoned write leaves nothing
// behind. Parameter and consistency errors of writers are thrown as
// Pixa::FormatCodecException with the texts and codes below.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"

#include <memory>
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
    // The output's write-mode side-file correlations, for a new frame.
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> outputCorrelations();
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

// The write file of a format whose files hold one frame of class Frame. It makes the
// frames and the checks every such writer makes before anything is written, so that all
// report the same errors in the same order; the format checks what it adds and writes.
template <class Frame>
class OneFrameWriteFile : public CommonWriteFile {
public:
    explicit OneFrameWriteFile(Pixa::ImageFormatCodec* codec) : CommonWriteFile(codec) {}

    // A frame for the output; null before openFile.
    Pixa::WriteImageFileFrameInterface* createFrame() override
    {
        return output().isOpen() ? new Frame(outputCorrelations()) : nullptr;
    }

    // Writes every row of the iterator and returns 1; 0 when the iterator asked to stop.
    // Throws Pixa::FormatCodecException for the parameter errors (before anything is
    // written) and for a write the file system refuses, which leaves no output.
    int writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows) override
    {
        if (!frame || !rows)
            throwWriterError(WriterError::kNullParameter);
        auto* own = dynamic_cast<Frame*>(frame);
        if (!own)
            throwWriterError(WriterError::kInvalidFrameAttributes);
        if (!own->isComplete())
            throwWriterError(WriterError::kRequiredPropertiesNotSet);
        if (rows->rowLength() < 1 || rows->numRows() < 1)
            throwWriterError(WriterError::kInvalidRowIteratorDimensions);
        // Rows of another size than the frame would leave rows unwritten or write past them.
        if (rows->rowLength() != own->width() || rows->numRows() != own->height())
            throwWriterError(WriterError::kRowIteratorMismatch);
        return write(*own, *rows);
    }

protected:
    // The frame's rows into the output, once the common checks have passed: 1, or 0 when
    // the iterator asked to stop.
    virtual int write(Frame& frame, Pixa::RowIteratorInterface& rows) = 0;
};

}  // namespace PixaFormats
