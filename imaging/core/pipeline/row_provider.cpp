/*
 * Defines the destructor that runs when a filter drops its inputs.
 */
#include "imaging/core/pipeline/row_provider.h"

namespace Pixa {

RowProviderInterface::~RowProviderInterface() = default;

}  // namespace Pixa
