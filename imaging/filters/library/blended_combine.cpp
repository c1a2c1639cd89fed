#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/filters/library/combine_filters.h"
#include "imaging/filters/library/converted_input_p.h"

#include <algorithm>
#include <memory>

namespace PixaFilters {
namespace {

using DMA = Pixa::DataModelAttributes;

// Entry [a][b] = a * b / 255 as the products come out in doubles, left to right: a few
// entries land just below an integer and so one lower than the exact quotient. Built
// once; read-only afterwards.
struct ProductTable {
    unsigned char entries[256][256];

    ProductTable()
    {
        const double k = 0.00392156862745098;
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const double product = ((b * k) * (a * k)) * 255.0;
                entries[a][b] = static_cast<unsigned char>(std::clamp(int(product), 0, 255));
            }
    }
};

const ProductTable& productTable()
{
    static const ProductTable table;
    return table;
}

// The model both inputs are brought to: colour wins over gray and bitonal, palettes
// become colour, two gray or bitonal inputs meet in gray. Null keeps the first input's.
std::unique_ptr<Pixa::DataModel> outputModelFor(int first, int second)
{
    const bool secondColour = second == DMA::kRgbModel || second == DMA::kPaletteModel;
    const bool secondLevels = second == DMA::kGrayModel || second == DMA::kBitonalModel;
    if (first == DMA::kPaletteModel || ((first == DMA::kGrayModel || first == DMA::kBitonalModel) && secondColour))
        return std::make_unique<Pixa::RgbModel>();
    if (first == DMA::kBitonalModel && secondLevels)
        return std::make_unique<Pixa::RgbGrayModel>();
    return nullptr;
}

}  // namespace

unsigned char BlendedCombine::product(unsigned char a, unsigned char b)
{
    return productTable().entries[a][b];
}

BlendedCombine::BlendedCombine(Pixa::RowProviderInterface* first, Pixa::RowProviderInterface* second,
                               unsigned char weight)
{
    std::unique_ptr<Pixa::RowProviderInterface> a(first), b(second);
    const Pixa::DataModel* firstModel = a && b ? a->dataModel() : nullptr;
    const Pixa::DataModel* secondModel = firstModel ? b->dataModel() : nullptr;
    if (!secondModel) {
        initEmpty();
        return;
    }
    const Pixa::Size sizeA = a->size(), sizeB = b->size();
    m_width = std::max(0, std::min(sizeA.width, sizeB.width));
    m_height = std::max(0, std::min(sizeA.height, sizeB.height));
    const std::unique_ptr<Pixa::DataModel> chosen =
        outputModelFor(firstModel->dataModelType(), secondModel->dataModelType());
    init(Pixa::Size(m_width, m_height), chosen ? *chosen : *firstModel);
    const bool firstConnected = connectConvertedOrDrop(*this, a.release(), *dataModel());
    const bool secondConnected = connectConvertedOrDrop(*this, b.release(), *dataModel());
    // Bytes are mixed as gray levels, 32-bit pixels as colours; other widths have no
    // meaning as mixes, and mixing them a byte or four at a time would run past the row.
    const DMA::PixelType basic = dataModel()->basicPixelType();
    m_bytesPerPixel = basic == DMA::kEightBit ? 1 : basic == DMA::kThirtyTwoBit ? 4 : 0;
    m_connected = firstConnected && secondConnected && m_bytesPerPixel != 0;
    if (!m_connected)
        return;
    m_firstRow.setSize(input(0)->bytesPerRow());
    m_secondRow.setSize(input(1)->bytesPerRow());
    m_rowsRemaining = m_height;
    m_firstWeight = productTable().entries[weight];
    m_secondWeight = productTable().entries[255 - weight];
}

BlendedCombine::~BlendedCombine() = default;

void BlendedCombine::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0 || !m_connected)
        return;
    input(0)->getNextRow(m_firstRow);
    input(1)->getNextRow(m_secondRow);
    const unsigned char* a = m_firstRow.data();
    const unsigned char* b = m_secondRow.data();
    unsigned char* out = row.data();
    const unsigned char* wa = m_firstWeight;
    const unsigned char* wb = m_secondWeight;
    if (m_bytesPerPixel == 1) {
        for (int x = 0; x < m_width; ++x)
            out[x] = static_cast<unsigned char>(std::min(255, wa[a[x]] + wb[b[x]]));
    } else {
        for (int i = 0; i < 4 * m_width; i += 4) {
            out[i] = static_cast<unsigned char>(std::min(255, wa[a[i]] + wb[b[i]]));
            out[i + 1] = static_cast<unsigned char>(std::min(255, wa[a[i + 1]] + wb[b[i + 1]]));
            out[i + 2] = static_cast<unsigned char>(std::min(255, wa[a[i + 2]] + wb[b[i + 2]]));
            out[i + 3] = a[i + 3];
        }
    }
    --m_rowsRemaining;
}

int BlendedCombine::rowsRemaining()
{
    return m_rowsRemaining;
}

bool BlendedCombine::isValid()
{
    return m_connected && ImageFilter::isValid();
}

}  // namespace PixaFilters
