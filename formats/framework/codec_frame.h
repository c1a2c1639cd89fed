#pragma once
// What every codec of the library shares besides its base (common_format_codec.h): the
// file test's frame.

#include "formats/framework/common_format_codec.h"
#include "formats/framework/file_handle.h"

#include <functional>

namespace PixaFormats {

// The file test's frame: a specifier that names a real file, opened for reading and
// handed to the format's probe, which answers as identifyFile does. Whatever fails,
// the answer is "not this format"; nothing is thrown.
TEV_FORMATS_API int identifyFileWith(const Pixa::FileSpecifier& file,
                                     const std::function<int(const FileHandle&)>& probe);

}  // namespace PixaFormats
