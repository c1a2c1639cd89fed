/*
 * Looks a property up in a set by name or by id and gives the caller a copy. Both functions own
 * the set from their first line, so each return frees it, matched or not.
 */
#include "formats/framework/property_lookup.h"

#include <memory>

namespace PixaFormats {

Pixa::FormatCodecPropertyInterface* takePropertyNamed(Pixa::FormatCodecPropertySetIterator* set,
                                                      const Pixa::StringBuffer& name)
{
    const std::unique_ptr<Pixa::FormatCodecPropertySetIterator> owned(set);
    if (!set)
        return nullptr;
    for (set->start(); !set->endOfList(); set->step())
        if (Pixa::stringBuffersEqual(set->current()->getName(), name))
            return set->current()->clone();
    // The clone above is made while owned still holds the set.
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* takePropertyOfId(Pixa::FormatCodecPropertySetIterator* set, int id)
{
    const std::unique_ptr<Pixa::FormatCodecPropertySetIterator> owned(set);
    Pixa::FormatCodecPropertyInterface* property = set ? set->getPropertyById(id) : nullptr;
    return property ? property->clone() : nullptr;
}

}  // namespace PixaFormats
