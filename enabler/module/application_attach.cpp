// The application's routines for objects that were in a drawing before the module came:
// the overrides put in front of their host implementations, objects of a class collected
// from the drawing, the block table and its two spaces opened, and a sample image made and
// placed with its definition and reactor.
#include "enabler/module/application.h"

#include <memory>
#include <new>
#include <vector>

#include "enabler/custom/raster_image_def.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "platform/message_box.h"

namespace {

// Reaches into a drawing that already exists, gathers its images and definitions and links the
// enabler's implementations into their chains. The scans hand back ids instead of open objects,
// and the later steps open each object by its id and close it again. The sample routines make a
// definition, then an image of it, then the reactor that ties the two, because each step needs the
// ids from the steps before. Where a null drawing is accepted, the host's working drawing takes
// its place.
DrDbDatabase* orWorking(DrDbDatabase* db) { return db ? db : s_pServices ? s_pServices->workingDatabase() : nullptr; }

void warn(const char* text) { MessageBoxA(nullptr, text, "WARNING", MB_ICONEXCLAMATION | MB_OK); }

bool derives(const DrRxClass* cls, const DrRxClass* base) { return cls && base && cls->isDerivedFrom(base); }

// Object's own class is passed to the open, and the cast relies on the host refusing an object of
// another class. opened is null whenever the status is not eOk, so a caller may test either one.
template <typename Object>
Drft::ErrorStatus openAs(Object*& opened, DrDbObjectId id, DrDb::OpenMode mode, bool openErased = false)
{
    DrDbObject* object = nullptr;
    const Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, Object::desc(), mode, openErased);
    opened = status == Drft::eOk ? static_cast<Object*>(object) : nullptr;
    return status;
}

// For callers that have no use for the status: a failure of whatever kind comes back as null.
template <typename Object>
Object* openAs(DrDbObjectId id, DrDb::OpenMode mode)
{
    Object* opened = nullptr;
    openAs(opened, id, mode);
    return opened;
}

// One space of the drawing scanned; false when it cannot be opened.
bool scanSpace(DrDbBlockTableRecord* space, DrRxClass* cls, DrArray<DrDbObjectId>& ids, int withErased)
{
    // The record arrives already open and is closed here, so callers can pass the result of an
    // open straight in. Null means that this open failed.
    if (!space)
        return false;
    VexiPixaDefImpApplication::scanBlockTable(space, cls, ids, withErased);
    space->close();
    return true;
}

// The record is opened only to learn that it can be, and is closed at once so that nothing stays
// open for the caller to release.
bool recordExists(DrDbBlockTable* table, const char* name)
{
    DrDbSymbolTableRecord* record = nullptr;
    if (table->getAt(name, record, DrDb::kForRead) != Drft::eOk)
        return false;
    record->close();
    return true;
}

// Every block but the two spaces, scanned; false when the table or either space is missing.
bool scanOtherBlocks(DrDbDatabase* db, DrRxClass* cls, DrArray<DrDbObjectId>& ids, int withErased)
{
    DrDbBlockTable* table = VexiPixaDefImpApplication::openBlockTable(DrDb::kForRead, db);
    if (!table)
        return false;
    DrDbObjectId model, paper;
    // Both ids are needed because the loop uses them to leave the two spaces out. Otherwise a full
    // scan, which visits the spaces on their own, would collect their entities twice.
    if (!recordExists(table, kDrDbModelSpace) || !recordExists(table, kDrDbPaperSpace) ||
        table->getAt(kDrDbModelSpace, model) != Drft::eOk || table->getAt(kDrDbPaperSpace, paper) != Drft::eOk) {
        table->close();
        return false;
    }
    DrDbSymbolTableIterator* records = nullptr;
    // Only the value 1 asks for erased records; another non-zero value acts like 0.
    const bool skipErased = withErased != 1;
    if (table->newIterator(records, true, skipErased) == Drft::eOk && records) {
        for (; !records->done(); records->step(true, skipErased)) {
            DrDbObjectId id;
            if (records->getRecordId(id) != Drft::eOk || id == model || id == paper)
                continue;
            DrDbSymbolTableRecord* record = nullptr;
            // A record that cannot be opened is passed over, and the scan goes on with the next
            // one.
            if (records->getRecord(record, DrDb::kForRead, withErased == 1) != Drft::eOk)
                continue;
            VexiPixaDefImpApplication::scanBlockTable(static_cast<DrDbBlockTableRecord*>(record), cls, ids, withErased);
            record->close();
        }
        // The iterator belongs to this function and is deleted, whereas the records and the table
        // belong to the drawing and are only closed.
        delete records;
    }
    table->close();
    return true;
}

}  // namespace

// Images come first and definitions second, each only if its override was installed at load. If
// there is no working drawing either, the scan returns 0 without ids, so the image loop has
// nothing to do and the test after it ends the call.
void VexiPixaDefImpApplication::addImpToExistingEntities(DrDbDatabase* db)
{
    db = orWorking(db);
    if (entityOverrideInstalled()) {
        DrArray<DrDbObjectId> images(0, 8);
        // Scope 1 covers both spaces and the other blocks, and the last argument takes in erased
        // images. All ids are gathered before the first chain is changed, so the scan has closed
        // its blocks by the time addImpToEntity opens an image.
        scanDatabase(db, 1, DrDbRasterImage::desc(), images, 1);
        for (const DrDbObjectId& id : images)
            addImpToEntity(id);
    }
    if (!definitionOverrideInstalled() || !db)
        return;
    DrDbDictionary* dictionary = openAs<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db), DrDb::kForRead);
    if (!dictionary)
        return;
    if (DrDbDictionaryIterator* entries = dictionary->newIterator()) {
        for (; !entries->done(); entries->next()) {
            DrDbRasterImageDef* definition = openAs<DrDbRasterImageDef>(entries->objectId(), DrDb::kForRead);
            if (!definition)
                continue;
            // The class is read while the definition is open, then the definition is closed,
            // because addImpToDef opens it again by its id.
            const bool custom = definition->isKindOf(VexiDbRasterImageDef::desc());
            definition->close();
            if (!custom)
                addImpToDef(entries->objectId());
        }
        delete entries;
    }
    dictionary->close();
}

void VexiPixaDefImpApplication::updateExistingEntities(DrDbDatabase* db)
{
    db = orWorking(db);
    if (!db)
        return;
    DrDbDictionary* dictionary = openAs<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db), DrDb::kForRead);
    if (!dictionary)
        return;
    if (dictionary->numEntries() > 0)
        if (DrDbDictionaryIterator* entries = dictionary->newIterator()) {
            for (; !entries->done(); entries->next()) {
                // Opened for write here, unlike in addImpToExistingEntities, which only reads the
                // class. A definition that does not open is skipped, and the rest are still
                // updated.
                DrDbRasterImageDef* definition = openAs<DrDbRasterImageDef>(entries->objectId(), DrDb::kForWrite);
                if (!definition)
                    continue;
                if (!definition->isKindOf(VexiDbRasterImageDef::desc()))
                    definition->updateEntities();
                definition->close();
            }
            delete entries;
        }
    dictionary->close();
}

// Puts the override at the head of the image's chain. A chain A, B becomes made, A, B: the
// constructor receives A as the next one, A gets made as its previous one, and the image then
// starts at made.
void VexiPixaDefImpApplication::addImpToEntity(DrDbObjectId id)
{
    // Erased entities are collected too (they may be unerased): they open as they are.
    DrDbRasterImage* image = nullptr;
    if (openAs(image, id, DrDb::kForRead, true) != Drft::eOk) {
        warn("An attempt was made to open an image for read, so that an implementation overide could be attached to "
             "it. This open failed.");
        return;
    }
    // An image without an implementation, or one for which no override could be allocated, keeps
    // its chain as it was.
    if (RasterImageImp* first = image->imageImp())
        if (RasterImageImp* made = VexiPixaDefImpImpConstructor(image, nullptr, first)) {
            first->setPrevImageImp(made);
            image->setImageImp(made);
        }
    image->close();
}

// Puts the override just before the last implementation. A chain X, H becomes X, made, H, and a
// chain of H alone becomes made, H with made at its head.
void VexiPixaDefImpApplication::addImpToDef(DrDbObjectId id)
{
    DrDbRasterImageDef* definition = openAs<DrDbRasterImageDef>(id, DrDb::kForRead);
    if (!definition) {
        warn("An attempt was made to open a def for read, so that an implementation overide could be attached to it. "
             "This open failed.");
        return;
    }
    RasterImageDefImp* last = definition->imageImp();
    // The host's own implementation is taken to be the one with nothing after it. An empty chain
    // leaves last null, and nothing is inserted.
    while (last && last->nextImageImp())
        last = last->nextImageImp();
    if (last) {
        // The old predecessor is read before the links change, because setPrevImageImp overwrites
        // it and it is still needed to connect the other side.
        RasterImageDefImp* before = last->prevImageImp();
        if (RasterImageDefImp* made = VexiPixaDefImpImpDefConstructor(definition, before, last)) {
            last->setPrevImageImp(made);
            // The implementation before the host's now leads to the override, or the
            // override heads the chain.
            if (before)
                before->setNextImageImp(made);
            else
                definition->setImageImp(made);
        }
    }
    definition->close();
}

// Entities are looked for in blocks, other objects in dictionaries. The masks 3, 5 and 9 each hold
// bit 1 plus one bit of their own, so scope 1 passes all three tests, while scope 6 passes the
// first two and gives paper and model space without the other blocks.
int VexiPixaDefImpApplication::scanDatabase(DrDbDatabase* db, unsigned long scope, DrRxClass* cls,
                                            DrArray<DrDbObjectId>& ids, int withErased)
{
    if (!db || !cls)
        return 0;
    if (derives(cls, DrDbEntity::desc())) {
        // Ids are appended as the scan proceeds. If paper space is read and model space then
        // fails, the result is 0 but the paper space ids are already in the array.
        if ((scope & 3) && !scanSpace(openPaperSpaceBlock(DrDb::kForRead, db), cls, ids, withErased))
            return 0;
        if ((scope & 5) && !scanSpace(openModelSpaceBlock(DrDb::kForRead, db), cls, ids, withErased))
            return 0;
        if ((scope & 9) && !scanOtherBlocks(db, cls, ids, withErased))
            return 0;
        return 1;
    }
    if (derives(cls, DrDbObject::desc())) {
        DrDbDictionary* named = nullptr;
        if (db->getNamedObjectsDictionary(named, DrDb::kForRead) != Drft::eOk || !named)
            return 0;
        const DrDbObjectId id = named->objectId();
        // Only the id is kept, because the walk opens the dictionary again by it.
        named->close();
        traverseDictionaryFor(cls, id, ids);
    }
    return 1;
}

// Appends to ids without clearing it, so several blocks can be gathered into one array. The block
// stays open, and closing it is up to the caller.
void VexiPixaDefImpApplication::scanBlockTable(DrDbBlockTableRecord* block, DrRxClass* cls,
                                               DrArray<DrDbObjectId>& ids, int withErased)
{
    DrDbBlockTableRecordIterator* entities = nullptr;
    const bool skipErased = withErased != 1;
    if (!block || block->newIterator(entities, true, skipErased) != Drft::eOk || !entities)
        return;
    for (; !entities->done(); entities->step(true, skipErased)) {
        DrDbEntity* entity = nullptr;
        // An entity that cannot be opened is left out without ending the scan.
        if (entities->getEntity(entity, DrDb::kForRead, withErased == 1) != Drft::eOk)
            continue;
        const DrRxClass* kind = entity->isA();
        if (!kind || kind->isDerivedFrom(cls))
            ids.append(entity->objectId());
        // The id was taken while the entity was open; closing it here lets callers open it later
        // in the mode they need.
        entity->close();
    }
    delete entities;
}

// Dictionaries within dictionaries are walked where they stand among the entries, one
// level after another on a stack of the walk's own: no nesting is too deep for it.
void VexiPixaDefImpApplication::traverseDictionaryFor(DrRxClass* cls, const DrDbObjectId& id,
                                                      DrArray<DrDbObjectId>& ids)
{
    // Each level holds an iterator standing at the next entry to look at, and the last level is
    // the dictionary being read. For a dictionary D found inside N, the stack is N, D until D is
    // done, and then N goes on.
    std::vector<std::unique_ptr<DrDbDictionaryIterator>> levels;
    const auto enter = [&levels](const DrDbObjectId& dictionaryId) {
        DrDbDictionary* dictionary = openAs<DrDbDictionary>(dictionaryId, DrDb::kForRead);
        if (!dictionary)
            return;
        // The dictionary is closed as soon as its iterator exists, so a deep nest does not hold a
        // row of open dictionaries. The walk therefore needs iterators that go on working after
        // the close.
        std::unique_ptr<DrDbDictionaryIterator> entries(dictionary->newIterator());
        dictionary->close();
        if (entries)
            levels.push_back(std::move(entries));
    };
    enter(id);
    while (!levels.empty()) {
        DrDbDictionaryIterator& entries = *levels.back();
        if (entries.done()) {
            levels.pop_back();
            continue;
        }
        DrDbObject* object = nullptr;
        const Drft::ErrorStatus opened = drdbOpenDrDbObject(object, entries.objectId(), DrDb::kForRead);
        // The step comes before the status test and before enter. An entry that does not open is
        // thus not tried again for ever, and on return from a nested dictionary this level
        // continues with the entry after it.
        entries.next();
        if (opened != Drft::eOk)
            continue;
        // Class and id are taken before the close, since the object may not be used after it.
        const DrRxClass* kind = object->isA();
        const DrDbObjectId entry = object->objectId();
        object->close();
        if (derives(kind, cls))
            ids.append(entry);
        else if (derives(kind, DrDbDictionary::desc()))
            enter(entry);
    }
}

// Null stands both for no drawing and for a table that did not open; the two are not told apart.
DrDbBlockTable* VexiPixaDefImpApplication::openBlockTable(DrDb::OpenMode mode, DrDbDatabase* db)
{
    db = orWorking(db);
    DrDbBlockTable* table = nullptr;
    if (!db || db->getSymbolTable(table, mode) != Drft::eOk)
        return nullptr;
    return table;
}

// The table is opened in the same mode as the record, so asking for write needs write access to
// both. If the table does not open, block is left untouched, which is why the two space openers
// below start theirs at null.
Drft::ErrorStatus VexiPixaDefImpApplication::openBlockDef(const char* name, DrDbBlockTableRecord*& block,
                                                          DrDb::OpenMode mode, DrDbDatabase* db)
{
    DrDbBlockTable* table = openBlockTable(mode, db);
    if (!table)
        return Drft::eInvalidInput;
    DrDbSymbolTableRecord* record = nullptr;
    const Drft::ErrorStatus status = table->getAt(name, record, mode, false);
    block = status == Drft::eOk ? static_cast<DrDbBlockTableRecord*>(record) : nullptr;
    // Only the table is closed here. The record stays open, and the caller has to close it.
    table->close();
    return status;
}

DrDbBlockTableRecord* VexiPixaDefImpApplication::openModelSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db)
{
    DrDbBlockTableRecord* block = nullptr;
    return openBlockDef(kDrDbModelSpace, block, mode, db) == Drft::eOk ? block : nullptr;
}

DrDbBlockTableRecord* VexiPixaDefImpApplication::openPaperSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db)
{
    DrDbBlockTableRecord* block = nullptr;
    return openBlockDef(kDrDbPaperSpace, block, mode, db) == Drft::eOk ? block : nullptr;
}

// Every error status is non-zero, so each test returns at the first failure. What was made before
// it stays in the drawing: if the second image fails, the definition and the first image with its
// reactor remain.
Drft::ErrorStatus VexiPixaDefImpApplication::newImageAttach(DrDbObjectId& image)
{
    DrDbObjectId definition;
    char name[] = "atoll";
    char path[] = "c:\\temp\\atoll.gif";
    if (const Drft::ErrorStatus status = createDrDbRasterImageDef(definition, name, path))
        return status;
    for (int i = 0; i < 2; ++i) {
        if (const Drft::ErrorStatus status = createDrDbRasterImage(image, definition))
            return status;
        DrDbObjectId reactor;
        if (const Drft::ErrorStatus status = createDrDbRasterImageDefReactor(reactor, definition, image))
            return status;
    }
    return Drft::eOk;
}

Drft::ErrorStatus VexiPixaDefImpApplication::manipulate(DrDbObjectId id)
{
    DrDbRasterImage* image = nullptr;
    if (const Drft::ErrorStatus status = openAs(image, id, DrDb::kForWrite))
        return status;
    // Works on a copy of the boundary, emptied before the polygon is filled in, so the image
    // changes only through setClipBoundary.
    DrArray<DrGePoint2d> points = image->clipBoundary();
    points.removeAll();
    for (const DrGePoint2d& p : {DrGePoint2d(100, 100), DrGePoint2d(300, 0), DrGePoint2d(600, 200),
                                 DrGePoint2d(100, 400), DrGePoint2d(100, 100), DrGePoint2d(100, 100)})
        points.append(p);
    // Only the result 1 counts as success. A failed placement is printed, but the clipping still
    // runs, and the status returned is that of the clipping alone.
    if (image->setOrientation(DrGePoint3d(4, 3, 0), DrGeVector3d(6, 0, 0), DrGeVector3d(0, 1, 0)) != 1)
        drutPrintf("%s", "Error: Set orientation failed.\n");
    const Drft::ErrorStatus status = image->setClipBoundary(DrDbRasterImage::kPoly, points);
    if (status != Drft::eOk)
        drutPrintf("%s", "Error: Set clip boundary failed.\n");
    image->close();
    return status;
}

// Until the drawing has taken the image it belongs to this function, which deletes it on failure.
// After a successful append the drawing owns it, and it may only be closed.
Drft::ErrorStatus VexiPixaDefImpApplication::createDrDbRasterImage(DrDbObjectId& id, DrDbObjectId definition)
{
    auto* image = new (std::nothrow) DrDbRasterImage;
    if (!image)
        return Drft::eNoMemoryForObject;
    if (const Drft::ErrorStatus status = image->setImageDefId(definition)) {
        delete image;
        return status;
    }
    if (const Drft::ErrorStatus status = appendToPaperOrModelSpace(image, 0)) {
        delete image;
        return status;
    }
    // The id is read after the append, which is what gives the image its place in the drawing.
    id = image->objectId();
    image->close();
    return Drft::eOk;
}

// The steps share one status, and each runs only if those before it succeeded, so a single test
// further down cleans up for all of them. The file is loaded before the drawing is touched, and a
// file that does not load leaves no dictionary or entry behind.
Drft::ErrorStatus VexiPixaDefImpApplication::createDrDbRasterImageDef(DrDbObjectId& id, char* name, char* path)
{
    auto* definition = new (std::nothrow) DrDbRasterImageDef;
    if (!definition)
        return Drft::eNullObjectPointer;
    Drft::ErrorStatus status = definition->setSourceFileName(path);
    if (status == Drft::eOk)
        status = definition->load();
    DrDbDatabase* db = orWorking(nullptr);
    DrDbObjectId dictionaryId = db ? DrDbRasterImageDef::imageDictionary(db) : DrDbObjectId::kNull;
    if (status == Drft::eOk && !db)
        status = Drft::eNoDatabase;
    // A drawing that has no image dictionary yet gets one here, and dictionaryId is filled in for
    // the open that follows.
    if (status == Drft::eOk && dictionaryId.isNull())
        status = DrDbRasterImageDef::createImageDictionary(db, dictionaryId);
    DrDbDictionary* dictionary = nullptr;
    if (status == Drft::eOk)
        status = openAs(dictionary, dictionaryId, DrDb::kForWrite);
    if (status != Drft::eOk) {
        delete definition;
        return status;
    }
    // A taken name is refused before setAt, so the existing entry is not touched.
    if (dictionary->has(name)) {
        dictionary->close();
        delete definition;
        return Drft::eDuplicateName;
    }
    status = dictionary->setAt(name, definition, id);
    dictionary->close();
    // Until setAt succeeds the definition is still this function's to delete; afterwards the
    // dictionary has it, and it is closed instead.
    if (status != Drft::eOk) {
        delete definition;
        return status;
    }
    definition->close();
    return Drft::eOk;
}

// No step returns early: a failure only makes the later steps skip, and control runs on to the
// end. That is how the opened objects are closed and the reactors switched on again in every case.
Drft::ErrorStatus VexiPixaDefImpApplication::createDrDbRasterImageDefReactor(DrDbObjectId& id,
                                                                             DrDbObjectId definitionId,
                                                                             DrDbObjectId imageId)
{
    DrDbRasterImageDefReactor::setEnable(0);
    DrDbRasterImageDef* definition = nullptr;
    DrDbRasterImage* image = nullptr;
    DrDbRasterImageDefReactor* reactor = nullptr;
    bool added = false;
    Drft::ErrorStatus status = openAs(definition, definitionId, DrDb::kForWrite);
    if (status == Drft::eOk)
        status = openAs(image, imageId, DrDb::kForWrite);
    if (status == Drft::eOk && !(reactor = new (std::nothrow) DrDbRasterImageDefReactor))
        status = Drft::eNullObjectPointer;
    // The image becomes the reactor's owner before the reactor enters the drawing.
    if (status == Drft::eOk)
        status = reactor->setOwnerId(imageId);
    DrDbDatabase* db = orWorking(nullptr);
    if (status == Drft::eOk && !db)
        status = Drft::eNoDatabase;
    // added records who must release the reactor: once the drawing has it, it is closed, and
    // before that it is deleted. Deleting a null pointer, when none was allocated, does nothing.
    if (status == Drft::eOk && (status = db->addDrDbObject(id, reactor)) == Drft::eOk)
        added = true;
    if (status == Drft::eOk) {
        // Both sides are linked only once the reactor has an id: the image keeps the id, and the
        // definition lists it among its persistent reactors.
        image->setReactorId(id);
        definition->addPersistentReactor(id);
    }
    if (reactor && added)
        reactor->close();
    else
        delete reactor;
    if (image)
        image->close();
    if (definition)
        definition->close();
    // Sets the switch to 1 whatever it was before the call, so a caller that had turned the
    // reactors off must turn them off again.
    DrDbRasterImageDefReactor::setEnable(1);
    return status;
}

// A non-zero paperSpace picks paper space, zero model space. The table is only read, while the
// block record needs write access to take the entity. The entity is neither closed nor deleted
// here: the caller closes it on success and still owns it on failure.
Drft::ErrorStatus VexiPixaDefImpApplication::appendToPaperOrModelSpace(DrDbEntity* entity, int paperSpace)
{
    DrDbDatabase* db = orWorking(nullptr);
    if (!db)
        return Drft::eNoDatabase;
    DrDbBlockTable* table = nullptr;
    Drft::ErrorStatus status = db->getSymbolTable(table, DrDb::kForRead);
    if (status != Drft::eOk)
        return status;
    DrDbSymbolTableRecord* record = nullptr;
    status = table->getAt(paperSpace ? kDrDbPaperSpace : kDrDbModelSpace, record, DrDb::kForWrite);
    if (status == Drft::eOk) {
        status = static_cast<DrDbBlockTableRecord*>(record)->appendDrDbEntity(entity);
        record->close();
    }
    table->close();
    return status;
}
