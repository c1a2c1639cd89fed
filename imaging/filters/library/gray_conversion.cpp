#include "imaging/filters/library/gray_palette_conversion.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/library/reduce_filter_p.h"

#include <algorithm>

namespace PixaFilters {
namespace {

using Pixa::DataModelAttributes;

// Weighted channel values in single precision, shared by every filter: the row path adds
// three table reads where the pixel path multiplies.
struct GrayWeights {
    float red[256];
    float green[256];
    float blue[256];

    GrayWeights()
    {
        for (int v = 0; v < 256; ++v) {
            red[v] = float(0.299 * v);
            green[v] = float(0.587 * v);
            blue[v] = float(0.114 * v);
        }
    }
};

const GrayWeights& grayWeights()
{
    static const GrayWeights weights;
    return weights;
}

// Rows that this filter reads as they are: RGB words or 8-bit palette indexes.
bool readsAsIs(const Pixa::DataModel* model)
{
    if (!model)
        return false;
    switch (model->dataModelType()) {
    case DataModelAttributes::kRgbModel:
        return model->basicPixelType() == DataModelAttributes::kThirtyTwoBit;
    case DataModelAttributes::kPaletteModel:
        return model->basicPixelType() == DataModelAttributes::kEightBit;
    default:
        return false;
    }
}

}  // namespace

ConvertToGray::ConvertToGray(Pixa::RowProviderInterface* input)
{
    const Pixa::DataModel* model = input ? modelOfAdopted(input) : nullptr;
    // Gray and bitonal rows are no RGB words: they take the way through RGB.
    if (readsAsIs(model)) {
        connect(input);
        setUp();
        return;
    }
    connectAsRgb(input);
}

ConvertToGray::ConvertToGray(Pixa::RowProviderInterface* input, int32_t, int32_t, int32_t)
{
    connectAsRgb(input);
}

ConvertToGray::~ConvertToGray() = default;

void ConvertToGray::connectAsRgb(Pixa::RowProviderInterface* input)
{
    // Rows that cannot become RGB have no gray to give.
    if (adopt(input, Pixa::RgbModel()))
        setUp();
    else
        initEmpty();
}

void ConvertToGray::setUp()
{
    Pixa::RowProviderInterface* source = input(0);
    const Pixa::Size size = source->size();
    init(size, Pixa::RgbGrayModel());
    m_width = size.width;
    m_rowsRemaining = size.height;
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(source->dataModel());
    m_paletteInput = palette && palette->dataModelType() == DataModelAttributes::kPaletteModel;
    if (m_paletteInput) {
        Pixa::RgbColor entries[256];
        const int count = std::clamp(palette->numEntries(), 0, 256);
        palette->getEntries(0, count, entries);
        for (int i = 0; i < count; ++i)
            m_indexTable[i] = grayOf(entries[i]);
    } else {
        m_inputRow.setSize(std::max(source->bytesPerRow(),
                                    DataModelAttributes::bytesPerRow(m_width, DataModelAttributes::kThirtyTwoBit)));
    }
}

uint8_t ConvertToGray::grayOf(Pixa::RgbColor color)
{
    return uint8_t(((0.114 * color.blue + 0.587 * color.green) + 0.299 * color.red) + 0.5);
}

Pixa::ImagePixel& ConvertToGray::convert(Pixa::ImagePixel& pixel) const
{
    if (pixel.type == DataModelAttributes::kRgb)
        pixel.value = grayOf(Pixa::RgbColor::fromWord(uint32_t(pixel.value)));
    else if (pixel.type == DataModelAttributes::kPalette)
        pixel.value = m_indexTable[pixel.value & 0xFF];
    pixel.type = DataModelAttributes::kGray;
    return pixel;
}

void ConvertToGray::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    uint8_t* out = row.data();
    if (m_paletteInput) {
        input(0)->getNextRow(row);
        for (int x = 0; x < m_width; ++x)
            out[x] = m_indexTable[out[x]];
    } else {
        input(0)->getNextRow(m_inputRow);
        const GrayWeights& w = grayWeights();
        const uint8_t* in = m_inputRow.data();
        for (int x = 0; x < m_width; ++x, in += 4)
            out[x] = uint8_t((double(w.blue[in[2]]) + w.red[in[0]] + w.green[in[1]]) + 0.5);
    }
    --m_rowsRemaining;
}

int ConvertToGray::rowsRemaining()
{
    return m_rowsRemaining;
}

void ConvertToGray::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

PromoteDataModel::PromoteDataModel(Pixa::RowProviderInterface* input, const Pixa::DataModel* target)
{
    const Pixa::DataModel* source = input ? modelOfAdopted(input) : nullptr;
    if (source && target && isPromotion(source->dataModelType(), target->dataModelType())) {
        Pixa::RowProviderInterface* converted = input;
        // The chain brings the rows to a model of the target's type but of its own making
        // (gray to palette gives a palette of the 256 grays, whatever target's entries),
        // so the filter announces the model the rows are in.
        if (connect(converted, target)) {
            m_valid = true;
            init(converted->size());
            return;
        }
    }
    // Rows that are not in the target model are not delivered as if they were.
    if (input)
        connect(input);
    initEmpty();
}

PromoteDataModel::~PromoteDataModel() = default;

bool PromoteDataModel::isPromotion(int sourceType, int targetType)
{
    switch (sourceType) {
    case DataModelAttributes::kPaletteModel:
        return targetType == DataModelAttributes::kRgbModel;
    case DataModelAttributes::kGrayModel:
        return targetType == DataModelAttributes::kRgbModel || targetType == DataModelAttributes::kPaletteModel;
    case DataModelAttributes::kBitonalModel:
        return targetType == DataModelAttributes::kRgbModel || targetType == DataModelAttributes::kPaletteModel ||
               targetType == DataModelAttributes::kGrayModel;
    default:
        return false;
    }
}

void PromoteDataModel::getNextRow(Pixa::DataBuffer& row)
{
    if (m_valid)
        input(0)->getNextRow(row);
}

int PromoteDataModel::rowsRemaining()
{
    return m_valid ? input(0)->rowsRemaining() : 0;
}

bool PromoteDataModel::isValid()
{
    return m_valid;
}

}  // namespace PixaFilters
