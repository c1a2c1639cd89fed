// What both drawing files share: the host's quiet opens, the file filer, the header
// variables, class records, taking down a drawing that failed to read, and file I/O.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>

#include "host/drdb/drawing_file_p.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"

namespace drdb {

// ---- quiet opens ----------------------------------------------------------------------

namespace {

// Objects being filed in now: what they change while they read themselves is no edit.
int g_filingIn = 0;

}  // namespace

// A count rather than a flag, because one object may be filed in while another still is: it stays
// true until the last quiet open for write has ended.
bool filingIn() { return g_filingIn > 0; }

// Puts the open straight on the object's own stack, so even a const object can be opened. Each
// call needs its endQuietOpen, in reverse order, because the end takes the mode from the top of
// the stack. Opening for write also counts in g_filingIn and marks the object as already told of
// its modification.
void StoreAccess::beginQuietOpen(const DrDbObject* object, DrDb::OpenMode mode)
{
    auto* target = const_cast<DrDbObject*>(object);
    target->opens_.push_back(mode);
    if (mode == DrDb::kForWrite) {
        target->toldOpenedForModify_ = true;
        ++g_filingIn;
    }
}

void StoreAccess::endQuietOpen(const DrDbObject* object)
{
    auto* target = const_cast<DrDbObject*>(object);
    if (!target->opens_.empty()) {
        if (target->opens_.back() == DrDb::kForWrite && g_filingIn > 0)
            --g_filingIn;
        target->opens_.pop_back();
    }
    // Only the end of the last open clears the marks, so what was changed under a quiet open
    // leaves no trace of an edit. While an outer open remains they stay, since they may belong to
    // it.
    if (target->opens_.empty())
        target->modified_ = target->modifiedGraphics_ = target->toldOpenedForModify_ = target->snapshotDue_ =
            target->appendedOpen_ = false;
}

bool StoreAccess::isOpenForWrite(const DrDbObject* object)
{
    // Looks through the whole stack: an open for write still counts when a later open for read
    // lies on top of it.
    return object->opens_.contains(DrDb::kForWrite);
}

// The drawing owns the object from the start: one it had no room for is deleted, not lost.
void StoreAccess::attach(DrDbDatabase* db, DrDbObject* object, DrDbObjectId id, size_t slot)
{
    std::unique_ptr<DrDbObject> owned(object);
    object->id_ = id;
    // A slot already in use gets the new object and its old one is deleted. Any slot past the end
    // means append, whatever its number: slot 7 in a drawing of 3 objects becomes index 3.
    if (slot < db->objects_.size())
        db->objects_[slot] = std::move(owned);
    else
        db->objects_.push_back(std::move(owned));
    // The entry keeps a bare pointer, the drawing's list keeps the ownership. It is set only after
    // the list has taken the object, so a failed push_back leaves no entry pointing at a deleted
    // object.
    if (IdEntry* entry = idEntry(id)) {
        entry->object = object;
        entry->gone = false;
    }
}

// The one table behind all four header functions. The row order is the file format: the binary
// form carries no names, and the text form expects its names in this order, so adding, moving or
// removing a row changes which files can be read. The kind must match the type of the member,
// because the pointer loses its type here. The pointers lead into db and last no longer than it.
std::vector<HeaderRef> StoreAccess::header(DrDbDatabase* db)
{
    using K = HeaderRef;
    return {
        {"BLOCKTABLE", K::owner, &db->blockTable_},
        {"LAYERTABLE", K::owner, &db->layerTable_},
        {"LINETYPETABLE", K::owner, &db->linetypeTable_},
        {"TEXTSTYLETABLE", K::owner, &db->textStyleTable_},
        {"NAMEDOBJECTS", K::owner, &db->namedObjects_},
        {"DIMSTYLETABLE", K::owner, &db->dimStyleTable_},
        {"REGAPPTABLE", K::owner, &db->regAppTable_},
        {"UCSTABLE", K::owner, &db->ucsTable_},
        {"VIEWTABLE", K::owner, &db->viewTable_},
        {"VIEWPORTTABLE", K::owner, &db->viewportTable_},
        {"MLSTYLEDICTIONARY", K::owner, &db->mlineStyleDictionary_},
        {"LTBYBLOCK", K::pointer, &db->byBlock_},
        {"LTBYLAYER", K::pointer, &db->byLayer_},
        {"LTCONTINUOUS", K::pointer, &db->continuous_},
        {"LAYERZERO", K::pointer, &db->layerZero_},
        {"STYLESTANDARD", K::pointer, &db->standardStyle_},
        {"MLSTYLESTANDARD", K::pointer, &db->standardMlineStyle_},
        {"CLAYER", K::pointer, &db->clayer_},
        {"CELTYPE", K::pointer, &db->celtype_},
        {"INSUNITS", K::units, &db->insunits_, DrDb::kUnitsUndefined, DrDb::kUnitsMax},
        {"EXTMIN", K::point, &db->extmin_},
        {"EXTMAX", K::point, &db->extmax_},
        {"UCSORG", K::point, &db->ucsorg_},
        {"UCSXDIR", K::vector, &db->ucsxdir_},
        {"UCSYDIR", K::vector, &db->ucsydir_},
        {"FACETRES", K::real, &db->facetres_, 0.01, 10.0},
        {"ISOLINES", K::int16, &db->isolines_, 0, 2047},
        {"ATTMODE", K::int16, &db->attmode_, 0, 2},
        {"LUNITS", K::int16, &db->lunits_, 1, 5},
        {"LUPREC", K::int16, &db->luprec_, 0, 8},
        {"CECOLOR", K::int16, &db->cecolor_, 0, 256},
    };
}

// ---- header variables on the filers ----------------------------------------------------

namespace {

template <typename T>
T& field(const HeaderRef& ref)
{
    // Nothing checks this cast: T has to be the type that belongs to ref.kind, as the switches
    // below choose it.
    return *static_cast<T*>(ref.field);
}

// Both ends belong to the range, so ATTMODE takes 0, 1 and 2. A NaN fails both comparisons and is
// refused too.
bool inRange(const HeaderRef& ref, double value) { return value >= ref.low && value <= ref.high; }

bool finite3(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// Units are an enumeration in the drawing but a 16-bit number in the file, which lets them share
// the int16 path.
std::int16_t numberOf(const HeaderRef& ref)
{
    return ref.kind == HeaderRef::units ? std::int16_t(field<DrDb::UnitsValue>(ref)) : field<std::int16_t>(ref);
}

// Sets a number read for the variable; false when it is out of its range.
bool setNumber(const HeaderRef& ref, std::int32_t value)
{
    // Checked before the value is narrowed: 65537 cut to 16 bits would become 1 and pass for a
    // valid LUNITS. A refused value leaves the variable as it was.
    if (!inRange(ref, value))
        return false;
    if (ref.kind == HeaderRef::units)
        field<DrDb::UnitsValue>(ref) = DrDb::UnitsValue(value);
    else
        field<std::int16_t>(ref) = std::int16_t(value);
    return true;
}

}  // namespace

// Writes bare values with neither names nor a count, so readHeader can tell them apart only by
// walking the same table. Results of single writes are not looked at; the filer's status answers
// for all of them at the end.
Drft::ErrorStatus writeHeader(DrDbDatabase* db, DrDbDwgFiler* filer)
{
    for (const HeaderRef& ref : StoreAccess::header(db)) {
        switch (ref.kind) {
        case HeaderRef::owner: filer->writeHardOwnershipId(field<DrDbObjectId>(ref)); break;
        case HeaderRef::pointer: filer->writeSoftPointerId(field<DrDbObjectId>(ref)); break;
        case HeaderRef::units:
        case HeaderRef::int16: filer->writeInt16(numberOf(ref)); break;
        case HeaderRef::point: filer->writePoint3d(field<DrGePoint3d>(ref)); break;
        case HeaderRef::vector: filer->writeVector3d(field<DrGeVector3d>(ref)); break;
        case HeaderRef::real: filer->writeDouble(field<double>(ref)); break;
        }
    }
    return filer->filerStatus();
}

// The mirror of writeHeader, stopping at the first variable that fails. Those before it are
// already set in db, so after an error the header is partly read.
Drft::ErrorStatus readHeader(DrDbDatabase* db, DrDbDwgFiler* filer)
{
    for (const HeaderRef& ref : StoreAccess::header(db)) {
        bool good = true;
        switch (ref.kind) {
        case HeaderRef::owner: filer->readHardOwnershipId(&field<DrDbObjectId>(ref)); break;
        case HeaderRef::pointer: filer->readSoftPointerId(&field<DrDbObjectId>(ref)); break;
        case HeaderRef::units:
        case HeaderRef::int16: {
            std::int16_t value = 0;
            // A read that fails counts as good here: the filer already has its own status,
            // returned below, and eFilerError must not replace it. Only a value that was read and
            // then refused sets that error.
            good = filer->readInt16(&value) != Drft::eOk || setNumber(ref, value);
            break;
        }
        case HeaderRef::point: {
            // Read straight into the drawing and checked afterwards, so a point that is refused
            // has already been stored. The same holds for vectors and reals, but not for numbers,
            // which setNumber checks first.
            DrGePoint3d& p = field<DrGePoint3d>(ref);
            good = filer->readPoint3d(&p) != Drft::eOk || finite3(p.x, p.y, p.z);
            break;
        }
        case HeaderRef::vector: {
            DrGeVector3d& v = field<DrGeVector3d>(ref);
            good = filer->readVector3d(&v) != Drft::eOk || finite3(v.x, v.y, v.z);
            break;
        }
        case HeaderRef::real: {
            double& value = field<double>(ref);
            good = filer->readDouble(&value) != Drft::eOk || inRange(ref, value);
            break;
        }
        }
        if (!good)
            filer->setFilerStatus(Drft::eFilerError);
        if (filer->filerStatus() != Drft::eOk)
            return filer->filerStatus();
    }
    return Drft::eOk;
}

// Each variable takes two items: its name under code 9, then its value under the code of its kind.
// LUPREC, for instance, is "$LUPREC" under 9 followed by its number under 70.
Drft::ErrorStatus writeHeader(DrDbDatabase* db, DrDbDxfFiler* filer)
{
    for (const HeaderRef& ref : StoreAccess::header(db)) {
        filer->writeString(9, (std::string("$") + ref.name).c_str());
        switch (ref.kind) {
        case HeaderRef::owner: filer->writeObjectId(360, field<DrDbObjectId>(ref)); break;
        case HeaderRef::pointer: filer->writeObjectId(340, field<DrDbObjectId>(ref)); break;
        case HeaderRef::units:
        case HeaderRef::int16: filer->writeInt16(70, numberOf(ref)); break;
        case HeaderRef::point: filer->writePoint3d(10, field<DrGePoint3d>(ref)); break;
        case HeaderRef::vector: filer->writeVector3d(11, field<DrGeVector3d>(ref)); break;
        case HeaderRef::real: filer->writeDouble(40, field<double>(ref)); break;
        }
    }
    return filer->filerStatus();
}

Drft::ErrorStatus readHeader(DrDbDatabase* db, DrDbDxfFiler* filer)
{
    // Indexed by HeaderRef's kind, so the entries must follow the order of that enumeration and
    // agree with the codes writeHeader uses. A new kind needs an entry here.
    static constexpr short kCodes[] = {360, 340, 70, 70, 10, 11, 40};
    for (const HeaderRef& ref : StoreAccess::header(db)) {
        resbuf name{}, value{};
        // The order of the tests matters: the name is read as a string only once its code is known
        // to be 9, and the value is fetched only after the right name. A variable that is missing,
        // unknown or out of order ends the read; none is skipped.
        if (filer->readItem(&name) != Drft::eOk || name.restype != 9 ||
            std::string(name.resval.rstring) != std::string("$") + ref.name ||
            filer->readItem(&value) != Drft::eOk || value.restype != kCodes[ref.kind])
            return filer->setError(Drft::eFilerError, "header variable %s expected", ref.name);
        // Only the point and vector cases may read through this; for other kinds the value holds
        // something else.
        const double* p = value.resval.rpoint;
        bool good = true;
        switch (ref.kind) {
        case HeaderRef::owner:
        case HeaderRef::pointer:
            field<DrDbObjectId>(ref) = DrDbObjectId(static_cast<std::uint32_t>(value.resval.rlname[0]));
            break;
        case HeaderRef::units:
        case HeaderRef::int16: good = setNumber(ref, value.resval.rint); break;
        case HeaderRef::point:
            good = finite3(p[0], p[1], p[2]);
            field<DrGePoint3d>(ref) = DrGePoint3d(p[0], p[1], p[2]);
            break;
        case HeaderRef::vector:
            good = finite3(p[0], p[1], p[2]);
            field<DrGeVector3d>(ref) = DrGeVector3d(p[0], p[1], p[2]);
            break;
        case HeaderRef::real:
            good = inRange(ref, value.resval.rreal);
            field<double>(ref) = value.resval.rreal;
            break;
        }
        if (!good)
            return filer->setError(Drft::eFilerError, "header variable %s out of range", ref.name);
    }
    return Drft::eOk;
}

// ---- the file filer -------------------------------------------------------------------

std::uint64_t handleIn(const DrDbDatabase* db, DrDbObjectId id)
{
    // An id of another drawing gives 0, just like a null id: a handle has meaning only within its
    // own drawing, and there it could name a different object.
    const IdEntry* entry = idEntry(id);
    return entry && entry->db == db ? entry->handle : 0;
}

// Handle 0 is what handleIn gives for no reference, so it yields a default id without asking the
// drawing. Other handles may belong to objects not read yet; ids that never get their object are
// left to markMissingErased.
DrDbObjectId idOfHandle(DrDbDatabase* db, std::uint64_t handle)
{
    DrDbObjectId id;
    if (handle)
        db->getDrDbObjectId(id, true, DrDbHandle(handle));
    return id;
}

// Ids go to the file as 64-bit handles, since an id holds only while the program runs. All kinds
// of reference share this form and differ by their tag.
Drft::ErrorStatus PldFiler::putId(std::uint8_t tag, DrDbObjectId id)
{
    const std::uint64_t handle = handleIn(db_, id);
    return put(tag, &handle, sizeof handle);
}

Drft::ErrorStatus PldFiler::takeId(std::uint8_t tag, DrDbObjectId* id)
{
    std::uint64_t handle = 0;
    // The handle is taken even when the caller passes no id, so the next value is still read from
    // its right place. On failure the caller's id is not touched.
    if (take(tag, &handle, sizeof handle) == Drft::eOk && id)
        *id = idOfHandle(db_, handle);
    return filerStatus();
}

// An address from one run means nothing in another, so both directions fail and leave the filer in
// error instead of passing a number on.
Drft::ErrorStatus PldFiler::readAddress(void**)
{
    setFilerStatus(Drft::eFilerError);
    return filerStatus();
}

Drft::ErrorStatus PldFiler::writeAddress(const void*)
{
    setFilerStatus(Drft::eFilerError);
    return filerStatus();
}

void PldFiler::takeRest(std::vector<std::uint8_t>& rest)
{
    const std::vector<std::uint8_t>& all = bytes();
    // The minimum keeps a position beyond the end from making the start pass the end; the rest is
    // then empty. Moving to the end afterwards counts these bytes as read.
    rest.assign(all.begin() + std::ptrdiff_t(std::min(position(), all.size())), all.end());
    setPosition(all.size());
}

Drft::ErrorStatus PldFiler::putRaw(const std::vector<std::uint8_t>& raw)
{
    if (filerStatus() != Drft::eOk)
        return filerStatus();
    std::vector<std::uint8_t> all = bytes();
    all.insert(all.end(), raw.begin(), raw.end());
    // The position is noted before the bytes are replaced and put back after: the raw bytes are
    // added at the end without moving it.
    const size_t at = position();
    setBytes(std::move(all));
    setPosition(at);
    return Drft::eOk;
}

// ---- classes --------------------------------------------------------------------------

DrDbProxyObject::ClassRecord classRecordOf(const DrDbObject* object)
{
    // A proxy answers with the class its data came from, not its own, so the original class is
    // what gets recorded and makeObject can look for it again on a later read.
    if (const auto* proxy = dynamic_cast<const DrDbProxyObject*>(object))
        return proxy->originalClass();
    const DrRxClass* cls = object->isA() ? object->isA() : DrDbObject::desc();
    return {cls->name(), cls->dxfName(), cls->appName(), cls->dwgVersion(), cls->maintenanceVersion(),
            cls->proxyFlags()};
}

// Has to choose as classRecordOf does, proxy first and DrDbObject as the fallback, or an object's
// name and its class record would disagree.
const char* classNameOf(const DrDbObject* object)
{
    if (const auto* proxy = dynamic_cast<const DrDbProxyObject*>(object))
        return proxy->originalClassName();
    return (object->isA() ? object->isA() : DrDbObject::desc())->name();
}

// Does not return null: a class that is not registered, or cannot make a DrDbObject, gives a proxy
// that keeps the record. The caller owns the result.
DrDbObject* makeObject(const DrDbProxyObject::ClassRecord& record)
{
    const auto* cls = dynamic_cast<const DrRxClass*>(drrxClassDictionary()->at(record.name.c_str()));
    // A record naming the proxy class itself goes to the constructor below, because create() would
    // make a proxy without the record.
    if (cls && cls != DrDbProxyObject::desc()) {
        DrRxObject* made = cls->create();
        if (auto* object = dynamic_cast<DrDbObject*>(made))
            return object;
        delete made;
    }
    return new DrDbProxyObject(record);
}

// ---- the end of a read ----------------------------------------------------------------

void markMissingErased(DrDbDatabase* db)
{
    // For the end of a read, when every object is attached: an id still without one was only
    // referred to. Run earlier, it would also mark objects yet to come, and attach does not take
    // that mark back.
    for (const auto& [handle, id] : StoreAccess::handles(db))
        if (IdEntry* entry = idEntry(id); entry && !entry->object)
            entry->erased = true;
}

// Checks that a table lists each record once, and that each record present names the table as its
// owner and is of the table's record class. Files can claim otherwise, as the list and the owner
// are separate data.
bool tablesOwnTheirRecords(DrDbDatabase* db)
{
    for (const auto& object : StoreAccess::objects(db)) {
        const auto* table = dynamic_cast<const DrDbSymbolTable*>(object.get());
        if (!table)
            continue;
        StoreAccess::beginQuietOpen(table, DrDb::kForRead);
        DrDbSymbolTableIterator* raw = nullptr;
        table->newIterator(raw, true, false);
        StoreAccess::endQuietOpen(table);
        std::unique_ptr<DrDbSymbolTableIterator> it(raw);
        std::set<DrDbObjectId> listed;
        for (DrDbObjectId id; it && !it->done(); it->step(true, false)) {
            // The set also ends the walk if the iterator comes back to a record it has already
            // given.
            if (it->getRecordId(id) != Drft::eOk || !listed.insert(id).second)
                return false;
            const IdEntry* entry = idEntry(id);
            const DrDbObject* record = entry ? entry->object : nullptr;
            // A listed id without an object is let through here; markMissingErased is what deals
            // with those.
            if (record && (record->ownerId() != table->objectId() || !record->isKindOf(table->recordClass())))
                return false;
        }
    }
    return true;
}

void discard(DrDbDatabase* db)
{
    // The mark has to be set before the delete, while there is still a drawing to carry it into
    // its destructor. The pointer is dead after this call.
    StoreAccess::setDiscarded(db);
    delete db;
}

// ---- files ----------------------------------------------------------------------------

// A drawing is read from a regular file only: a device such as /dev/zero never ends, and
// the open of a FIFO waits for a writer, which is why it opens without waiting until the
// kind of file is known.
Drft::ErrorStatus InputFile::open(const char* fileName)
{
    // Lets one InputFile be used for several files in turn; whichever way the open fails, no
    // earlier file stays open.
    close();
    if (Drft::ErrorStatus fault = takeFault(FaultSite::fileOpen))
        return fault;
    if (!fileName || !*fileName)
        return Drft::eInvalidInput;
    fd_ = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return Drft::eFileAccessRefused;
    struct stat info {};
    const int flags = ::fcntl(fd_, F_GETFL);
    // The questions go to the open descriptor, not the name, so the file checked is the file read
    // even if the name changes hands meanwhile. The flags are tested before they are used to turn
    // waiting back on.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || flags < 0 ||
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close();
        return Drft::eFileAccessRefused;
    }
    // What is appended while the file is read is no part of the drawing it held.
    size_ = left_ = std::uint64_t(info.st_size);
    // Cleared here and not in close(), so a failure can still be asked for after the file is
    // closed.
    failed_ = false;
    return Drft::eOk;
}

void InputFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = left_ = 0;
}

size_t InputFile::read(void* buffer, size_t size)
{
    size_t done = 0;
    // Fewer bytes than asked for is no failure by itself: of a 10-byte file, two reads of 8 give 8
    // and then 2. Only failed() tells the end from a fault, and after a fault further reads give
    // 0.
    while (fd_ >= 0 && !failed_ && done < size && left_ > 0) {
        const size_t wanted = size_t(std::min<std::uint64_t>(size - done, left_));
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, wanted);
        // A signal interrupted the call before anything was read, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A file that shrank while it was read lost part of the drawing.
            failed_ = true;
            break;
        }
        done += size_t(n);
        left_ -= std::uint64_t(n);
    }
    return done;
}

// On any error returned, bytes is empty, so a caller never sees half a file. An empty file is no
// error: it gives eOk and no bytes.
Drft::ErrorStatus readWholeFile(const char* fileName, std::string& bytes)
{
    bytes.clear();
    InputFile file;
    if (Drft::ErrorStatus status = file.open(fileName))
        return status;
    // Tested before the size is cast and used: resize beyond max_size throws length_error, which
    // the handler below does not catch.
    if (file.size() > bytes.max_size())
        return Drft::eOutOfMemory;
    try {
        bytes.resize(size_t(file.size()));
    } catch (const std::bad_alloc&) {
        return Drft::eOutOfMemory;
    }
    if (file.read(bytes.data(), bytes.size()) != bytes.size() || file.failed()) {
        bytes.clear();
        return Drft::eFileAccessRefused;
    }
    return Drft::eOk;
}

// Works on the text and the current folder alone: the file need not exist, and links are not
// followed, which folderOfFile does for itself. "/a/b/../c" becomes "/a/c". If the system cannot
// give the current folder, the name comes back as it was.
std::string absolutePath(const char* fileName)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return error ? std::string(fileName) : path.lexically_normal().string();
}

}  // namespace drdb
