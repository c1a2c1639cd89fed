/*
 * Holds the georeference record in memory and moves it to and from a stream. A flag byte comes
 * first and tells which optional parts follow, in the fixed order extent, zone number, transparent
 * pixel, background pixel; read and write must keep to the same order. Each part has its own
 * presence flag beside its value, and the setters raise the flag as they store. The pixels are
 * separate objects owned by the record, and they transfer themselves as band count, type and
 * values.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"

#include "mrsid/nb_lib_mg3kernel/mg3_big_endian.h"

#include <cstring>

namespace Nimbrel {

namespace {

// Shared by read and write. Together the four bits make 15, the limit that read checks, so a
// further flag would have to raise that limit as well.
constexpr uint8_t kGeoData = 0x01;
constexpr uint8_t kZNumber = 0x02;
constexpr uint8_t kTransPixel = 0x04;
constexpr uint8_t kBackPixel = 0x08;

std::unique_ptr<Mg3PixelValue> copyOf(const std::unique_ptr<Mg3PixelValue>& pixel)
{
    // A null pixel stays null, so the copy keeps the difference between no pixel and an empty one.
    return pixel ? std::make_unique<Mg3PixelValue>(*pixel) : nullptr;
}

void store(std::unique_ptr<Mg3PixelValue>& slot, const Mg3PixelValue& pixel)
{
    // Assigns into an existing object instead of replacing it, so a pointer obtained earlier from
    // transPixel or backPixel stays valid and sees the new value.
    if (slot)
        *slot = pixel;
    else
        slot = std::make_unique<Mg3PixelValue>(pixel);
}

int32_t readPixel(KernelStream& stream, std::unique_ptr<Mg3PixelValue>& slot)
{
    // Replaces the object, so pointers handed out earlier dangle after a read. The slot is filled
    // before the transfer, and a failed read leaves a partial pixel in it.
    slot = std::make_unique<Mg3PixelValue>();
    return slot->read(stream);
}

int32_t writePixel(KernelStream& stream, const std::unique_ptr<Mg3PixelValue>& slot)
{
    // A flag set without a record writes an empty pixel, so the flags stay true.
    return slot ? slot->write(stream) : Mg3PixelValue().write(stream);
}

}  // namespace

Mg3PixelValue::Mg3PixelValue(const void* values, uint16_t count, Mg3DataType type)
{
    set(values, count, type);
}

void Mg3PixelValue::set(const void* values, uint16_t count, Mg3DataType type)
{
    // Both vectors are emptied first, so at most one of them ever holds values. The write and
    // comparison methods rely on that when they handle both without looking at the type.
    m_bytes.clear();
    m_words.clear();
    m_count = count;
    m_type = type;
    if (type == Mg3DataType::kUint8) {
        // Sized and zeroed even when values is null; read uses this to get a buffer of the right
        // length before filling it.
        m_bytes.assign(count, 0);
        if (values && count)
            std::memcpy(m_bytes.data(), values, count);
    } else if (type == Mg3DataType::kUint16) {
        m_words.assign(count, 0);
        if (values && count)
            std::memcpy(m_words.data(), values, count * sizeof(uint16_t));
    }
}

void Mg3PixelValue::clear()
{
    m_bytes.clear();
    m_words.clear();
    m_count = 0;
    m_type = Mg3DataType::kNone;
}

const void* Mg3PixelValue::values() const
{
    // Null also for a UINT8 or UINT16 pixel of zero bands. The pointer leads into the vector, so
    // it lasts only until the pixel is next set, cleared, read or assigned.
    if (m_type == Mg3DataType::kUint8 && !m_bytes.empty())
        return m_bytes.data();
    if (m_type == Mg3DataType::kUint16 && !m_words.empty())
        return m_words.data();
    return nullptr;
}

bool Mg3PixelValue::operator==(const Mg3PixelValue& other) const
{
    if (m_type != other.m_type || m_count != other.m_count)
        return false;
    // With no values to compare, a nonzero count is treated as unequal, so a pixel of another type
    // with 3 bands does not even equal itself.
    if (!carriesValues())
        return m_count == 0;
    return m_bytes == other.m_bytes && m_words == other.m_words;
}

int32_t Mg3PixelValue::read(KernelStream& stream)
{
    uint16_t count;
    uint8_t type;
    if (!mg3Read(stream, count) || !mg3Read(stream, type))
        return Mg3Status::kReadFailure;
    set(nullptr, count, Mg3DataType(type));
    // Single bytes can be fetched as one block. The count test skips the stream for an empty
    // pixel, whose vector may have no buffer.
    if (m_type == Mg3DataType::kUint8) {
        if (count && stream.read(m_bytes.data(), count) != count)
            return Mg3Status::kReadFailure;
    } else if (m_type == Mg3DataType::kUint16) {
        // Words go one by one through mg3Read, the counterpart of mg3Write in the write method,
        // rather than as a raw block. For any other type no value bytes are consumed, though the
        // count is kept.
        for (auto& word : m_words)
            if (!mg3Read(stream, word))
                return Mg3Status::kReadFailure;
    }
    return Mg3Status::kSuccess;
}

int32_t Mg3PixelValue::write(KernelStream& stream) const
{
    if (!mg3Write(stream, m_count) || !mg3Write(stream, uint8_t(m_type)))
        return Mg3Status::kWriteFailure;
    // No test of the type is needed: at most one of the two loops has anything to do, and neither
    // has for a type without values.
    for (const uint8_t byte : m_bytes)
        if (!mg3Write(stream, byte))
            return Mg3Status::kWriteFailure;
    for (const uint16_t word : m_words)
        if (!mg3Write(stream, word))
            return Mg3Status::kWriteFailure;
    return Mg3Status::kSuccess;
}

std::string Mg3PixelValue::dump() const
{
    std::string text = mg3DumpLine("  numBands", m_count);
    text += mg3DumpLine("  datatype", mg3DataTypeName(m_type));
    for (std::size_t i = 0; i < m_bytes.size(); ++i)
        text += mg3DumpLine("   transDataValue", int32_t(i), m_bytes[i]);
    for (std::size_t i = 0; i < m_words.size(); ++i)
        text += mg3DumpLine("   transDataValue", int32_t(i), m_words[i]);
    return text;
}

// Flags are copied as they stand and pixels are duplicated, so two records never share a pixel
// object.
Mg3GeoInfo::Mg3GeoInfo(const Mg3GeoInfo& other)
    : m_hasGeoData(other.m_hasGeoData), m_xUL(other.m_xUL), m_yUL(other.m_yUL),
      m_xLR(other.m_xLR), m_yLR(other.m_yLR), m_xRes(other.m_xRes), m_yRes(other.m_yRes),
      m_hasTransPixel(other.m_hasTransPixel), m_transPixel(copyOf(other.m_transPixel)),
      m_hasBackPixel(other.m_hasBackPixel), m_backPixel(copyOf(other.m_backPixel)),
      m_hasZNumber(other.m_hasZNumber), m_zNumber(other.m_zNumber)
{
}

Mg3GeoInfo& Mg3GeoInfo::operator=(const Mg3GeoInfo& other)
{
    if (this != &other) {
        // The allocations happen in this temporary. If one throws, the target is still unchanged,
        // and the moves below cannot fail.
        Mg3GeoInfo copy(other);
        m_hasGeoData = copy.m_hasGeoData;
        m_xUL = copy.m_xUL;
        m_yUL = copy.m_yUL;
        m_xLR = copy.m_xLR;
        m_yLR = copy.m_yLR;
        m_xRes = copy.m_xRes;
        m_yRes = copy.m_yRes;
        m_hasTransPixel = copy.m_hasTransPixel;
        m_transPixel = std::move(copy.m_transPixel);
        m_hasBackPixel = copy.m_hasBackPixel;
        m_backPixel = std::move(copy.m_backPixel);
        m_hasZNumber = copy.m_hasZNumber;
        m_zNumber = copy.m_zNumber;
    }
    return *this;
}

Mg3GeoInfo::~Mg3GeoInfo() = default;

void Mg3GeoInfo::setExtent(double xUL, double yUL, double xLR, double yLR, double xRes,
                           double yRes)
{
    m_xUL = xUL;
    m_yUL = yUL;
    m_xLR = xLR;
    m_yLR = yLR;
    m_xRes = xRes;
    m_yRes = yRes;
    m_hasGeoData = true;
}

void Mg3GeoInfo::getExtent(double& xUL, double& yUL, double& xLR, double& yLR, double& xRes,
                           double& yRes) const
{
    // Handed out whether or not the flag is set; a record that never had an extent gives six
    // zeros, so check hasGeoData first.
    xUL = m_xUL;
    yUL = m_yUL;
    xLR = m_xLR;
    yLR = m_yLR;
    xRes = m_xRes;
    yRes = m_yRes;
}

void Mg3GeoInfo::setZNumber(uint32_t zone)
{
    m_zNumber = zone;
    m_hasZNumber = true;
}

void Mg3GeoInfo::setTransPixel(const Mg3PixelValue& pixel)
{
    // The flag is raised only after the pixel is stored, so a failed allocation does not leave a
    // flag newly set without a pixel.
    store(m_transPixel, pixel);
    m_hasTransPixel = true;
}

void Mg3GeoInfo::setBackPixel(const Mg3PixelValue& pixel)
{
    store(m_backPixel, pixel);
    m_hasBackPixel = true;
}

int32_t Mg3GeoInfo::read(KernelStream& stream)
{
    uint8_t flags;
    if (!mg3Read(stream, flags))
        return Mg3Status::kReadFailure;
    // Set before the check of the range and before any part is read, so after a failure the flags
    // may announce parts that never arrived. Flags of 5, for example, announce an extent and a
    // transparent pixel.
    m_hasGeoData = flags & kGeoData;
    m_hasZNumber = flags & kZNumber;
    m_hasTransPixel = flags & kTransPixel;
    m_hasBackPixel = flags & kBackPixel;
    if (flags > 15)
        return Mg3Status::kBadGeoFlags;
    if (m_hasGeoData) {
        // The list fixes the order of the values in the stream and must equal the one in write.
        for (double* value : {&m_xUL, &m_yUL, &m_xLR, &m_yLR, &m_xRes, &m_yRes})
            if (!mg3Read(stream, *value))
                return Mg3Status::kReadFailure;
    }
    if (m_hasZNumber && !mg3Read(stream, m_zNumber))
        return Mg3Status::kReadFailure;
    if (m_hasTransPixel) {
        if (const int32_t status = readPixel(stream, m_transPixel))
            return status;
    }
    if (m_hasBackPixel)
        return readPixel(stream, m_backPixel);
    return Mg3Status::kSuccess;
}

int32_t Mg3GeoInfo::write(KernelStream& stream) const
{
    // Built from the presence flags, not from the pointers, so the byte agrees with the parts
    // written below.
    const uint8_t flags = uint8_t((m_hasGeoData ? kGeoData : 0) | (m_hasZNumber ? kZNumber : 0) |
                                  (m_hasTransPixel ? kTransPixel : 0) |
                                  (m_hasBackPixel ? kBackPixel : 0));
    if (!mg3Write(stream, flags))
        return Mg3Status::kWriteFailure;
    if (m_hasGeoData) {
        for (const double value : {m_xUL, m_yUL, m_xLR, m_yLR, m_xRes, m_yRes})
            if (!mg3Write(stream, value))
                return Mg3Status::kWriteFailure;
    }
    if (m_hasZNumber && !mg3Write(stream, m_zNumber))
        return Mg3Status::kWriteFailure;
    // Goes by the flag alone; writePixel copes with a null pointer, so the reader still finds the
    // pixel that the flag promises.
    if (m_hasTransPixel) {
        if (const int32_t status = writePixel(stream, m_transPixel))
            return status;
    }
    if (m_hasBackPixel)
        return writePixel(stream, m_backPixel);
    return Mg3Status::kSuccess;
}

std::string Mg3GeoInfo::dump() const
{
    std::string text = mg3DumpLine("  hasGeoData", m_hasGeoData);
    if (m_hasGeoData) {
        text += mg3DumpLine("    xUL", m_xUL);
        text += mg3DumpLine("    yUL", m_yUL);
        text += mg3DumpLine("    xLR", m_xLR);
        text += mg3DumpLine("    yLR", m_yLR);
        text += mg3DumpLine("    xRes", m_xRes);
        text += mg3DumpLine("    yRes", m_yRes);
    }
    text += mg3DumpLine("  hasZNumber", m_hasZNumber);
    if (m_hasZNumber)
        text += mg3DumpLine("    zNumber", m_zNumber);
    text += mg3DumpLine("  hasTransPixel", m_hasTransPixel);
    // Both tests are needed: a read that fails in the extent can leave the flag set while the
    // pointer is still null.
    if (m_hasTransPixel && m_transPixel)
        text += m_transPixel->dump();
    text += mg3DumpLine("  hasBackPixel", m_hasBackPixel);
    if (m_hasBackPixel && m_backPixel)
        text += m_backPixel->dump();
    return text;
}

}  // namespace Nimbrel
