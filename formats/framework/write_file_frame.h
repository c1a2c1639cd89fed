#pragma once
// The parameters every writer's frame keeps: the image's size, data model type, depths and
// palette as the caller sets them, the output's side-file correlations and the ones given
// to be written. A format's frame derives from it and overrides a setter only to check
// or translate the value, so that it holds no more than what its format adds.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <array>
#include <cstdint>
#include <memory>

namespace PixaFormats {

class TEV_FORMATS_API CommonWriteFileFrame : public Pixa::WriteImageFileFrameInterface {
public:
    ~CommonWriteFileFrame() override;

    // Each stores the value as given.
    void setSize(int height, int width) override;
    void setDataModelType(int type) override;
    // The basic pixel width of the rows the iterator delivers.
    void setBitsPerPixel(int bits) override;
    // The depth the file stores.
    void setBitsUsed(int bits) override;
    // Counts from 1 to 256 are taken, others left.
    void setNumPaletteEntries(int count) override;
    // Red, green and blue of the entries counted; null is ignored.
    void setPalette(const unsigned char* rgb) override;
    // A format without properties of its own: none by name or kind, nothing to reset.
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    // Takes valid correlations; false for anything else.
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    void resetProperties() override;
    // A frame is complete as made: what is missing shows when it is written.
    bool isComplete() override;

    int height() const { return m_height; }
    int width() const { return m_width; }
    int dataModelType() const { return m_dataModelType; }
    int bitsPerPixel() const { return m_bitsPerPixel; }
    int bitsUsed() const { return m_bitsUsed; }
    int paletteEntries() const { return m_paletteEntries; }
    // Red, green, blue per entry.
    const std::array<uint8_t, 768>& palette() const { return m_palette; }
    // The correlations given to the frame, which write their side files after the image.
    Pixa::FormatCodecPropertySetIterator& correlationsToWrite() { return *m_correlationsToWrite; }

protected:
    // correlations: the output's write-mode side files, null on a stream; toWrite: the
    // format's set that gathers the correlations given (a plain set when null).
    CommonWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> toWrite = nullptr);

    // The output's correlations; null on a stream.
    Pixa::FormatCodecPropertySetIterator* correlations() const { return m_correlations.get(); }
    // Appends a clone of each of the output's correlations to set; with onlyCorrelations,
    // of the members that are correlations.
    void appendCorrelations(Pixa::FormatCodecPropertySetIterator& set, bool onlyCorrelations) const;
    // Keeps a valid correlation to be written; false for any other property.
    bool takeCorrelation(const Pixa::FormatCodecPropertyInterface& property);
    // Forgets the correlations given: set is the format's new, empty one.
    void replaceCorrelationsToWrite(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set)
    {
        m_correlationsToWrite = std::move(set);
    }

    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_dataModelType = 0;
    int32_t m_bitsPerPixel = 0;
    int32_t m_bitsUsed = 0;
    int32_t m_paletteEntries = 0;
    std::array<uint8_t, 768> m_palette = {};

private:
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlationsToWrite;
};

}  // namespace PixaFormats
