#pragma once
// Whole-row forms of ConvolveMatrix::value for the pixels whose neighbourhood lies wholly
// inside the image: the same results as loading the matrix pixel by pixel, computed a row
// at a time so that the compiler can keep many pixels in one register.

#include <cstdint>
#include <vector>

namespace InternalFilters {

class ConvolveMatrix;

// Output pixels first..last of a row from the kernel's rows of input (rows[r] is the
// input row under matrix row r, all inside the image), where every pixel's columns
// first - half .. last + half lie inside the row. False, with nothing written, when the
// matrix is one these forms do not cover; the caller then loads the matrix per pixel.
// sums and narrowSums are scratch rows, grown as needed.
bool filterInteriorRow(const ConvolveMatrix& matrix, const unsigned char* const* rows, int first,
                       int last, unsigned char* out, std::vector<int32_t>& sums,
                       std::vector<int16_t>& narrowSums);

}  // namespace InternalFilters
