#include "enabler/dem/area_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// The nine samples around a cell, as on a map: a b c above, d e f level, g h i below.
struct Cells {
    double a, b, c, d, e, f, g, h, i;
};

inline float fill(float v, float substitute)
{
    return v == kVexiVoidFloat ? substitute : v;
}

// Runs cell(cells) for every column of the window and stores its result; void cells stay
// void, and void neighbours are filled from the nearest valid sample of their side. The
// check is left out for windows without void cells.
template <class Cell>
void forEachCell(const float* up, const float* mid, const float* down, int width, bool voids, float* out, Cell cell)
{
    if (!voids) {
        for (int x = 0; x < width; ++x)
            out[x] = float(cell(Cells{up[x], up[x + 1], up[x + 2], mid[x], mid[x + 1], mid[x + 2], down[x],
                                      down[x + 1], down[x + 2]}));
        return;
    }
    for (int x = 0; x < width; ++x) {
        const float e = mid[x + 1];
        if (e == kVexiVoidFloat) {
            out[x] = kVexiVoidFloat;
            continue;
        }
        const float d = fill(mid[x], e);
        const float f = fill(mid[x + 2], e);
        const float b = fill(up[x + 1], e);
        const float h = fill(down[x + 1], e);
        out[x] = float(cell(Cells{fill(up[x], b), b, fill(up[x + 2], b), d, e, f, fill(down[x], h), h,
                                  fill(down[x + 2], h)}));
    }
}

// Horn's weighted differences, x east and y north.
inline double gradientX(const Cells& n, double eightDx)
{
    return ((n.c + 2 * n.f + n.i) - (n.a + 2 * n.d + n.g)) / eightDx;
}

inline double gradientY(const Cells& n, double eightDy)
{
    return ((n.a + 2 * n.b + n.c) - (n.g + 2 * n.h + n.i)) / eightDy;
}

}  // namespace

VexiDemAreaFilter::VexiDemAreaFilter(Pixa::RowProviderInterface* input, double dx, double dy)
    : m_dx(dx), m_dy(dy)
{
    std::unique_ptr<Pixa::RowProviderInterface> owned(input);
    if (!input || !VexiDem::holdsElevations(input->dataModel())) {
        // Neither connected nor initialised: the filter is not valid and has no rows.
        m_refused = std::move(owned);
        return;
    }
    const Pixa::Size size = input->size();
    const int64_t rowBytes = (int64_t(std::max(size.width, 0)) * 4 + 8 + 7) / 8 * 8;
    if (rowBytes > INT32_MAX - 16) {
        m_refused = std::move(owned);  // a row no buffer can hold
        return;
    }
    Pixa::RowProviderInterface* rows = VexiDem::floatRows(owned.release());
    m_width = std::max(size.width, 0);
    m_rowBufferSize = int(rowBytes);
    for (auto& r : m_rows)
        r = std::make_unique<VexiOffsetDataBuffer>(m_rowBufferSize, 4);
    connect(rows);
    init(size, *rows->dataModel());
    m_elevations = true;
    for (int r = 0; r < 3; ++r)
        m_padded[r] = reinterpret_cast<const float*>(m_rows[r]->buffer());
    if (size.height > 0 && rows->rowsRemaining() > 0) {
        readInto(1);
        copyCentreBelow();
    }
}

VexiDemAreaFilter::~VexiDemAreaFilter() = default;

// Reads the next input row into a window slot and repeats its end samples in the pads.
void VexiDemAreaFilter::readInto(int slot)
{
    VexiOffsetDataBuffer& buffer = *m_rows[slot];
    input(0)->getNextRow(buffer);
    float* padded = reinterpret_cast<float*>(buffer.buffer());
    if (m_width > 0) {
        padded[0] = padded[1];
        padded[m_width + 1] = padded[m_width];
    }
    m_rowHasVoid[slot] = std::find(padded + 1, padded + 1 + m_width, kVexiVoidFloat) != padded + 1 + m_width;
}

void VexiDemAreaFilter::copyCentreBelow()
{
    std::memcpy(m_rows[2]->buffer(), m_rows[1]->buffer(), size_t(m_width + 2) * 4);
    m_rowHasVoid[2] = m_rowHasVoid[1];
}

void VexiDemAreaFilter::fetchNextInputRow()
{
    std::rotate(std::begin(m_rows), std::begin(m_rows) + 1, std::end(m_rows));
    std::rotate(std::begin(m_rowHasVoid), std::begin(m_rowHasVoid) + 1, std::end(m_rowHasVoid));
    for (int r = 0; r < 3; ++r)
        m_padded[r] = reinterpret_cast<const float*>(m_rows[r]->buffer());
    if (rowsRemaining() != 0)
        readInto(2);
    else
        copyCentreBelow();
}

void VexiDemAreaFilter::getNextRow(Pixa::DataBuffer& row)
{
    // An input that holds no elevations, or a caller that asks past the end, gets nothing:
    // the window would read beyond the input.
    if (!m_elevations || rowsRemaining() <= 0)
        return;
    ++m_rowsDelivered;
    fetchNextInputRow();
    if (!row.data() || row.numBytes() < 4 * m_width)
        return;
    computeRow(row);
}

int VexiDemAreaFilter::rowsRemaining()
{
    if (!m_elevations)
        return 0;
    return size().height - m_rowsDelivered;
}

void VexiDemAreaFilter::convertColor(Pixa::ImagePixel&) {}

float VexiDemAreaFilter::getValue(int r, int c, float substitute) const
{
    return fill(m_padded[r][c], substitute);
}

VexiDemSlopeFilter::VexiDemSlopeFilter(Pixa::RowProviderInterface* input, double dx, double dy, SlopeUnits units)
    : VexiDemAreaFilter(input, dx, dy), m_units(units)
{
}

VexiDemSlopeFilter::~VexiDemSlopeFilter() = default;

void VexiDemSlopeFilter::computeRow(Pixa::DataBuffer& row)
{
    const double eightDx = 8 * dx();
    const double eightDy = 8 * dy();
    float* out = reinterpret_cast<float*>(row.data());
    auto rise = [=](const Cells& n) {
        const double gx = gradientX(n, eightDx);
        const double gy = gradientY(n, eightDy);
        return std::sqrt(gx * gx + gy * gy);
    };
    if (m_units == kPercent)
        forEachCell(windowRow(0), windowRow(1), windowRow(2), width(), windowHasVoid(), out,
                    [=](const Cells& n) { return std::fabs(rise(n) * 100.0); });
    else
        forEachCell(windowRow(0), windowRow(1), windowRow(2), width(), windowHasVoid(), out,
                    [=](const Cells& n) { return std::fabs(std::atan(rise(n)) * kDegreesPerRadian); });
}

VexiDemAspectFilter::VexiDemAspectFilter(Pixa::RowProviderInterface* input, double dx, double dy, double baseAngle,
                                         AngleDirection direction)
    : VexiDemAreaFilter(input, dx, dy), m_baseAngle(baseAngle), m_direction(direction)
{
}

VexiDemAspectFilter::~VexiDemAspectFilter() = default;

void VexiDemAspectFilter::computeRow(Pixa::DataBuffer& row)
{
    const double eightDx = 8 * dx();
    const double eightDy = 8 * dy();
    const bool clockwise = m_direction == kClockwise;
    const double base = m_baseAngle;
    float* out = reinterpret_cast<float*>(row.data());
    forEachCell(windowRow(0), windowRow(1), windowRow(2), width(), windowHasVoid(), out, [=](const Cells& n) {
        const double gx = gradientX(n, eightDx);
        const double gy = gradientY(n, eightDy);
        if (gx == 0 && gy == 0)
            return 0.0;
        // The direction in which the surface falls fastest, counterclockwise from east.
        double theta = std::atan2(-gy, -gx) * kDegreesPerRadian;
        if (clockwise)
            theta = 360 - theta;
        theta -= base;
        if (theta < 0)
            theta += 360 * std::ceil(-theta / 360);
        return std::fmod(theta, 360.0);
    });
}

VexiDemShadeFilter::VexiDemShadeFilter(Pixa::RowProviderInterface* input, double dx, double dy, double zFactor,
                                       Pixa::Point3d light)
    : VexiDemAreaFilter(input, dx, dy), m_light(light), m_zFactor(zFactor)
{
}

VexiDemShadeFilter::~VexiDemShadeFilter() = default;

void VexiDemShadeFilter::computeRow(Pixa::DataBuffer& row)
{
    const double twoDx = 2 * dx();
    const double twoDy = 2 * dy();
    const double nz = twoDx * twoDy;
    const double z = m_zFactor;
    const Pixa::Point3d l = m_light;
    float* out = reinterpret_cast<float*>(row.data());
    forEachCell(windowRow(0), windowRow(1), windowRow(2), width(), windowHasVoid(), out, [=](const Cells& n) {
        // The normal of the surface spanned by the tangents across and down the cell.
        const double a = (n.f - n.d) * z;
        const double b = (n.b - n.h) * z;
        const double nx = -twoDy * a;
        const double ny = -twoDx * b;
        const double s = (nx * l.x + ny * l.y + nz * l.z) / std::sqrt(nx * nx + ny * ny + nz * nz);
        return (1 - s) * 0.5;
    });
}
