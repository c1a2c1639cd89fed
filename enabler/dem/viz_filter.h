#pragma once
// Elevation images shown in colour: every cell's value (its elevation, slope or aspect) is
// looked up in a list of class breaks and coloured by its class, flat or interpolated
// between the breaks, and optionally darkened by a hillshade of the same elevations.
// VexiDemDataModel describes such an image and carries the display settings; asked for
// RGB, it hands out a VexiDemViz32Filter, which makes the 32-bit RGBA rows.

#include "enabler/export.h"
#include "imaging/core/models/color_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <vector>

class VEXI_ENABLER_API VexiDemDataModel : public Pixa::DataModel, public Pixa::ColorModelInterface {
public:
    enum DisplayMode : int32_t { kElevation = 0, kSlopeDegrees = 1, kSlopePercent = 2, kAspect = 3 };

    // n classes: colours[k] for the values up to ranges[k] (ascending upper bounds). With
    // n < 1 or either array missing the model has no colours and no breaks. The layout is
    // source's; gray levels and palette indices become values of no colour model of their
    // own (generic), which the classes colour.
    VexiDemDataModel(bool hillshade, bool interpolate, int displayMode, int n, const Pixa::RgbColor* colors,
                     const double* ranges, const Pixa::DataModel& source);
    VexiDemDataModel(const VexiDemDataModel& other);
    VexiDemDataModel& operator=(const VexiDemDataModel&) = delete;
    ~VexiDemDataModel() override;
    VexiDemDataModel* clone() const override;
    // 8, 16 and 32-bit samples.
    bool isCompatiblePixelType(PixelType type) const override;

    bool hillshade() const { return m_hillshade; }
    bool interpolate() const { return m_interpolate; }
    int displayMode() const { return m_displayMode; }
    double zFactor() const { return m_zFactor; }
    void setZFactor(double z);
    double cellWidth() const { return m_cellWidth; }
    void setCellWidth(double w);
    double cellHeight() const { return m_cellHeight; }
    void setCellHeight(double h);
    double baseAngle() const { return m_baseAngle; }
    int angleDirection() const { return m_angleDirection; }
    void setBaseAngle(double degrees) { m_baseAngle = degrees; }
    void setAngleDirection(int direction) { m_angleDirection = direction; }
    // Entry 0 is the void colour, then the ramp.
    int numColors() const { return int(m_colors.size()); }
    void getColors(Pixa::RgbColor* out) const;
    int numRanges() const { return int(m_ranges.size()); }
    void getRanges(double* out) const;
    // Radians, kept in [0, 2 pi).
    double lightAngle() const { return m_lightAngle; }
    void setLightAngle(double radians);

    // RGB targets only.
    bool canConvertTo(const Pixa::ColorModelInterface* target) const override;
    // A new VexiDemViz32Filter over input (which it owns) for an RGB target; input itself
    // for any other.
    Pixa::RowProviderInterface* getModelConversionTo(const Pixa::ColorModelInterface* target,
                                                     Pixa::RowProviderInterface* input) const override;
    bool canConvertFrom(const Pixa::ColorModelInterface* source) const override;
    Pixa::RowProviderInterface* getModelConversionFrom(const Pixa::ColorModelInterface* source,
                                                       Pixa::RowProviderInterface* input) const override;

private:
    void setColorTable(int n, const Pixa::RgbColor* colors, const double* ranges);

    bool m_hillshade;
    bool m_interpolate;
    int32_t m_displayMode;
    double m_zFactor = 1.0;
    double m_cellWidth = 1.0;
    double m_cellHeight = 1.0;
    double m_baseAngle = 0.0;
    int32_t m_angleDirection = 1;
    double m_lightAngle = 0.0;
    std::vector<Pixa::RgbColor> m_colors;
    std::vector<float> m_ranges;
};

// The settings a visualisation filter is built with.
struct VexiDemVizSettings {
    bool hillshade = false;
    bool interpolate = false;
    int32_t displayMode = 0;
    double zFactor = 1.0;
    double cellWidth = 1.0;
    double cellHeight = 1.0;
    double baseAngle = 0.0;
    int32_t angleDirection = 1;
    double lightAngle = 0.0;
};

class VEXI_ENABLER_API VexiDemVizFilter : public Pixa::ImageFilter {
public:
    ~VexiDemVizFilter() override;

    int rowsRemaining() override;

    bool hillshade() const { return m_settings.hillshade; }
    bool interpolate() const { return m_settings.interpolate; }
    int displayMode() const { return m_settings.displayMode; }
    double zFactor() const { return m_settings.zFactor; }
    double cellWidth() const { return m_settings.cellWidth; }
    double cellHeight() const { return m_settings.cellHeight; }
    double baseAngle() const { return m_settings.baseAngle; }
    int angleDirection() const { return m_settings.angleDirection; }
    double lightAngle() const { return m_settings.lightAngle; }
    int numColors() const { return int(m_colors.size()); }
    void getColors(Pixa::RgbColor* out) const;
    int numRanges() const { return int(m_ranges.size()); }
    void getRanges(float* out) const;
    Pixa::Point3d lightVector() const { return m_light; }

    // The void value for void cells and for cells of a class whose colour is transparent;
    // else v.
    float visibleValue(float v) const;
    // The first break at or above v; the range count when v is above them all.
    int rangeIndex(float v) const;

protected:
    // Owns input. Without input, colours or ranges the filter stays uninitialised: no
    // rows, not valid. The value rows (and the shade rows) are made here; the derived
    // class initialises the output.
    VexiDemVizFilter(Pixa::RowProviderInterface* input, const VexiDemVizSettings& settings, int numColors,
                     const Pixa::RgbColor* colors, int numRanges, const float* ranges);

    void computeLightVector();
    bool ready() const { return m_ready; }
    // Reads the next value row (and shade row); false when the filter has nothing to give.
    bool readInputRows();
    const float* values() const { return reinterpret_cast<const float*>(m_valueRow.data()); }
    const float* shades() const { return reinterpret_cast<const float*>(m_shadeRow.data()); }
    const std::vector<Pixa::RgbColor>& colors() const { return m_colors; }
    const std::vector<float>& ranges() const { return m_ranges; }
    int32_t m_rowsDelivered = 0;

private:
    VexiDemVizSettings m_settings;
    Pixa::Point3d m_light{0, 0, 0};
    std::vector<Pixa::RgbColor> m_colors;
    std::vector<float> m_ranges;
    bool m_sortedRanges = true;
    Pixa::DataBuffer m_valueRow;
    Pixa::DataBuffer m_shadeRow;
    bool m_ready = false;
};

class VEXI_ENABLER_API VexiDemViz32Filter : public VexiDemVizFilter {
public:
    // Output: the input's size in 32-bit RGBA.
    VexiDemViz32Filter(Pixa::RowProviderInterface* input, const VexiDemVizSettings& settings, int numColors,
                       const Pixa::RgbColor* colors, int numRanges, const float* ranges);
    ~VexiDemViz32Filter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    // A void elevation becomes the void colour, any other opaque black.
    void convertColor(Pixa::ImagePixel& pixel) override;
};
