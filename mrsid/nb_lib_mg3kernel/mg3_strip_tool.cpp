#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"

namespace Nimbrel {

// Defines the interface's virtual destructor out of line, so tools can be destroyed through a base
// pointer.
Mg3StripTool::~Mg3StripTool() = default;

}  // namespace Nimbrel
