#pragma once
// The property set of a TIFF directory, for a frame being read (what the directory holds)
// or written (what a caller may set), and the private tags that a caller asks for by name.

#include "formats/framework/export.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/values/file_specifier.h"

#include <memory>

typedef struct tiff TIFF;

// The properties of the current directory. For writing, the writer has set the basic
// fields (size, samples, bits) before.
TEV_FORMATS_API std::unique_ptr<TiffFormatCodecPropertySetIterator> makeTiffPropertySet(TIFF* tif,
                                                                                        bool forWriting);

// A private tag's property name: "$TIFF_Private_Tag#" and the tag as five digits.
TEV_FORMATS_API void privateTagPropertyName(int tag, Pixa::StringBuffer& name);
// The tag a private-tag property name names; 0 for any other name.
TEV_FORMATS_API int privateTagNumber(const Pixa::StringBuffer& name);
// The private tag of that name in the file's first directory, or null.
TEV_FORMATS_API std::unique_ptr<TiffPrivateTag> readPrivateTag(const Pixa::FileSpecifier& file,
                                                               const Pixa::StringBuffer& name);
// The same from a handle that stands on the file's first directory.
TEV_FORMATS_API std::unique_ptr<TiffPrivateTag> readPrivateTag(TIFF* tif, const Pixa::StringBuffer& name);
