#pragma once
// The write side of the PNM test codec: a frame description and the writer that turns
// packed library rows into PBM, PGM or PPM images, one after the other in one file.

#include "tests/support/pnm_layout_p.h"
#include "tests/support/pnm_test_codec.h"

#include <string>

namespace PixaTest {

// The image that holds pixels of a data model type, storage bits and used bits; false
// when no binary netpbm image holds them.
bool pnmFormatFor(int dataModelType, int storageBits, int bitsUsed, PnmKind& kind, int& maxValue);
// Whether a width and height can be written (and read back) as rows of the library.
bool pnmSizeFits(int width, int height);

class PnmWriteFrame : public Pixa::WriteImageFileFrameInterface {
public:
    void setSize(int height, int width) override;
    void setDataModelType(int type) override;
    void setBitsPerPixel(int bits) override;
    void setBitsUsed(int bits) override;
    // Palettes are not written; both are ignored.
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    void resetProperties() override;
    bool isComplete() override;

    int height() const { return m_height; }
    int width() const { return m_width; }
    int storageBits() const { return m_storageBits; }
    bool format(PnmKind& kind, int& maxValue) const;

private:
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_type = -1;
    int32_t m_storageBits = 0;
    int32_t m_bitsUsed = 0;
};

class PnmWriteFile : public Pixa::WriteImageFileInterface {
public:
    // Bound to the stream when one is given; otherwise openFile binds it to a new file.
    PnmWriteFile(PnmTestCodec* codec, Pixa::DataStreamInterface* stream);
    PnmWriteFile(const PnmWriteFile&) = delete;
    PnmWriteFile& operator=(const PnmWriteFile&) = delete;
    // A file that received no complete frame is deleted.
    ~PnmWriteFile() override;

    Pixa::WriteImageFileFrameInterface* createFrame() override;
    Pixa::ImageFormatCodec* formatCodec() override;
    // Creates the file, which must not exist yet; false for a writer already bound.
    bool openFile(const Pixa::FileSpecifier& file) override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;
    // Appends one image; 1 when written, 0 when the iterator asked to stop (the partial
    // image is then cut off a file again).
    int writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows) override;

private:
    void checkFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows) const;
    bool writeRows(const PnmWriteFrame& frame, PnmKind kind, int maxValue, Pixa::RowIteratorInterface& rows);
    void put(const void* bytes, size_t count);
    void discardPartialFrame();

    PnmTestCodec* m_codec;
    Pixa::DataStreamInterface* m_stream;
    Pixa::FileSpecifier m_file;
    std::string m_path;
    int m_fd = -1;
    int64_t m_written = 0;
    int64_t m_committed = 0;
    int m_framesWritten = 0;
};

}  // namespace PixaTest
