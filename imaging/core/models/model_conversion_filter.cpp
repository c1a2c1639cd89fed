#include "imaging/core/models/model_conversion_filter.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <algorithm>

namespace Pixa {
namespace {

using DMA = DataModelAttributes;

// Rows are only ever read as the standard model of their type lays them out.
bool isStandardModel(const DataModel& model, int type)
{
    if (model.dataModelType() != type)
        return false;
    switch (type) {
    case DMA::kRgbModel:
        return model.basicPixelType() == DMA::kThirtyTwoBit && dynamic_cast<const RgbModel*>(&model);
    case DMA::kPaletteModel:
        return model.basicPixelType() == DMA::kEightBit && dynamic_cast<const RgbPaletteModel*>(&model);
    case DMA::kGrayModel:
        return model.basicPixelType() == DMA::kEightBit && dynamic_cast<const RgbGrayModel*>(&model);
    case DMA::kBitonalModel:
        return model.basicPixelType() == DMA::kOneBit && dynamic_cast<const BitonalModel*>(&model);
    default:
        return false;
    }
}

}  // namespace

ModelConversionFilter::ModelConversionFilter() = default;

ModelConversionFilter::~ModelConversionFilter() = default;

bool ModelConversionFilter::inputIs(int type)
{
    if (numInputs() != 1)
        return false;
    const DataModel* model = input(0)->dataModel();
    return model && isStandardModel(*model, type);
}

const DataModel& ModelConversionFilter::inputModel() const
{
    return *input(0)->dataModel();
}

// Rows that widen are read straight into the caller's block and converted there; rows
// that narrow are read into the filter's own row first.
void ModelConversionFilter::begin(const DataModel& output)
{
    RowProviderInterface* source = input(0);
    const Size size = source->size();
    init(size, output);
    m_width = size.width;
    const int inputBytes = std::max(source->bytesPerRow(),
                                    DMA::bytesPerRow(m_width, source->dataModel()->basicPixelType()));
    m_inPlace = inputBytes <= bytesPerRow();
    if (!m_inPlace)
        m_rowBuffer.setSize(inputBytes);
    m_converts = true;
}

void ModelConversionFilter::refuse()
{
    initEmpty();
}

void ModelConversionFilter::getNextRow(DataBuffer& row)
{
    if (!m_converts)
        return;
    DataBuffer& source = m_inPlace ? row : m_rowBuffer;
    input(0)->getNextRow(source);
    convertRow(source.data(), row.data());
}

int ModelConversionFilter::rowsRemaining()
{
    return m_converts ? input(0)->rowsRemaining() : 0;
}

bool ModelConversionFilter::isValid()
{
    return m_converts && ImageFilter::isValid();
}

void ModelConversionFilter::convertColor(ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    if (m_converts)
        convertPixel(pixel);
}

}  // namespace Pixa
