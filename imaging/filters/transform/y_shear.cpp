#include "imaging/filters/transform/shear.h"

#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/column_strips_p.h"
#include "imaging/filters/transform/shear_p.h"
#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Pixa {

// ---- the window ----------------------------------------------------------------------

unsigned char* mapWindowBlock(size_t bytes, size_t& mapped)
{
    const size_t granule = platform::allocationGranularity();
    mapped = (bytes + granule - 1) / granule * granule;
    auto* block = static_cast<unsigned char*>(platform::reserveAddressSpace(mapped));
    if (!block || !platform::commitAddressSpace(block, mapped)) {
        platform::releaseAddressSpace(block, mapped);
        mapped = 0;
        throw std::bad_alloc();
    }
    return block;
}

ScrollingDataBuffer::ScrollingDataBuffer() = default;

ScrollingDataBuffer::ScrollingDataBuffer(int count, int rowBytes)
{
    setSize(count, rowBytes);
}

ScrollingDataBuffer::~ScrollingDataBuffer()
{
    release();
}

void ScrollingDataBuffer::release()
{
    setView(nullptr, 0);
    m_rows.clear();
    m_spare.clear();
    platform::releaseAddressSpace(m_block, m_blockBytes);
    m_block = nullptr;
    m_blockBytes = 0;
    m_count = 0;
}

bool ScrollingDataBuffer::owns(const unsigned char* row) const
{
    return row >= m_block && row < m_block + m_blockBytes;
}

void ScrollingDataBuffer::setSize(int count, int rowBytes)
{
    release();
    if (rowBytes < 1 || count < 1)
        return;
    size_t mapped = 0;
    m_block = mapWindowBlock(size_t(count) * size_t(rowBytes), mapped);
    m_blockBytes = mapped;
    m_rows.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_rows[size_t(i)] = m_block + size_t(i) * size_t(rowBytes);
    m_count = count;
    setView(m_rows.back(), rowBytes);
}

void ScrollingDataBuffer::scroll()
{
    if (m_rows.empty())
        return;
    std::rotate(m_rows.begin(), m_rows.begin() + 1, m_rows.end());
    if (!owns(m_rows.back())) {
        m_rows.back() = m_spare.back();
        m_spare.pop_back();
    }
    setView(m_rows.back(), numBytes());
}

void ScrollingDataBuffer::showRow(int i, const unsigned char* shared)
{
    unsigned char*& slot = m_rows[size_t(i)];
    if (owns(slot))
        m_spare.push_back(slot);
    slot = const_cast<unsigned char*>(shared);
    if (i == m_count - 1)
        setView(slot, numBytes());
}

// ---- the streaming vertical shears ------------------------------------------------------

namespace {

// Some thirty strips: what a strip keeps beyond what its columns read again is about a
// thirtieth of what they do read, and its rows stay long enough for the vector shearers.
// A multiple of 16 columns keeps whole vector steps inside a strip.
int stripColumns(int columns)
{
    const int strips = 32;
    return std::max(16, ((columns + strips - 1) / strips + 15) / 16 * 16);
}

}  // namespace

YShearFilter::YShearFilter(RowProviderInterface* input, const double& s, ImagePixel fill, int columns,
                           bool rgb, bool alpha, const char* name)
    : m_shear(s), m_fill(fill), m_rgb(rgb), m_alpha(alpha)
{
    m_source = connectWorking(input, rgb, name);
    const DataModel* model = m_source->dataModel();
    const auto wanted = rgb ? DataModelAttributes::kThirtyTwoBit : DataModelAttributes::kEightBit;
    const Size inputSize = m_source->size();
    m_columns = columns < 0 ? inputSize.width : std::min(columns, inputSize.width);
    m_inputHeight = inputSize.height;
    if (!shearFits(m_inputHeight, m_columns, s, rgb ? 4 : 1))
        throwPixa<ImageFilterException>(name, kNoValidInputs);
    const int extra = int(std::ceil((std::max(m_columns, 1) - 1) * std::fabs(s)));
    m_outputSize = Size(m_columns, m_inputHeight + extra);
    init(m_outputSize, *model);
    convertFill(m_fill, rgb, name);

    m_copier = PixelCopier::construct(wanted, false, nullptr);
    const int rowBytes = m_source->bytesPerRow();
    m_fillRow.assign(size_t(std::max(rowBytes, 8)), 0);
    m_copier->fill(m_fillRow.data(), 0, m_fill, m_columns);
    m_shifts.resize(size_t(m_columns));
    if (rgb) {
        m_carry32.resize(size_t(m_columns));
        m_shearer = RowShearer::create(wanted, m_columns * 4, false);
        m_factors.resize(size_t(m_columns) * 4);
    } else {
        m_tables.resize(size_t(m_columns) * 256);
        m_shearer = RowShearer::create(wanted, m_columns, false);
        m_carry8 = static_cast<unsigned char*>(m_shearer->allocateBuffer(std::max(m_columns, 1)));
        if (!m_carry8)
            throw std::bad_alloc();
    }
    auto fractionOf = [&](int x) {
        const double k = s >= 0 ? x : x - (m_columns - 1);
        const double shifted = k * s;
        m_shifts[size_t(x)] = int(std::ceil(shifted));
        return m_shifts[size_t(x)] - shifted;
    };
    const uint32_t fillValue = uint32_t(m_fill.value);
    for (int x = 0; x < m_columns; ++x) {
        unsigned char own[256];
        unsigned char* table = m_tables.empty() ? own : &m_tables[size_t(x) * 256];
        makeFractionTable(fractionOf(x), table);
        // Multiplied out, the tables cost no look-up a byte and need not be kept; the
        // alpha byte keeps its value (a factor 0) unless it is sheared too.
        uint16_t factor = 0;
        if (!m_factors.empty() && fractionFactor(table, factor)) {
            for (int b = 0; b < 4; ++b)
                m_factors[size_t(x) * 4 + size_t(b)] = b < 3 || alpha ? factor : 0;
        } else {
            m_factors.clear();
        }
        if (rgb) {
            uint32_t carry = uint32_t(table[fillValue & 0xFF]) | uint32_t(table[fillValue >> 8 & 0xFF]) << 8 |
                             uint32_t(table[fillValue >> 16 & 0xFF]) << 16;
            if (alpha)
                carry |= uint32_t(table[fillValue >> 24 & 0xFF]) << 24;
            m_carry32[size_t(x)] = carry;
        } else {
            m_carry8[x] = table[fillValue & 0xFF];
        }
    }
    if (rgb && m_factors.empty()) {
        // A table that is no multiplication: every column is looked up.
        m_tables.resize(size_t(m_columns) * 256);
        for (int x = 0; x < m_columns; ++x)
            makeFractionTable(fractionOf(x), &m_tables[size_t(x) * 256]);
    }
    // Column x reads the row extra - shift(x) rows before the newest; above the first
    // input row every column reads fill.
    std::vector<int32_t> back(static_cast<size_t>(m_columns));
    for (int x = 0; x < m_columns; ++x)
        back[size_t(x)] = extra - std::clamp(m_shifts[size_t(x)], 0, extra);
    m_newest.setSize(std::max(rowBytes, 8));
    m_window = std::make_unique<ColumnStripWindow>();
    m_window->setSize(back.data(), m_columns, rgb ? 4 : 1, m_inputHeight, stripColumns(m_columns), m_fillRow.data());
    m_fillCarries.assign(size_t(m_window->count()), 1);
    // The first row is read here: a source that fails throws out of the constructor,
    // past the destructor that would give the carry row back.
    try {
        feedNewestRow();
    } catch (...) {
        if (m_carry8)
            m_shearer->releaseBuffer(m_carry8);
        m_carry8 = nullptr;
        throw;
    }
}

YShearFilter::~YShearFilter()
{
    if (m_shearer && m_carry8)
        m_shearer->releaseBuffer(m_carry8);
}

void YShearFilter::feedNewestRow()
{
    if (m_rowsRead < m_inputHeight && m_source->rowsRemaining() > 0) {
        m_source->getNextRow(m_newest);
        ++m_rowsRead;
        m_window->setNewest(m_newest.data());
    } else {
        m_window->setNewest(nullptr);
    }
}

RowShearer& YShearFilter::grayShearer(int width)
{
    // Every strip but the last has the same width.
    std::unique_ptr<RowShearer>& shearer = m_stripShearers[width == m_window->strip(0).width ? 0 : 1];
    if (!shearer)
        shearer = RowShearer::create(DataModelAttributes::kEightBit, width, false);
    return *shearer;
}

void YShearFilter::shearStrip(unsigned char* out, const void* const* rows, int first, int width)
{
    const int32_t* local = m_window->local() + first;
    if (m_rgb && !m_factors.empty()) {
        if (!out && m_scratch.size() < size_t(width))
            m_scratch.resize(size_t(width));
        m_shearer->shearColumnsByFactors(out ? reinterpret_cast<uint32_t*>(out) : m_scratch.data(), rows, local,
                                         &m_factors[size_t(first) * 4], &m_carry32[size_t(first)], width);
        return;
    }
    const unsigned char* tables = &m_tables[size_t(first) * 256];
    if (m_rgb) {
        const uint32_t keep = m_alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
        auto* destination = reinterpret_cast<uint32_t*>(out);
        uint32_t* carry = &m_carry32[size_t(first)];
        for (int x = 0; x < width; ++x, tables += 256) {
            uint32_t v;
            std::memcpy(&v, static_cast<const unsigned char*>(rows[local[x]]) + size_t(x) * 4, 4);
            const uint32_t share = (uint32_t(tables[v & 0xFF]) | uint32_t(tables[v >> 8 & 0xFF]) << 8 |
                                    uint32_t(tables[v >> 16 & 0xFF]) << 16 | uint32_t(tables[v >> 24]) << 24) &
                                   keep;
            // Each byte loses at most its own value and gains at most 255 minus what it
            // keeps, so no byte carries into the next.
            if (destination)
                destination[x] = v - share + carry[x];
            carry[x] = share;
        }
    } else if (out) {
        grayShearer(width).shearColumns(out, rows, local, tables, m_carry8 + first);
    } else {
        for (int x = 0; x < width; ++x, tables += 256)
            m_carry8[first + x] = tables[static_cast<const unsigned char*>(rows[local[x]])[x]];
    }
}

void YShearFilter::advance(unsigned char* out)
{
    const size_t pixelBytes = m_rgb ? 4 : 1;
    for (int i = 0; i < m_window->count(); ++i) {
        const ColumnStripWindow::Strip& strip = m_window->strip(i);
        unsigned char* part = out ? out + size_t(strip.first) * pixelBytes : nullptr;
        // Much of a rotation's window is the fill around the turned image. Fill whose
        // carries are the fill's gives the fill and leaves the carries as they are.
        const bool onlyFill = m_window->readsOnlyFill(i);
        if (onlyFill && m_fillCarries[size_t(i)]) {
            if (part)
                std::memcpy(part, m_fillRow.data(), size_t(strip.width) * pixelBytes);
            continue;
        }
        shearStrip(part, m_window->rows(i), strip.first, strip.width);
        m_fillCarries[size_t(i)] = onlyFill;
    }
    moveOn();
}

void YShearFilter::moveOn()
{
    m_window->scroll();
    feedNewestRow();
    ++m_rowsProduced;
}

void YShearFilter::getNextRow(DataBuffer& out)
{
    if (rowsRemaining() <= 0)
        return;
    advance(out.data());
}

int YShearFilter::rowsRemaining()
{
    return m_outputSize.height - m_rowsProduced;
}

void YShearFilter::skipRows(int n)
{
    // A row's carries are the shares of the samples it read, whatever the carries before
    // it: of the rows skipped only the last needs them.
    const int count = std::min(n, rowsRemaining());
    for (int i = 0; i + 1 < count; ++i)
        moveOn();
    if (count > 0)
        advance(nullptr);
}

GrayYShear::GrayYShear(RowProviderInterface* input, const double& s, ImagePixel fill)
    : YShearFilter(input, s, fill, -1, false, false, "GrayYShear")
{
}

GrayYShear::GrayYShear(RowProviderInterface* input, const double& s, ImagePixel fill, int columns)
    : YShearFilter(input, s, fill, columns, false, false, "GrayYShear")
{
}

GrayYShear::~GrayYShear() = default;

RgbYShear::RgbYShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha)
    : YShearFilter(input, s, fill, -1, true, alpha, "RgbYShear")
{
}

RgbYShear::RgbYShear(RowProviderInterface* input, const double& s, ImagePixel fill, int columns, bool alpha)
    : YShearFilter(input, s, fill, columns, true, alpha, "RgbYShear")
{
}

RgbYShear::~RgbYShear() = default;

}  // namespace Pixa
