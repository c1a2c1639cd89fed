#include "formats/geospatial/dem/dem_row_iterators.h"

#include "formats/framework/corrupt_image_p.h"
#include "formats/geospatial/dem/dem_colour_cells_p.h"
#include "formats/geospatial/dem/dem_record_model.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

constexpr uint8_t kVoidGray = 0;
constexpr uint8_t kLowestGray = 50;
constexpr uint8_t kHighestGray = 255;

// Lays out one row of cells: fill before the profile's first cell, its elevations clipped
// to the row, fill after them to the end of the buffer.
template <typename Cell, typename Convert>
void layRow(Cell* cells, int64_t capacity, int64_t rowLength, int64_t firstCell, const DemProfile& profile,
            Cell fill, Convert convert)
{
    const int64_t start = std::clamp<int64_t>(firstCell, 0, std::min(capacity, rowLength));
    const int64_t end = std::clamp<int64_t>(firstCell + profile.elevationCount(), start, std::min(capacity, rowLength));
    std::fill(cells, cells + start, fill);
    // Cells before end lie within the profile: c − firstCell is a valid elevation index.
    const float* z = profile.elevations();
    for (int64_t c = start; c < end; ++c)
        cells[c] = convert(z[c - firstCell]);
    std::fill(cells + end, cells + capacity, fill);
}

}  // namespace

DemRowIteratorBase::DemRowIteratorBase(DemRecordModel* model, int32_t rows, int32_t rowLength)
    : m_rows(rows), m_rowLength(rowLength), m_model(model)
{
    if (m_rows < 1 || m_rowLength < 1) {
        m_rows = m_rowLength = 1;
        m_invalidSize = true;
    }
    double x = 0;
    double width = 0;
    double height = 0;
    if (m_model)
        m_model->geoExtent(x, m_originY, width, height);
}

DemRowIteratorBase::~DemRowIteratorBase() = default;

bool DemRowIteratorBase::nextRow()
{
    ++m_row;
    return true;
}

int DemRowIteratorBase::numRows()
{
    return m_rows;
}

int DemRowIteratorBase::rowLength()
{
    return m_rowLength;
}

void DemRowIteratorBase::start()
{
    m_row = 0;
}

void DemRowIteratorBase::finish() {}

const DemProfile* DemRowIteratorBase::currentProfile(Pixa::DataBuffer& row, int64_t& firstCell)
{
    // A profile the file lacks or holds damaged, a row past the grid or a grid of no
    // rows fails the read: a row of void cells would pass for the file's.
    if (!row.data() || m_invalidSize || !m_model || m_row < 0 || m_row >= m_rows)
        PixaFormats::throwCorruptImage();
    const DemProfile* profile = m_model->profile(m_row);
    if (!profile || !profile->isValid())
        PixaFormats::throwCorruptImage();
    firstCell = m_model->profileStart(m_row);
    return profile;
}

DemRowIteratorData32::DemRowIteratorData32(DemRecordModel* model, int32_t rows, int32_t rowLength)
    : DemRowIteratorBase(model, rows, rowLength)
{
}

DemRowIteratorData32::~DemRowIteratorData32() = default;

int DemRowIteratorData32::bytesPerRow()
{
    return 4 * m_rowLength;
}

void DemRowIteratorData32::readRow(Pixa::DataBuffer& row)
{
    int64_t firstCell = 0;
    const DemProfile* profile = currentProfile(row, firstCell);
    // The buffer need not be aligned for floats: lay the row out aside and copy it.
    const int64_t capacity = row.numBytes() / 4;
    m_cells.resize(size_t(capacity));
    layRow<float>(m_cells.data(), capacity, m_rowLength, firstCell, *profile, kDemVoid, [](float z) { return z; });
    std::memcpy(row.data(), m_cells.data(), size_t(capacity) * 4);
}

DemRowIteratorThumb::DemRowIteratorThumb(DemRecordModel* model, int32_t rows, int32_t rowLength)
    : DemRowIteratorBase(model, rows, rowLength)
{
    if (const DemHeaderRecord* header = model ? model->header() : nullptr) {
        m_minimum = header->minimumElevation();
        m_maximum = header->maximumElevation();
    }
    m_step = (m_maximum - m_minimum) / float(kHighestGray - kLowestGray);
}

DemRowIteratorThumb::~DemRowIteratorThumb() = default;

int DemRowIteratorThumb::bytesPerRow()
{
    return m_rowLength;
}

uint8_t DemRowIteratorThumb::grayLevel(float z) const
{
    if (z == kDemVoid)
        return kVoidGray;
    if (m_maximum == m_minimum)
        return kLowestGray;
    // Elevations below the header's minimum (or nonsense ones) stay the lowest level that
    // is not void, rather than wrapping round in the byte.
    // In floats, as the header holds them: the highest elevation comes out at 255 exactly.
    const float level = std::floor((z - m_minimum) / m_step) + float(kLowestGray);
    if (!(level >= 1))
        return 1;
    return level > float(kHighestGray) ? kHighestGray : uint8_t(level);
}

void DemRowIteratorThumb::readRow(Pixa::DataBuffer& row)
{
    int64_t firstCell = 0;
    const DemProfile* profile = currentProfile(row, firstCell);
    layRow<uint8_t>(row.data(), row.numBytes(), m_rowLength, firstCell, *profile, kVoidGray,
                    [this](float z) { return grayLevel(z); });
}

namespace {

constexpr float kNoCell = std::numeric_limits<float>::quiet_NaN();
constexpr int kBytesPerColour = 4;

// The cell, or the stand-in where it lies outside its profile or is void.
inline double orElse(float cell, double standIn)
{
    return cell == cell ? double(cell) : standIn;
}

}  // namespace

DemVizRowIterator::DemVizRowIterator(DemRecordModel* model, int32_t rows, int32_t rowLength)
    : DemRowIteratorBase(model, rows, rowLength),
      m_ramp{0, 0, 0, 0, 50, 50, 50, 255, 255, 255, 255, 255}
{
    if (const DemHeaderRecord* header = model ? model->header() : nullptr) {
        m_headerMinimum = header->minimumElevation();
        m_headerMaximum = header->maximumElevation();
        m_dx = header->xResolution();
        m_dy = header->yResolution();
    }
    m_lower = m_headerMinimum;
    m_upper = m_headerMaximum;
    setLightAzimuth(0);
    m_colourTwin = PixaFormats::demColourTwinUsable();
}

DemVizRowIterator::~DemVizRowIterator() = default;

int DemVizRowIterator::bytesPerRow()
{
    return kBytesPerColour * m_rowLength;
}

void DemVizRowIterator::setDisplayMode(int mode)
{
    m_displayMode = mode;
    switch (mode) {
    case kSlope:
        m_lower = 0;
        m_upper = 90;
        break;
    case kAspect:
        m_lower = 0;
        m_upper = 360;
        break;
    default:
        m_lower = m_headerMinimum;
        m_upper = m_headerMaximum;
        break;
    }
    recomputeStep();
}

void DemVizRowIterator::setRampTable(int count, const uint8_t* rgba)
{
    if (count < 3 || !rgba)
        return;
    m_ramp.assign(rgba, rgba + size_t(count) * kBytesPerColour);
    recomputeStep();
}

void DemVizRowIterator::copyRampTable(uint8_t* rgba) const
{
    std::copy(m_ramp.begin(), m_ramp.end(), rgba);
}

void DemVizRowIterator::setRampMode(int mode)
{
    m_rampMode = mode;
    recomputeStep();
}

void DemVizRowIterator::setVerticalExaggeration(float factor)
{
    m_exaggeration = std::fabs(factor);
}

void DemVizRowIterator::setLightAzimuth(double radians)
{
    m_azimuth = radians;
    const double a = radians - std::numbers::pi / 4;
    const double x = std::cos(a);
    const double y = std::sin(a);
    const double z = std::sin(-0.3 * std::numbers::pi);
    const double length = std::sqrt(x * x + y * y + z * z);
    m_light = {x / length, y / length, z / length};
}

void DemVizRowIterator::recomputeStep()
{
    // Interpolated ramps spread colours 1 to n - 1 over the range, so their breaks are
    // n - 2 steps apart; stepped ones give each of the n - 1 colours a step of its own.
    const int colours = numColors();
    const int steps = m_rampMode == kInterpolated || m_rampMode == kShadeGradient ? colours - 2 : colours - 1;
    m_step = (m_upper - m_lower) / float(steps);
}

bool DemVizRowIterator::spacingUsable() const
{
    return m_dx > 0 && m_dy > 0 && std::isfinite(m_dx) && std::isfinite(m_dy);
}

const float* DemVizRowIterator::paddedRow(int64_t profile)
{
    for (const PaddedRow& slot : m_padded)
        if (slot.profile == profile)
            return slot.cells.data();
    // Reuse a slot the current window does not hold: the window is three rows, so there
    // is always one.
    PaddedRow* slot = &m_padded[0];
    for (PaddedRow& candidate : m_padded)
        if (candidate.profile < int64_t(m_row) - 1 || candidate.profile > int64_t(m_row) + 1) {
            slot = &candidate;
            break;
        }
    slot->profile = profile;
    slot->cells.assign(size_t(m_rowLength) + 2, kNoCell);
    const DemProfile* p = profile >= 0 && profile < m_rows ? m_model->profile(profile) : nullptr;
    if (p && p->isValid()) {
        const int64_t first = m_model->profileStart(profile);
        const int64_t start = std::clamp<int64_t>(first, 0, m_rowLength);
        const int64_t end = std::clamp<int64_t>(first + p->elevationCount(), start, m_rowLength);
        const float* z = p->elevations();
        for (int64_t c = start; c < end; ++c)
            if (z[c - first] != kDemVoid)
                slot->cells[size_t(c) + 1] = z[c - first];
    }
    return slot->cells.data();
}

double DemVizRowIterator::slopeOrAspect(const float* west, const float* centre, const float* east, int64_t c) const
{
    const double z = centre[c + 1];
    const double n = orElse(centre[c + 2], z);
    const double s = orElse(centre[c], z);
    const double w = orElse(west[c + 1], z);
    const double e = orElse(east[c + 1], z);
    const double nw = orElse(west[c + 2], w);
    const double sw = orElse(west[c], w);
    const double ne = orElse(east[c + 2], e);
    const double se = orElse(east[c], e);
    const double k = m_exaggeration;
    const double dzdx = k * (2 * e + ne + se - 2 * w - nw - sw) / (8 * m_dx);
    const double dzdy = k * (2 * n + ne + nw - 2 * s - se - sw) / (8 * m_dy);
    if (m_displayMode == kSlope)
        return std::fabs(std::atan(std::sqrt(dzdx * dzdx + dzdy * dzdy))) * 180 / std::numbers::pi;
    double a = std::atan2(-dzdy, -dzdx);
    if (a < 0)
        a += 2 * std::numbers::pi;
    return a * 180 / std::numbers::pi;
}

void DemVizRowIterator::shadeRow(const float* west, const float* centre, const float* east, int64_t start,
                                 int64_t end, double* shades) const
{
    const PixaFormats::DemShadeView view{m_exaggeration, -2 * m_dy, -2 * m_dx, 4 * m_dx * m_dy, m_light};
    PixaFormats::shadeDemCells(m_colourTwin, view, west, centre, east, start, end, shades);
}

void DemVizRowIterator::readRow(Pixa::DataBuffer& row)
{
    int64_t firstCell = 0;
    const DemProfile* profile = currentProfile(row, firstCell);
    // Cells of the row that fit the buffer; bytes of a last partial cell stay 0.
    const int64_t cells = std::min<int64_t>(row.numBytes(), bytesPerRow()) / kBytesPerColour;
    uint8_t* out = row.data();
    std::memset(out + kBytesPerColour * cells, 0,
                size_t(std::min<int64_t>(row.numBytes(), bytesPerRow()) - kBytesPerColour * cells));
    // Colour 0 from a local: read from the ramp, it would be read again after every store.
    uint32_t voidColour;
    std::memcpy(&voidColour, m_ramp.data(), kBytesPerColour);
    for (int64_t c = 0; c < cells; ++c)
        std::memcpy(out + kBytesPerColour * c, &voidColour, kBytesPerColour);
    const bool gradient = m_displayMode == kSlope || m_displayMode == kAspect;
    const bool needsSpacing = m_hillShading || gradient;
    if (needsSpacing && !spacingUsable())
        return;
    const float* west = paddedRow(int64_t(m_row) - 1);
    const float* centre = paddedRow(m_row);
    const float* east = paddedRow(int64_t(m_row) + 1);
    const int64_t start = std::clamp<int64_t>(firstCell, 0, cells);
    const int64_t end = std::clamp<int64_t>(firstCell + profile->elevationCount(), start, cells);
    if (end <= start)
        return;
    // The values and shades of the row first, each in a loop of its own, then the colours.
    const size_t count = size_t(end - start);
    m_values.resize(count);
    m_shades.resize(count);
    double* values = m_values.data();
    if (gradient) {
        for (int64_t c = start; c < end; ++c)
            values[c - start] = slopeOrAspect(west, centre, east, c);
    } else {
        for (int64_t c = start; c < end; ++c)
            values[c - start] = centre[c + 1];
    }
    if (m_hillShading)
        shadeRow(west, centre, east, start, end, m_shades.data());
    const PixaFormats::DemRampView ramp{m_ramp.data(), numColors() - 1, double(m_lower), double(m_step)};
    PixaFormats::colourDemCells(m_colourTwin, ramp, m_rampMode, m_hillShading, centre + start, m_values.data(),
                                m_shades.data(), int64_t(count), out + kBytesPerColour * start);
}
