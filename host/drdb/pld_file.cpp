// The .pld container (laid out in drawing_file.h): written from a drawing's live objects,
// read strictly into a new drawing.
#include <algorithm>
#include <cstring>

#include "host/drdb/drawing_file_p.h"
#include "host/drdb/hooks.h"
#include "host/drdb/output.h"

namespace drdb {
namespace {

// Packs a drawing's live objects into one byte stream and rebuilds a drawing from such bytes. The
// stream holds the magic, container version, drawing version, handle seed, header block, class
// records and object records, and writeDrawing and readDrawing must agree on that order and on the
// width of each field. Writing walks the objects twice, once for their classes and once for their
// data. Reading checks the whole framing before it makes a database, then files in the header and
// the objects, and hands the drawing out only when everything fitted.
constexpr char kPldMagic[8] = {'P', 'L', 'N', 'R', 'D', 'R', 'A', 'W'};
constexpr std::uint32_t kPldContainerVersion = 1;

// ---- writing --------------------------------------------------------------------------

template <typename T>
void putRaw(std::vector<std::uint8_t>& out, T value)
{
    // The bytes go out as they lie in memory, as many as T has, so callers cast counts and sizes
    // to a fixed width: the reader takes back exactly four bytes for a uint32_t.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

void putBlock(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& block)
{
    putRaw(out, std::uint32_t(block.size()));
    out.insert(out.end(), block.begin(), block.end());
}

// ---- reading --------------------------------------------------------------------------

// A cursor over the file: every read is checked against what is left.
class Cursor {
public:
    Cursor(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    bool get(T& value)
    {
        // at_ never passes size_, so the subtraction cannot wrap. A read that does not fit leaves
        // the value and the cursor alone. T may be an array: the char[8] magic is taken as eight
        // bytes.
        if (size_ - at_ < sizeof value)
            return false;
        std::memcpy(&value, data_ + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool block(std::vector<std::uint8_t>& out)
    {
        size_t from = 0, n = 0;
        if (!place(from, n))
            return false;
        out.assign(data_ + from, data_ + from + n);
        return true;
    }
    // Where the next block lies, passed over.
    bool place(size_t& from, size_t& n)
    {
        std::uint32_t length = 0;
        // With 10 bytes left and a length of 7, the length itself takes 4, only 6 remain, and the
        // block is refused. The cursor then stays behind the length, so a caller gives up after a
        // failure and does not try again.
        if (!get(length) || size_ - at_ < length)
            return false;
        from = at_, n = length;
        at_ += length;
        return true;
    }
    // A count of records each at least minimum bytes long must fit in what is left.
    bool count(std::uint32_t& n, size_t minimum)
    {
        // Dividing what is left avoids the overflow that n * minimum could have; minimum must not
        // be zero. With 240 bytes left and 24 a record, 10 passes and 11 fails, which also bounds
        // what a caller reserves for n.
        return get(n) && n <= (size_ - at_) / minimum;
    }
    bool atEnd() const { return at_ == size_; }

private:
    const std::uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// An object's record, its data left where it lies in the file.
struct ObjectEntry {
    std::uint64_t handle;
    std::uint64_t owner;
    std::uint32_t classIndex;
    std::uint32_t size;
    // Offset from the start of the file's bytes, so an entry is of use only while the caller's
    // buffer lives.
    size_t at;
};

Drft::ErrorStatus readClass(const std::vector<std::uint8_t>& block, DrDbProxyObject::ClassRecord& record)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    filer.setBytes(block);
    char* texts[3] = {};
    for (char*& text : texts)
        filer.readString(&text);
    filer.readInt32(&record.dwgVersion);
    filer.readInt32(&record.maintenanceVersion);
    filer.readInt32(&record.proxyFlags);
    Drft::ErrorStatus status = filer.filerStatus();
    // A record must use up its block and carry a name. The texts are looked at only after a good
    // status, and released below whatever the outcome.
    if (status == Drft::eOk && (!filer.atEnd() || !*texts[0]))
        status = Drft::eFilerError;
    if (status == Drft::eOk) {
        record.name = texts[0];
        record.dxfName = texts[1];
        record.appName = texts[2];
    }
    for (char* text : texts)
        drutDelString(text);
    return status;
}

// No two records give one handle.
bool handlesOnce(const std::vector<ObjectEntry>& entries)
{
    std::vector<std::uint64_t> handles;
    handles.reserve(entries.size());
    for (const ObjectEntry& entry : entries)
        handles.push_back(entry.handle);
    // Sorting the copy brings equal handles side by side and leaves the entries in file order.
    std::sort(handles.begin(), handles.end());
    return std::adjacent_find(handles.begin(), handles.end()) == handles.end();
}

// Reads one object into its id; anything it leaves unread, or an owner other than the
// container's, is damage.
Drft::ErrorStatus readObject(DrDbDatabase* db, int version, const std::uint8_t* data, const ObjectEntry& entry,
                             const DrDbProxyObject::ClassRecord& record)
{
    if (Drft::ErrorStatus fault = takeFault(FaultSite::addObject))
        return fault;
    DrDbObject* object = makeObject(record);
    const DrDbObjectId id = idOfHandle(db, entry.handle);
    // Attached before it is read, so an object that fails to read goes with the database that
    // readDrawing discards.
    StoreAccess::attach(db, object, id, size_t(-1));
    PldFiler filer(db, version);
    // The filer gets this object's bytes alone, so its end is the record's end: an object cannot
    // read on into the next record, and bytes left over show.
    filer.setBytes(std::vector<std::uint8_t>(data + entry.at, data + entry.at + entry.size));
    Drft::ErrorStatus status = StoreAccess::fileIn(object, &filer);
    if (status == Drft::eOk && (!filer.atEnd() || handleIn(db, object->ownerId()) != entry.owner))
        status = Drft::eFilerError;
    return status;
}

}  // namespace

Drft::ErrorStatus writeDrawing(DrDbDatabase* db, int version, const WritePieces& put)
{
    if (!db)
        return Drft::eNoDatabase;
    const std::vector<DrDbObjectId> ids = db->objectIds();  // brings paged objects back
    for (DrDbObjectId id : ids)
        pageInIfPaged(id);

    // The classes and the count come before the objects: a first pass finds them, so that
    // each object's record goes straight to its place.
    std::vector<DrDbProxyObject::ClassRecord> classes;
    // One class index for each live object, in the order of the walk: objects of classes A, B, A
    // give classes {A, B} and classOf {0, 1, 0}. The second walk takes them by position, so both
    // loops must skip the same objects.
    std::vector<std::uint32_t> classOf;
    for (const auto& object : StoreAccess::objects(db)) {
        if (!object || object->isErased())
            continue;
        const DrDbProxyObject::ClassRecord record = classRecordOf(object.get());
        size_t index = 0;
        while (index < classes.size() && classes[index] != record)
            ++index;
        if (index == classes.size())
            classes.push_back(record);
        classOf.push_back(std::uint32_t(index));
    }

    PieceByPiece<std::vector<std::uint8_t>> out(put);
    std::vector<std::uint8_t>& bytes = out.buffer();
    bytes.insert(bytes.end(), std::begin(kPldMagic), std::end(kPldMagic));
    putRaw(bytes, kPldContainerVersion);
    putRaw(bytes, std::uint32_t(version));
    putRaw(bytes, StoreAccess::handseed(db));
    PldFiler header(db, version);
    if (Drft::ErrorStatus status = writeHeader(db, &header))
        return status;
    putBlock(bytes, header.bytes());
    putRaw(bytes, std::uint32_t(classes.size()));
    for (const auto& record : classes) {
        DrDbDwgMemoryFiler filer(DrDb::kFileFiler, version);
        filer.writeString(record.name.c_str());
        filer.writeString(record.dxfName.c_str());
        filer.writeString(record.appName.c_str());
        filer.writeInt32(record.dwgVersion);
        filer.writeInt32(record.maintenanceVersion);
        filer.writeInt32(record.proxyFlags);
        if (filer.filerStatus() != Drft::eOk)
            return filer.filerStatus();
        putBlock(bytes, filer.bytes());
    }
    // The count comes from the first walk and must equal the number of records the second one
    // writes, or the reader refuses the file.
    putRaw(bytes, std::uint32_t(classOf.size()));
    size_t next = 0;
    for (const auto& object : StoreAccess::objects(db)) {
        if (!object || object->isErased())
            continue;
        PldFiler filer(db, version);
        const FilingOut filing(object.get());
        if (Drft::ErrorStatus status = StoreAccess::fileOut(object.get(), &filer))
            return status;
        putRaw(bytes, handleIn(db, object->objectId()));
        putRaw(bytes, classOf[next++]);
        putRaw(bytes, handleIn(db, object->ownerId()));
        putBlock(bytes, filer.bytes());
        if (Drft::ErrorStatus status = out.pass())
            return status;
    }
    // Called once more after the loop, so a drawing without live objects is passed on too.
    return out.pass(true);
}

}  // namespace drdb

Drft::ErrorStatus drdbWriteDrawing(DrDbDatabase* db, int version, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    const Drft::ErrorStatus status = drdb::writeDrawing(db, version, drdb::appendingTo(bytes));
    // Pieces may have been appended before a later object failed; the caller gets a whole drawing
    // or no bytes.
    if (status != Drft::eOk)
        bytes.clear();
    return status;
}

namespace {

// fileName: the file the bytes came from, empty for none. The drawing knows it while its
// objects are read, so that what they name from the drawing's folder is found there.
Drft::ErrorStatus readDrawing(const std::uint8_t* data, size_t size, const std::string& fileName,
                              DrDbDatabase*& result)
{
    using namespace drdb;
    result = nullptr;
    // Null data of size zero goes on and fails at the magic, as any text too short does.
    if (!data && size)
        return Drft::eInvalidInput;
    Cursor in(data, size);
    char magic[8] = {};
    std::uint32_t container = 0, version = 0, classCount = 0, objectCount = 0;
    std::uint64_t seed = 0;
    std::vector<std::uint8_t> headerBlock;
    // The tests run left to right and each read moves the cursor, so their order is the file's
    // layout. A class takes at least the four bytes of its block's length, hence the minimum for
    // classCount.
    if (!in.get(magic) || std::memcmp(magic, kPldMagic, sizeof magic) != 0 || !in.get(container) ||
        container != kPldContainerVersion || !in.get(version) || version < 1 || version > 1000 || !in.get(seed) ||
        seed == 0 || !in.block(headerBlock) || !in.count(classCount, sizeof(std::uint32_t)))
        return Drft::eFilerError;
    // Records are kept as they are read, so memory grows with what the file holds.
    std::vector<DrDbProxyObject::ClassRecord> classes;
    for (std::uint32_t i = 0; i < classCount; ++i) {
        std::vector<std::uint8_t> block;
        if (!in.block(block))
            return Drft::eFilerError;
        // No database exists yet, so a failure up to the last framing check returns with nothing
        // to discard.
        if (Drft::ErrorStatus status = readClass(block, classes.emplace_back()))
            return status;
    }
    // Handle, class index, owner and data length: 24 bytes for an object with no data.
    constexpr size_t kObjectMinimum = 8 + 4 + 8 + 4;
    if (!in.count(objectCount, kObjectMinimum))
        return Drft::eFilerError;
    std::vector<ObjectEntry> entries;
    entries.reserve(objectCount);
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        ObjectEntry& entry = entries.emplace_back();
        size_t n = 0;
        // The seed stays above each handle in the file: with a seed of 32, handles 1 to 31 pass
        // and 32 is refused. The class index is checked here because it is later used on classes
        // unchecked.
        if (!in.get(entry.handle) || !in.get(entry.classIndex) || !in.get(entry.owner) || !in.place(entry.at, n) ||
            entry.handle == 0 || entry.handle >= seed || entry.classIndex >= classCount)
            return Drft::eFilerError;
        entry.size = std::uint32_t(n);
    }
    if (!in.atEnd() || !handlesOnce(entries))
        return Drft::eFilerError;

    // Every object's handle has its id before anything is read.
    auto* db = new DrDbDatabase(false);
    if (!fileName.empty())
        setReadFrom(db, fileName);
    StoreAccess::handseed(db) = seed;
    for (const ObjectEntry& entry : entries)
        idOfHandle(db, entry.handle);
    PldFiler header(db, int(version));
    header.setBytes(headerBlock);
    Drft::ErrorStatus status = readHeader(db, &header);
    if (status == Drft::eOk && !header.atEnd())
        status = Drft::eFilerError;
    // Stops at the first failure, whose status then leads to the discard below.
    for (size_t i = 0; i < entries.size() && status == Drft::eOk; ++i)
        status = readObject(db, int(version), data, entries[i], classes[entries[i].classIndex]);
    // Needs all objects in place, as a table and its records may come in either order.
    if (status == Drft::eOk && !tablesOwnTheirRecords(db))
        status = Drft::eFilerError;
    if (status != Drft::eOk) {
        // From the making of the database on, failures end here, so that it is given up in one
        // place.
        discard(db);
        return status;
    }
    markMissingErased(db);
    db->setOriginalFileVersion(int(version));
    // Set last: the caller sees a drawing only after each check has passed, and null otherwise.
    result = db;
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus drdbReadDrawing(const std::uint8_t* data, size_t size, DrDbDatabase*& result)
{
    return readDrawing(data, size, {}, result);
}

Drft::ErrorStatus drdbReadDrawingFile(DrDbDatabase*& db, const char* fileName)
{
    db = nullptr;
    std::string bytes;
    if (Drft::ErrorStatus status = drdb::readWholeFile(fileName, bytes))
        return status;
    // bytes must outlive the call, since the entries point into it until their objects are read.
    return readDrawing(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                       drdb::absolutePath(fileName), db);
}
