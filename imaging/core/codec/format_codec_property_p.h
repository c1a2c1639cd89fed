#pragma once
// The copy members and clone of a property whose fields copy themselves (texts, values,
// owned tables held by value); every property class defines them alike.

#include "imaging/core/codec/format_codec_property.h"

#define PIXA_DEFINE_PROPERTY_COPYABLE(Name)                \
    Name::Name(const Name& other) = default;               \
    Name& Name::operator=(const Name& other) = default;    \
    Name::~Name() = default;

#define PIXA_DEFINE_PROPERTY_VALUE(Name)                   \
    PIXA_DEFINE_PROPERTY_COPYABLE(Name)                    \
    FormatCodecPropertyInterface* Name::clone() const      \
    {                                                      \
        return new Name(*this);                            \
    }
