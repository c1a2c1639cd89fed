#pragma once
// One typed metadata value: an integer, float, double or text, or nothing at all. The
// type codes are shared with the classical tag records.

#include "mrsid/kit/byte_order.h"

#include <cstdint>
#include <string>

namespace Nimbrel {

enum MetadataType : int32_t {
    kTypeByte = 1,
    kTypeShort = 2,
    kTypeLong = 3,
    kTypeRational = 4,
    kTypeAscii = 5,
    kTypeFloat = 6,
    kTypeDouble = 7,
    kTypeSByte = 8,
    kTypeSShort = 9,
    kTypeSLong = 10,
    kTypeUnknown = 11,
};

// True for the types that carry a value (every code 1 to 10 but 4).
bool isValueType(int32_t type);

class MetadataValue final : public StreamWritable, public StreamReadable {
public:
    MetadataValue() = default;
    explicit MetadataValue(uint8_t value) { setUint8(value); }
    explicit MetadataValue(uint16_t value) { setUint16(value); }
    explicit MetadataValue(uint32_t value) { setUint32(value); }
    explicit MetadataValue(const char* value) { setString(value); }
    explicit MetadataValue(float value) { setFloat(value); }
    explicit MetadataValue(double value) { setDouble(value); }
    explicit MetadataValue(int8_t value) { setInt8(value); }
    explicit MetadataValue(int16_t value) { setInt16(value); }
    explicit MetadataValue(int32_t value) { setInt32(value); }
    MetadataValue(const MetadataValue&) = default;
    MetadataValue& operator=(const MetadataValue&) = default;
    ~MetadataValue() = default;

    void reset();
    void setUint8(uint8_t value);
    void setUint16(uint16_t value);
    void setUint32(uint32_t value);
    // A null text stores the empty text.
    void setString(const char* value);
    void setFloat(float value);
    void setDouble(double value);
    void setInt8(int8_t value);
    void setInt16(int16_t value);
    void setInt32(int32_t value);

    int32_t getType() const { return m_type; }

    // Each throws the bad-cast exception for a type it does not accept; the unsigned
    // and signed families widen within themselves only.
    uint8_t asUint8() const;
    uint16_t asUint16() const;
    uint32_t asUint32() const;
    int8_t asInt8() const;
    int16_t asInt16() const;
    int32_t asInt32() const;
    const char* asString() const;
    double toDouble() const;
    double asDouble() const;

    // Equal types of a value-carrying type and equal payloads; empty values equal nothing.
    bool operator==(const MetadataValue& other) const;

    std::ostream& write(std::ostream& out, ByteOrder order) const override;
    // An unknown type byte reads nothing more and leaves the value as it was.
    std::istream& read(std::istream& in, ByteOrder order) override;

private:
    template <typename T>
    void store(T value, int32_t type);
    template <typename T>
    T load() const;

    uint64_t m_payload = 0;
    std::string m_text;
    int32_t m_type = kTypeUnknown;
};

// The display name of the value's type ("unsigned char", "ascii string", "Unknown" ...).
std::string metadataTypeName(const MetadataValue& value);
const char* metadataTypeName(int32_t type);

// Texts of the binary form: a big-endian length counting the NUL, then the characters
// and the NUL. Reading takes the characters up to the first NUL; memory grows only with
// the bytes actually read.
void writeMetadataText(std::ostream& out, const std::string& text);
std::string readMetadataText(std::istream& in);

}  // namespace Nimbrel
