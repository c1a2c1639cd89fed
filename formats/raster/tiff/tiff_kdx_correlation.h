#pragma once
// The KDX correlation record some TIFF files carry: private tag 33535 (one LONG) holds
// the offset of a small directory of 12-byte entries (id, type, count, offset, in the
// file's byte order); entry 14 points at a 264-byte block whose record starts at byte 8,
// entry 18 at a 256-byte block whose record starts at byte 0. The record holds x, y, a
// scale and a density as little-endian doubles.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_correlation.h"

#include <memory>

typedef struct tiff TIFF;
class TiffPrivateTag;

class TEV_FORMATS_API TiffKdxCorrelation : public Pixa::FormatCodecCorrelation {
public:
    // Insertion point (x, y, 0), scale (s, s), resolution (1 / density) in inches.
    TiffKdxCorrelation(double x, double y, double scale, double density);
    TiffKdxCorrelation(const TiffKdxCorrelation& other);
    ~TiffKdxCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

namespace PixaFormats {

constexpr int kKdxTag = 33535;

// The correlation the tag's directory leads to, read through the TIFF's own file; null
// when the tag is not one LONG, the directory or its block cannot be read, or the
// density gives no finite resolution.
TEV_FORMATS_API std::unique_ptr<TiffKdxCorrelation> readKdxCorrelation(TIFF* tif,
                                                                       const TiffPrivateTag& tag);

}  // namespace PixaFormats
