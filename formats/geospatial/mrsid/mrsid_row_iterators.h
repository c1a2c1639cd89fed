#pragma once
// Rows of a MrSID image decoded by the kit's navigator in strips of about a megabyte, at
// full size or at the level a sub-sampled size asks for.

#include "formats/framework/export.h"
#include "formats/framework/region_row_iterator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {
class MrSIDNavigator;
}  // namespace Nimbrel

class TEV_FORMATS_API MrSidRowIteratorUC : public PixaFormats::SubSamplingRegionRowIterator {
public:
    ~MrSidRowIteratorUC() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;
    // A size that is not positive in either direction reads the full size.
    void setSubSampling(const Pixa::Size& outputSize) override;
    void clearSubSampling() override;
    int64_t stripRowBytes() const;

    // The level and strip height the last start chose.
    int32_t level() const { return m_level; }
    int32_t stripHeight() const { return m_stripHeight; }

protected:
    // Takes the navigator; bitsPerPixel 8 gives gray rows, 32 RGB rows with a fourth byte
    // of 0xFF.
    MrSidRowIteratorUC(std::unique_ptr<Nimbrel::MrSIDNavigator> navigator, int32_t height, int32_t width,
                       int32_t bitsPerPixel);

private:
    bool subSampled() const { return m_subSampling && m_sampledWidth > 0 && m_sampledHeight > 0; }
    void decodeStrip();

    std::unique_ptr<Nimbrel::MrSIDNavigator> m_navigator;
    int32_t m_decodeRow = 0;
    int32_t m_bitsPerPixel;
    int32_t m_sampledWidth = 0;
    int32_t m_sampledHeight = 0;
    bool m_subSampling = false;
    int32_t m_level = 0;
    int32_t m_stripWidth = 0;
    int32_t m_outputRows = 0;
    int32_t m_scale = 1;
    std::vector<uint8_t> m_strip;
    int32_t m_stripHeight = 0;
    int32_t m_rowInStrip = 0;
    bool m_decodeNeeded = false;
    // Rows moved past since start, the level set and the strip read whole: a row is
    // delivered only with all three in order.
    int32_t m_delivered = 0;
    bool m_levelSet = false;
    bool m_stripDecoded = false;
};

class TEV_FORMATS_API MrSidRowIteratorUC_8_8 final : public MrSidRowIteratorUC {
public:
    MrSidRowIteratorUC_8_8(std::unique_ptr<Nimbrel::MrSIDNavigator> navigator, int32_t height, int32_t width);
    ~MrSidRowIteratorUC_8_8() override;
};

class TEV_FORMATS_API MrSidRowIteratorUC_32_32 final : public MrSidRowIteratorUC {
public:
    MrSidRowIteratorUC_32_32(std::unique_ptr<Nimbrel::MrSIDNavigator> navigator, int32_t height, int32_t width);
    ~MrSidRowIteratorUC_32_32() override;
};
