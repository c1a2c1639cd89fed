#pragma once
// How frames answer getProperty and getPropertyByKind: a clone of the first matching
// property of a freshly built list, which is then deleted.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <functional>

namespace PixaFormats {

// Takes over list (which may be null); null when no property matches.
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* takeFirstMatching(
    Pixa::FormatCodecPropertySetIterator* list,
    const std::function<bool(const Pixa::FormatCodecPropertyInterface&)>& matches);
// The first property named name, or of that id.
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* takePropertyNamed(Pixa::FormatCodecPropertySetIterator* list,
                                                                      const Pixa::StringBuffer& name);
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* takePropertyOfKind(Pixa::FormatCodecPropertySetIterator* list,
                                                                       int propertyId);

}  // namespace PixaFormats
