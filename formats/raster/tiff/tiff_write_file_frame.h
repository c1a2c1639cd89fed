#pragma once
// The parameters of one directory being written: size, data model, depths, palette and
// the properties that decide compression, organisation, density, texts and the like. The
// TIFF fields are set as the parameters arrive; the side-file correlations given to the
// frame are written after the pixels.

#include "formats/framework/export.h"
#include "formats/framework/write_file_frame.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/codec/format_codec.h"

#include <memory>

typedef struct tiff TIFF;

class TEV_FORMATS_API TiffWriteFileFrame : public PixaFormats::CommonWriteFileFrame {
public:
    // On the writer's open TIFF (borrowed); correlations is the output's write-mode set.
    TiffWriteFileFrame(TIFF* tif, std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~TiffWriteFileFrame() override;

    void setSize(int height, int width) override;
    // The depth stored in the file; the rows' depth (1, 8 or 32 bits) is the bits per pixel.
    void setBitsUsed(int bits) override;
    // Any count: the palette takes as many entries as its depth holds.
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    // Takes TIFF properties (written into the directory at once) and valid correlations
    // (written as side files after the pixels); false for anything else, and for a
    // photometric interpretation on colour or palette rows, which it would misname.
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    // Forgets the correlations given and sets the fields properties wrote back to their
    // defaults; tiles, once chosen, stay.
    void resetProperties() override;

    TIFF* tif() const { return m_tif; }
    // Bits of one pixel as the directory stores them (samples times bits per sample).
    int writtenBits();
    // Whether the samples are written complemented: a photometric interpretation given
    // as a property says white is zero for gray rows (whose 0 is black), or black is
    // zero for bilevel rows (whose 1 is black). The file then still shows the rows.
    bool invertsSamples();

private:
    void prepareFields();
    void setSamples();

    TIFF* m_tif;
    bool m_fieldsPrepared = false;
    int32_t m_givenStoredBits = 0;  // as setBitsUsed gave it, before an alpha channel
};
