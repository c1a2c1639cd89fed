/*
 * Holds the fields that describe one codec property, from its id and data type to its texts, and
 * hands them out through plain getters. The three-argument constructor sets only the id, the data
 * type and the level; the remaining fields are left to their own initialisation.
 */
#include "imaging/core/codec/format_codec_property.h"

namespace Pixa {

FormatCodecPropertyInterface::FormatCodecPropertyInterface() = default;

FormatCodecPropertyInterface::FormatCodecPropertyInterface(int id, int dataType, int level)
    : m_id(id), m_dataType(dataType), m_level(level)
{
}

FormatCodecPropertyInterface::FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other) =
    default;
FormatCodecPropertyInterface& FormatCodecPropertyInterface::operator=(
    const FormatCodecPropertyInterface& other) = default;
FormatCodecPropertyInterface::~FormatCodecPropertyInterface() = default;

int FormatCodecPropertyInterface::getId() const
{
    return m_id;
}

int FormatCodecPropertyInterface::getDataType() const
{
    return m_dataType;
}

bool FormatCodecPropertyInterface::isReadOnly() const
{
    return m_readOnly;
}

bool FormatCodecPropertyInterface::isEditable() const
{
    return m_editable;
}

const StringBuffer& FormatCodecPropertyInterface::getDescription() const
{
    return m_description;
}

const StringBuffer& FormatCodecPropertyInterface::getName() const
{
    return m_name;
}

int FormatCodecPropertyInterface::getUsage() const
{
    return m_usage;
}

int FormatCodecPropertyInterface::getLevel() const
{
    return m_level;
}

// The base has no text to give: it returns false and leaves the caller's buffer untouched.
bool FormatCodecPropertyInterface::getText(StringBuffer&) const
{
    return false;
}

}  // namespace Pixa
