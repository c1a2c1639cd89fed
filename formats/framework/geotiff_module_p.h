#pragma once
// The GeoTIFF module, loaded from beside the codec library the first time a file needs
// its keys read, and kept for the life of the process.

#include "formats/framework/export.h"
#include "formats/framework/geotiff_keys_p.h"

namespace PixaFormats {

// The module's reader; null when the module cannot be loaded, which is told once on the
// standard error stream (files are then read without their GeoTIFF georeference).
VexiReadGeoTiffKeys geoTiffKeyReader();

// Test hook: the next reader is loaded from this file (null: the module beside the library)
// and a failure is told again.
TEV_FORMATS_API void useGeoTiffModule(const char* path);

}  // namespace PixaFormats
