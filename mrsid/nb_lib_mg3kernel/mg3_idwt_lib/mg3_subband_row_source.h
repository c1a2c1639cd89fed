#pragma once
// What the inverse wavelet synthesis needs of the engine below it: rows of decoded
// subband samples, one pointer per component. DecodeBase serves them from its row cache;
// tests serve them from whole bands in memory.

#include <cstdint>

namespace Nimbrel {

class Mg3SubbandRowSource {
public:
    virtual ~Mg3SubbandRowSource() = default;

    // Points rows[c] (c below the component count) at sample (row, firstColumn) of the
    // subband for component c; rows[c][k] is then sample (row, firstColumn + k), up to
    // lastColumn. The pointers need only stay valid until the next call. A subband index
    // at or beyond the source's subband count answers 0 and leaves rows untouched; a row or
    // a last column outside the subband answers 2009; any other non-zero status is a
    // decode failure, passed on unchanged.
    virtual int32_t getSubbandRows(const int32_t** rows, int32_t subband, int32_t row,
                                   int32_t firstColumn, int32_t lastColumn) = 0;
};

}  // namespace Nimbrel
