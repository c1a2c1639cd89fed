#pragma once
// Gradients: row providers without inputs whose colour runs through a list of stops.
// The linear gradient takes its parameter from each pixel's projection onto a segment,
// the rectangular one from each pixel's distance to the nearest edge of a rectangle
// around a centre. Output is 8-bit gray (a stop's red is its level) or 32-bit RGB; each
// RGB pixel takes the alpha of its stops. Interpolated channels carry their rounding
// remainder along a row, so slow gradients do not band.

#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {
class DataBuffer;
class PixelCopier;
}  // namespace Pixa

namespace PixaFilters {

// A stop in the HSV modes: hue in degrees 0..359 (500: no hue, a gray), saturation and
// value 0..255.
struct HsvColor {
    uint16_t hue = 0;
    uint8_t saturation = 0;
    uint8_t value = 0;
};

// Maps a position 0..1 to the interpolation parameter of a channel (0 or 1 red and gray,
// 2 green, 3 blue, 4 hue, 5 saturation, 6 value); the default keeps the position.
class TEV_IMAGING_API GradientInterpolator {
public:
    virtual ~GradientInterpolator();
    virtual double interpolate(int channel, const double& position);
};

class TEV_IMAGING_API Gradient : public Pixa::RowProviderInterface {
public:
    enum ColorMode : int32_t {
        kRgbMode = 0,           // red, green and blue
        kHsvDownward = 1,       // HSV, the hue turning to smaller angles
        kHsvUpward = 2,         // HSV, the hue turning to larger angles
    };

    // Fewer than 2 stops, or no colours, make white to black. A model other than gray or
    // RGB leaves the gradient invalid.
    Gradient(const Pixa::Size& size, const Pixa::DataModel* model, int mode, int numStops,
             const Pixa::RgbColor* colors);
    Gradient(const Gradient&) = delete;
    Gradient& operator=(const Gradient&) = delete;
    ~Gradient() override;

    int rowsRemaining() override;
    Pixa::Size size() override;
    const Pixa::DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

    // With count equal to the stop count, takes the positions (the first becomes 0, the
    // last 1; they must ascend) and answers 0; otherwise changes nothing and answers the
    // stop count.
    int setStopPositions(int count, const double* positions);
    // One channel at a position; the hue is reduced to its low 8 bits.
    unsigned char getValue(int channel, double position);
    // Red, green, blue and alpha at a position.
    void getPixel(const double& position, Pixa::RgbColor& color);

protected:
    // The channel's value at a position before it is stored; the hue in 0..359.
    int channelAt(int channel, double position);
    void clearCarries();
    // The colour at a position as a stored pixel value: the level for gray, the colour's
    // word for RGB.
    uint32_t pixelAt(double position);
    bool isGray() const;
    // Whether a row can be made into row now: valid, rows left and room for the row.
    bool canFill(const Pixa::DataBuffer& row) const;

    int32_t m_rowsRemaining;
    int32_t m_width;
    int32_t m_height;
    std::unique_ptr<Pixa::DataModel> m_dataModel;
    int32_t m_spanCount = 0;
    bool m_valid = false;
    int32_t m_bytesPerRow = 0;
    int32_t m_colorMode;

private:
    uint8_t alphaAt(double position);

    GradientInterpolator m_defaultInterpolator;
    int32_t m_stopCount = 0;
    std::vector<Pixa::RgbColor> m_stopColors;
    std::vector<HsvColor> m_stopHsv;
    std::vector<double> m_stopPositions;
    double m_carries[6] = {};
    GradientInterpolator* m_interpolator;
};

class TEV_IMAGING_API LinearGradient : public Gradient {
public:
    // The parameter runs from 0 at start to 1 at end; pixels project onto the segment
    // and are clamped to it. Start and end at the same point give the first stop.
    LinearGradient(const Pixa::Size& size, const Pixa::DataModel* model, const Pixa::Offset& start,
                   const Pixa::Offset& end, int mode, int numStops, const Pixa::RgbColor* colors);
    ~LinearGradient() override;

    void getNextRow(Pixa::DataBuffer& row) override;

private:
    double positionOf(int x, int y) const;

    Pixa::Point2d m_start;
    Pixa::Point2d m_end;
    double m_length = 0;
    int32_t m_rowIndex = 0;
    int32_t m_kind = 2;         // 0 start and end on one row, 1 on one column, 2 otherwise
    double m_slope = 0;
    double m_intercept = 0;
    std::unique_ptr<Pixa::DataBuffer> m_cachedRow;
    std::unique_ptr<Pixa::PixelCopier> m_copier;
};

class TEV_IMAGING_API RectangularGradient : public Gradient {
public:
    // The rectangle is centred on centre with corner as one of its corners; the parameter
    // is 1 on its edges and falls towards the centre.
    RectangularGradient(const Pixa::Size& size, const Pixa::DataModel* model, const Pixa::Offset& centre,
                        const Pixa::Offset& corner, int mode, int numStops, const Pixa::RgbColor* colors);
    ~RectangularGradient() override;

    void getNextRow(Pixa::DataBuffer& row) override;

private:
    Pixa::Offset m_centre;
    int32_t m_minX = 0;
    int32_t m_minY = 0;
    int32_t m_maxX = 0;
    int32_t m_maxY = 0;
    int32_t m_rowIndex = 0;
    int32_t m_rectWidth = 0;
    int32_t m_rectHeight = 0;
    bool m_degenerate = false;
};

}  // namespace PixaFilters
