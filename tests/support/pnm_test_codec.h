#pragma once
// A codec for binary netpbm files (PBM P4, PGM P5 with 8- or 16-bit samples, PPM P6 with
// 8-bit samples), written against the codec seam as a real codec would be, so that the
// library's descriptors, file-backed images and scaling can be tested. Test code only.
//
// Frames are the images of the file in order (several images may follow one another).
// Rows are delivered in the library's layout: bitonal 1 bit a pixel with 1 black (as in
// PBM), gray 1 byte, 16-bit samples as native 16-bit words (a generic model with
// the bits of the file's maximum), RGB as 32-bit pixels red, green, blue, 255.
//
// Streams: the reader reads a stream from its current position to its end, and the
// writer writes to it; the caller opens and closes the stream.

#include "tests/support/row_iterator_views.h"
#include "tests/support/test_format_codec.h"


namespace PixaTest {

// Test knobs read when a reader is opened; its frames and iterators keep them.
struct PnmTestOptions {
    // The stored orientation frames report (0 to 7).
    int orientation = 0;
    // What the frames' row iterators offer.
    RowIteratorKind rowIterators = RowIteratorKind::kSubSampling;
    // Whether frames implement Pixa::SubSamplingInterface (any reduced size decodes).
    bool frameSubSampling = false;
    // Whether those frames propose only the full size halved again and again, as the
    // MrSID frames do: a size between two halvings gives the smaller as the size below
    // and the larger as the size at least wanted.
    bool halvingsOnly = false;
    // The fourth byte of each RGB pixel: 255, as the library's readers give it, or another,
    // as a reader of three samples may leave it.
    uint8_t rgbFourthByte = 255;
};

class PnmTestCodec : public TestFormatCodec, public Pixa::ImageFormatCodecStreamingInterface {
public:
    PnmTestCodec();
    ~PnmTestCodec() override;

    int accessModes() override;                 // read and write: 17
    bool supportsFeature(int feature) override;  // streams only
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    // P4 from bitonal 1-bit models; P5 from gray or generic 8-bit models, and from generic
    // 16-bit models of 9 to 16 used bits (maximum 2^bits - 1); P6 from RGB 32-bit models
    // (alpha is not stored). No palettes.
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    using TestFormatCodec::openForRead;
    // Never null: a file that cannot be read gives a reader without frames.
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::WriteImageFileInterface* openForWrite() override;

    Pixa::ReadImageFileInterface* openForRead(Pixa::DataStreamInterface* stream) override;
    // Null without a stream.
    Pixa::WriteImageFileInterface* openForWrite(Pixa::DataStreamInterface* stream) override;

    const PnmTestOptions& options() const { return m_options; }
    void setOrientation(int orientation) { m_options.orientation = orientation; }
    void setRowIteratorKind(RowIteratorKind kind) { m_options.rowIterators = kind; }
    void setFrameSubSampling(bool on) { m_options.frameSubSampling = on; }
    void setHalvingsOnly(bool on) { m_options.halvingsOnly = on; }
    void setRgbFourthByte(uint8_t value) { m_options.rgbFourthByte = value; }

private:
    PnmTestOptions m_options;
};

}  // namespace PixaTest
