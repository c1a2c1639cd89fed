#include "imaging/core/models/key_color_mapper.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <cstring>

namespace Pixa {
namespace {

using DMA = DataModelAttributes;

constexpr uint32_t kKeyAlphaMask = 0xff000000u;
// Green 1 on black, transparent: a colour images seldom hold.
constexpr uint32_t kRgbKey = RgbColor(0, 1, 0, 0).word();
constexpr uint32_t kVisibleKey = RgbColor(0, 1, 0, 255).word();

// The alpha of every gray level or palette entry, all 256 of them, or false for any
// other model. The basic type is checked too: rows are read as the model lays them out.
bool alphasOf(const DataModel& model, uint8_t (&alphas)[256])
{
    const auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    const auto* palette = dynamic_cast<const RgbPaletteModel*>(&model);
    const bool graySource = model.dataModelType() == DMA::kGrayModel && gray;
    const bool paletteSource = model.dataModelType() == DMA::kPaletteModel && palette;
    if (model.basicPixelType() != DMA::kEightBit || !(graySource || paletteSource))
        return false;
    for (int i = 0; i < 256; ++i)
        alphas[i] = graySource ? gray->alpha(uint8_t(i)) : palette->alpha(uint8_t(i));
    return true;
}

bool isRgbaModel(const DataModel& model)
{
    return model.dataModelType() == DMA::kRgbModel && model.basicPixelType() == DMA::kThirtyTwoBit &&
           model.bitsUsed() == 32;
}

}  // namespace

bool KeyColorMapper::hasTransparency(const DataModel& model)
{
    uint8_t alphas[256];
    if (isRgbaModel(model))
        return true;
    if (!alphasOf(model, alphas))
        return false;
    return std::memchr(alphas, 0, sizeof alphas) != nullptr;
}

KeyColorMapper::KeyColorMapper(RowProviderInterface* input)
{
    const DataModel* model = input ? modelOfAdopted(input) : nullptr;
    if (!model) {
        delete input;
        initEmpty();
        return;
    }
    connect(input);
    init(input->size());
    m_modelType = model->dataModelType();
    m_keyColor = ImagePixel(model->pixelType());
    m_substituteColor = ImagePixel(model->pixelType());
    if (isRgbaModel(*model)) {
        m_active = true;
        m_keyColor.value = kRgbKey;
    } else {
        mapLevels(*model);
    }
}

KeyColorMapper::~KeyColorMapper() = default;

// The first transparent value is the key; every transparent value turns into it.
void KeyColorMapper::mapLevels(const DataModel& model)
{
    uint8_t alphas[256];
    if (!alphasOf(model, alphas))
        return;
    for (int i = 0; i < 256; ++i) {
        m_levelMap[i] = uint8_t(i);
        if (alphas[i] != 0)
            continue;
        if (!m_active) {
            m_active = true;
            m_keyColor.value = uint64_t(i);
        }
        m_levelMap[i] = uint8_t(m_keyColor.value);
    }
}

uint32_t KeyColorMapper::mapRgb(uint32_t pixel) const
{
    if ((pixel & kKeyAlphaMask) == 0)
        return kRgbKey;
    pixel |= kKeyAlphaMask;
    return pixel == kVisibleKey ? uint32_t(m_substituteColor.value) : pixel;
}

void KeyColorMapper::getNextRow(DataBuffer& row)
{
    if (numInputs() == 0)
        return;
    input(0)->getNextRow(row);
    if (m_active) {
        unsigned char* pixels = row.data();
        const int width = size().width;
        if (m_modelType == DMA::kRgbModel) {
            for (int i = 0; i < width; ++i) {
                uint32_t pixel;
                std::memcpy(&pixel, pixels + 4 * i, 4);
                pixel = mapRgb(pixel);
                std::memcpy(pixels + 4 * i, &pixel, 4);
            }
        } else {
            for (int i = 0; i < width; ++i)
                pixels[i] = m_levelMap[pixels[i]];
        }
    }
    ++m_rowsDelivered;
}

int KeyColorMapper::rowsRemaining()
{
    return size().height - m_rowsDelivered;
}

void KeyColorMapper::convertColor(ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    if (!m_active)
        return;
    if (m_modelType != DMA::kRgbModel) {
        if (pixel.type != DMA::kBitonal)
            pixel.value = (pixel.value & ~uint64_t(0xff)) | m_levelMap[pixel.value & 0xff];
        return;
    }
    if (pixel.type != DMA::kRgb)
        return;
    const uint32_t value = uint32_t(pixel.value);
    if ((value & kKeyAlphaMask) == 0)
        pixel = m_keyColor;
    else if (value == kVisibleKey)
        pixel = m_substituteColor;
}

ImagePixel KeyColorMapper::getKeyColor()
{
    return m_keyColor;
}

}  // namespace Pixa
