#pragma once
// What the geospatial codecs' numbered properties set in their constructors: name and
// description from the message texts, the read-only flag, usage and level 1, and the
// codec-property id unless the base class keeps an id of its own.

#include "formats/framework/module_functions.h"
#include "imaging/core/values/string_buffer.h"

namespace PixaFormats {

inline void describeCodecProperty(Pixa::StringBuffer& name, Pixa::StringBuffer& description, int nameId,
                                  int descriptionId)
{
    loadResourceString(nameId, name);
    loadResourceString(descriptionId, description);
}

}  // namespace PixaFormats

// Used inside a constructor of a class derived from Pixa::FormatCodecPropertyInterface.
#define VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, keepId)        \
    do {                                                                             \
        PixaFormats::describeCodecProperty(m_name, m_description, nameId, descriptionId); \
        m_readOnly = readOnly;                                                       \
        m_editable = false;                                                          \
        m_usage = 1;                                                                 \
        m_level = 1;                                                                 \
        if (!(keepId))                                                               \
            m_id = kCodecProperty;                                                   \
    } while (false)
