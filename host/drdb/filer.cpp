/*
 * Keeps drawing data in memory as typed items, in two forms. The drawing filer packs each value
 * into a byte stream behind a one-byte tag, and a read must ask for the same types in the same
 * order. The exchange filer keeps a list of items, each with a group code whose value type comes
 * from drdbDxfValueType. In both, writes funnel through one routine (put or add), and a failure
 * there or in a read stays in status_, so later items are refused until the status is reset.
 */
#include "host/drdb/filer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/drdb/database_p.h"
#include "host/drdb/drawing_file_p.h"
#include "host/drdb/output.h"
#include "host/drdb/rx_builtin_p.h"

namespace {

// Item tags of the drawing filers' streams.
enum Tag : std::uint8_t {
    // The values run on from 1 in this order and are stored in the stream, so inserting a tag in
    // the middle renumbers those after it and makes bytes written earlier unreadable.
    kInt8 = 1, kUInt8, kInt16, kUInt16, kInt32, kUInt32, kBool, kDouble, kString, kBytes,
    kPoint2d, kPoint3d, kVector2d, kVector3d, kHardPointer, kSoftPointer, kHardOwner,
    kSoftOwner, kAddress,
};

}  // namespace

DrDbDwgFiler::~DrDbDwgFiler() = default;
DrRxClass* DrDbDwgFiler::isA() const { return desc(); }
DrRxClass* DrDbDwgFiler::desc() { return drrx::builtinClass("DrDbDwgFiler", "DrRxObject"); }

DrDbDwgMemoryFiler::DrDbDwgMemoryFiler(DrDb::FilerType type, int dwgVersion)
    : type_(type), version_(dwgVersion)
{
}
DrDbDwgMemoryFiler::~DrDbDwgMemoryFiler() = default;

void DrDbDwgMemoryFiler::setBytes(std::vector<std::uint8_t> bytes)
{
    // New bytes start a fresh read: the position returns to the first tag and an earlier failure
    // is forgotten, since it concerned the old contents.
    bytes_ = std::move(bytes);
    position_ = 0;
    status_ = Drft::eOk;
}

Drft::ErrorStatus DrDbDwgMemoryFiler::put(std::uint8_t tag, const void* payload, size_t size)
{
    if (status_ != Drft::eOk)
        return status_;
    // Taken before anything is appended, so a fault leaves the stream ending on a whole item. The
    // test relies on eOk being zero.
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::filerItem))
        return status_ = fault;
    // An item is its tag followed directly by the payload in the machine's own byte order, without
    // padding: a 32-bit integer takes 1 + 4 = 5 bytes.
    bytes_.push_back(tag);
    const auto* p = static_cast<const std::uint8_t*>(payload);
    bytes_.insert(bytes_.end(), p, p + size);
    return Drft::eOk;
}

// A read of another type than the next item, or past the end, fails and keeps failing:
// what follows a misread item cannot be trusted.
Drft::ErrorStatus DrDbDwgMemoryFiler::take(std::uint8_t tag, void* payload, size_t size)
{
    if (status_ != Drft::eOk)
        return status_;
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::filerItem))
        return status_ = fault;
    // The order matters: the first test guarantees at least one byte is left, which makes the tag
    // readable and keeps the unsigned subtraction from wrapping. With 5 bytes left, 4 follow the
    // tag, so an Int32 fits and a Double does not.
    if (position_ >= bytes_.size() || bytes_[position_] != tag || bytes_.size() - position_ - 1 < size)
        return status_ = Drft::eFilerError;
    std::memcpy(payload, bytes_.data() + position_ + 1, size);
    position_ += 1 + size;
    return Drft::eOk;
}

// An item of a count and that many bytes; the count must fit in what the stream holds.
Drft::ErrorStatus DrDbDwgMemoryFiler::takeCounted(std::uint8_t tag, std::vector<std::uint8_t>& payload)
{
    if (status_ != Drft::eOk)
        return status_;
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::filerItem))
        return status_ = fault;
    std::uint32_t count = 0;
    // Same order of tests as in take, but only the count itself is known to be needed so far.
    if (position_ >= bytes_.size() || bytes_[position_] != tag || bytes_.size() - position_ - 1 < sizeof count)
        return status_ = Drft::eFilerError;
    std::memcpy(&count, bytes_.data() + position_ + 1, sizeof count);
    const size_t start = position_ + 1 + sizeof count;
    // The count comes from the stream, so it is compared with the bytes really left before
    // anything is allocated or copied. For the text "abc" at position 0, start is 5 and the count
    // 3, and the position ends at 8.
    if (bytes_.size() - start < count)
        return status_ = Drft::eFilerError;
    payload.assign(bytes_.begin() + std::ptrdiff_t(start), bytes_.begin() + std::ptrdiff_t(start + count));
    position_ = start + count;
    return Drft::eOk;
}

// Builds the payload that takeCounted reads back: a 4-byte length, then the data. "abc" gives 7
// bytes, and put adds the tag in front. With a length of 0 the data pointer is not touched and may
// be null.
static std::vector<std::uint8_t> counted(const void* data, std::uint32_t length)
{
    std::vector<std::uint8_t> out(sizeof length + length);
    std::memcpy(out.data(), &length, sizeof length);
    if (length)
        std::memcpy(out.data() + sizeof length, data, length);
    return out;
}

Drft::ErrorStatus DrDbDwgMemoryFiler::writeString(const char* text)
{
    // A null text is stored as an empty string, so a reader cannot tell the two apart. The
    // terminating zero is not stored.
    const std::vector<std::uint8_t> item = counted(text ? text : "", std::uint32_t(text ? std::strlen(text) : 0));
    return put(kString, item.data(), item.size());
}

Drft::ErrorStatus DrDbDwgMemoryFiler::readString(char** text)
{
    std::vector<std::uint8_t> payload;
    if (takeCounted(kString, payload) != Drft::eOk)
        return status_;
    // The caller receives a newly allocated string. With a null text the item is still consumed,
    // which lets a reader skip it.
    if (text && !(*text = drutNewString(std::string(payload.begin(), payload.end()).c_str())))
        return status_ = Drft::eOutOfMemory;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDwgMemoryFiler::writeBytes(const void* buffer, std::uint32_t length)
{
    if (!buffer && length)
        return status_ = Drft::eInvalidInput;
    const std::vector<std::uint8_t> item = counted(buffer, length);
    return put(kBytes, item.data(), item.size());
}

// The reader names the length it expects; a block of another length is a misread.
Drft::ErrorStatus DrDbDwgMemoryFiler::readBytes(void* buffer, std::uint32_t length)
{
    // takeCounted moves past the block before its length can be compared, so the start is kept to
    // put the position back on the tag after a mismatch.
    const size_t start = position_;
    std::vector<std::uint8_t> payload;
    if (takeCounted(kBytes, payload) != Drft::eOk)
        return status_;
    if (payload.size() != length) {
        position_ = start;
        return status_ = Drft::eFilerError;
    }
    if (length)
        std::memcpy(buffer, payload.data(), length);
    return Drft::eOk;
}

// Defines the write and read pair of one plain value. The read goes through a local, so the
// caller's variable keeps its old value when take fails, and a null pointer skips the item. The
// tag must differ for each type: Int32 and UInt32 have the same size, and only the tag tells them
// apart.
#define DR_SCALAR_ITEM(Name, Type, TagName)                                          \
    Drft::ErrorStatus DrDbDwgMemoryFiler::write##Name(Type value)                    \
    {                                                                                \
        return put(TagName, &value, sizeof value);                                   \
    }                                                                                \
    Drft::ErrorStatus DrDbDwgMemoryFiler::read##Name(Type* value)                    \
    {                                                                                \
        Type read{};                                                                 \
        if (take(TagName, &read, sizeof read) == Drft::eOk && value)                 \
            *value = read;                                                           \
        return status_;                                                              \
    }
DR_SCALAR_ITEM(Int8, std::int8_t, kInt8)
DR_SCALAR_ITEM(UInt8, std::uint8_t, kUInt8)
DR_SCALAR_ITEM(Int16, std::int16_t, kInt16)
DR_SCALAR_ITEM(UInt16, std::uint16_t, kUInt16)
DR_SCALAR_ITEM(Int32, std::int32_t, kInt32)
DR_SCALAR_ITEM(UInt32, std::uint32_t, kUInt32)
DR_SCALAR_ITEM(Double, double, kDouble)
#undef DR_SCALAR_ITEM

Drft::ErrorStatus DrDbDwgMemoryFiler::writeBool(bool value)
{
    // Stored as a byte of 0 or 1, so the item's size does not depend on how the compiler lays out
    // a bool.
    const std::uint8_t byte = value ? 1 : 0;
    return put(kBool, &byte, 1);
}
Drft::ErrorStatus DrDbDwgMemoryFiler::readBool(bool* value)
{
    std::uint8_t byte = 0;
    if (take(kBool, &byte, 1) == Drft::eOk && value)
        *value = byte != 0;
    return status_;
}

// Decides at compile time whether a geometry type has two or three coordinates by asking if it has
// a member z. The same count sizes both the write and the read, so the two cannot drift apart.
template <typename T>
static constexpr size_t dimensions()
{
    if constexpr (requires(T v) { v.z; })
        return 3;
    else
        return 2;
}

template <typename T>
static void toValues(const T& value, double* v)
{
    v[0] = value.x, v[1] = value.y;
    if constexpr (dimensions<T>() == 3)
        v[2] = value.z;
}

template <typename T>
static void fromValues(const double* v, T& value)
{
    value.x = v[0], value.y = v[1];
    if constexpr (dimensions<T>() == 3)
        value.z = v[2];
}

// The pair for points and vectors. Only the coordinates the type has are stored: a 2d item takes 1
// + 16 = 17 bytes, a 3d one 25. As with plain values, the target is set only after a successful
// take.
#define DR_GEOMETRY_ITEM(Name, Type, TagName)                                        \
    Drft::ErrorStatus DrDbDwgMemoryFiler::write##Name(const Type& value)             \
    {                                                                                \
        double v[3] = {};                                                            \
        toValues(value, v);                                                          \
        return put(TagName, v, dimensions<Type>() * sizeof(double));                 \
    }                                                                                \
    Drft::ErrorStatus DrDbDwgMemoryFiler::read##Name(Type* value)                    \
    {                                                                                \
        double v[3] = {};                                                            \
        if (take(TagName, v, dimensions<Type>() * sizeof(double)) == Drft::eOk && value) \
            fromValues(v, *value);                                                   \
        return status_;                                                              \
    }
DR_GEOMETRY_ITEM(Point2d, DrGePoint2d, kPoint2d)
DR_GEOMETRY_ITEM(Point3d, DrGePoint3d, kPoint3d)
DR_GEOMETRY_ITEM(Vector2d, DrGeVector2d, kVector2d)
DR_GEOMETRY_ITEM(Vector3d, DrGeVector3d, kVector3d)
#undef DR_GEOMETRY_ITEM

Drft::ErrorStatus DrDbDwgMemoryFiler::putId(std::uint8_t tag, DrDbObjectId id)
{
    // An id travels as its 32-bit serial number, and takeId rebuilds the id from it. The tag
    // records the kind of reference, so an id written as a hard pointer cannot be read as a soft
    // one.
    const std::uint32_t serial = id.serial();
    return put(tag, &serial, sizeof serial);
}

Drft::ErrorStatus DrDbDwgMemoryFiler::takeId(std::uint8_t tag, DrDbObjectId* id)
{
    std::uint32_t serial = 0;
    if (take(tag, &serial, sizeof serial) == Drft::eOk && id)
        *id = DrDbObjectId(serial);
    return status_;
}

#define DR_ID_ITEM(Name, TagName)                                                    \
    Drft::ErrorStatus DrDbDwgMemoryFiler::write##Name(DrDbObjectId id)               \
    {                                                                                \
        return putId(TagName, id);                                                   \
    }                                                                                \
    Drft::ErrorStatus DrDbDwgMemoryFiler::read##Name(DrDbObjectId* id)               \
    {                                                                                \
        return takeId(TagName, id);                                                  \
    }
DR_ID_ITEM(HardPointerId, kHardPointer)
DR_ID_ITEM(SoftPointerId, kSoftPointer)
DR_ID_ITEM(HardOwnershipId, kHardOwner)
DR_ID_ITEM(SoftOwnershipId, kSoftOwner)
#undef DR_ID_ITEM

Drft::ErrorStatus DrDbDwgMemoryFiler::writeAddress(const void* address)
{
    // Stores the pointer value, not what it points to, so it means something only within the same
    // process and while the object lives.
    return put(kAddress, &address, sizeof address);
}
Drft::ErrorStatus DrDbDwgMemoryFiler::readAddress(void** address)
{
    void* read = nullptr;
    if (take(kAddress, &read, sizeof read) == Drft::eOk && address)
        *address = read;
    return status_;
}

// ---- exchange filer -------------------------------------------------------------------

short drdbDxfValueType(int code)
{
    struct Range {
        int first, last;
        short type;
    };
    // Both ends of a range are included, and no two ranges overlap, so their order does not
    // matter. Code 75 falls in 60 to 79 and gives RTSHORT; code 85 lies in a gap and gives RTNONE.
    static constexpr Range kRanges[] = {
        {0, 9, RTSTR},        {10, 39, RT3DPOINT},  {40, 59, RTREAL},     {60, 79, RTSHORT},
        {90, 99, RTLONG},     {100, 102, RTSTR},    {105, 105, RTSTR},    {110, 139, RT3DPOINT},
        {140, 149, RTREAL},   {170, 179, RTSHORT},  {210, 239, RT3DPOINT}, {270, 289, RTSHORT},
        {290, 299, kDxfValueBool},
        {300, 309, RTSTR},    {310, 319, kResbufBinaryChunk}, {320, 369, RTENAME},
        {370, 389, RTSHORT},  {390, 399, RTENAME},  {400, 409, RTSHORT},  {410, 419, RTSTR},
        {420, 429, RTLONG},   {430, 439, RTSTR},    {440, 459, RTLONG},   {460, 469, RTREAL},
        {470, 479, RTSTR},    {480, 481, RTENAME},  {999, 999, RTSTR},    {1000, 1003, RTSTR},
        {1004, 1004, kResbufBinaryChunk}, {1005, 1005, RTSTR}, {1010, 1013, RT3DPOINT},
        {1040, 1042, RTREAL}, {1070, 1070, RTSHORT}, {1071, 1071, RTLONG},
    };
    // The command language's own types (an xrecord's chain) name their kind themselves.
    if (code >= RTNONE && code <= RTT)
        return short(code);
    for (const Range& range : kRanges)
        if (code >= range.first && code <= range.last)
            return range.type;
    // No typed writer passes RTNONE as its type, and writeItem refuses it, so a code outside the
    // table cannot be stored through them.
    return RTNONE;
}

DrDbDxfFiler::~DrDbDxfFiler() = default;
DrRxClass* DrDbDxfFiler::isA() const { return desc(); }
DrRxClass* DrDbDxfFiler::desc() { return drrx::builtinClass("DrDbDxfFiler", "DrRxObject"); }

DrDbDxfMemoryFiler::DrDbDxfMemoryFiler(DrDb::FilerType type, int dxfVersion)
    : type_(type), version_(dxfVersion)
{
}
DrDbDxfMemoryFiler::~DrDbDxfMemoryFiler() = default;

void DrDbDxfMemoryFiler::resetFilerStatus()
{
    // Clears the failure only: the items and the read position stay, so reading goes on from where
    // it stopped.
    status_ = Drft::eOk;
    message_.clear();
}

Drft::ErrorStatus DrDbDxfMemoryFiler::setError(Drft::ErrorStatus status, const char* format, ...)
{
    status_ = status;
    message_.clear();
    if (format) {
        char text[1024];
        va_list args;
        va_start(args, format);
        // The message is cut to the 1023 characters that fit with the terminating zero. A null
        // format sets the status and leaves the message empty.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        message_ = text;
    }
    return status_;
}

void DrDbDxfMemoryFiler::rewind()
{
    // An earlier failure survives this; resetFilerStatus has to be called as well before reading
    // can go on.
    position_ = 0;
    canPushBack_ = false;
}

Drft::ErrorStatus DrDbDxfMemoryFiler::add(Item item)
{
    if (status_ != Drft::eOk)
        return status_;
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::filerItem))
        return status_ = fault;
    // The type the writer used must be the one its code stands for, because itemToResbuf later
    // picks the result field by that type alone. A writeInt16 to code 90 brings RTSHORT where the
    // table says RTLONG, so it fails with eInvalidInput, and so does every later write.
    if (drdbDxfValueType(item.code) != item.type)
        return status_ = Drft::eInvalidInput;
    if (Drft::ErrorStatus status = keep(std::move(item)))
        return status_ = status;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDxfMemoryFiler::keep(Item item)
{
    items_.push_back(std::move(item));
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDxfMemoryFiler::readItem(resbuf* out)
{
    if (status_ != Drft::eOk)
        return status_;
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::filerItem))
        return status_ = fault;
    // Reading past the last item is an error that sticks, not a quiet end of data.
    if (!out || position_ >= items_.size())
        return status_ = Drft::eFilerError;
    canPushBack_ = true;
    // Text is copied into lastText_ and the result points there, so the caller must not free it
    // and must copy it before the next text or binary item is read.
    drdb::itemToResbuf(items_[position_++], lastText_, out);
    return Drft::eOk;
}

void drdb::itemToResbuf(const DrDbDxfMemoryFiler::Item& item, std::string& text, resbuf* out)
{
    out->rbnext = nullptr;
    out->restype = item.code;
    // Clears the whole union first, so the parts a case below leaves alone read as zero, such as
    // the second half of an entity name.
    std::memset(&out->resval, 0, sizeof out->resval);
    switch (item.type) {
    case RTSTR:
        text = item.text;
        out->resval.rstring = text.data();
        break;
    case kResbufBinaryChunk:
        // Binary data is held in the same string member as text. Its length is taken from the
        // string's size, so zero bytes inside it survive; a text result carries no length and ends
        // at its first zero.
        text = item.text;
        out->resval.rbinary.clen = short(text.size());
        out->resval.rbinary.buf = text.data();
        break;
    case RTREAL:
    case RTANG:
    case RTORINT: out->resval.rreal = item.values[0]; break;
    case RTPOINT:
    case RT3DPOINT: std::memcpy(out->resval.rpoint, item.values, sizeof item.values); break;
    case RTSHORT:
    case kDxfValueBool: out->resval.rint = short(item.integer); break;
    case RTLONG: out->resval.rlong = item.integer; break;
    case RTENAME: out->resval.rlname[0] = item.integer; break;
    default: break;
    }
}

Drft::ErrorStatus DrDbDxfMemoryFiler::pushBackItem()
{
    // Only the item just read can be put back, and only once: the flag is set by readItem and
    // cleared here, by rewind and by atSubclassData. A refusal is returned without touching
    // status_, so reading can go on.
    if (!canPushBack_ || position_ == 0)
        return Drft::eInvalidInput;
    --position_;
    canPushBack_ = false;
    return Drft::eOk;
}

bool DrDbDxfMemoryFiler::atSubclassData(const char* className)
{
    if (status_ != Drft::eOk || position_ >= items_.size() || !className)
        return false;
    const Item& item = items_[position_];
    // The item is consumed only on an exact match of marker and name. Otherwise the position
    // stays, and the caller can try another class name or read the item normally.
    if (item.code != 100 || item.text != className)
        return false;
    ++position_;
    // The marker did not come through readItem, so it cannot be pushed back; a leftover flag would
    // let pushBackItem step onto it.
    canPushBack_ = false;
    return true;
}

Drft::ErrorStatus DrDbDxfMemoryFiler::writeItem(const resbuf* rb)
{
    if (!rb)
        return status_ = Drft::eInvalidInput;
    // The type is derived from the code, not taken from the caller, so the switch reads the union
    // field belonging to that code. The caller must have filled that same field.
    Item item{rb->restype, drdbDxfValueType(rb->restype), {}, 0, {}};
    switch (item.type) {
    case RTSTR:
        if (!rb->resval.rstring)
            return status_ = Drft::eInvalidInput;
        item.text = rb->resval.rstring;
        break;
    case kResbufBinaryChunk:
        // A zero length is accepted with a null buffer; a negative length is refused before it is
        // turned into a size, where it would become huge.
        if (rb->resval.rbinary.clen < 0 || (rb->resval.rbinary.clen && !rb->resval.rbinary.buf))
            return status_ = Drft::eInvalidInput;
        item.text.assign(rb->resval.rbinary.buf, size_t(rb->resval.rbinary.clen));
        break;
    case RTREAL:
    case RTANG:
    case RTORINT: item.values[0] = rb->resval.rreal; break;
    case RTPOINT:
    case RT3DPOINT: std::memcpy(item.values, rb->resval.rpoint, sizeof item.values); break;
    case RTSHORT: item.integer = rb->resval.rint; break;
    // Any nonzero value is stored as 1, the form writeBool uses too.
    case kDxfValueBool: item.integer = rb->resval.rint != 0; break;
    case RTLONG: item.integer = rb->resval.rlong; break;
    case RTENAME: item.integer = rb->resval.rlname[0]; break;
    default: return status_ = Drft::eInvalidInput;
    }
    return add(std::move(item));
}

// Values written with a precision keep that many decimals, as the exchange text would.
static double rounded(double value, int precision)
{
    // A precision outside 0 to 16 means no rounding, and the value is kept with all its digits.
    if (precision < 0 || precision > 16)
        return value;
    char text[64];
    // Going through decimal text gives the value a reader of that text would get: 1.23456 with
    // precision 3 becomes "1.235" and then 1.235.
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return std::strtod(text, nullptr);
}

Drft::ErrorStatus DrDbDxfMemoryFiler::writeString(int code, const char* text)
{
    return add({short(code), RTSTR, {}, 0, text ? text : ""});
}
// A boolean goes to a boolean code as such, and as 0 or 1 to an integer code.
Drft::ErrorStatus DrDbDxfMemoryFiler::writeBool(int code, bool value)
{
    // Code 290 gets the boolean type and code 70 a short. A code that is neither, such as 40, also
    // gets the short type here and is then refused by add.
    const short type = drdbDxfValueType(code) == kDxfValueBool ? kDxfValueBool : short(RTSHORT);
    return add({short(code), type, {}, value ? 1 : 0, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writeInt8(int code, std::int8_t value)
{
    return add({short(code), RTSHORT, {}, value, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writeInt16(int code, std::int16_t value)
{
    return add({short(code), RTSHORT, {}, value, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writeInt32(int code, std::int32_t value)
{
    // Matches only the codes typed RTLONG, such as 90. An Int32 sent to code 70 is refused even
    // when its value would fit in a short.
    return add({short(code), RTLONG, {}, value, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writeDouble(int code, double value, int precision)
{
    return add({short(code), RTREAL, {rounded(value, precision), 0, 0}, 0, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writePoint2d(int code, const DrGePoint2d& value, int precision)
{
    // Exchange items have a single point type, so a 2d point is stored as a 3d one with z at 0 and
    // reads back with three coordinates.
    return add({short(code), RT3DPOINT, {rounded(value.x, precision), rounded(value.y, precision), 0}, 0, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writePoint3d(int code, const DrGePoint3d& value, int precision)
{
    return add({short(code), RT3DPOINT,
                {rounded(value.x, precision), rounded(value.y, precision), rounded(value.z, precision)}, 0, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writeVector3d(int code, const DrGeVector3d& value, int precision)
{
    return add({short(code), RT3DPOINT,
                {rounded(value.x, precision), rounded(value.y, precision), rounded(value.z, precision)}, 0, {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writeObjectId(int code, DrDbObjectId id)
{
    // Keeps the serial number in the item's integer, which itemToResbuf hands out as the first
    // half of the entity name. The code must be an RTENAME one, such as 330.
    return add({short(code), RTENAME, {}, static_cast<std::int32_t>(id.serial()), {}});
}
Drft::ErrorStatus DrDbDxfMemoryFiler::writeBinaryChunk(int code, const void* data, std::uint32_t length)
{
    // The limit is the largest value of the short that carries a chunk's length in a resbuf.
    // Longer data has to be split by the caller into several chunks.
    if ((!data && length) || length > 32767)
        return status_ = Drft::eInvalidInput;
    return add({short(code), kResbufBinaryChunk, {}, 0,
                std::string(static_cast<const char*>(data), length)});
}
