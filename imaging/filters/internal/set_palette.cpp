#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/library/converted_input_p.h"

namespace InternalFilters {

SetPalette::SetPalette(Pixa::RowProviderInterface* input, const Pixa::DataModel& model)
{
    const Pixa::DataModel* own = PixaFilters::connectAsIs(*this, input);
    if (!own) {
        initEmpty();
        return;
    }
    m_fits = own->basicPixelType() == model.basicPixelType();
    init(input->size(), model);
}

SetPalette::~SetPalette() = default;

void SetPalette::getNextRow(Pixa::DataBuffer& row)
{
    if (m_fits)
        input(0)->getNextRow(row);
}

int SetPalette::rowsRemaining()
{
    return m_fits ? input(0)->rowsRemaining() : 0;
}

bool SetPalette::isValid()
{
    return m_fits && ImageFilter::isValid();
}

}  // namespace InternalFilters
