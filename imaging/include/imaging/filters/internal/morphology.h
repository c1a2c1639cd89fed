#pragma once
// Erosion and dilation of 1-bit images with a 3 x 3 structuring element. The element and
// a pixel's neighbourhood are bytes of eight neighbour bits, clockwise from the upper
// left: bit 0 upper left, 1 above, 2 upper right, 3 right, 4 lower right, 5 below,
// 6 lower left, 7 left. Inputs of other models are converted to bitonal first (dark
// pixels become set bits). Above the first row and below the last the row itself stands
// in for its missing neighbours.

#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>
#include <memory>

namespace Pixa {
class DataBuffer;
}

namespace InternalFilters {

// What erosion and dilation share: the input converted to bitonal and a window of three
// rows, each with a guard byte on either side holding the value that the pixels beyond
// the row's ends take.
class TEV_IMAGING_API MorphologyFilter : public Pixa::ImageFilter {
public:
    ~MorphologyFilter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    // Whether the input could be converted to bitonal.
    bool isValid() override;

protected:
    // outsideSet: whether the pixels beyond the left and right ends count as set.
    MorphologyFilter(Pixa::RowProviderInterface* input, unsigned char element, bool outsideSet);
    // Output bytes first..last (each byte eight pixels) from the three rows.
    virtual void computeBytes(const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                              uint8_t* out, int first, int last) = 0;

    int32_t m_bytesPerRow = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowIndex = 0;
    uint8_t m_element = 0;

private:
    uint8_t* freeRow();
    void pull(uint8_t* row);

    uint8_t* m_previous = nullptr;
    uint8_t* m_current = nullptr;
    uint8_t* m_next = nullptr;
    std::unique_ptr<uint8_t[]> m_block;
    std::unique_ptr<Pixa::DataBuffer> m_inputRow;
    int32_t m_usedBytes = 0;  // bytes that hold pixels
    uint8_t m_outside = 0;
    bool m_valid = false;
};

// A set pixel stays set when every neighbour the element names is set (neighbours
// beyond the left and right ends count as set); an element of 0 keeps every set pixel.
class TEV_IMAGING_API Erode : public MorphologyFilter {
public:
    Erode(Pixa::RowProviderInterface* input, unsigned char element);
    ~Erode() override;

protected:
    void computeBytes(const uint8_t* previous, const uint8_t* current, const uint8_t* next, uint8_t* out,
                      int first, int last) override;
};

// An unset pixel becomes set when any neighbour the element names is set (neighbours
// beyond the left and right ends count as unset). Runs where all three rows are empty
// are passed over eight bytes at a time, so sparse images cost little more than a scan.
class TEV_IMAGING_API Dilate : public MorphologyFilter {
public:
    Dilate(Pixa::RowProviderInterface* input, unsigned char element);
    ~Dilate() override;

protected:
    void computeBytes(const uint8_t* previous, const uint8_t* current, const uint8_t* next, uint8_t* out,
                      int first, int last) override;
};

// Chains filters over source and returns the last, which owns the chain: operation 0
// count erosions, 1 count dilations, 2 (opening) count erosions then count dilations,
// 3 (closing) count dilations then count erosions. Any other operation, or a count
// below 1, returns source itself.
TEV_IMAGING_API Pixa::RowProviderInterface* buildMorphology(Pixa::RowProviderInterface* source, int operation,
                                                            unsigned char element, int count);

}  // namespace InternalFilters
