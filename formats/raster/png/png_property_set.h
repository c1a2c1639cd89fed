#pragma once
// The properties of a PNG: what the chunks of a file being read say, and what a caller
// may set on an image being written.

#include "formats/framework/export.h"
#include "formats/raster/png/png_properties.h"

#include <memory>

struct png_struct_def;
struct png_info_def;

// The chunks of a PNG whose header libpng has read, in a fixed order: transparency,
// gamma, density, background, sRGB, scale, page offset, gray significant bits, texts.
// Without texts when a caller looks for one of the others: a file's texts may be
// megabytes, and each set holds its own copies.
TEV_FORMATS_API std::unique_ptr<PngPropertySetIterator> makePngPropertySet(png_struct_def* png,
                                                                           png_info_def* info,
                                                                           bool withTexts = true);

// The properties a frame of that PNG colour type (-1 when none is set yet) may be
// given, with their defaults.
TEV_FORMATS_API std::unique_ptr<PngPropertySetIterator> makePngWritePropertySet(int colourType);
