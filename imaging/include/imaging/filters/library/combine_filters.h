#pragma once
// Two row streams merged into one, a row of each per output row: joined bit by bit with
// a logical operation, or mixed with a fixed weight. Both own their inputs, cover the
// smaller of the two extents, and stay invalid, delivering nothing, when an input is
// missing or cannot be brought into the output's data model.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>

namespace PixaFilters {

class TEV_IMAGING_API BitwiseCombine : public Pixa::ImageFilter {
public:
    // a is a word of the first input's row, b the same word of the second's.
    enum Operation : int32_t {
        kOr = 0,          // a | b
        kOrNot = 1,       // a | ~b
        kAnd = 2,         // a & b
        kAndNot = 3,      // a & ~b
        kNor = 4,         // ~(a | b)
        kXor = 5,         // a ^ b
        kXnor = 6,        // ~(a ^ b)
    };

    // The output takes the first input's data model; the second is converted to it.
    // Any other operation code pulls and counts rows but leaves the caller's row as it is.
    BitwiseCombine(Pixa::RowProviderInterface* first, Pixa::RowProviderInterface* second, int operation);
    ~BitwiseCombine() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

private:
    Pixa::DataBuffer m_firstRow;
    Pixa::DataBuffer m_secondRow;
    int32_t m_width = 0;
    int32_t m_wordsPerRow = 0;
    int32_t m_height = 0;
    int32_t m_rowsRemaining = 0;
    int32_t m_operation;
    bool m_connected = false;
};

class TEV_IMAGING_API BlendedCombine : public Pixa::ImageFilter {
public:
    // weight is the first input's share in 255ths. Palette inputs, and bitonal or gray
    // inputs mixed with colour, give 32-bit RGB; two bitonal or gray inputs give gray.
    // RGB output pixels keep the first input's alpha.
    BlendedCombine(Pixa::RowProviderInterface* first, Pixa::RowProviderInterface* second, unsigned char weight);
    ~BlendedCombine() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

    // Entry [a][b] of the product table: a * b / 255 as the mix computes it, in doubles.
    static unsigned char product(unsigned char a, unsigned char b);

private:
    const unsigned char* m_firstWeight = nullptr;
    const unsigned char* m_secondWeight = nullptr;
    Pixa::DataBuffer m_firstRow;
    Pixa::DataBuffer m_secondRow;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowsRemaining = 0;
    int32_t m_bytesPerPixel = 0;
    bool m_connected = false;
};

}  // namespace PixaFilters
