#pragma once
// The read side of the PNM test codec: the open file, one frame per image, and the row
// iterator that reads regions of an image, optionally reduced to the nearest pixels.

#include "tests/support/pnm_layout_p.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/region_row_iterator.h"

#include <memory>
#include <vector>

namespace PixaTest {

class ByteSource;

class PnmReadFile : public TestReadFile {
public:
    // A null source gives a reader without frames.
    PnmReadFile(PnmTestCodec* codec, const Pixa::FileSpecifier& file, std::shared_ptr<const ByteSource> source);

    int numFrames() override;
    // Null for an index out of range and for an image whose variant is not read.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    std::shared_ptr<const ByteSource> m_source;
    PnmContents m_contents;
    PnmTestOptions m_options;
};

class PnmReadFrame : public TestReadFrame {
public:
    PnmReadFrame(TestFormatCodec* codec, std::shared_ptr<const ByteSource> source, const PnmImageLayout& image,
                 int index, const PnmTestOptions& options);

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    Pixa::RowIteratorInterface* createRowIterator() override;

protected:
    const PnmTestOptions& options() const { return m_options; }

private:
    TestFormatCodec* m_codec;
    std::shared_ptr<const ByteSource> m_source;
    PnmImageLayout m_image;
    int m_index;
    PnmTestOptions m_options;
};

// A frame that also proposes reduced sizes: every size up to the full one decodes, or
// with halvingsOnly the full size halved (the wanted size where it is one of those).
class PnmSubSamplingReadFrame : public PnmReadFrame, public Pixa::SubSamplingInterface {
public:
    using PnmReadFrame::PnmReadFrame;

    bool nearestSubSampling(const Pixa::Size& fullSize, const Pixa::Size& wanted, Pixa::Size& below,
                            Pixa::Size& atLeast) override;
};

class PnmRowIterator : public RegionRowIterator<Pixa::SubSamplingRowIteratorInterface> {
public:
    PnmRowIterator(TestFormatCodec* codec, std::shared_ptr<const ByteSource> source, const PnmImageLayout& image,
                   uint8_t rgbFourthByte);

    // Packed bytes of one delivered row (no padding).
    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    void setSubSampling(const Pixa::Size& outputSize) override;
    void clearSubSampling() override;

private:
    void startDecoding() override;
    void finishDecoding() override;
    void convertRow(unsigned char* out) const;

    TestFormatCodec* m_codec;
    std::shared_ptr<const ByteSource> m_source;
    PnmImageLayout m_image;
    uint8_t m_rgbFourthByte;
    std::vector<uint8_t> m_stored;  // one stored row
};

}  // namespace PixaTest
