#pragma once
// Rows of a DEM frame: row r is profile r (west to east), cell c of a row the grid cell c
// along it (south to north). The float iterator hands out the elevations, the thumbnail
// iterator an 8-bit gray rendering of them, the visualisation iterator RGBA colours of a
// ramp over the elevation, the slope or the aspect, optionally hill-shaded.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

class DemRecordModel;
class DemProfile;

class TEV_FORMATS_API DemRowIteratorBase : public Pixa::RowIteratorInterface {
public:
    ~DemRowIteratorBase() override;

    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

protected:
    // rows and rowLength below 1 make a 1 × 1 iterator whose row fails.
    DemRowIteratorBase(DemRecordModel* model, int32_t rows, int32_t rowLength);

    // The current row's profile and where its first cell lies in the row; throws the
    // codec's corrupt-file error when there is none to deliver (invalid size, a row past
    // the grid, a profile unreadable, no buffer).
    const DemProfile* currentProfile(Pixa::DataBuffer& row, int64_t& firstCell);

    int32_t m_row = 0;
    int32_t m_rows;
    int32_t m_rowLength;
    bool m_invalidSize = false;
    DemRecordModel* m_model;
    double m_originY = 0;
};

// Elevations as 32-bit floats; cells without one hold the largest float.
class TEV_FORMATS_API DemRowIteratorData32 final : public DemRowIteratorBase {
public:
    DemRowIteratorData32(DemRecordModel* model, int32_t rows, int32_t rowLength);
    ~DemRowIteratorData32() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;

private:
    std::vector<float> m_cells;
};

// Gray levels: void and fill 0, the lowest elevation 50, the highest 255.
class TEV_FORMATS_API DemRowIteratorThumb final : public DemRowIteratorBase {
public:
    DemRowIteratorThumb(DemRecordModel* model, int32_t rows, int32_t rowLength);
    ~DemRowIteratorThumb() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;

    // The gray level of one elevation.
    uint8_t grayLevel(float z) const;

private:
    float m_minimum = 0;
    float m_maximum = 0;
    float m_step = 0;
};

// RGBA rows: each cell coloured by a ramp over its elevation, slope or aspect, optionally
// hill-shaded. Slopes, aspects and shades look at the 3 x 3 window round a cell; where a
// neighbour lies outside the grid or its profile, or is void, the nearer cell stands in
// for it (the cell itself, or for a corner the side neighbour beside it).
class TEV_FORMATS_API DemVizRowIterator final : public DemRowIteratorBase {
public:
    enum DisplayMode : int32_t { kElevation = 0, kSlope = 1, kAspect = 2 };
    enum RampMode : int32_t { kStepped = 0, kInterpolated = 1, kShadeGradient = 2 };

    DemVizRowIterator(DemRecordModel* model, int32_t rows, int32_t rowLength);
    ~DemVizRowIterator() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;

    // Setting the mode sets the ramp's bounds: slope 0-90, aspect 0-360, elevation the
    // header's minimum and maximum.
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    // The grid spacing, in elevation units (the header's resolutions at first).
    double dx() const { return m_dx; }
    void setDx(double dx) { m_dx = dx; }
    double dy() const { return m_dy; }
    void setDy(double dy) { m_dy = dy; }
    // count colours of 4 bytes (red, green, blue, alpha); fewer than 3 are ignored.
    void setRampTable(int count, const uint8_t* rgba);
    int numColors() const { return int(m_ramp.size() / 4); }
    void copyRampTable(uint8_t* rgba) const;
    int rampMode() const { return m_rampMode; }
    void setRampMode(int mode);
    bool hillShading() const { return m_hillShading; }
    void setHillShading(bool on) { m_hillShading = on; }
    float verticalExaggeration() const { return m_exaggeration; }
    void setVerticalExaggeration(float factor);
    // The direction the light comes from, in radians.
    double lightAzimuth() const { return m_azimuth; }
    void setLightAzimuth(double radians);

private:
    // A profile as a row of cells one wider on each side: NaN outside the profile and
    // for void cells, so neighbours need no bounds checks.
    struct PaddedRow {
        int64_t profile = std::numeric_limits<int64_t>::min();
        std::vector<float> cells;
    };
    const float* paddedRow(int64_t profile);
    void recomputeStep();
    bool spacingUsable() const;
    // The slope or the aspect, by the display mode, of the centre cell of a window (cells
    // west, centre and east of c, padded); NaN when the cell cannot be shown.
    double slopeOrAspect(const float* west, const float* centre, const float* east, int64_t c) const;
    // The shade factors of cells start to end of the centre row, from shades[0] on.
    void shadeRow(const float* west, const float* centre, const float* east, int64_t start, int64_t end,
                  double* shades) const;

    float m_lower = 0;
    float m_upper = 0;
    float m_step = 0;
    double m_dx = 0;
    double m_dy = 0;
    std::vector<uint8_t> m_ramp;
    int32_t m_displayMode = kElevation;
    int32_t m_rampMode = kInterpolated;
    bool m_hillShading = false;
    double m_azimuth = 0;
    std::array<double, 3> m_light{};
    float m_exaggeration = 1.0f;
    float m_headerMinimum = 0;
    float m_headerMaximum = 0;
    std::array<PaddedRow, 3> m_padded;
    std::vector<uint8_t> m_cells;
    // A row's display values and shades, before they are coloured.
    std::vector<double> m_values;
    std::vector<double> m_shades;
    // Whether the colouring takes its vector twin, asked once when the iterator is made.
    bool m_colourTwin = false;
};
