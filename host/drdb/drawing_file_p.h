#pragma once
// What the drawing files, undo and paging share inside the library: access to the parts
// of drawings and objects that only the host touches, the file filer, the header
// variables and the quiet open the host uses to file objects in and out.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/drdb/database.h"
#include "host/drdb/database_p.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/id_mapping.h"

namespace drdb {

// A header variable: its name, how it is filed, where it lives and the range a number
// keeps (as its setter keeps it).
struct HeaderRef {
    enum Kind { owner, pointer, units, int16, point, vector, real };
    const char* name;
    Kind kind;
    void* field;
    double low = 0, high = 0;
};

struct StoreAccess {
    static std::vector<std::unique_ptr<DrDbObject>>& objects(DrDbDatabase* db) { return db->objects_; }
    static std::uint64_t& handseed(DrDbDatabase* db) { return db->handseed_; }
    static std::unordered_map<std::uint64_t, DrDbObjectId>& handles(DrDbDatabase* db) { return db->handles_; }
    static void setDiscarded(DrDbDatabase* db) { db->discarded_ = true; }
    static void setFileName(DrDbDatabase* db, std::string name) { db->fileName_ = std::move(name); }
    static void setNamesFolder(DrDbDatabase* db, std::string folder) { db->namesFolder_ = std::move(folder); }
    static const std::string& namesFolder(const DrDbDatabase* db) { return db->namesFolder_; }

    // The host's own open around its filing: no reactor hears of it, nothing is recorded.
    // A read open for filing out, a write open for filing in.
    static void beginQuietOpen(const DrDbObject* object, DrDb::OpenMode mode);
    static void endQuietOpen(const DrDbObject* object);
    static bool isOpen(const DrDbObject* object) { return !object->opens_.empty(); }
    static bool isOpenForWrite(const DrDbObject* object);
    // Makes the object the one of the id in the drawing, in the slot (appended when the
    // slot is past the end).
    static void attach(DrDbDatabase* db, DrDbObject* object, DrDbObjectId id, size_t slot);
    static void setId(DrDbObject* object, DrDbObjectId id) { object->id_ = id; }
    static const DrArray<void*>& reactors(const DrDbObject* object) { return object->reactorList(); }
    static void forEachReactor(const DrDbObject* object, const char* event,
                               const std::function<void(DrDbObjectReactor*)>& transient,
                               const std::function<void(DrDbObject*)>& persistent)
    {
        object->forEachReactor(event, transient, persistent);
    }

    // The header variables in their file order.
    static std::vector<HeaderRef> header(DrDbDatabase* db);

    // The object filed out or in under a quiet open; the first failure, its own or the
    // filer's, is answered.
    template <typename Filer>
    static Drft::ErrorStatus fileOut(const DrDbObject* object, Filer* filer)
    {
        beginQuietOpen(object, DrDb::kForRead);
        Drft::ErrorStatus status;
        if constexpr (std::is_base_of_v<DrDbDwgFiler, Filer>)
            status = object->dwgOutFields(filer);
        else
            status = object->dxfOutFields(filer);
        endQuietOpen(object);
        return status != Drft::eOk ? status : filer->filerStatus();
    }
    // The open ends however the read does: memory that runs out ends a read too.
    template <typename Filer>
    static Drft::ErrorStatus fileIn(DrDbObject* object, Filer* filer)
    {
        beginQuietOpen(object, DrDb::kForWrite);
        struct Quiet {
            const DrDbObject* object;
            ~Quiet() { endQuietOpen(object); }
        } quiet{object};
        Drft::ErrorStatus status;
        if constexpr (std::is_base_of_v<DrDbDwgFiler, Filer>)
            status = object->dwgInFields(filer);
        else
            status = object->dxfInFields(filer);
        return status != Drft::eOk ? status : filer->filerStatus();
    }
};

// An exchange item as a read hands it out; a text or chunk is kept in text.
void itemToResbuf(const DrDbDxfMemoryFiler::Item& item, std::string& text, resbuf* out);

// The header variables on both kinds of filer. Reading checks every value (ranges, finite
// numbers) before any is set: 90 for one out of place.
Drft::ErrorStatus writeHeader(DrDbDatabase* db, DrDbDwgFiler* filer);
Drft::ErrorStatus readHeader(DrDbDatabase* db, DrDbDwgFiler* filer);
Drft::ErrorStatus writeHeader(DrDbDatabase* db, DrDbDxfFiler* filer);
Drft::ErrorStatus readHeader(DrDbDatabase* db, DrDbDxfFiler* filer);

// The drawing filer of files (type 0): the memory filer's items, with ids as the handles of
// the drawing written or read (an id of another drawing is written as none) and no
// addresses. Reading gives every handle met an id of the drawing.
class PldFiler final : public DrDbDwgMemoryFiler {
public:
    PldFiler(DrDbDatabase* db, int version) : DrDbDwgMemoryFiler(DrDb::kFileFiler, version), db_(db) {}
    Drft::ErrorStatus readAddress(void** address) override;
    Drft::ErrorStatus writeAddress(const void* address) override;
    // What remains of the stream, taken whole (a proxy's data), and raw bytes put back.
    void takeRest(std::vector<std::uint8_t>& rest);
    Drft::ErrorStatus putRaw(const std::vector<std::uint8_t>& raw);

protected:
    Drft::ErrorStatus putId(std::uint8_t tag, DrDbObjectId id) override;
    Drft::ErrorStatus takeId(std::uint8_t tag, DrDbObjectId* id) override;

private:
    DrDbDatabase* db_;
};

// The handle an id has in the drawing, 0 for the null id or one of another drawing.
std::uint64_t handleIn(const DrDbDatabase* db, DrDbObjectId id);
// The id of a handle in a drawing being read, made when the handle is new; null for 0.
DrDbObjectId idOfHandle(DrDbDatabase* db, std::uint64_t handle);

// The class record a file gives an object: its class's, or a proxy's original one.
DrDbProxyObject::ClassRecord classRecordOf(const DrDbObject* object);
// Its name alone.
const char* classNameOf(const DrDbObject* object);
// A new object of the record's class, or a proxy of it when the class is not registered or
// makes no drawing objects.
DrDbObject* makeObject(const DrDbProxyObject::ClassRecord& record);

// The common end of both readers: the ids of handles not in the file become erased ones,
// and a failed read takes down what it made, untold.
void markMissingErased(DrDbDatabase* db);
// Each symbol table lists records of its own kind that it owns, each once: merges and
// renames reach a record through its table and ask the owner about its name.
bool tablesOwnTheirRecords(DrDbDatabase* db);
void discard(DrDbDatabase* db);

// Fills an empty drawing from exchange text, in memory or in a file; on failure the caller
// discards it.
Drft::ErrorStatus readDrawingText(DrDbDatabase* db, const char* text, size_t size);
Drft::ErrorStatus readDrawingTextFile(DrDbDatabase* db, const char* fileName);

// Writes a file as output_file.h says: eFileAccessRefused when it may not or could not,
// and takeWriteFailure() tells why.
Drft::ErrorStatus writeFileAtomically(const char* fileName, const void* data, size_t size);
// Takes the pieces of what is written, one after another, as they are made.
using WritePieces = std::function<Drft::ErrorStatus(const void* data, size_t size)>;
// The same, the contents made by write as they go to the file (a file never held whole):
// write hands each piece to the taker it is given, and its own failure is answered, the
// file then left as it was.
Drft::ErrorStatus writeFileAtomically(const char* fileName, const std::function<Drft::ErrorStatus(const WritePieces&)>& write);
// What a writer makes, gathered and handed on a piece at a time.
template <typename Buffer>
class PieceByPiece {
public:
    explicit PieceByPiece(const WritePieces& put) : put_(put) {}
    Buffer& buffer() { return buffer_; }
    // Hands what is gathered on once it makes a piece, and at the end what is left.
    Drft::ErrorStatus pass(bool end = false)
    {
        if (buffer_.empty() || (!end && buffer_.size() < kPiece))
            return Drft::eOk;
        const Drft::ErrorStatus status = put_(buffer_.data(), buffer_.size());
        buffer_.clear();
        return status;
    }

private:
    static constexpr size_t kPiece = size_t(1) << 16;
    const WritePieces& put_;
    Buffer buffer_;
};
// A taker that appends the pieces to the buffer.
template <typename Buffer>
WritePieces appendingTo(Buffer& buffer)
{
    return [&buffer](const void* data, size_t size) {
        const auto* bytes = static_cast<const typename Buffer::value_type*>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
        return Drft::eOk;
    };
}
// The drawing file and the exchange text of a drawing, made a piece at a time.
Drft::ErrorStatus writeDrawing(DrDbDatabase* db, int version, const WritePieces& put);
Drft::ErrorStatus writeDrawingText(DrDbDatabase* db, const WritePieces& put);
// A drawing file open for reading: a regular file only (eFileAccessRefused for anything
// else), read no further than the size it had when it opened.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    Drft::ErrorStatus open(const char* fileName);
    void close();
    // Up to size bytes, fewer only at the end of the file or on a failure.
    size_t read(void* buffer, size_t size);
    std::uint64_t size() const { return size_; }
    // A read failed, or the file ended before its size.
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0, left_ = 0;
    bool failed_ = false;
};
Drft::ErrorStatus readWholeFile(const char* fileName, std::string& bytes);
// The file's name as an absolute path (as given when there is no working folder).
std::string absolutePath(const char* fileName);

// A drawing read from a file: it knows the file, and reads its relative names from the
// file's folder, while its objects are read and after.
void setReadFrom(DrDbDatabase* db, const std::string& absoluteFileName);

// While it lives, the drawing is being written to the file: drdbNameInFile re-expresses
// its relative names from the file's folder.
class WritingTo {
public:
    WritingTo(const DrDbDatabase* db, const char* fileName);
    ~WritingTo();
    WritingTo(const WritingTo&) = delete;
    WritingTo& operator=(const WritingTo&) = delete;
};

// While it lives, the object is filed out to the file its drawing is written to:
// drdbNameInFile gives it the names a DrDbNamesInFile has for it.
class FilingOut {
public:
    explicit FilingOut(const DrDbObject* object);
    ~FilingOut();
    FilingOut(const FilingOut&) = delete;
    FilingOut& operator=(const FilingOut&) = delete;
};

struct NamesAccess {
    static const DrDbDatabase* database(const DrDbNamesInFile& names) { return names.db_; }
    // The names the innermost DrDbNamesInFile of the mapping's source drawing gives the
    // objects it cloned, given to their clones.
    static void giveToClones(const DrDbIdMapping& mapping, DrDbNamesInFile& clones);
};

}  // namespace drdb
