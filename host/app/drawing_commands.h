#pragma once
// planora's commands on whole drawings: what the user is told when a drawing file does not
// read or write, what the host does once a drawing came in (its external references read,
// its images loaded), inserting a drawing and attaching one as an external reference.
#include <string>
#include <vector>

#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "host/drdb/object_id.h"

class DrDbBlockTableRecord;
class DrDbDatabase;

// Why a drawing file did not read, or was not written: what the file system tells, else
// what the status means; the status's name follows.
std::string drawingFileReason(const std::string& file, Drft::ErrorStatus status, bool writing = false);

// True when both names reach the same existing file.
bool sameFile(const std::string& a, const std::string& b);

// What a command writes to the file: the drawing itself (SAVEAS), a whole copy of it
// (WBLOCK of everything), or something else (a choice of entities, exchange text, a PNG).
enum class WrittenAs { drawing, drawingCopy, other };

// Why a command may not write the file, empty when it may: what the host refuses of any
// file it replaces (host/drdb/output_file.h), and a file the drawing reads from: its
// images' files, its external references' drawings and, through those, theirs; the
// drawing's own file (where SAVE writes it) but for the drawing itself; and, for the drawing
// or its copy, a file one of its external references names, even one that has gone: the
// drawing written there would refer to itself.
std::string writeRefusal(DrDbDatabase* db, const std::string& file, const std::string& ownFile, WrittenAs written);

// The name a drawing keeps for a file the user named from the current folder: from the
// folder the drawing reads its names from (that of the file it was read from); as given for
// an absolute name or a drawing not read from a file (whose names are read from the current
// folder). A file the drawing is saved to names the same file from its own folder.
std::string pathKeptBy(const DrDbDatabase* db, const std::string& file);

// The model space open for write, or null.
DrDbBlockTableRecord* openModelSpace(DrDbDatabase* db);

// Loads every image definition of the drawing that is not loaded; what did not load, one
// text an image.
std::vector<std::string> loadImages(DrDbDatabase* db);

// An external reference of the drawing: its block's name, the file it stands for, and why
// it stays unresolved (empty when its drawing was read).
struct XrefState {
    std::string name, path, problem;
};
// Reads the drawing's external references again and loads the images of the drawings read;
// problems gets what did not load.
std::vector<XrefState> resolveXrefs(DrDbDatabase* db, std::vector<std::string>& problems);

// What the host does once a drawing came in (opened, read from exchange text, grown by an
// insert): its external references read, its images and theirs loaded. What did not work,
// one text a line; the drawing is usable either way.
std::vector<std::string> bringInReferences(DrDbDatabase* db);

// The entities of the drawing's model space of classes no loaded module knows (kept as
// they were read, but shown as nothing), one text a class with what to load; none when
// there are none.
std::vector<std::string> unknownEntities(DrDbDatabase* db);

// Where an inserted drawing or an external reference goes: its origin to (x, y), scaled,
// turned by angle (radians).
struct Placement {
    double x = 0, y = 0, scale = 1, angle = 0;
};

// INSERT: the drawing of the file cloned into db and its entities placed; count gets how
// many. An error text, or empty.
std::string insertDrawing(DrDbDatabase* db, const std::string& file, const Placement& at, int& count);

// XREF ATTACH: a block standing for the file's drawing, named after the file (name gets
// it; a block of that name over the same file is used again), and a reference to it
// placed in model space. A drawing read from a file keeps the path from its folder.
// The file must read; on an error nothing was added.
std::string attachXref(DrDbDatabase* db, const std::string& file, const Placement& at, std::string& name);

// XREF BIND: the external reference of the name made a plain block of its drawing's
// contents. An error text, or empty.
std::string bindXref(DrDbDatabase* db, const std::string& name);

// WBLOCK file handle...: the entities of the handles, which ids gets. An error text, or
// empty.
std::string entitiesOfHandles(DrDbDatabase* db, const std::vector<std::string>& handles, DrArray<DrDbObjectId>& ids);
