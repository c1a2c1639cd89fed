#pragma once
// Terrain derivatives of an elevation image, row by row, from the 3 x 3 neighbourhood of
// each cell: slope, aspect and hillshade. The common base keeps a window of three padded
// float rows that slides down the image and repeats the border rows and columns, so that
// every cell, the edges included, has eight neighbours. Void cells (kVexiVoidFloat) stay
// void; void neighbours take the value of a nearer valid one.

#include "enabler/dem/float_rows.h"
#include "imaging/core/values/geometry.h"

#include <memory>

class VEXI_ENABLER_API VexiDemAreaFilter : public Pixa::ImageFilter {
public:
    ~VexiDemAreaFilter() override;

    // Width floats into row; nothing for a filter over an input that holds no
    // elevations, or past the last row.
    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

protected:
    // Owns input. dx and dy: the distance between cell centres across and down, in the
    // unit of the elevations. Inputs that hold no elevations (RGB, palette, bitonal,
    // 64-bit) give a filter that is not valid and has no rows.
    VexiDemAreaFilter(Pixa::RowProviderInterface* input, double dx, double dy);

    void fetchNextInputRow();
    virtual void computeRow(Pixa::DataBuffer& row) = 0;
    // The sample at padded column c of window row r (0 above, 1 centre, 2 below);
    // substitute when it is void.
    float getValue(int r, int c, float substitute) const;

    // The padded window rows: index 0 is the left pad, 1..width the samples.
    const float* windowRow(int r) const { return m_padded[r]; }
    // Whether any of the three window rows holds a void cell.
    bool windowHasVoid() const { return m_rowHasVoid[0] || m_rowHasVoid[1] || m_rowHasVoid[2]; }
    int width() const { return m_width; }
    double dx() const { return m_dx; }
    double dy() const { return m_dy; }

private:
    void readInto(int slot);
    void copyCentreBelow();

    int32_t m_rowsDelivered = 0;
    int32_t m_rowBufferSize = 0;
    std::unique_ptr<VexiOffsetDataBuffer> m_rows[3];
    double m_dx;
    double m_dy;
    int32_t m_width = 0;
    const float* m_padded[3] = {};
    bool m_rowHasVoid[3] = {};
    // An input that holds no elevations: owned, never read.
    std::unique_ptr<Pixa::RowProviderInterface> m_refused;
    bool m_elevations = false;
};

class VEXI_ENABLER_API VexiDemSlopeFilter : public VexiDemAreaFilter {
public:
    enum SlopeUnits : int32_t { kDegrees = 0, kPercent = 1 };

    VexiDemSlopeFilter(Pixa::RowProviderInterface* input, double dx, double dy, SlopeUnits units);
    ~VexiDemSlopeFilter() override;

protected:
    void computeRow(Pixa::DataBuffer& row) override;

private:
    SlopeUnits m_units;
};

class VEXI_ENABLER_API VexiDemAspectFilter : public VexiDemAreaFilter {
public:
    // Clockwise mirrors the counterclockwise angle.
    enum AngleDirection : int32_t { kClockwise = 0, kCounterclockwise = 1 };

    // baseAngle in degrees, subtracted from every aspect.
    VexiDemAspectFilter(Pixa::RowProviderInterface* input, double dx, double dy, double baseAngle,
                        AngleDirection direction);
    ~VexiDemAspectFilter() override;

protected:
    void computeRow(Pixa::DataBuffer& row) override;

private:
    double m_baseAngle;
    AngleDirection m_direction;
};

class VEXI_ENABLER_API VexiDemShadeFilter : public VexiDemAreaFilter {
public:
    // light: the direction the light travels (x east, y north, z up), used as given.
    // zFactor multiplies elevation differences.
    VexiDemShadeFilter(Pixa::RowProviderInterface* input, double dx, double dy, double zFactor,
                       Pixa::Point3d light);
    ~VexiDemShadeFilter() override;

protected:
    void computeRow(Pixa::DataBuffer& row) override;

private:
    Pixa::Point3d m_light;
    double m_zFactor;
};
