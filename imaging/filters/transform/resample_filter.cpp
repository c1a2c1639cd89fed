#include "imaging/filters/transform/resample_filter.h"

namespace Pixa {

ResampleFilter::ResampleFilter() = default;

ResampleFilter::~ResampleFilter() = default;

bool ResampleFilter::isValid()
{
    return m_connected && ImageFilter::isValid();
}

bool ResampleFilter::connectConverted(RowProviderInterface* input, const DataModel& model)
{
    if (!input)
        return false;
    RowProviderInterface* converted = input;
    m_connected = modelOfAdopted(input) && connect(converted, &model);
    if (!m_connected)
        connect(input);
    return m_connected;
}

}  // namespace Pixa
