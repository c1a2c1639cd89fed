#pragma once
// The error of a reader that cannot deliver a row of a damaged file: short data, a bad
// code, a layout the file does not hold. The file is not shown as if it were whole.

namespace PixaFormats {

// Throws the codec's "Corrupt image file" error (Pixa::FormatCodecException).
[[noreturn]] void throwCorruptImage();

}  // namespace PixaFormats
