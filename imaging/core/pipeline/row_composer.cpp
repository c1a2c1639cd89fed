/*
 * Defines the composer's destructor out of line, with default behaviour.
 */
#include "imaging/core/pipeline/row_composer.h"

namespace Pixa {

RowComposer::~RowComposer() = default;

}  // namespace Pixa
