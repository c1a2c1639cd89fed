#pragma once
// How frames answer getProperty and getPropertyByKind: a clone of the first matching
// property of a freshly built set, which is then deleted.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_property_sets.h"

namespace PixaFormats {

// A clone of the set's first property of that name (or id); null when there is none. The
// set (which may be null) is deleted.
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* takePropertyNamed(Pixa::FormatCodecPropertySetIterator* set,
                                                                      const Pixa::StringBuffer& name);
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* takePropertyOfId(Pixa::FormatCodecPropertySetIterator* set,
                                                                     int id);

}  // namespace PixaFormats
