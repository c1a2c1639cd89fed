/*
 * Holds one typed value as raw bytes in a 64-bit payload, or as a string for text, beside a type
 * code that says how to read it back. Setters record the code together with the value, and the
 * accessors test the code before they load anything. The integer accessors pass a narrower type
 * down their own family until one accepts it or the shared bad-cast exception is thrown. In the
 * binary form the type code comes first and decides what follows.
 */
#include "mrsid/kit/metadata_value.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"

#include <cstring>

namespace Nimbrel {

namespace {

constexpr uint32_t kBadCast = makeStatus(1, 406);

// Fetched once when the module is loaded; every bad cast reports it.
const std::string& badCastText()
{
    // A null catalogue answer becomes an empty text, because a std::string cannot be built from
    // null.
    static const std::string text = [] {
        const char* catalogued = MessageCatalogue::getText(kBadCast);
        return std::string(catalogued ? catalogued : "");
    }();
    return text;
}
// Forces the fetch during static initialisation. A bad cast that happens earlier still gets its
// text, as the local static is built on first use.
[[maybe_unused]] const std::string& kLoadBadCast = badCastText();

[[noreturn]] void throwBadCast()
{
    throw Exception(badCastText());
}

// Text lengths are read in pieces no larger than this, so a length the stream cannot
// back ends in a short read rather than in a large allocation.
constexpr uint32_t kTextPiece = 4096;

}  // namespace

bool isValueType(int32_t type)
{
    // The range also turns away kTypeUnknown, which is 11, so an empty value counts as carrying
    // nothing.
    return type >= kTypeByte && type <= kTypeSLong && type != kTypeRational;
}

template <typename T>
void MetadataValue::store(T value, int32_t type)
{
    // Clears all eight payload bytes first, so a narrow value leaves no bytes of an earlier, wider
    // one behind. T must be trivially copyable and no larger than the payload.
    reset();
    std::memcpy(&m_payload, &value, sizeof(T));
    m_type = type;
}

template <typename T>
T MetadataValue::load() const
{
    // The bytes make sense only when T has the size and layout that store was given for this type
    // code, so callers test m_type first.
    T value;
    std::memcpy(&value, &m_payload, sizeof(T));
    return value;
}

// m_text keeps its old characters. They stay out of reach, because the code looks at the text only
// while the type is kTypeAscii, and setString replaces it before setting that type.
void MetadataValue::reset()
{
    m_type = kTypeUnknown;
    m_payload = 0;
}

void MetadataValue::setUint8(uint8_t value) { store(value, kTypeByte); }
void MetadataValue::setUint16(uint16_t value) { store(value, kTypeShort); }
void MetadataValue::setUint32(uint32_t value) { store(value, kTypeLong); }
void MetadataValue::setFloat(float value) { store(value, kTypeFloat); }
void MetadataValue::setDouble(double value) { store(value, kTypeDouble); }
void MetadataValue::setInt8(int8_t value) { store(value, kTypeSByte); }
void MetadataValue::setInt16(int16_t value) { store(value, kTypeSShort); }
void MetadataValue::setInt32(int32_t value) { store(value, kTypeSLong); }

void MetadataValue::setString(const char* value)
{
    reset();
    m_text = value ? value : "";
    m_type = kTypeAscii;
}

uint8_t MetadataValue::asUint8() const
{
    if (m_type != kTypeByte)
        throwBadCast();
    return load<uint8_t>();
}

uint16_t MetadataValue::asUint16() const
{
    return m_type == kTypeShort ? load<uint16_t>() : asUint8();
}

uint32_t MetadataValue::asUint32() const
{
    // A type other than the 32-bit one falls through to the next narrower accessor. A 200 stored
    // by setUint8 passes through asUint16 to asUint8 and comes back as 200; a signed byte reaches
    // asUint8 too and throws there.
    return m_type == kTypeLong ? load<uint32_t>() : asUint16();
}

int8_t MetadataValue::asInt8() const
{
    if (m_type != kTypeSByte)
        throwBadCast();
    return load<int8_t>();
}

int16_t MetadataValue::asInt16() const
{
    return m_type == kTypeSShort ? load<int16_t>() : asInt8();
}

int32_t MetadataValue::asInt32() const
{
    return m_type == kTypeSLong ? load<int32_t>() : asInt16();
}

const char* MetadataValue::asString() const
{
    if (m_type != kTypeAscii)
        throwBadCast();
    // The pointer refers to m_text, so it must not be used after the text is replaced or the value
    // destroyed.
    return m_text.c_str();
}

double MetadataValue::toDouble() const
{
    // Each numeric type converts without loss, 32-bit integers included. Text and empty values end
    // in the bad cast.
    switch (m_type) {
    case kTypeByte: return load<uint8_t>();
    case kTypeShort: return load<uint16_t>();
    case kTypeLong: return load<uint32_t>();
    case kTypeFloat: return load<float>();
    case kTypeDouble: return load<double>();
    case kTypeSByte: return load<int8_t>();
    case kTypeSShort: return load<int16_t>();
    case kTypeSLong: return load<int32_t>();
    default: throwBadCast();
    }
}

double MetadataValue::asDouble() const
{
    return m_type == kTypeDouble ? load<double>() : toDouble();
}

bool MetadataValue::operator==(const MetadataValue& other) const
{
    // The codes must match exactly: a byte 5 and a short 5 are different values.
    if (m_type != other.m_type || !isValueType(m_type))
        return false;
    switch (m_type) {
    case kTypeByte: return load<uint8_t>() == other.load<uint8_t>();
    case kTypeShort: return load<uint16_t>() == other.load<uint16_t>();
    case kTypeLong: return load<uint32_t>() == other.load<uint32_t>();
    case kTypeAscii: return m_text == other.m_text;
    // Compared as numbers, not as payload bits: 0.0 equals -0.0, and a NaN does not even equal
    // itself.
    case kTypeFloat: return load<float>() == other.load<float>();
    case kTypeDouble: return load<double>() == other.load<double>();
    case kTypeSByte: return load<int8_t>() == other.load<int8_t>();
    case kTypeSShort: return load<int16_t>() == other.load<int16_t>();
    default: return load<int32_t>() == other.load<int32_t>();
    }
}

void writeMetadataText(std::ostream& out, const std::string& text)
{
    // "abc" goes out as the length 4 and four bytes, the empty text as the length 1 and a single
    // NUL.
    writeValue(static_cast<uint32_t>(text.size() + 1), out, BigEndian);
    out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
    if (out.fail())
        throw IOException();
}

std::string readMetadataText(std::istream& in)
{
    const auto length = readValue<uint32_t>(in, "", BigEndian);
    std::string bytes;
    while (bytes.size() < length) {
        // A length of 10000 is read as 4096, 4096 and 1808 bytes; a failed piece throws and the
        // bytes gathered so far are dropped.
        const size_t piece = std::min<size_t>(kTextPiece, length - bytes.size());
        const size_t at = bytes.size();
        bytes.resize(at + piece);
        in.read(bytes.data() + at, static_cast<std::streamsize>(piece));
        if (in.fail())
            throw IOException();
    }
    // A length of 0, or characters without their NUL, still give a proper text.
    return std::string(bytes.c_str());
}

std::ostream& MetadataValue::write(std::ostream& out, ByteOrder order) const
{
    // An empty value is complete with this byte, since the switch adds nothing for it.
    writeValue(static_cast<signed char>(m_type), out, order);
    switch (m_type) {
    case kTypeByte: writeValue(load<uint8_t>(), out, order); break;
    case kTypeShort: writeValue(load<uint16_t>(), out, order); break;
    case kTypeLong: writeValue(load<uint32_t>(), out, order); break;
    case kTypeAscii: writeMetadataText(out, m_text); break;
    // Floats and doubles travel as integers of the same width holding their raw bits. read stores
    // those bits back under the floating type, so the pattern survives exactly.
    case kTypeFloat: writeValue(load<uint32_t>(), out, order); break;
    case kTypeDouble: writeValue(load<uint64_t>(), out, order); break;
    case kTypeSByte: writeValue(static_cast<signed char>(load<int8_t>()), out, order); break;
    case kTypeSShort: writeValue(load<int16_t>(), out, order); break;
    case kTypeSLong: writeValue(load<int32_t>(), out, order); break;
    default: break;
    }
    return out;
}

std::istream& MetadataValue::read(std::istream& in, ByteOrder order)
{
    // Read as signed, so a byte above 127 turns negative and matches no case.
    const auto type = readValue<signed char>(in, "", order);
    switch (type) {
    case kTypeByte: setUint8(readValue<uint8_t>(in, "", order)); break;
    case kTypeShort: setUint16(readValue<uint16_t>(in, "", order)); break;
    case kTypeLong: setUint32(readValue<uint32_t>(in, "", order)); break;
    case kTypeAscii: {
        const std::string text = readMetadataText(in);
        setString(text.c_str());
        break;
    }
    case kTypeFloat: store(readValue<uint32_t>(in, "", order), kTypeFloat); break;
    case kTypeDouble: store(readValue<uint64_t>(in, "", order), kTypeDouble); break;
    case kTypeSByte: setInt8(readValue<signed char>(in, "", order)); break;
    case kTypeSShort: setInt16(readValue<int16_t>(in, "", order)); break;
    case kTypeSLong: setInt32(readValue<int32_t>(in, "", order)); break;
    default: break;
    }
    return in;
}

// The results are string literals, so the pointers stay valid for the whole run. kTypeRational
// gives "Unknown" as well.
const char* metadataTypeName(int32_t type)
{
    switch (type) {
    case kTypeByte: return "unsigned char";
    case kTypeShort: return "unsigned short";
    case kTypeLong: return "unsigned long";
    case kTypeAscii: return "ascii string";
    case kTypeFloat: return "float";
    case kTypeDouble: return "double";
    case kTypeSByte: return "signed char";
    case kTypeSShort: return "signed short";
    case kTypeSLong: return "signed long";
    default: return "Unknown";
    }
}

std::string metadataTypeName(const MetadataValue& value)
{
    return metadataTypeName(value.getType());
}

}  // namespace Nimbrel
