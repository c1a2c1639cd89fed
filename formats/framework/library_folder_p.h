#pragma once
// Where the codec library's own file lies: its catalogues and modules are beside it.

#include <string>

namespace PixaFormats {

// The folder of the codec library's file; "." when the loader cannot say.
std::string codecLibraryFolder();

}  // namespace PixaFormats
