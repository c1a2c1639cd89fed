/*
 * Reads and writes named tags in a classical metadata table that the caller owns; no state is kept
 * here. Getters of a fixed shape go through getShaped, which finds the record and compares its
 * shape with the caller's variable before any value is copied. Setters pass a type code,
 * dimensions and a value pointer on to classicalMetadataAddTag, nearly always as one dimension
 * through setShaped. Tags of free shape, such as the rotations and data values, skip the
 * comparison and leave the buffer size to the caller. Negative results are failures, while zero
 * and above mean success, so callers test the sign.
 */
#include "mrsid/kit/classical_metadata_tags.h"


namespace Nimbrel {
namespace {

// Type codes as stored in a record and passed to classicalMetadataAddTag. Each must agree with the
// C++ type behind the pointer that goes with it: kShort with uint16_t, kLong with uint32_t, kSlong
// with int32_t, kFloat with float.
constexpr int32_t kByte = 1, kShort = 2, kLong = 3, kAscii = 5, kFloat = 6, kDouble = 7, kSlong = 10;

// Common precondition of the getters that look inside a record themselves. The pointers are tested
// before the table is examined, so a null argument is reported ahead of a table that is not ready.
int32_t check(const ClassicalMetadataTable* table, const void* argument)
{
    if (!table || !argument)
        return MUNINITIALIZED_POINTER;
    // Whatever non-zero result the table check gives is folded into this one status.
    return classicalMetadataCheck(table) == 0 ? MSUCCESS : MMETADATA_NOT_FOUND;
}

// The record's values when it holds count values of the type's size (texts: type 5).
int32_t getShaped(const ClassicalMetadataTable* table, const char* tag, int32_t type, int32_t count,
                  void* buffer)
{
    // MSUCCESS is 0, so only a failure enters the branch.
    if (const int32_t status = check(table, buffer))
        return status;
    const int32_t at = classicalMetadataFind(table, tag);
    // A negative slot must be caught before it is used as an index into records.
    if (at < 0)
        return MTAG_NOT_FOUND;
    const ClassicalTagRecord& record = table->records[at];
    // Numeric records are matched by value size and exact count, not by type code: a kFloat record
    // of one value also satisfies a kLong request, since both are 4 bytes, but a kDouble record
    // does not. Texts match on the type alone and their count is ignored, so the caller must know
    // that the buffer is long enough.
    const bool fits = type == kAscii ? record.type == kAscii
                                     : record.type != kAscii && record.numValues == count &&
                                           classicalValueSize(record.type) == classicalValueSize(type);
    if (!fits)
        return MTAG_NOT_FOUND;
    // This call receives no buffer size, so for numeric tags the test above is what keeps the copy
    // inside the caller's variable. Its slot index becomes the getter's answer.
    return classicalMetadataGetValues(table, tag, buffer);
}

// Adds a one-dimensional record. The values pointer must lead to count values of the given type;
// nothing here can verify that.
int32_t setShaped(ClassicalMetadataTable* table, const char* tag, int32_t type, int32_t count,
                  const void* values)
{
    const int32_t dims[1] = {count};
    return classicalMetadataAddTag(table, tag, type, 1, dims, values);
}

int32_t setShort(ClassicalMetadataTable* table, const char* tag, int32_t value)
{
    // Only the low 16 bits are kept, so 70000 is stored as 4464 and -1 as 65535. The separate
    // uint16_t also gives an address whose two bytes are the value on any byte order, which the
    // address of the int32_t would not.
    const uint16_t low = uint16_t(value);
    return setShaped(table, tag, kShort, 1, &low);
}

int32_t setDouble(ClassicalMetadataTable* table, const char* tag, double value)
{
    return setShaped(table, tag, kDouble, 1, &value);
}

}  // namespace

int32_t classicalMetadataGetProjectedCSTypeGeoKey(const ClassicalMetadataTable* table, uint16_t* key)
{
    return getShaped(table, "GEO::ProjectedCSTypeGeoKey", kShort, 1, key);
}
int32_t classicalMetadataSetProjectedCSTypeGeoKey(ClassicalMetadataTable* table, int32_t key)
{
    return setShort(table, "GEO::ProjectedCSTypeGeoKey", key);
}

int32_t classicalMetadataGetXYOrigin(const ClassicalMetadataTable* table, double* x, double* y)
{
    // Only the two targets need testing here, because getShaped tests the table.
    if (!x || !y)
        return MUNINITIALIZED_POINTER;
    // Both values arrive in a local pair, so x and y need not be adjacent and neither changes on
    // failure.
    double origin[2];
    const int32_t status = getShaped(table, "IMAGE::XY_ORIGIN", kDouble, 2, origin);
    // Success is a slot index that may be above 0, so the test is for a negative status and not
    // for inequality with MSUCCESS.
    if (status < 0)
        return status;
    *x = origin[0];
    *y = origin[1];
    return MSUCCESS;
}
int32_t classicalMetadataSetXYOrigin(ClassicalMetadataTable* table, double x, double y)
{
    const double origin[2] = {x, y};
    return setShaped(table, "IMAGE::XY_ORIGIN", kDouble, 2, origin);
}

int32_t classicalMetadataGetHorizontalDatum(const ClassicalMetadataTable* table, uint16_t* datum)
{
    return getShaped(table, "GEO::HORIZONTAL_DATUM", kShort, 1, datum);
}
int32_t classicalMetadataSetHorizontalDatum(ClassicalMetadataTable* table, int32_t datum)
{
    return setShort(table, "GEO::HORIZONTAL_DATUM", datum);
}

// Exactly one value is expected: a record holding one depth for each of three bands has a count of
// 3 and is answered as not found.
int32_t classicalMetadataGetBitsPerSample(const ClassicalMetadataTable* table, uint16_t* bits)
{
    return getShaped(table, "IMAGE::BITS_PER_SAMPLE", kShort, 1, bits);
}
int32_t classicalMetadataSetBitsPerSample(ClassicalMetadataTable* table, int32_t bits)
{
    return setShort(table, "IMAGE::BITS_PER_SAMPLE", bits);
}

int32_t classicalMetadataGetXResolution(const ClassicalMetadataTable* table, double* resolution)
{
    return getShaped(table, "IMAGE::X_RESOLUTION", kDouble, 1, resolution);
}
int32_t classicalMetadataSetXResolution(ClassicalMetadataTable* table, double resolution)
{
    return setDouble(table, "IMAGE::X_RESOLUTION", resolution);
}
int32_t classicalMetadataGetYResolution(const ClassicalMetadataTable* table, double* resolution)
{
    return getShaped(table, "IMAGE::Y_RESOLUTION", kDouble, 1, resolution);
}
int32_t classicalMetadataSetYResolution(ClassicalMetadataTable* table, double resolution)
{
    return setDouble(table, "IMAGE::Y_RESOLUTION", resolution);
}
int32_t classicalMetadataGetZResolution(const ClassicalMetadataTable* table, double* resolution)
{
    return getShaped(table, "IMAGE::Z_RESOLUTION", kDouble, 1, resolution);
}
int32_t classicalMetadataSetZResolution(ClassicalMetadataTable* table, double resolution)
{
    return setDouble(table, "IMAGE::Z_RESOLUTION", resolution);
}

// Goes straight to the copy without a shape test, so a record with several values writes them all.
// classicalMetadataGetGeoreference uses getShaped for the same tag because its target is a single
// double.
int32_t classicalMetadataGetXRotation(const ClassicalMetadataTable* table, void* buffer)
{
    return classicalMetadataGetValues(table, "IMAGE::X_ROTATION", buffer);
}
int32_t classicalMetadataGetYRotation(const ClassicalMetadataTable* table, void* buffer)
{
    return classicalMetadataGetValues(table, "IMAGE::Y_ROTATION", buffer);
}

int32_t classicalMetadataGetHorizontalUnits(const ClassicalMetadataTable* table, uint16_t* units)
{
    return getShaped(table, "IMAGE::HORIZONTAL_UNITS", kShort, 1, units);
}
int32_t classicalMetadataSetHorizontalUnits(ClassicalMetadataTable* table, int32_t units)
{
    return setShort(table, "IMAGE::HORIZONTAL_UNITS", units);
}

int32_t classicalMetadataGetComment(const ClassicalMetadataTable* table, char* text)
{
    return getShaped(table, "ASCII::COMMENT", kAscii, 1, text);
}
int32_t classicalMetadataSetComment(ClassicalMetadataTable* table, const char* text)
{
    return setShaped(table, "ASCII::COMMENT", kAscii, 1, text);
}

// No widening takes place: a width stored as one 2-byte value is answered as not found rather than
// converted to uint32_t.
int32_t classicalMetadataGetWidth(const ClassicalMetadataTable* table, uint32_t* width)
{
    return getShaped(table, "IMAGE::WIDTH", kLong, 1, width);
}
int32_t classicalMetadataSetWidth(ClassicalMetadataTable* table, const uint32_t* width)
{
    return setShaped(table, "IMAGE::WIDTH", kLong, 1, width);
}
int32_t classicalMetadataGetHeight(const ClassicalMetadataTable* table, uint32_t* height)
{
    return getShaped(table, "IMAGE::HEIGHT", kLong, 1, height);
}
int32_t classicalMetadataSetHeight(ClassicalMetadataTable* table, const uint32_t* height)
{
    return setShaped(table, "IMAGE::HEIGHT", kLong, 1, height);
}

int32_t classicalMetadataGetInputFormat(const ClassicalMetadataTable* table, char* text)
{
    return getShaped(table, "IMAGE::INPUT_FORMAT", kAscii, 1, text);
}
int32_t classicalMetadataSetInputFormat(ClassicalMetadataTable* table, const char* text)
{
    return setShaped(table, "IMAGE::INPUT_FORMAT", kAscii, 1, text);
}
int32_t classicalMetadataGetInputName(const ClassicalMetadataTable* table, char* text)
{
    return getShaped(table, "IMAGE::INPUT_NAME", kAscii, 1, text);
}
int32_t classicalMetadataSetInputName(ClassicalMetadataTable* table, const char* text)
{
    return setShaped(table, "IMAGE::INPUT_NAME", kAscii, 1, text);
}

// The size travels as a double, which holds whole numbers exactly up to 2^53, well past the 32-bit
// range.
int32_t classicalMetadataGetInputFileSize(const ClassicalMetadataTable* table, double* size)
{
    return getShaped(table, "IMAGE::INPUT_FILE_SIZE", kDouble, 1, size);
}
int32_t classicalMetadataSetInputFileSize(ClassicalMetadataTable* table, const double* size)
{
    return setShaped(table, "IMAGE::INPUT_FILE_SIZE", kDouble, 1, size);
}

int32_t classicalMetadataGetDataValue(const ClassicalMetadataTable* table, void* buffer)
{
    const int32_t found = classicalMetadataGetValues(table, "IMAGE::DEFAULT_DATA_VALUE", buffer);
    // Only an absent first tag leads to the second lookup; other failures are returned unchanged.
    // When both records exist, IMAGE::DEFAULT_DATA_VALUE wins.
    return found == MTAG_NOT_FOUND ? classicalMetadataGetValues(table, "IMAGE::NO_DATA_VALUE", buffer)
                                   : found;
}
int32_t classicalMetadataSetDataValue(ClassicalMetadataTable* table, const void* values, int32_t count,
                                      int32_t type)
{
    // The type picks the tag name, and the getter above searches both names, so a reader need not
    // know which one was used.
    if (type == kByte)
        return setShaped(table, "IMAGE::NO_DATA_VALUE", kByte, count, values);
    return setShaped(table, "IMAGE::DEFAULT_DATA_VALUE", type, count, values);
}

int32_t classicalMetadataGetTransparentDataValue(const ClassicalMetadataTable* table, void* buffer)
{
    return classicalMetadataGetValues(table, "IMAGE::TRANSPARENT_DATA_VALUE", buffer);
}
int32_t classicalMetadataSetTransparentDataValue(ClassicalMetadataTable* table, const void* values,
                                                 int32_t count, int32_t type)
{
    return setShaped(table, "IMAGE::TRANSPARENT_DATA_VALUE", type, count, values);
}

int32_t classicalMetadataGetInputLut(const ClassicalMetadataTable* table, uint8_t* lut, int32_t count,
                                     const int32_t* number)
{
    // These arguments are tested before the table, so a zero count gives this status even when the
    // table is null.
    if (count == 0 || !number || *number == 0)
        return MUNINITIALIZED_POINTER;
    if (const int32_t status = check(table, lut))
        return status;
    const int32_t at = classicalMetadataFind(table, "IMAGE::INPUT_LUT");
    if (at < 0)
        return MTAG_NOT_FOUND;
    const ClassicalTagRecord& record = table->records[at];
    // getShaped would demand an exact count, but here a smaller table is accepted too. With count
    // 256 the room is 768 bytes: 768 values pass and 769 are refused. The product is taken in 64
    // bits because a count of 800000000 would overflow 32 bits when tripled.
    if (classicalValueSize(record.type) != 1 || int64_t(record.numValues) > 3 * int64_t(count))
        return MTAG_NOT_FOUND;
    return classicalMetadataGetValues(table, "IMAGE::INPUT_LUT", lut);
}
int32_t classicalMetadataSetInputLut(ClassicalMetadataTable* table, const uint8_t* lut, int32_t entries)
{
    // Two dimensions, 3 bytes by entries, so 256 entries describe the 768 bytes that lut must
    // supply.
    const int32_t dims[2] = {3, entries};
    return classicalMetadataAddTag(table, "IMAGE::INPUT_LUT", kByte, 2, dims, lut);
}

// The version is three int32_t values, so the target must be an array of at least three.
int32_t classicalMetadataGetCompressionVersion(const ClassicalMetadataTable* table, int32_t* version)
{
    return getShaped(table, "IMAGE::COMPRESSION_VERSION", kSlong, 3, version);
}
int32_t classicalMetadataSetCompressionVersion(ClassicalMetadataTable* table, const int32_t* version)
{
    return setShaped(table, "IMAGE::COMPRESSION_VERSION", kSlong, 3, version);
}

int32_t classicalMetadataGetCreationDate(const ClassicalMetadataTable* table, char* text)
{
    return getShaped(table, "IMAGE::CREATION_DATE", kAscii, 1, text);
}
int32_t classicalMetadataSetCreationDate(ClassicalMetadataTable* table, const char* text)
{
    return setShaped(table, "IMAGE::CREATION_DATE", kAscii, 1, text);
}

// A ratio stored as an 8-byte double fails the size test; it is not narrowed to float.
int32_t classicalMetadataGetTargetCompressionRatio(const ClassicalMetadataTable* table, float* ratio)
{
    return getShaped(table, "IMAGE::TARGET_COMPRESSION_RATIO", kFloat, 1, ratio);
}
int32_t classicalMetadataSetTargetCompressionRatio(ClassicalMetadataTable* table, const float* ratio)
{
    return setShaped(table, "IMAGE::TARGET_COMPRESSION_RATIO", kFloat, 1, ratio);
}

int32_t classicalMetadataGetCompressionNlev(const ClassicalMetadataTable* table, uint32_t* levels)
{
    return getShaped(table, "IMAGE::COMPRESSION_NLEV", kLong, 1, levels);
}
int32_t classicalMetadataSetCompressionNlev(ClassicalMetadataTable* table, const uint32_t* levels)
{
    return setShaped(table, "IMAGE::COMPRESSION_NLEV", kLong, 1, levels);
}

int32_t classicalMetadataGetCompressionWeight(const ClassicalMetadataTable* table, float* weight)
{
    return getShaped(table, "IMAGE::COMPRESSION_WEIGHT", kFloat, 1, weight);
}
int32_t classicalMetadataSetCompressionWeight(ClassicalMetadataTable* table, const float* weight)
{
    return setShaped(table, "IMAGE::COMPRESSION_WEIGHT", kFloat, 1, weight);
}
int32_t classicalMetadataGetCompressionKweight(const ClassicalMetadataTable* table, float* weight)
{
    return getShaped(table, "IMAGE::COMPRESSION_KWEIGHT", kFloat, 1, weight);
}
int32_t classicalMetadataSetCompressionKweight(ClassicalMetadataTable* table, const float* weight)
{
    return setShaped(table, "IMAGE::COMPRESSION_KWEIGHT", kFloat, 1, weight);
}
int32_t classicalMetadataGetCompressionGamma(const ClassicalMetadataTable* table, float* gamma)
{
    return getShaped(table, "IMAGE::COMPRESSION_GAMMA", kFloat, 1, gamma);
}
int32_t classicalMetadataSetCompressionGamma(ClassicalMetadataTable* table, const float* gamma)
{
    return setShaped(table, "IMAGE::COMPRESSION_GAMMA", kFloat, 1, gamma);
}

int32_t classicalMetadataGetCompressionBlockSize(const ClassicalMetadataTable* table, uint32_t* size)
{
    return getShaped(table, "IMAGE::COMPRESSION_BLOCK_SIZE", kLong, 1, size);
}
int32_t classicalMetadataSetCompressionBlockSize(ClassicalMetadataTable* table, const uint32_t* size)
{
    return setShaped(table, "IMAGE::COMPRESSION_BLOCK_SIZE", kLong, 1, size);
}

int32_t classicalMetadataGetNoDither(const ClassicalMetadataTable* table, uint8_t* flag)
{
    return getShaped(table, "IMAGE::NO_DITHER", kByte, 1, flag);
}
int32_t classicalMetadataSetNoDither(ClassicalMetadataTable* table)
{
    const uint8_t zero = 0;
    return setShaped(table, "IMAGE::NO_DITHER", kByte, 1, &zero);
}

// The scheme comes by value, so its address is never null and only the table can be a null
// argument.
int32_t classicalMetadataSetColorScheme(ClassicalMetadataTable* table, uint32_t scheme)
{
    return setShaped(table, "IMAGE::COLOR_SCHEME", kLong, 1, &scheme);
}

int32_t classicalMetadataGetDataType(const ClassicalMetadataTable* table, uint32_t* type)
{
    return getShaped(table, "IMAGE::DATA_TYPE", kLong, 1, type);
}
int32_t classicalMetadataSetDataType(ClassicalMetadataTable* table, uint32_t type)
{
    return setShaped(table, "IMAGE::DATA_TYPE", kLong, 1, &type);
}

int32_t classicalMetadataGetGeoreference(const ClassicalMetadataTable* table, double* x, double* y,
                                         double* xResolution, double* yResolution,
                                         double* xRotation, double* yRotation)
{
    // All six targets are tested up front, the rotations included, so a null one stops the call
    // before anything is written.
    if (!x || !y || !xResolution || !yResolution || !xRotation || !yRotation)
        return MUNINITIALIZED_POINTER;
    double origin[2], resolution[2];
    int32_t status = classicalMetadataGetXYOrigin(table, &origin[0], &origin[1]);
    // The two comparisons differ on purpose: the origin getter answers exactly MSUCCESS, while a
    // resolution getter answers a slot index. An X resolution in slot 4 gives 4, which must still
    // let the Y lookup run. The first failure stays in status.
    if (status == MSUCCESS && (status = classicalMetadataGetXResolution(table, &resolution[0])) >= 0)
        status = classicalMetadataGetYResolution(table, &resolution[1]);
    if (status < 0)
        return status;
    *x = origin[0];
    *y = origin[1];
    *xResolution = resolution[0];
    *yResolution = resolution[1];
    // A rotation is one double; another shape would overrun or misread the target.
    getShaped(table, "IMAGE::X_ROTATION", kDouble, 1, xRotation);
    // Rotations are optional, so both results are dropped. getShaped leaves the target alone when
    // the tag is absent or misshapen, so callers should preset both rotations, for instance to 0.
    getShaped(table, "IMAGE::Y_ROTATION", kDouble, 1, yRotation);
    // status now holds the slot of the Y resolution, so success is returned explicitly.
    return MSUCCESS;
}

}  // namespace Nimbrel
