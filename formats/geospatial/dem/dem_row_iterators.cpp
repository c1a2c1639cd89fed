#include "formats/geospatial/dem/dem_row_iterators.h"

#include "formats/geospatial/dem/dem_record_model.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    if (!row.data())
        return nullptr;
    if (m_invalidSize || !m_model) {
        std::memset(row.data(), 0, size_t(row.numBytes()));
        return nullptr;
    }
    const DemProfile* profile = m_model->profile(m_row);
    if (!profile || !profile->isValid())
        return nullptr;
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
    if (!profile)
        return;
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
    if (!profile)
        return;
    layRow<uint8_t>(row.data(), row.numBytes(), m_rowLength, firstCell, *profile, kVoidGray,
                    [this](float z) { return grayLevel(z); });
}
