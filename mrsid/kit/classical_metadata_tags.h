#pragma once
// Named accessors of the well-known classical tags, and the georeference they hold. A
// getter answers the record's slot index, or -1 when the tag is absent; a setter adds the
// record, replacing one of the same name, and answers as classicalMetadataAddTag. Each
// answers -6 for a null table or pointer argument and -4 for a table that is not ready.

#include "mrsid/kit/classical_metadata.h"

#include <cstdint>

namespace Nimbrel {

// Getters of numeric tags of one fixed shape also answer -1 when the stored record has
// another value size or count: copying it would overrun or misread the caller's value.
int32_t classicalMetadataGetProjectedCSTypeGeoKey(const ClassicalMetadataTable* table, uint16_t* key);
int32_t classicalMetadataSetProjectedCSTypeGeoKey(ClassicalMetadataTable* table, int32_t key);
// 0 rather than the slot index.
int32_t classicalMetadataGetXYOrigin(const ClassicalMetadataTable* table, double* x, double* y);
int32_t classicalMetadataSetXYOrigin(ClassicalMetadataTable* table, double x, double y);
int32_t classicalMetadataGetHorizontalDatum(const ClassicalMetadataTable* table, uint16_t* datum);
int32_t classicalMetadataSetHorizontalDatum(ClassicalMetadataTable* table, int32_t datum);
int32_t classicalMetadataGetBitsPerSample(const ClassicalMetadataTable* table, uint16_t* bits);
int32_t classicalMetadataSetBitsPerSample(ClassicalMetadataTable* table, int32_t bits);
int32_t classicalMetadataGetXResolution(const ClassicalMetadataTable* table, double* resolution);
int32_t classicalMetadataSetXResolution(ClassicalMetadataTable* table, double resolution);
int32_t classicalMetadataGetYResolution(const ClassicalMetadataTable* table, double* resolution);
int32_t classicalMetadataSetYResolution(ClassicalMetadataTable* table, double resolution);
int32_t classicalMetadataGetZResolution(const ClassicalMetadataTable* table, double* resolution);
int32_t classicalMetadataSetZResolution(ClassicalMetadataTable* table, double resolution);
// Rotations may be stored in any type and shape: the buffer takes all their values.
int32_t classicalMetadataGetXRotation(const ClassicalMetadataTable* table, void* buffer);
int32_t classicalMetadataGetYRotation(const ClassicalMetadataTable* table, void* buffer);
int32_t classicalMetadataGetHorizontalUnits(const ClassicalMetadataTable* table, uint16_t* units);
int32_t classicalMetadataSetHorizontalUnits(ClassicalMetadataTable* table, int32_t units);
// Text getters copy the text with its NUL; the buffer must hold it.
int32_t classicalMetadataGetComment(const ClassicalMetadataTable* table, char* text);
int32_t classicalMetadataSetComment(ClassicalMetadataTable* table, const char* text);
int32_t classicalMetadataGetWidth(const ClassicalMetadataTable* table, uint32_t* width);
int32_t classicalMetadataSetWidth(ClassicalMetadataTable* table, const uint32_t* width);
int32_t classicalMetadataGetHeight(const ClassicalMetadataTable* table, uint32_t* height);
int32_t classicalMetadataSetHeight(ClassicalMetadataTable* table, const uint32_t* height);
int32_t classicalMetadataGetInputFormat(const ClassicalMetadataTable* table, char* text);
int32_t classicalMetadataSetInputFormat(ClassicalMetadataTable* table, const char* text);
int32_t classicalMetadataGetInputName(const ClassicalMetadataTable* table, char* text);
int32_t classicalMetadataSetInputName(ClassicalMetadataTable* table, const char* text);
int32_t classicalMetadataGetInputFileSize(const ClassicalMetadataTable* table, double* size);
int32_t classicalMetadataSetInputFileSize(ClassicalMetadataTable* table, const double* size);
// The default data value, or the no-data value when there is none; the buffer takes all
// values of the record.
int32_t classicalMetadataGetDataValue(const ClassicalMetadataTable* table, void* buffer);
// Type 1 is stored as the no-data value in bytes, every other type as the default data
// value of that type.
int32_t classicalMetadataSetDataValue(ClassicalMetadataTable* table, const void* values,
                                      int32_t count, int32_t type);
int32_t classicalMetadataGetTransparentDataValue(const ClassicalMetadataTable* table, void* buffer);
int32_t classicalMetadataSetTransparentDataValue(ClassicalMetadataTable* table, const void* values,
                                                 int32_t count, int32_t type);
// Room for count entries of 3 bytes: -6 for a count or number of 0, and -1 for a stored
// table that is not bytes or holds more than the room.
int32_t classicalMetadataGetInputLut(const ClassicalMetadataTable* table, uint8_t* lut, int32_t count,
                                     const int32_t* number);
int32_t classicalMetadataSetInputLut(ClassicalMetadataTable* table, const uint8_t* lut, int32_t entries);
int32_t classicalMetadataGetCompressionVersion(const ClassicalMetadataTable* table, int32_t* version);
int32_t classicalMetadataSetCompressionVersion(ClassicalMetadataTable* table, const int32_t* version);
int32_t classicalMetadataGetCreationDate(const ClassicalMetadataTable* table, char* text);
int32_t classicalMetadataSetCreationDate(ClassicalMetadataTable* table, const char* text);
int32_t classicalMetadataGetTargetCompressionRatio(const ClassicalMetadataTable* table, float* ratio);
int32_t classicalMetadataSetTargetCompressionRatio(ClassicalMetadataTable* table, const float* ratio);
int32_t classicalMetadataGetCompressionNlev(const ClassicalMetadataTable* table, uint32_t* levels);
int32_t classicalMetadataSetCompressionNlev(ClassicalMetadataTable* table, const uint32_t* levels);
int32_t classicalMetadataGetCompressionWeight(const ClassicalMetadataTable* table, float* weight);
int32_t classicalMetadataSetCompressionWeight(ClassicalMetadataTable* table, const float* weight);
int32_t classicalMetadataGetCompressionKweight(const ClassicalMetadataTable* table, float* weight);
int32_t classicalMetadataSetCompressionKweight(ClassicalMetadataTable* table, const float* weight);
int32_t classicalMetadataGetCompressionGamma(const ClassicalMetadataTable* table, float* gamma);
int32_t classicalMetadataSetCompressionGamma(ClassicalMetadataTable* table, const float* gamma);
int32_t classicalMetadataGetCompressionBlockSize(const ClassicalMetadataTable* table, uint32_t* size);
int32_t classicalMetadataSetCompressionBlockSize(ClassicalMetadataTable* table, const uint32_t* size);
int32_t classicalMetadataGetNoDither(const ClassicalMetadataTable* table, uint8_t* flag);
// Stores the value 0.
int32_t classicalMetadataSetNoDither(ClassicalMetadataTable* table);
int32_t classicalMetadataSetColorScheme(ClassicalMetadataTable* table, uint32_t scheme);
int32_t classicalMetadataGetDataType(const ClassicalMetadataTable* table, uint32_t* type);
int32_t classicalMetadataSetDataType(ClassicalMetadataTable* table, uint32_t type);

// Origin, both resolutions and, where present, the rotations: -1 when the origin or a
// resolution is absent (nothing is written then); an absent rotation, or one that is
// not a single double, leaves its target as it was.
int32_t classicalMetadataGetGeoreference(const ClassicalMetadataTable* table, double* x, double* y,
                                         double* xResolution, double* yResolution,
                                         double* xRotation, double* yRotation);

}  // namespace Nimbrel
