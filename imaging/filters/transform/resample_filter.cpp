/*
 * Counts a filter as valid only once connectConverted has adopted its input and the base class
 * agrees.
 */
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
    m_connected = adopt(input, model);
    return m_connected;
}

}  // namespace Pixa
