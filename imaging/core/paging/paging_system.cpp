#include "imaging/core/paging/paging_system.h"

namespace Pixa {

PagingSystemInterface::~PagingSystemInterface() = default;
TemporaryFilePagingSystemInterface::~TemporaryFilePagingSystemInterface() = default;

}  // namespace Pixa
