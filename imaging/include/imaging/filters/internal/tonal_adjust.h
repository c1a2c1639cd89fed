#pragma once
// Tonal curves applied through a 256-entry table: a power curve, a piecewise-linear curve
// and a caller's table. Each works on an input range (levels below it become 0, levels
// from its top up 255) and on a channel selection (0 red, 1 green, 2 blue, 3 all three;
// gray pixels always); alpha is never changed. The colour-adjustment filter applies them.

#include "imaging/core/values/geometry.h"
#include "imaging/filters/library/color_adjust.h"

#include <cstdint>

namespace InternalFilters {

class TEV_IMAGING_API TonalAdjustInterface : public PixaFilters::ColorAdjustInterface {
public:
    virtual void setRange(int low, int high) = 0;
    virtual void getRange(int& low, int& high) const = 0;
    // Read when mapping; the table does not depend on it.
    virtual void setChannel(int channel) = 0;
    virtual int channel() const = 0;
};

// What the three curves share: the range, the channel and the table with its mapping.
class TEV_IMAGING_API TableAdjuster : public TonalAdjustInterface {
public:
    Pixa::ImagePixel adjustColor(const Pixa::ImagePixel& pixel) const override;
    void adjustRow(int count, unsigned char* grays) const override;
    void adjustRow(int count, Pixa::RgbColor* colors) const override;
    void setRange(int low, int high) override;
    void getRange(int& low, int& high) const override;
    void setChannel(int channel) override;
    int channel() const override;

    unsigned char lookup(int level) const { return m_table[level & 0xff]; }

protected:
    TableAdjuster();
    TableAdjuster(const TableAdjuster& other) = default;
    // Fills the table from the settings.
    virtual void rebuild() = 0;
    bool isFullRange() const { return m_low == 0 && m_high == 255; }

    int32_t m_channel = 3;
    int32_t m_low = 0;
    int32_t m_high = 255;
    int32_t m_rangeComplement = 0;      // low - high + 255
    unsigned char m_table[256];
};

// level' = ((level - low) / (high - low)) ^ (1 / gamma), scaled to 0..255 and rounded.
class TEV_IMAGING_API GammaAdjuster : public TableAdjuster {
public:
    GammaAdjuster();
    GammaAdjuster(const GammaAdjuster& other);

    bool hasAdjustment() const override;
    PixaFilters::ColorAdjustInterface* clone() const override;

    // Only a gamma above 0 is taken; any other leaves the curve as it was.
    void setGamma(const double& gamma);
    double gamma() const;

protected:
    void rebuild() override;

private:
    double m_gamma = 1.0;
    double m_exponent = 1.0;
};

// A curve through up to 32 points (x an input level, y its output level), ascending in x
// within 0..255 and ending at level 255; with no points every level maps to itself.
class TEV_IMAGING_API LinearAdjuster : public TableAdjuster {
public:
    static constexpr int kMaxPoints = 32;

    LinearAdjuster();
    LinearAdjuster(const LinearAdjuster& other);

    bool hasAdjustment() const override;
    PixaFilters::ColorAdjustInterface* clone() const override;

    // Takes the first min(count, 32) points.
    void setPoints(int count, const Pixa::Point2d* points);

protected:
    void rebuild() override;

private:
    Pixa::Point2d m_points[kMaxPoints];
    int32_t m_pointCount = 0;
};

// The levels of the range mapped through a caller's table (the identity by default).
class TEV_IMAGING_API UserTableAdjuster : public TableAdjuster {
public:
    UserTableAdjuster();
    UserTableAdjuster(const UserTableAdjuster& other);

    bool hasAdjustment() const override;
    PixaFilters::ColorAdjustInterface* clone() const override;

    // Copies 256 entries.
    void setTable(const unsigned char* table);

protected:
    void rebuild() override;

private:
    unsigned char m_userTable[256];
};

}  // namespace InternalFilters
