#pragma once
// Drawing files: opening, saving and closing a drawing, the exchange text, and the proxy
// that stands for an object whose class is not registered.
//
// Names given here, once, for what the host does to whole drawings:
//   drdbReadDrawingFile  a new drawing from a .pld file, told to nobody;
//   drdbOpenDrawing      replaces the current drawing by one read from a .pld file;
//   drdbSaveDrawing      writes a drawing to a .pld file at a drawing version (25 unless
//                        asked, 21 for the older readers);
//   drdbCloseDrawing     closes the current drawing;
//   drdbDxfOut           writes a drawing as .plx exchange text;
//   drdbDxfIn            replaces the current drawing by one read from .plx text;
//   drdbInsertDrawing    clones every object of one drawing into another (context 9);
//   drdbResolveXrefs     reads the drawings a drawing's external references stand for;
//   drdbWblock           writes a drawing out, through a deep clone (context 11), to a
//                        new .pld file;
//   drdbWblockObjects    writes chosen entities out the same way (context 11);
//   drdbBindXref         makes an external reference's block a plain block of its drawing
//                        (context 3);
//   DrDbProxyObject      an object of a class the reading host does not have.
// Undo and paging of single objects are driven from host/drdb/hooks.h.
//
// The .pld container, little-endian:
//   "PLNRDRAW"; u32 container version 1; u32 drawing version; u64 handle seed;
//   block of the header variables;
//   u32 class count, then per class a block: string C++ name, string DXF name, string
//     application name, int32 DWG version, int32 maintenance version, int32 proxy flags;
//   u32 object count, then per object: u64 handle, u32 class index, u64 owner handle, and
//     a block of what its dwgOutFields wrote (filer type 0).
// A block is a u32 byte count and that many bytes of filer items: a tag byte and a
// little-endian payload (int8 1, uint8 2, int16 3, uint16 4, int32 5, uint32 6, bool 7,
// double 8, string 9 and bytes 10 as u32 count + bytes, point2d 11, point3d 12, vector2d 13,
// vector3d 14, hard pointer 15, soft pointer 16, hard owner 17, soft owner 18: a u64
// handle, 0 for none). Addresses never go to a file. The header variables are, in order:
// hard owners of the block, layer, linetype and text-style tables, the named-objects
// dictionary, the dimension-style, application, UCS, view and viewport tables and the
// multiline-style dictionary; soft pointers to the linetypes ByBlock, ByLayer and
// Continuous, layer "0", text style "Standard", multiline style "Standard", the current
// layer and linetype; int16 INSUNITS; point3d EXTMIN,
// EXTMAX, UCSORG; vector3d UCSXDIR, UCSYDIR; double FACETRES; int16 ISOLINES, ATTMODE,
// LUNITS, LUPREC, CECOLOR. Erased objects are not written.
//
// Reading is strict: a wrong magic or version, a read of another item type than the next,
// a count or length past the end, bytes left over after the last object or inside an
// object's block (items its class did not read), a class index or owner that does not
// match, a repeated or null handle, or a header value out of its range fail the open with
// 90, and nothing of the file stays: its objects are deleted untold and its ids are gone.
// Handles get their ids before any object is read, so references to objects further on
// resolve; a handle referred to but not in the file (an erased object) reads as erased.
//
// The .plx exchange text is a group-code line and a value line per item, values as
// drdbDxfValueType gives the code's kind: texts as they are (no line breaks), reals with
// 17 significant digits, points as three items (code, code + 10, code + 20), integers and
// booleans in decimal, objects as their handle in hexadecimal (0 for none), binary chunks
// in hexadecimal. Its layout:
//   0 PLNRDXF; 90 container version 1; 90 drawing version; 5 handle seed;
//   0 HEADER, then per header variable (the .pld's, in its order) 9 $NAME and its value
//     (70 integers, 40 reals, 10 points, 11 vectors, 360 owned tables, 340 references);
//   0 CLASSES, then per class 0 CLASS, 1 C++ name, 2 DXF name, 3 application name,
//     90 DWG version, 91 maintenance version, 92 proxy flags;
//   0 OBJECTS, then per object 0 its C++ class name, 5 its handle, and what its
//     dxfOutFields wrote (which begins with 330, its owner); 0 EOF.
// Every object reads from its own items only; items an object leaves unread are not
// damage in the exchange text (a reader may stop at a code it does not know), but a line
// that is no group code, a value that is not of its code's kind, or a missing section
// fails the read with 90 as above.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/drdb/database.h"

class DrDbDwgFiler;
class DrDbDxfFiler;

// Reads a .pld file into a new drawing (the caller owns it) and tells nobody. A drawing
// read, saved or read from exchange text keeps its file's absolute name (fileName). 72 when the
// file cannot be read, 90 for a damaged one; on failure db is null and nothing stays.
DRDB_API Drft::ErrorStatus drdbReadDrawingFile(DrDbDatabase*& db, const char* fileName);

// Reads the file, and only when that worked: message 4 for the current drawing, which then
// closes (databaseToBeDestroyed), the new drawing becomes current, message 3. On failure
// the current drawing stays and nobody hears anything.
DRDB_API Drft::ErrorStatus drdbOpenDrawing(std::unique_ptr<DrDbDatabase>& current, const char* fileName);

// Message 9 to every application, beginSave, the file written at the drawing version
// (21 or 25; 3 for others), saveComplete. The file is written beside the target under a
// temporary name and renamed over it, so a failed save keeps the old file and leaves no
// temporary; 72 when it cannot be written. A saved drawing reports the version as its
// originalFileVersion.
DRDB_API Drft::ErrorStatus drdbSaveDrawing(DrDbDatabase* db, const char* fileName, int version = 25);

// Message 4, then the drawing closes (databaseToBeDestroyed); current becomes null.
DRDB_API void drdbCloseDrawing(std::unique_ptr<DrDbDatabase>& current);

// beginDxfOut, the text written (through a temporary file, as a save), dxfOutComplete, or
// abortDxfOut when it failed.
DRDB_API Drft::ErrorStatus drdbDxfOut(DrDbDatabase* db, const char* fileName);

// A new drawing hears beginDxfIn and is filled from the text; then dxfInComplete, message 4
// for the current drawing, which closes, the new one becomes current, message 3. On
// failure the new drawing hears abortDxfIn and goes untold; the current one stays.
DRDB_API Drft::ErrorStatus drdbDxfIn(std::unique_ptr<DrDbDatabase>& current, const char* fileName);

// Inserts another drawing: beginDeepClone, otherInsert, the objects cloned in (symbol
// tables and named objects merged by name, the layouts' entities as primary objects, what
// the clones own, such as extension dictionaries, along with them),
// beginDeepCloneXlation, references translated (to what the mapping gives, to nothing for
// an object of the source it leaves behind), endDeepClone. A failure (also a status a
// reactor sets in beginDeepCloneXlation) erases every clone, fires abortDeepClone and is
// answered; the destination keeps what it had. 3 for a drawing into itself.
DRDB_API Drft::ErrorStatus drdbInsertDrawing(DrDbDatabase* to, DrDbDatabase* from);

// Writes the drawing out through a new one: wblockNotice, beginWblock (to, from),
// beginWblockObjects, the clone as drdbInsertDrawing's from beginDeepClone on (the header
// variables coming too), the file written (as a save, through a temporary), endWblock. On
// failure the clone's abort (when it was the clone that failed), abortWblock, and no file.
DRDB_API Drft::ErrorStatus drdbWblock(DrDbDatabase* from, const char* fileName);

// Writes the entities out as drdbWblock does, with beginWblock (to, from, insertion point:
// the origin, where the entities keep their places) for the whole drawing's: into the new
// drawing's model space as primary objects, with what they own and hard-point to (their
// layers and linetypes, a block reference's block with its entities, an extension
// dictionary), and the header variables (the current layer and linetype coming along).
// 3 for no entity or no file name, 16, 35 and 34 (before any event) for an id that is
// null, of another drawing, or no entity.
DRDB_API Drft::ErrorStatus drdbWblockObjects(DrDbDatabase* from, const DrArray<DrDbObjectId>& ids,
                                             const char* fileName);

// Binds a resolved external reference into its drawing: beginDeepClone (context 3), the
// referenced drawing's model space cloned into the record as primary objects, its
// linetypes, layers, text and dimension styles and blocks under the prefix "NAME$0$" (NAME
// the record's name; a prefixed name the drawing has already maps onto that record),
// beginDeepCloneXlation (the record still an external reference), the references
// translated, the record made a plain block (path gone, xrefDatabase null), endDeepClone.
// An external reference of the bound drawing stays one, its relative path made whole
// (the next drdbResolveXrefs reads it). A failure erases the clones, fires abortDeepClone,
// is answered and leaves the record an external reference. 3 for a record that is no external reference; for an unresolved one
// its status (22 when never resolved, 72 or 90 as the read went), before any event.
DRDB_API Drft::ErrorStatus drdbBindXref(DrDbDatabase* host, DrDbObjectId xrefBlock);

// Reads, for every block record of the drawing with a path (an external reference), the
// .pld file as a drawing of its own, and what that drawing refers to in turn; each file
// once, so drawings that refer to each other read once each. A relative path names a file
// from the folder of the referring drawing's file (fileName; the working folder for a
// drawing never read or saved). The record's xrefDatabase
// gives the drawing; a file that is missing or does not read leaves its record
// unresolved (path kept, xrefDatabase null) and its status is answered, after the other
// records were tried. Reading again replaces what an earlier call read. The drawings read
// stay until the drawing goes. Their objects open for write as any others (nothing writes
// them back to their files).
DRDB_API Drft::ErrorStatus drdbResolveXrefs(DrDbDatabase* host);

// The folder a drawing's relative file names (its images', its external references') are
// read from, as an absolute path: that of the file the drawing was read from, or the one a
// host program gives a drawing it makes (drdbSetNamesFolder). A drawing written to a file
// in another folder names the same files from there (drdbNameInFile), so its names in
// memory never change on the way out and the folder stays. Empty for a drawing given none,
// whose names are read from the current folder until its first save, which writes them as
// they are and makes the file's folder the names folder.
DRDB_API std::string drdbNamesFolder(const DrDbDatabase* db);
DRDB_API void drdbSetNamesFolder(DrDbDatabase* db, const char* folder);

// The name a drawing file (or exchange text) being written keeps for a file name of the
// object it files, when the filer writes it: the one a DrDbNamesInFile gives the object in
// its place, as it stands; otherwise a relative name re-expressed from the file's folder,
// with '\' between folders when the name had one, '/' otherwise. An absolute name, a URL, a
// filer of another kind, or a drawing not being written to a file keep the name as it is.
DRDB_API std::string drdbNameInFile(const DrDbDwgFiler* filer, const DrDbDatabase* db, const char* name);
DRDB_API std::string drdbNameInFile(const DrDbDxfFiler* filer, const DrDbDatabase* db, const char* name);

namespace drdb {
struct NamesAccess;
}

// While it lives, files written from the drawing (saved, as exchange text, written out)
// name other files in place of some its objects name, the drawing keeping its own: where
// the object names the file name, the file written gets the name given, as it stands (from
// the written file's folder, or absolute). A drawing written out gives the object's clone
// that name. The drawing's names of the innermost one alive count.
class DRDB_API DrDbNamesInFile {
public:
    explicit DrDbNamesInFile(const DrDbDatabase* db);
    ~DrDbNamesInFile();
    DrDbNamesInFile(const DrDbNamesInFile&) = delete;
    DrDbNamesInFile& operator=(const DrDbNamesInFile&) = delete;

    void add(DrDbObjectId object, const std::string& name, const std::string& written);
    // The name written in place of the object's name, or null.
    const std::string* find(DrDbObjectId object, const std::string& name) const;

private:
    friend struct drdb::NamesAccess;
    const DrDbDatabase* db_;
    std::map<std::pair<DrDbObjectId, std::string>, std::string> names_;
};

// The drawings as bytes and text, for the readers of files and tests: the same container
// and the same checks as the files. writeDrawing brings paged-out objects back first.
DRDB_API Drft::ErrorStatus drdbWriteDrawing(DrDbDatabase* db, int version, std::vector<std::uint8_t>& bytes);
DRDB_API Drft::ErrorStatus drdbReadDrawing(const std::uint8_t* data, size_t size, DrDbDatabase*& db);
DRDB_API Drft::ErrorStatus drdbWriteDrawingText(DrDbDatabase* db, std::string& text);
DRDB_API Drft::ErrorStatus drdbReadDrawingText(const char* text, size_t size, DrDbDatabase*& db);

namespace drdb {
struct ProxyAccess;
}

// An object whose class was not registered when its drawing was read. It keeps the class
// as the file named it and the object's own data as read, and writes both back unchanged:
// a drawing opened and saved without the class gives the same file. It stays a proxy until
// the drawing is read again with the class registered. The common data (owner, persistent
// reactors, extension dictionary, extended data) is its own and works as for any object.
class DRDB_API DrDbProxyObject : public DrDbObject {
public:
    struct ClassRecord {
        std::string name, dxfName, appName;
        std::int32_t dwgVersion = 0, maintenanceVersion = 0, proxyFlags = 0;
        friend bool operator==(const ClassRecord&, const ClassRecord&) = default;
    };

    DrDbProxyObject();
    explicit DrDbProxyObject(ClassRecord original);
    ~DrDbProxyObject() override;
    DRRX_DECLARE_MEMBERS(DrDbProxyObject);

    bool isProxy() const override { return true; }
    const ClassRecord& originalClass() const { return *original_; }
    // The class's name as the file gave it.
    const char* originalClassName() const { return original_->name.c_str(); }

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    friend struct drdb::ProxyAccess;
    // What the data is: the items of a drawing file after the common data, as bytes; or
    // the exchange text's items after the common groups, as a chain.
    enum class Origin : std::uint8_t { drawingFile = 0, exchangeText = 1 };
    // Shared by the proxies of one class: a drawing may hold millions of them.
    std::shared_ptr<const ClassRecord> original_;
    Origin origin_ = Origin::drawingFile;
    std::vector<std::uint8_t> data_;
};
