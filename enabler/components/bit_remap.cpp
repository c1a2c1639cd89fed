/*
 * Shows samples wider than a byte as 8-bit gray or RGB, and widens 16-bit gray to levels with
 * alpha. The model attached to an image holds the choice of reduction and, when asked for a gray
 * or RGB target, wraps the rows in a filter that pulls one input row for each output row. Pixel
 * type and used bits alone tell the layouts apart, so model, filter and widening all rely on the
 * same two tests.
 */
#include "enabler/components/bit_remap.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstring>

using DMA = Pixa::DataModelAttributes;

namespace {

// In a 32-bit pixel this count marks a level with its alpha; with any other count the 32 bits are
// read as one sample.
constexpr int kGrayAlphaBitsUsed = 16;

// 16-bit gray rows as rows of levels with alpha, every level opaque.
class OpaqueAlpha : public Pixa::ImageFilter {
public:
    OpaqueAlpha(Pixa::RowProviderInterface* input, const Pixa::DataModel& levels)
    {
        if (!connect(input))
            return;
        m_width = this->input(0)->size().width;
        m_inputRow.setSize(this->input(0)->bytesPerRow());
        // Needed only during construction: BitRemapDm copies its pixel type and used bits and
        // keeps no pointer to it.
        const Pixa::DataModel wide(DMA::kThirtyTwoBit, kGrayAlphaBitsUsed);
        // Levels under a model that names no reduction are shown by their high bits.
        const auto* remap = dynamic_cast<const BitRemapDm*>(&levels);
        init(this->input(0)->size(), BitRemapDm(&wide, remap ? remap->method() : BitRemapDm::kHighBits));
    }
    void getNextRow(Pixa::DataBuffer& row) override
    {
        input(0)->getNextRow(m_inputRow);
        // Width 300 needs 1200 bytes out and 600 in; the 64-bit products cannot overflow for a
        // large width. A shorter buffer leaves row untouched.
        if (row.numBytes() < 4 * int64_t(m_width) || m_inputRow.numBytes() < 2 * int64_t(m_width))
            return;
        const unsigned char* in = m_inputRow.data();
        unsigned char* out = row.data();
        const uint16_t opaque = 0xFFFF;
        for (int32_t x = 0; x < m_width; ++x) {
            std::memcpy(out + 4 * size_t(x), in + 2 * size_t(x), 2);
            std::memcpy(out + 4 * size_t(x) + 2, &opaque, 2);
        }
    }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }

private:
    Pixa::DataBuffer m_inputRow;
    int32_t m_width = 0;
};

}  // namespace

bool isSixteenBitGray(const Pixa::DataModelAttributes& model)
{
    return model.dataModelType() == DMA::kGeneric && model.basicPixelType() == DMA::kSixteenBit &&
           model.bitsUsed() == 16;
}

bool isGrayWithAlpha(const Pixa::DataModelAttributes& model)
{
    return model.dataModelType() == DMA::kGeneric && model.basicPixelType() == DMA::kThirtyTwoBit &&
           model.bitsUsed() == kGrayAlphaBitsUsed;
}

void addOpaqueAlpha(Pixa::Image& image)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    // An image already holding levels with alpha has 32-bit pixels, fails this test and stays as
    // it is.
    if (!rep || !rep->dataModel() || !isSixteenBitGray(*rep->dataModel()))
        return;
    // Built in full before image is assigned, so an exception here leaves the caller's image
    // unchanged.
    Pixa::Image withAlpha(new OpaqueAlpha(rep->read(rep->size(), Pixa::Offset()), *rep->dataModel()),
                          DMA::kTileDefault);
    image = withAlpha;
}

// Without a source the model describes 8-bit pixels with 8 used bits. The method is stored
// unchecked; ConvertToEight tests it for each row.
BitRemapDm::BitRemapDm(const Pixa::DataModel* source, int method)
    : Pixa::DataModel(DMA::kGeneric, source ? source->basicPixelType() : DMA::kEightBit,
                      source ? source->bitsUsed() : 8),
      m_method(method)
{
}

BitRemapDm::~BitRemapDm() = default;

BitRemapDm* BitRemapDm::clone() const
{
    return new BitRemapDm(*this);
}

bool BitRemapDm::canConvertTo(const Pixa::ColorModelInterface* target) const
{
    // Gray rows carry no alpha of each pixel's own.
    const int type = modelTypeOf(target);
    // Refusing gray for levels with alpha makes a caller that tries several targets go on to RGB,
    // where the alpha survives.
    return (type == DMA::kGrayModel && !isGrayWithAlpha(*this)) || type == DMA::kRgbModel;
}

Pixa::RowProviderInterface* BitRemapDm::getModelConversionTo(const Pixa::ColorModelInterface* target,
                                                             Pixa::RowProviderInterface* input) const
{
    if (!canConvertTo(target))
        return input;
    // canConvertTo has admitted only the two target types ConvertToEight initialises itself for.
    return new ConvertToEight(input, modelTypeOf(target), m_method);
}

bool BitRemapDm::canConvertFrom(const Pixa::ColorModelInterface*) const
{
    return false;
}

Pixa::RowProviderInterface* BitRemapDm::getModelConversionFrom(const Pixa::ColorModelInterface*,
                                                               Pixa::RowProviderInterface* input) const
{
    return input;
}

ConvertToEight::ConvertToEight(Pixa::RowProviderInterface* input, int targetType, int method)
    : m_method(method)
{
    if (!connect(input))
        return;
    Pixa::RowProviderInterface* source = this->input(0);
    const Pixa::DataModel* model = source->dataModel();
    if (!model)
        return;
    const Pixa::Size size = source->size();
    if (targetType == DMA::kRgbModel) {
        init(size, Pixa::RgbModel());
        m_rgbOutput = true;
    } else if (targetType == DMA::kGrayModel) {
        init(size, Pixa::RgbGrayModel());
    }
    m_inputRow.setSize(source->bytesPerRow());
    m_width = size.width;
    m_inputType = model->basicPixelType();
    m_withAlpha = isGrayWithAlpha(*model);
    // A shift outside the sample would be undefined; models of 8 used bits or fewer keep
    // their low byte, which is all they have.
    const int maxBits = m_inputType == DMA::kThirtyTwoBit ? 32 : 16;
    // With 12 used bits the shift is 4, so sample 0x0ABC becomes 0xAB; with 16 it is 8. Levels
    // with alpha count 16 used bits, so their shift fits the level alone.
    if (method == BitRemapDm::kHighBits)
        m_shift = std::clamp(model->bitsUsed(), 8, maxBits) - 8;
}

ConvertToEight::~ConvertToEight() = default;

ConvertToEight* ConvertToEight::create(Pixa::RowProviderInterface* input, int targetType, int method)
{
    if (targetType != DMA::kRgbModel && targetType != DMA::kGrayModel)
        return nullptr;
    return new ConvertToEight(input, targetType, method);
}

uint8_t ConvertToEight::reduce(uint64_t sample) const
{
    // The cast keeps the lowest 8 bits after the shift, so bits above the used ones drop out.
    return m_method == BitRemapDm::kLowByte ? uint8_t(sample) : uint8_t(sample >> m_shift);
}

void ConvertToEight::getNextRow(Pixa::DataBuffer& row)
{
    if (m_inputType != DMA::kSixteenBit && m_inputType != DMA::kThirtyTwoBit)
        return;
    // Asked for before the input is read, so an uninitialised filter throws without using up an
    // input row.
    const int outBytes = bytesPerRow();  // throws while uninitialised
    input(0)->getNextRow(m_inputRow);
    // Tested after the read: with an unknown method the input still advances, but row is left as
    // it was.
    if (m_method != BitRemapDm::kLowByte && m_method != BitRemapDm::kHighBits)
        return;
    if (row.numBytes() < outBytes || !row.data())
        return;
    const unsigned char* in = m_inputRow.data();
    unsigned char* out = row.data();
    const bool wide = m_inputType == DMA::kThirtyTwoBit && !m_withAlpha;
    for (int32_t x = 0; x < m_width; ++x) {
        uint64_t sample;
        // Samples without alpha keep this value and come out with alpha 255 in RGB rows.
        uint16_t alpha = 0xFFFF;
        if (m_withAlpha) {
            // Level and alpha are copied as two separate 16-bit samples in machine order; memcpy
            // avoids any need for alignment in the byte buffer.
            uint16_t s;
            std::memcpy(&s, in + 4 * size_t(x), 2);
            std::memcpy(&alpha, in + 4 * size_t(x) + 2, 2);
            sample = s;
        } else if (wide) {
            uint32_t s;
            std::memcpy(&s, in + 4 * size_t(x), 4);
            sample = s;
        } else {
            uint16_t s;
            std::memcpy(&s, in + 2 * size_t(x), 2);
            sample = s;
        }
        const uint8_t v = reduce(sample);
        if (m_rgbOutput) {
            const uint8_t pixel[4] = {v, v, v, uint8_t(alpha >> 8)};
            std::memcpy(out + 4 * size_t(x), pixel, 4);
        } else {
            out[x] = v;
        }
    }
}

int ConvertToEight::rowsRemaining()
{
    return input(0)->rowsRemaining();
}

// Gives a single pixel value the same reduction as the rows. Here level and alpha are packed in
// one number: with high bits, 0x80FF1234 yields level 0x12 and alpha 0x80. Pixels of other types
// pass through unchanged.
void ConvertToEight::convertColor(Pixa::ImagePixel& pixel)
{
    if (pixel.type != DMA::kSixteenBit && pixel.type != DMA::kThirtyTwoBit)
        return;
    const uint8_t v = reduce(pixel.value);
    // The alpha fills bits 16 to 31, so a shift by 24 leaves its top 8 bits, matching the shift by
    // 8 in getNextRow.
    const auto alpha = uint8_t(m_withAlpha ? pixel.value >> 24 : 255);
    if (m_rgbOutput)
        pixel = Pixa::ImagePixel(DMA::kRgb, Pixa::RgbColor(v, v, v, alpha).word());
    else
        pixel = Pixa::ImagePixel(DMA::kGray, v);
}
