#pragma once
// The version block built from a module's ".ver" side file (modules.h): a header with the
// fixed part, then "name\0value\0" pairs up to the block's size.

#include "platform/modules.h"

#include <string>
#include <vector>

namespace platform::version {

// Empty when the text holds no usable line.
std::vector<BYTE> buildBlock(const std::string& sideFileText);

}  // namespace platform::version
