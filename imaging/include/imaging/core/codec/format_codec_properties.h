#pragma once
// Every format property class, for the codecs and callers that use many of them.

#include "imaging/core/codec/format_codec_band_properties.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_point_properties.h"
#include "imaging/core/codec/format_codec_property.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/codec/format_codec_value_properties.h"
