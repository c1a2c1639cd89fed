#include "formats/framework/property_lookup.h"

#include <memory>

namespace PixaFormats {

Pixa::FormatCodecPropertyInterface* takeFirstMatching(
    Pixa::FormatCodecPropertySetIterator* list,
    const std::function<bool(const Pixa::FormatCodecPropertyInterface&)>& matches)
{
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> owned(list);
    if (!list)
        return nullptr;
    for (list->start(); !list->endOfList(); list->step())
        if (const auto* property = list->current(); property && matches(*property))
            return property->clone();
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* takePropertyNamed(Pixa::FormatCodecPropertySetIterator* list,
                                                      const Pixa::StringBuffer& name)
{
    return takeFirstMatching(list, [&](const Pixa::FormatCodecPropertyInterface& property) {
        return Pixa::stringBuffersEqual(property.getName(), name);
    });
}

Pixa::FormatCodecPropertyInterface* takePropertyOfKind(Pixa::FormatCodecPropertySetIterator* list, int propertyId)
{
    return takeFirstMatching(list, [&](const Pixa::FormatCodecPropertyInterface& property) {
        return property.getId() == propertyId;
    });
}

}  // namespace PixaFormats
