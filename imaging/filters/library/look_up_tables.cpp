/*
 * Maps pixel bytes through 256-entry tables as rows pass from the input to the caller: LUT8 uses
 * one table for 8-bit pixels, LUT32 one table per channel for 32-bit RGB. Each row is read into
 * the caller's buffer and rewritten in place, and convertColor applies the same tables to a single
 * pixel value. If the input connects but its model does not fit, isValid reports false while rows
 * still flow through unmapped.
 */
#include "imaging/filters/library/look_up_tables.h"

#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

namespace PixaFilters {
namespace {

using Pixa::DataModelAttributes;

// The first count entries of table over the identity, so that no byte maps to an unset
// entry when a caller passes a short table.
void fillTable(uint8_t (&into)[256], const unsigned char* table, int count)
{
    // A null table leaves the pure identity. With count 3 and a table of 9, 8, 7, bytes 0 to 2
    // become 9, 8 and 7, and 3 to 255 stay as they are. The table must hold count readable bytes,
    // up to 256.
    for (int i = 0; i < 256; ++i)
        into[i] = uint8_t(i);
    count = std::clamp(count, 0, 256);
    if (table)
        std::memcpy(into, table, size_t(count));
}

bool isEightBit(const Pixa::DataModel* model)
{
    return model && model->basicPixelType() == DataModelAttributes::kEightBit;
}

}  // namespace

LUT8::LUT8(Pixa::RowProviderInterface* input, const unsigned char* table, int count)
{
    setUp(input, nullptr, table, count);
}

LUT8::LUT8(Pixa::RowProviderInterface* input, const Pixa::DataModel& model, const unsigned char* table,
           int count)
{
    setUp(input, &model, table, count);
}

void LUT8::setUp(Pixa::RowProviderInterface* input, const Pixa::DataModel* model, const unsigned char* table,
                 int count)
{
    // The identity goes in before any check can fail, so convertColor has a defined table even in
    // a filter that is not valid.
    fillTable(m_table, nullptr, 0);
    m_valid = connect(input);
    if (!m_valid) {
        initEmpty();
        return;
    }
    const Pixa::Size size = input->size();
    if (model)
        init(size, *model);
    else
        init(size);
    m_width = size.width;
    m_rowsRemaining = size.height;
    // Must follow init, since dataModel() is the model this filter announces. Input and output
    // both need one byte per pixel because the mapping is done in place.
    m_valid = isEightBit(input->dataModel()) && isEightBit(dataModel());
    if (m_valid)
        fillTable(m_table, table, count);
}

LUT8::~LUT8() = default;

void LUT8::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(row);
    if (m_valid) {
        uint8_t* bytes = row.data();
        for (int x = 0; x < m_width; ++x)
            bytes[x] = m_table[bytes[x]];
    }
    // Counts down for unmapped rows too, in step with the row just taken from the input.
    --m_rowsRemaining;
}

int LUT8::rowsRemaining()
{
    return m_rowsRemaining;
}

void LUT8::convertColor(Pixa::ImagePixel& pixel)
{
    // The base class handles the pixel first, so the table applies to the value and type it
    // leaves.
    ImageFilter::convertColor(pixel);
    if (pixel.type == DataModelAttributes::kGray || pixel.type == DataModelAttributes::kPalette ||
        pixel.type == DataModelAttributes::kEightBit)
        pixel.value = m_table[pixel.value & 0xFF];
}

bool LUT8::isValid()
{
    return m_valid && ImageFilter::isValid();
}

LUT32::LUT32(Pixa::RowProviderInterface* input, const unsigned char* red, const unsigned char* green,
             const unsigned char* blue, int count)
    : LUT32(input, red, green, blue, nullptr, count)
{
}

LUT32::LUT32(Pixa::RowProviderInterface* input, const unsigned char* red, const unsigned char* green,
             const unsigned char* blue, const unsigned char* alpha, int count)
{
    for (auto& table : m_tables)
        fillTable(table, nullptr, 0);
    m_valid = connect(input);
    if (!m_valid) {
        initEmpty();
        return;
    }
    const Pixa::Size size = input->size();
    init(size);
    m_width = size.width;
    m_rowsRemaining = size.height;
    const Pixa::DataModel* model = input->dataModel();
    m_valid = model && model->dataModelType() == DataModelAttributes::kRgbModel &&
              model->basicPixelType() == DataModelAttributes::kThirtyTwoBit;
    // The size and row count are already set, so rows of another model still pass, and the tables
    // stay at identity.
    if (!m_valid)
        return;
    // A channel whose table is null, such as alpha from the three-table constructor, keeps its
    // bytes.
    const unsigned char* tables[4] = {red, green, blue, alpha};
    for (int channel = 0; channel < 4; ++channel)
        fillTable(m_tables[channel], tables[channel], count);
}

LUT32::~LUT32() = default;

void LUT32::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(row);
    if (m_valid) {
        uint8_t* bytes = row.data();
        for (int x = 0; x < m_width; ++x, bytes += 4)
            for (int channel = 0; channel < 4; ++channel)
                bytes[channel] = mapped(channel, bytes[channel]);
    }
    --m_rowsRemaining;
}

int LUT32::rowsRemaining()
{
    return m_rowsRemaining;
}

void LUT32::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    if (pixel.type != DataModelAttributes::kRgb)
        return;
    // Bits above the low 32 are kept. Channel 0 is the lowest byte: if only red maps 0x10 to 0x20,
    // 0xFF000010 becomes 0xFF000020.
    uint64_t value = pixel.value & ~uint64_t(0xFFFFFFFF);
    for (int channel = 0; channel < 4; ++channel)
        value |= uint64_t(mapped(channel, uint8_t(pixel.value >> (8 * channel)))) << (8 * channel);
    pixel.value = value;
}

bool LUT32::isValid()
{
    return m_valid && ImageFilter::isValid();
}

}  // namespace PixaFilters
