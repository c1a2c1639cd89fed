/*
 * Defines the destructor of the span provider interface out of line.
 */
#include "imaging/filters/library/span_provider_interface.h"

namespace PixaFilters {

SpanProviderInterface::~SpanProviderInterface() = default;

}  // namespace PixaFilters
