#pragma once
// Filers: the typed streams objects write themselves to and read themselves from. A
// drawing filer keeps items in order and reads them strictly: a read of another type than
// the next item, or past the end, sets the filer's status to 90, returns it, and every
// later read fails the same way. An exchange filer keeps group-coded items.
#include <cstdint>
#include <string>
#include <vector>

#include "host/base/resbuf.h"
#include "host/drdb/object_id.h"
#include "host/drdb/rx_object.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector2d.h"
#include "host/drge/vector3d.h"

namespace DrDb {
// What a filer is for: drawing files, copies, undo, paging, and the purposes only tests
// make filers for.
enum FilerType : int {
    kFileFiler = 0,
    kCopyFiler = 1,
    kUndoFiler = 2,
    kBagFiler = 3,
    kIdXlateFiler = 4,
    kPageFiler = 5,
    kDeepCloneFiler = 6,
    kIdFiler = 7,
    kPurgeFiler = 8,
    kWblockCloneFiler = 9,
};
}  // namespace DrDb

// The drawing filer's interface.
class DRDB_API DrDbDwgFiler : public DrRxObject {
public:
    ~DrDbDwgFiler() override;
    DRRX_DECLARE_MEMBERS(DrDbDwgFiler);

    virtual DrDb::FilerType filerType() const = 0;
    virtual Drft::ErrorStatus filerStatus() const = 0;
    virtual void setFilerStatus(Drft::ErrorStatus status) = 0;
    virtual void resetFilerStatus() = 0;
    // The drawing-file version written or read.
    virtual int dwgVersion() const = 0;

    // A string read is the host's, freed with drutDelString.
    virtual Drft::ErrorStatus readString(char** text) = 0;
    virtual Drft::ErrorStatus writeString(const char* text) = 0;
    virtual Drft::ErrorStatus readBytes(void* buffer, std::uint32_t length) = 0;
    virtual Drft::ErrorStatus writeBytes(const void* buffer, std::uint32_t length) = 0;
    virtual Drft::ErrorStatus readBool(bool* value) = 0;
    virtual Drft::ErrorStatus writeBool(bool value) = 0;
    virtual Drft::ErrorStatus readInt8(std::int8_t* value) = 0;
    virtual Drft::ErrorStatus writeInt8(std::int8_t value) = 0;
    virtual Drft::ErrorStatus readUInt8(std::uint8_t* value) = 0;
    virtual Drft::ErrorStatus writeUInt8(std::uint8_t value) = 0;
    virtual Drft::ErrorStatus readInt16(std::int16_t* value) = 0;
    virtual Drft::ErrorStatus writeInt16(std::int16_t value) = 0;
    virtual Drft::ErrorStatus readUInt16(std::uint16_t* value) = 0;
    virtual Drft::ErrorStatus writeUInt16(std::uint16_t value) = 0;
    virtual Drft::ErrorStatus readInt32(std::int32_t* value) = 0;
    virtual Drft::ErrorStatus writeInt32(std::int32_t value) = 0;
    virtual Drft::ErrorStatus readUInt32(std::uint32_t* value) = 0;
    virtual Drft::ErrorStatus writeUInt32(std::uint32_t value) = 0;
    virtual Drft::ErrorStatus readDouble(double* value) = 0;
    virtual Drft::ErrorStatus writeDouble(double value) = 0;
    virtual Drft::ErrorStatus readPoint2d(DrGePoint2d* value) = 0;
    virtual Drft::ErrorStatus writePoint2d(const DrGePoint2d& value) = 0;
    virtual Drft::ErrorStatus readPoint3d(DrGePoint3d* value) = 0;
    virtual Drft::ErrorStatus writePoint3d(const DrGePoint3d& value) = 0;
    virtual Drft::ErrorStatus readVector2d(DrGeVector2d* value) = 0;
    virtual Drft::ErrorStatus writeVector2d(const DrGeVector2d& value) = 0;
    virtual Drft::ErrorStatus readVector3d(DrGeVector3d* value) = 0;
    virtual Drft::ErrorStatus writeVector3d(const DrGeVector3d& value) = 0;
    virtual Drft::ErrorStatus readHardPointerId(DrDbObjectId* id) = 0;
    virtual Drft::ErrorStatus writeHardPointerId(DrDbObjectId id) = 0;
    virtual Drft::ErrorStatus readSoftPointerId(DrDbObjectId* id) = 0;
    virtual Drft::ErrorStatus writeSoftPointerId(DrDbObjectId id) = 0;
    virtual Drft::ErrorStatus readHardOwnershipId(DrDbObjectId* id) = 0;
    virtual Drft::ErrorStatus writeHardOwnershipId(DrDbObjectId id) = 0;
    virtual Drft::ErrorStatus readSoftOwnershipId(DrDbObjectId* id) = 0;
    virtual Drft::ErrorStatus writeSoftOwnershipId(DrDbObjectId id) = 0;
    // Addresses pass only through filers that stay in memory; others refuse them (90).
    virtual Drft::ErrorStatus readAddress(void** address) = 0;
    virtual Drft::ErrorStatus writeAddress(const void* address) = 0;
};

// A drawing filer over memory, of any type: what one object writes, another reads back
// from the start (rewind). Ids are kept as they are.
class DRDB_API DrDbDwgMemoryFiler : public DrDbDwgFiler {
public:
    explicit DrDbDwgMemoryFiler(DrDb::FilerType type, int dwgVersion = 25);
    ~DrDbDwgMemoryFiler() override;

    DrDb::FilerType filerType() const override { return type_; }
    Drft::ErrorStatus filerStatus() const override { return status_; }
    void setFilerStatus(Drft::ErrorStatus status) override { status_ = status; }
    void resetFilerStatus() override { status_ = Drft::eOk; }
    int dwgVersion() const override { return version_; }

    Drft::ErrorStatus readString(char** text) override;
    Drft::ErrorStatus writeString(const char* text) override;
    Drft::ErrorStatus readBytes(void* buffer, std::uint32_t length) override;
    Drft::ErrorStatus writeBytes(const void* buffer, std::uint32_t length) override;
    Drft::ErrorStatus readBool(bool* value) override;
    Drft::ErrorStatus writeBool(bool value) override;
    Drft::ErrorStatus readInt8(std::int8_t* value) override;
    Drft::ErrorStatus writeInt8(std::int8_t value) override;
    Drft::ErrorStatus readUInt8(std::uint8_t* value) override;
    Drft::ErrorStatus writeUInt8(std::uint8_t value) override;
    Drft::ErrorStatus readInt16(std::int16_t* value) override;
    Drft::ErrorStatus writeInt16(std::int16_t value) override;
    Drft::ErrorStatus readUInt16(std::uint16_t* value) override;
    Drft::ErrorStatus writeUInt16(std::uint16_t value) override;
    Drft::ErrorStatus readInt32(std::int32_t* value) override;
    Drft::ErrorStatus writeInt32(std::int32_t value) override;
    Drft::ErrorStatus readUInt32(std::uint32_t* value) override;
    Drft::ErrorStatus writeUInt32(std::uint32_t value) override;
    Drft::ErrorStatus readDouble(double* value) override;
    Drft::ErrorStatus writeDouble(double value) override;
    Drft::ErrorStatus readPoint2d(DrGePoint2d* value) override;
    Drft::ErrorStatus writePoint2d(const DrGePoint2d& value) override;
    Drft::ErrorStatus readPoint3d(DrGePoint3d* value) override;
    Drft::ErrorStatus writePoint3d(const DrGePoint3d& value) override;
    Drft::ErrorStatus readVector2d(DrGeVector2d* value) override;
    Drft::ErrorStatus writeVector2d(const DrGeVector2d& value) override;
    Drft::ErrorStatus readVector3d(DrGeVector3d* value) override;
    Drft::ErrorStatus writeVector3d(const DrGeVector3d& value) override;
    Drft::ErrorStatus readHardPointerId(DrDbObjectId* id) override;
    Drft::ErrorStatus writeHardPointerId(DrDbObjectId id) override;
    Drft::ErrorStatus readSoftPointerId(DrDbObjectId* id) override;
    Drft::ErrorStatus writeSoftPointerId(DrDbObjectId id) override;
    Drft::ErrorStatus readHardOwnershipId(DrDbObjectId* id) override;
    Drft::ErrorStatus writeHardOwnershipId(DrDbObjectId id) override;
    Drft::ErrorStatus readSoftOwnershipId(DrDbObjectId* id) override;
    Drft::ErrorStatus writeSoftOwnershipId(DrDbObjectId id) override;
    Drft::ErrorStatus readAddress(void** address) override;
    Drft::ErrorStatus writeAddress(const void* address) override;

    // Reading starts again at the first item.
    void rewind() { position_ = 0; }
    bool atEnd() const { return position_ >= bytes_.size(); }
    // The stream as written: a tag byte and a little-endian payload per item.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void setBytes(std::vector<std::uint8_t> bytes);

protected:
    Drft::ErrorStatus put(std::uint8_t tag, const void* payload, size_t size);
    Drft::ErrorStatus take(std::uint8_t tag, void* payload, size_t size);
    // How an id travels: a memory filer keeps its serial (4 bytes); a file filer its handle.
    virtual Drft::ErrorStatus putId(std::uint8_t tag, DrDbObjectId id);
    virtual Drft::ErrorStatus takeId(std::uint8_t tag, DrDbObjectId* id);
    size_t position() const { return position_; }
    void setPosition(size_t position) { position_ = position; }

private:
    DrDb::FilerType type_;
    int version_;
    Drft::ErrorStatus status_ = Drft::eOk;
    std::vector<std::uint8_t> bytes_;
    size_t position_ = 0;

    Drft::ErrorStatus takeCounted(std::uint8_t tag, std::vector<std::uint8_t>& payload);
};

// The exchange filer's interface: items of a group code and a value.
class DRDB_API DrDbDxfFiler : public DrRxObject {
public:
    ~DrDbDxfFiler() override;
    DRRX_DECLARE_MEMBERS(DrDbDxfFiler);

    virtual DrDb::FilerType filerType() const = 0;
    virtual Drft::ErrorStatus filerStatus() const = 0;
    virtual void resetFilerStatus() = 0;
    virtual int dxfVersion() const = 0;
    // Sets the status and keeps the message the format and its values give.
    virtual Drft::ErrorStatus setError(Drft::ErrorStatus status, const char* format, ...) = 0;
    virtual const char* errorMessage() const = 0;

    // The next item into the buffer: its group code as restype and its value. A text or
    // chunk stays the filer's until the next read. 90 past the end.
    virtual Drft::ErrorStatus readItem(resbuf* item) = 0;
    // The item read last is read again by the next readItem.
    virtual Drft::ErrorStatus pushBackItem() = 0;
    // True, and the item consumed, when the next item is the subclass marker (100) of the
    // name; otherwise nothing is read.
    virtual bool atSubclassData(const char* className) = 0;
    virtual bool atEOF() = 0;

    virtual Drft::ErrorStatus writeItem(const resbuf* item) = 0;
    virtual Drft::ErrorStatus writeString(int code, const char* text) = 0;
    virtual Drft::ErrorStatus writeBool(int code, bool value) = 0;
    virtual Drft::ErrorStatus writeInt8(int code, std::int8_t value) = 0;
    virtual Drft::ErrorStatus writeInt16(int code, std::int16_t value) = 0;
    virtual Drft::ErrorStatus writeInt32(int code, std::int32_t value) = 0;
    // Precision -1: the filer's own (16 significant digits).
    virtual Drft::ErrorStatus writeDouble(int code, double value, int precision = -1) = 0;
    virtual Drft::ErrorStatus writePoint2d(int code, const DrGePoint2d& value, int precision = -1) = 0;
    virtual Drft::ErrorStatus writePoint3d(int code, const DrGePoint3d& value, int precision = -1) = 0;
    virtual Drft::ErrorStatus writeVector3d(int code, const DrGeVector3d& value, int precision = -1) = 0;
    virtual Drft::ErrorStatus writeObjectId(int code, DrDbObjectId id) = 0;
    // A binary chunk (group 310 usually).
    virtual Drft::ErrorStatus writeBinaryChunk(int code, const void* data, std::uint32_t length) = 0;
};

// An exchange filer over memory.
class DRDB_API DrDbDxfMemoryFiler : public DrDbDxfFiler {
public:
    explicit DrDbDxfMemoryFiler(DrDb::FilerType type = DrDb::kFileFiler, int dxfVersion = 25);
    ~DrDbDxfMemoryFiler() override;

    DrDb::FilerType filerType() const override { return type_; }
    Drft::ErrorStatus filerStatus() const override { return status_; }
    void resetFilerStatus() override;
    int dxfVersion() const override { return version_; }
    Drft::ErrorStatus setError(Drft::ErrorStatus status, const char* format, ...) override
        __attribute__((format(printf, 3, 4)));
    const char* errorMessage() const override { return message_.c_str(); }

    Drft::ErrorStatus readItem(resbuf* item) override;
    Drft::ErrorStatus pushBackItem() override;
    bool atSubclassData(const char* className) override;
    bool atEOF() override { return position_ >= items_.size(); }

    Drft::ErrorStatus writeItem(const resbuf* item) override;
    Drft::ErrorStatus writeString(int code, const char* text) override;
    Drft::ErrorStatus writeBool(int code, bool value) override;
    Drft::ErrorStatus writeInt8(int code, std::int8_t value) override;
    Drft::ErrorStatus writeInt16(int code, std::int16_t value) override;
    Drft::ErrorStatus writeInt32(int code, std::int32_t value) override;
    Drft::ErrorStatus writeDouble(int code, double value, int precision = -1) override;
    Drft::ErrorStatus writePoint2d(int code, const DrGePoint2d& value, int precision = -1) override;
    Drft::ErrorStatus writePoint3d(int code, const DrGePoint3d& value, int precision = -1) override;
    Drft::ErrorStatus writeVector3d(int code, const DrGeVector3d& value, int precision = -1) override;
    Drft::ErrorStatus writeObjectId(int code, DrDbObjectId id) override;
    Drft::ErrorStatus writeBinaryChunk(int code, const void* data, std::uint32_t length) override;

    void rewind();
    int itemCount() const { return int(items_.size()); }

    // One item as the filer keeps it; an id is kept as its serial in integer.
    struct Item {
        short code;
        short type;  // the value kind drdbDxfValueType gives the code
        double values[3];
        std::int32_t integer;
        std::string text;  // texts and chunks
    };
    const std::vector<Item>& items() const { return items_; }
    // Adds an item as a write would: 3 when its kind is not its code's.
    Drft::ErrorStatus appendItem(Item item) { return add(std::move(item)); }

protected:
    // Where a written item goes, once checked: to the items read back. A filer that hands
    // its items on as they come keeps none, so that an object of many items is never held
    // twice.
    virtual Drft::ErrorStatus keep(Item item);

private:
    DrDb::FilerType type_;
    int version_;
    Drft::ErrorStatus status_ = Drft::eOk;
    std::string message_;
    std::vector<Item> items_;
    size_t position_ = 0;
    bool canPushBack_ = false;
    std::string lastText_;  // the text or chunk handed out by the last read

    Drft::ErrorStatus add(Item item);
};

// The value kind of the boolean group codes (290-299): no result type of its own, so a
// boolean item carries 0 or 1 in rint.
constexpr short kDxfValueBool = 5290;

// The kind of value a group code carries in the exchange format, as a result type:
// RTSTR, RTREAL, RT3DPOINT, RTSHORT (8- and 16-bit), RTLONG (32-bit), RTENAME (an object),
// kDxfValueBool or the binary chunk 1004; the command language's result types (5000-5021)
// are their own kind; RTNONE for a code the format does not define.
DRDB_API short drdbDxfValueType(int code);
