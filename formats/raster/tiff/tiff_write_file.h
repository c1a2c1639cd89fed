#pragma once
// Writing TIFF files: one directory per frame, rows written as scanlines of strips or
// gathered into tiles, then the side files of the correlations given to the frame.

#include "formats/framework/export.h"
#include "formats/framework/write_file.h"
#include "formats/raster/tiff/tiff_handle_p.h"

class TEV_FORMATS_API TiffWriteFile : public PixaFormats::CommonWriteFile {
public:
    explicit TiffWriteFile(Pixa::ImageFormatCodec* codec);
    // Closes the TIFF, which writes the last directory; an output that holds no complete
    // frame is removed.
    ~TiffWriteFile() override;

    // A frame for the next directory; null when no file is open, and after a frame whose
    // rows libtiff refused (its directory is given up, and the file ends there).
    Pixa::WriteImageFileFrameInterface* createFrame() override;
    bool openFile(const Pixa::FileSpecifier& file) override;
    // Writes every row of the iterator into the frame's directory and returns the number
    // of frames written; 0 when the iterator asked to stop, which abandons the frame as a
    // failed one (a file without complete frames is removed). Throws Pixa::FormatCodecException for a missing or foreign frame
    // or iterator, an iterator of another size than the frame, and a write libtiff
    // refuses; the side files' Pixa::FileIOException passes through.
    int writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows) override;

private:
    // Unlinks the directory of a frame begun but not written after the frames that were.
    void dropDirectory(int directory);

    PixaFormats::TiffHandle m_tif;
    int32_t m_framesWritten = 0;
    bool m_directoryPending = false;  // a written frame's directory not yet ended
    bool m_frameBegun = false;        // a frame created since the last one written
    bool m_failed = false;            // libtiff refused a frame's rows
};
