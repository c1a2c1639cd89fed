#pragma once
// The codec library's module functions: where its message texts come from, the table of
// its 17 codecs with their interface-version objects, and the texts that describe a
// georeference's coordinate system.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/values/string_buffer.h"

extern "C" {

// Message texts. They live in a catalogue beside the library, "PixaFormatsRes" unless a
// language or a path was chosen; the catalogue is read on first use and again after the
// choice changes.

// Chooses the catalogue named after this library with the suffix appended (the host
// passes its language code, e.g. "enu"). 0 when the library cannot tell where it lives.
TEV_FORMATS_API int setResourceLibrarySuffix(const char* suffix);
// Chooses the catalogue by path; an empty path means the default one. A name without
// an extension gets the catalogue extension, a name without a folder is looked for
// beside the library.
TEV_FORMATS_API void setResourceLibraryPath(const char* path);
// The text of a message id, encoding 4; an id without a text gives the empty text. False,
// with the empty text, when the catalogue cannot be read (the next call tries again).
TEV_FORMATS_API bool loadResourceString(int id, Pixa::StringBuffer& text);

// The codec table: 17 codecs in a fixed order, each made on its first request and kept
// until released. The order is the order callers register them with the session.
TEV_FORMATS_API int getFormatCodecCount();
// Null for an index outside 0-16 or when the codec cannot be made.
TEV_FORMATS_API Pixa::ImageFormatCodec* getFormatCodec(int index);
// The interface version of the codec at that index, without making the codec.
TEV_FORMATS_API Pixa::FormatCodecApiVersionInterface* getFormatCodecApiVersion(int index);
// Deletes the codec of an index, or every codec for -1. A released codec must no longer
// be registered anywhere.
TEV_FORMATS_API void releaseFormatCodecs(int index);

// Georeference texts. Datum codes: 1 NAD27, 2 NAD83, 3 WGS72, 4 WGS84, 5 Old Hawaii,
// 6 Puerto Rico, anything else a datum without a name. State-plane zone indexes 1-138.
TEV_FORMATS_API int datumTextId(int datum);
TEV_FORMATS_API int statePlaneZoneTextId(int zoneIndex);
// The first text, one blank and the second text.
TEV_FORMATS_API void formatMessagePair(const Pixa::StringBuffer& first,
                                       const Pixa::StringBuffer& second, Pixa::StringBuffer& out);
TEV_FORMATS_API void describeGeographicSystem(Pixa::StringBuffer& out, int datum);
TEV_FORMATS_API void describeOtherSystem(Pixa::StringBuffer& out, int datum);
// Kind 2 a UTM zone, 3 a state-plane zone without a text of its own, else a plain zone.
TEV_FORMATS_API void describeZoneSystem(Pixa::StringBuffer& out, int datum, int kind, int zone);
// Variant 0 and 1 the two forms of a numbered zone, anything else a UTM zone.
TEV_FORMATS_API void describeZoneVariant(Pixa::StringBuffer& out, int datum, int number,
                                         int variant);
TEV_FORMATS_API void describeStatePlaneZone(Pixa::StringBuffer& out, int datum, int zoneIndex);

}  // extern "C"
