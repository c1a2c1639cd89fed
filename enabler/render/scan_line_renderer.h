#pragma once
// The object enabler's own scan-line renderers: one request's settings (colours, palette,
// clip polygons, brightness, contrast, fade, organisation) and the pipelines that place,
// resample, colour and clip a definition's image into an output raster.
//
// Use: configure, call one renderer (bitonal for kDrGiBitonal, palette for kDrGiPalette
// and kDrGiGray, RGBA for kDrGiRGBA to kDrGiRGB), then ask isTransparent, transparentColor and transparentIndex to lay
// the rows into the host's buffer. The returned row provider is the caller's: deleting it
// deletes the whole pipeline; the image must outlive it. The renderers return null when
// the image's frame shows nothing; imaging exceptions pass through.

#include "enabler/export.h"
#include "host/drdb/gi_image_org.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <cstdint>

namespace Pixa {
class Image;
class RgbPaletteModel;
}  // namespace Pixa

namespace PixaFilters {
class PolygonalClip;
}  // namespace PixaFilters

class VEXI_ENABLER_API ScanLineRenderer {
public:
    static constexpr int kMaxClipPolygons = 50;

    ScanLineRenderer();
    ScanLineRenderer(const ScanLineRenderer&) = delete;
    ScanLineRenderer& operator=(const ScanLineRenderer&) = delete;
    ~ScanLineRenderer();

    void setAdjustments(const double& brightness, const double& contrast, const double& fade);
    void setTransparent(bool on);
    // After a renderer ran: whether the rows carry transparent pixels.
    bool isTransparent() const;
    void setFiltered(bool on);
    void setColors(Pixa::RgbColor foreground, Pixa::RgbColor background, Pixa::RgbColor transparent);
    void setOrganization(DrGiImageOrg organization);
    // Vertices as x, y pairs in output pixels. Polygons past the 50th are ignored.
    void addClipPolygon(int count, const double* vertices);
    // The host's palette for palette and bitonal output.
    void setPalette(int count, const Pixa::RgbColor* entries, int foregroundIndex, int backgroundIndex,
                    int transparentIndex);
    int transparentIndex() const;
    Pixa::RgbColor transparentColor() const;

    // Up to maximum colours that show the image well (bitonal: white and black; gray: an
    // even ramp; palette: its first entries; RGB: an octree quantisation). colors holds
    // at least maximum entries and at least 2. Other image types leave count as it is.
    static void generatePalette(Pixa::Image* image, int maximum, Pixa::RgbColor* colors, int& count);

    // The image placed by imageToOutput (image pixels to output pixels) into an output
    // raster of outputSize, resampled, coloured and clipped; null when nothing is drawn.
    Pixa::RowProviderInterface* makePipeline(Pixa::Image* image, Pixa::Size outputSize,
                                             const Pixa::Matrix2d& imageToOutput);
    // Rows in the colour organisations, kDrGiRGBA to kDrGiRGB.
    Pixa::RowProviderInterface* makeRgbaRows(Pixa::Image* image, Pixa::Size outputSize,
                                             const Pixa::Matrix2d& imageToOutput);
    // 8-bit indexes into the palette given with setPalette.
    Pixa::RowProviderInterface* makePaletteRows(Pixa::Image* image, Pixa::Size outputSize,
                                                const Pixa::Matrix2d& imageToOutput);
    // 1-bit rows (set bits are foreground).
    Pixa::RowProviderInterface* makeBitonalRows(Pixa::Image* image, Pixa::Size outputSize,
                                                const Pixa::Matrix2d& imageToOutput);

private:
    void takeColorsFromPalette();

    double m_brightness = 50;
    double m_contrast = 50;
    double m_fade = 0;
    Pixa::RgbColor m_foreground{0, 0, 0, 255};
    Pixa::RgbColor m_background{0, 0, 1, 255};
    Pixa::RgbColor m_transparentColor{0, 0, 0, 0};
    bool m_colorsSet = false;
    bool m_transparent = false;
    bool m_filtered = true;
    DrGiImageOrg m_organization = kDrGiRGBA;
    int32_t m_clipCount = 0;
    PixaFilters::PolygonalClip* m_clips[kMaxClipPolygons] = {};
    int32_t m_paletteCount = 0;
    Pixa::RgbPaletteModel* m_palette = nullptr;
    int32_t m_foregroundIndex = 1;
    int32_t m_backgroundIndex = 0;
    int32_t m_transparentIndex = 0;
};
