#pragma once
// The georeference a TIFF file carries in its GeoTIFF keys: the model coordinates of the
// image's corners, the pixel size and the name of the projected coordinate system. The
// keys are only read, never written.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/values/geometry.h"

typedef struct tiff TIFF;

class TEV_FORMATS_API GeoTiffCorrelation : public Pixa::FormatCodecCorrelation {
public:
    // From the GeoTIFF keys of the current directory of an open TIFF. Not valid when the
    // directory has no image-to-model transformation.
    explicit GeoTiffCorrelation(TIFF* tif);
    GeoTiffCorrelation(const GeoTiffCorrelation& other);
    ~GeoTiffCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    bool hasCoordinateText() const override;
    void getCoordinateText(Pixa::StringBuffer& text) const override;

    // Model coordinates of the image points (0, 0), (width, 0), (0, height) and
    // (width, height).
    virtual Pixa::Point2d getUpperLeft() const;
    virtual Pixa::Point2d getUpperRight() const;
    virtual Pixa::Point2d getLowerLeft() const;
    virtual Pixa::Point2d getLowerRight() const;

private:
    Pixa::StringBuffer m_coordinateText;
    Pixa::Point2d m_upperLeft;
    Pixa::Point2d m_upperRight;
    Pixa::Point2d m_lowerLeft;
    Pixa::Point2d m_lowerRight;
};
