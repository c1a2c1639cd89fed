#pragma once
// Writing a PNG: one frame, to a new file (never over an existing one; an output without
// a complete image is removed) or to a data stream.

#include "formats/framework/export.h"
#include "formats/framework/write_file.h"

class TEV_FORMATS_API PngWriteFile : public PixaFormats::CommonWriteFile {
public:
    // By file name: openFile gives the output. On a stream open for writing: the stream
    // is the output and is closed once the image is written.
    explicit PngWriteFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream = nullptr);
    ~PngWriteFile() override;

    // A new frame, owned by the caller.
    Pixa::WriteImageFileFrameInterface* createFrame() override;
    // 1 when the image was written; 0 without writing for a second frame, a foreign frame,
    // no rows, no output or parameters that describe no PNG, and 0 when libpng or the
    // output fails or the iterator asks to stop (the file is then removed when the write file goes). An exception
    // of the row iterator or a side file passes through.
    int writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows) override;

private:
    Pixa::DataStreamInterface* m_stream;
};
