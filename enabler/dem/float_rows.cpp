/*
 * Turns rows of integer elevations into rows of 32-bit floats, and supplies a byte buffer whose
 * visible row can begin some way into its block. A row provider enters through floatRows, where
 * its data model decides whether it is wrapped in the filter, passed through as it is or deleted.
 * The filter then pulls one input row for each output row, so nothing larger than a row is held
 * here. In the buffer, the block, its margin and the view given to the base class must change
 * together, which allocate and the copy assignment see to.
 */
#include "enabler/dem/float_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

using DMA = Pixa::DataModelAttributes;

namespace {

// Rounds up to a multiple of 8, so 13 gives 16. The cap, INT32_MAX - 7, is itself a multiple of 8
// and keeps the result within an int.
int roundUp8(int64_t n)
{
    return int(std::min<int64_t>((n + 7) / 8 * 8, INT32_MAX - 7));
}

}  // namespace

VexiOffsetDataBuffer::VexiOffsetDataBuffer(int size, int offset)
{
    allocate(size, offset);
}

VexiOffsetDataBuffer::VexiOffsetDataBuffer(const VexiOffsetDataBuffer& other) : Pixa::DataBuffer()
{
    *this = other;
}

VexiOffsetDataBuffer::~VexiOffsetDataBuffer() = default;

// The visible bytes start offset bytes into the block and run for (size - offset)
// rounded up to 8; the block reaches past both the size and the visible bytes.
void VexiOffsetDataBuffer::allocate(int size, int offset)
{
    m_block.reset();
    m_allocated = 0;
    m_offset = 0;
    m_count = 0;
    setView(nullptr, 0);
    if (size <= 0)
        return;
    // A negative margin would put the row in front of the block.
    offset = std::max(offset, 0);
    const int count = roundUp8(std::max<int64_t>(int64_t(size) - offset, 0));
    // Either term can be the larger: size 16 with offset 4 shows 16 bytes that end at byte 20, so
    // 24 are allocated, not 16.
    const int allocated = std::max(roundUp8(size), roundUp8(int64_t(offset) + count));
    m_block.reset(new unsigned char[size_t(allocated)]());
    m_allocated = allocated;
    m_offset = offset;
    m_count = count;
    setView(m_block.get() + offset, count);
}

int VexiOffsetDataBuffer::numBytes() const
{
    return m_count;
}

unsigned char* VexiOffsetDataBuffer::data()
{
    return m_block ? m_block.get() + m_offset : nullptr;
}

const unsigned char* VexiOffsetDataBuffer::data() const
{
    return m_block ? m_block.get() + m_offset : nullptr;
}

unsigned char* VexiOffsetDataBuffer::setSize(int numBytes)
{
    allocate(numBytes, 0);
    return data();
}

unsigned char* VexiOffsetDataBuffer::setSize(int size, int offset)
{
    allocate(size, offset);
    return data();
}

VexiOffsetDataBuffer& VexiOffsetDataBuffer::operator=(const Pixa::DataBuffer& other)
{
    if (auto* offsetOther = dynamic_cast<const VexiOffsetDataBuffer*>(&other))
        return *this = *offsetOther;
    // Allocating first would free the very bytes about to be copied. Two empty buffers also stop
    // here, both pointers being null.
    if (other.data() == data())
        return *this;
    const int n = other.numBytes();
    allocate(n, 0);
    // The count is rounded up, so 10 bytes copied leave 6 zero bytes behind them.
    if (n > 0 && other.data())
        std::memcpy(data(), other.data(), size_t(std::min(n, m_count)));
    return *this;
}

VexiOffsetDataBuffer& VexiOffsetDataBuffer::operator=(const VexiOffsetDataBuffer& other)
{
    if (other.m_block.get() == m_block.get())
        return *this;
    // With the same layout the block is reused and pointers into it stay valid; otherwise it is
    // replaced. The new block needs no zeroing, since the copy below fills all of it, margin
    // included.
    if (other.m_allocated != m_allocated || other.m_count != m_count || other.m_offset != m_offset) {
        allocate(0, 0);
        if (other.m_allocated > 0) {
            m_block.reset(new unsigned char[size_t(other.m_allocated)]);
            m_allocated = other.m_allocated;
            m_offset = other.m_offset;
            m_count = other.m_count;
            setView(m_block.get() + m_offset, m_count);
        }
    }
    if (m_allocated > 0)
        std::memcpy(m_block.get(), other.m_block.get(), size_t(m_allocated));
    return *this;
}

VexiIntToFloatFilter::InputKind VexiIntToFloatFilter::kindOf(const Pixa::DataModel* model)
{
    // A model that is already 32-bit float also ends as not convertible; holdsElevations tells it
    // apart from unusable ones.
    if (!model)
        return kNotConvertible;
    const auto type = model->dataModelType();
    const auto basic = model->basicPixelType();
    if (type == DMA::kGrayModel && basic == DMA::kEightBit)
        return kGray8;
    if (type == DMA::kGeneric && basic == DMA::kEightBit)
        return kGeneric8;
    if (type == DMA::kGeneric && basic == DMA::kSixteenBit)
        return kGeneric16;
    return kNotConvertible;
}

VexiIntToFloatFilter::VexiIntToFloatFilter(Pixa::RowProviderInterface* input)
{
    if (!input)
        return;
    m_kind = kindOf(modelOfAdopted(input));
    // Owned in every case, so that an input of the wrong kind is not lost.
    connect(input);
    if (m_kind == kNotConvertible)
        return;
    init(input->size(), VexiDem::floatModel());
    m_inputRow.setSize(input->bytesPerRow());
}

VexiIntToFloatFilter::~VexiIntToFloatFilter() = default;

void VexiIntToFloatFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (m_kind == kNotConvertible)
        return;
    Pixa::RowProviderInterface* in = input(0);
    // The input row is taken and counted before the output buffer is checked, so a buffer that is
    // too small loses that row but keeps later rows in step.
    in->getNextRow(m_inputRow);
    ++m_rowsDelivered;
    const int width = size().width;
    if (!row.data() || row.numBytes() < 4 * width)
        return;
    float* out = reinterpret_cast<float*>(row.data());
    const unsigned char* src = m_inputRow.data();
    if (m_kind == kGeneric16) {
        for (int x = 0; x < width; ++x) {
            uint16_t s;
            std::memcpy(&s, src + 2 * size_t(x), 2);
            // Samples count as unsigned: 0xFFFF becomes 65535.
            out[x] = float(s);
        }
    } else {
        for (int x = 0; x < width; ++x)
            out[x] = float(src[x]);
    }
}

int VexiIntToFloatFilter::rowsRemaining()
{
    if (m_kind == kNotConvertible)
        return 0;
    return size().height - m_rowsDelivered;
}

void VexiIntToFloatFilter::convertColor(Pixa::ImagePixel& pixel)
{
    float f;
    if (pixel.type == DMA::kGray || pixel.type == DMA::kEightBit)
        f = float(pixel.value & 0xFF);
    else if (pixel.type == DMA::kSixteenBit)
        f = float(pixel.value & 0xFFFF);
    else
        return;
    // The pixel carries the float's bit pattern, not its rounded value: grey 100 becomes
    // 0x42C80000. Pixels of other types are left unchanged.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    pixel = Pixa::ImagePixel(DMA::kThirtyTwoBit, bits);
}

namespace VexiDem {

const Pixa::DataModel& floatModel()
{
    static const Pixa::DataModel model(DMA::kGeneric, DMA::kThirtyTwoBit, 32);
    return model;
}

bool holdsElevations(const Pixa::DataModel* model)
{
    return VexiIntToFloatFilter::kindOf(model) != VexiIntToFloatFilter::kNotConvertible ||
           (model && model->dataModelType() == DMA::kGeneric && model->basicPixelType() == DMA::kThirtyTwoBit);
}

// Takes ownership of the input whatever the outcome: a provider whose model is missing or holds no
// elevations is deleted on return, and the caller gets null.
Pixa::RowProviderInterface* floatRows(Pixa::RowProviderInterface* input)
{
    if (!input)
        return nullptr;
    std::unique_ptr<Pixa::RowProviderInterface> owned(input);
    const Pixa::DataModel* model = input->dataModel();
    if (VexiIntToFloatFilter::kindOf(model) != VexiIntToFloatFilter::kNotConvertible)
        return new VexiIntToFloatFilter(owned.release());
    return holdsElevations(model) ? owned.release() : nullptr;
}

}  // namespace VexiDem
