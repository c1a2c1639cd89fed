// Symbol tables, block definitions, the model, paper and current spaces, and appending
// entities to them.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/table_records.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/working_drawing_p.h"

#include <memory>

namespace {

constexpr unsigned kCannotAddToBlock = 14029;
constexpr unsigned kCannotAddToCurrentSpace = 14030;
constexpr unsigned kCannotAddToModelSpace = 14031;
constexpr unsigned kCannotAddToPaperSpace = 14032;

// The id of the drawing's table whose records are of the class; null for a class that
// has no table.
DrDbObjectId tableOf(const DrDbDatabase& db, const DrRxClass* recordClass)
{
    const std::pair<DrRxClass*, DrDbObjectId> tables[] = {
        {DrDbBlockTableRecord::desc(), db.blockTableId()},       {DrDbDimStyleTableRecord::desc(), db.dimStyleTableId()},
        {DrDbLayerTableRecord::desc(), db.layerTableId()},       {DrDbLinetypeTableRecord::desc(), db.linetypeTableId()},
        {DrDbTextStyleTableRecord::desc(), db.textStyleTableId()}, {DrDbRegAppTableRecord::desc(), db.regAppTableId()},
        {DrDbUCSTableRecord::desc(), db.UCSTableId()},           {DrDbViewTableRecord::desc(), db.viewTableId()},
        {DrDbViewportTableRecord::desc(), db.viewportTableId()},
    };
    for (const auto& [cls, id] : tables)
        if (cls == recordClass)
            return id;
    return DrDbObjectId::kNull;
}

// Appends to a space block opened for write, which is closed again; a failure prints the
// space's message and the status.
int appendToSpace(DrDbEntity* entity, DrDbBlockTableRecord* space, unsigned failure)
{
    // A null space means that the opener failed; the space's own message is not printed for it.
    if (!space)
        return Drft::eInvalidInput;
    const Drft::ErrorStatus status = entity ? space->appendDrDbEntity(entity) : Drft::eInvalidInput;
    // Closed before the status is looked at, so the space is closed on failure as well.
    space->close();
    if (status != Drft::eOk) {
        hostext::printModuleText(failure);
        Vexi::rxErrorMsg(status);
    }
    return status;
}

// The entity is the drawing's once added, closed; one that was not is deleted, unless it
// belongs to a drawing already (then only closed): the caller is left owning nothing.
int closeOrDelete(DrDbEntity* entity, int status)
{
    if (!entity)
        return status;
    // Deleting an entity that lives in a drawing would leave the drawing referring to freed
    // memory, so residence is asked as well as the status.
    if (status == Drft::eOk || entity->isDatabaseResident())
        entity->close();
    else
        delete entity;
    return status;
}

// Erases every entity of the block (open for write); the iterator's failure is answered.
Drft::ErrorStatus emptyBlock(DrDbBlockTableRecord* block)
{
    DrDbBlockTableRecordIterator* entities = nullptr;
    if (const Drft::ErrorStatus status = block->newIterator(entities))
        return status;
    const std::unique_ptr<DrDbBlockTableRecordIterator> owned(entities);
    for (; !entities->done(); entities->step()) {
        DrDbEntity* entity = nullptr;
        if (entities->getEntity(entity, DrDb::kForWrite) != Drft::eOk)
            continue;
        entity->erase();
        entity->close();
    }
    return Drft::eOk;
}

}  // namespace

// The table is returned open and the caller must close it. A class without a table and a failed
// opening show an alert box; a missing drawing gives null without one.
DrDbSymbolTable* Vexi::openSymbolTable(DrRxClass* recordClass, DrDb::OpenMode mode, DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    if (!db)
        return nullptr;
    const DrDbObjectId id = tableOf(*db, recordClass);
    // DrDbMlineStyle, for example, has no row in tableOf and ends here with eInvalidInput, which
    // is why mlineStyleIdToName opens the style directly.
    if (id.isNull()) {
        rxErrorAlert(Drft::eInvalidInput);
        return nullptr;
    }
    DrDbObject* table = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbObject(table, id, DrDbSymbolTable::desc(), mode)) {
        rxErrorAlert(status);
        return nullptr;
    }
    return static_cast<DrDbSymbolTable*>(table);
}

DrDbSymbolTable* Vexi::openLayerTable(DrDb::OpenMode mode, DrDbDatabase* db)
{
    return openSymbolTable(DrDbLayerTableRecord::desc(), mode, db);
}

DrDbSymbolTable* Vexi::openLinetypeTable(DrDb::OpenMode mode, DrDbDatabase* db)
{
    return openSymbolTable(DrDbLinetypeTableRecord::desc(), mode, db);
}

DrDbSymbolTable* Vexi::openBlockTable(DrDb::OpenMode mode, DrDbDatabase* db)
{
    return openSymbolTable(DrDbBlockTableRecord::desc(), mode, db);
}

// Closes the record, not the table, which stays open for the caller to close. After success or a
// deletion the record pointer must not be used again.
int Vexi::addNewSymbolAndClose(DrDbSymbolTable* table, DrDbSymbolTableRecord* record)
{
    const Drft::ErrorStatus status = table && record ? table->add(record) : Drft::eInvalidInput;
    if (status == Drft::eOk)
        record->close();
    else if (record && !record->isDatabaseResident())
        delete record;
    return status;
}

// A missing name is answered by the status of getAt without a message, while a table that cannot
// be opened has already raised an alert and gives eInvalidInput.
int Vexi::nameToSymbolId(DrRxClass* recordClass, const char* name, DrDbObjectId& id, DrDbDatabase* db)
{
    DrDbSymbolTable* table = openSymbolTable(recordClass, DrDb::kForRead, db);
    if (!table)
        return Drft::eInvalidInput;
    const Drft::ErrorStatus status = table->getAt(name, id);
    table->close();
    return status;
}

// A null id fills name with a fixed text but still answers an error, so the text can be shown
// while the status tells it apart from a real name. When the record cannot be opened, name is left
// as it was.
int Vexi::symbolIdToName(const DrDbObjectId& id, VexiRmCString& name)
{
    if (id.isNull()) {
        name = "DrDbObjectId::kNull";
        return Drft::eNullObjectId;
    }
    DrDbObject* record = nullptr;
    if (const Drft::ErrorStatus status =
            drdbOpenDrDbObject(record, id, DrDbSymbolTableRecord::desc(), DrDb::kForRead)) {
        rxErrorMsg(status);
        return Drft::eInvalidInput;
    }
    name = static_cast<DrDbSymbolTableRecord*>(record)->name();
    record->close();
    return Drft::eOk;
}

// 0 stands both for an absent name and for a table that could not be opened.
int Vexi::symbolExists(DrRxClass* recordClass, const char* name, DrDbDatabase* db)
{
    DrDbSymbolTable* table = openSymbolTable(recordClass, DrDb::kForRead, db);
    if (!table)
        return 0;
    const int exists = table->has(name) ? 1 : 0;
    table->close();
    return exists;
}

// Ids are added after what ids already holds; the array is not emptied first.
int Vexi::collectSymbolIds(DrRxClass* recordClass, DrArray<DrDbObjectId>& ids, DrDbDatabase* db)
{
    DrDbSymbolTable* table = openSymbolTable(recordClass, DrDb::kForRead, db);
    DrDbSymbolTableIterator* records = nullptr;
    const Drft::ErrorStatus status = table ? table->newIterator(records) : Drft::eInvalidInput;
    // The iterator works without the table being open, so the table is closed at once, before the
    // status decides whether there is anything to walk.
    if (table)
        table->close();
    if (status != Drft::eOk)
        return Drft::eInvalidInput;
    for (; !records->done(); records->step()) {
        DrDbObjectId id;
        if (records->getRecordId(id) == Drft::eOk)
            ids.append(id);
    }
    delete records;
    return Drft::eOk;
}

// Gathers the ids first and then opens each record by its id. A record that cannot be opened is
// left out, so names may gain fewer entries than there are ids.
int Vexi::collectSymbolIds(DrRxClass* recordClass, DrArray<VexiRmCString>& names, DrDbDatabase* db)
{
    DrArray<DrDbObjectId> ids;
    if (const int status = collectSymbolIds(recordClass, ids, db))
        return status;
    for (const DrDbObjectId& id : ids) {
        DrDbObject* record = nullptr;
        if (drdbOpenDrDbObject(record, id, DrDbSymbolTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
            continue;
        names.append(VexiRmCString(static_cast<DrDbSymbolTableRecord*>(record)->name()));
        record->close();
    }
    return Drft::eOk;
}

int Vexi::mlineStyleIdToName(const DrDbObjectId& id, VexiRmCString& name)
{
    DrDbObject* style = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbObject(style, id, DrDbMlineStyle::desc(), DrDb::kForRead)) {
        rxErrorMsg(status);
        return Drft::eInvalidInput;
    }
    name = static_cast<DrDbMlineStyle*>(style)->name();
    style->close();
    return Drft::eOk;
}

// On success block is open for write and the caller must close it; on failure it is null. A name
// already in the table keeps its record and id and only loses its entities, so references to the
// id hold and show the new contents.
int Vexi::defineNewBlock(const char* name, DrDbBlockTableRecord*& block, DrDbObjectId& id, DrDbDatabase* db)
{
    block = nullptr;
    DrDbSymbolTable* table = openBlockTable(DrDb::kForWrite, db);
    if (!table)
        return Drft::eInvalidInput;
    Drft::ErrorStatus status = table->getAt(name, id);
    // A name that getAt does not find leads to a new record, which is named before it is added;
    // the add also fills id.
    if (status != Drft::eOk) {
        auto* record = new DrDbBlockTableRecord;
        record->setPathName("");
        status = record->setName(name);
        if (status == Drft::eOk)
            status = table->add(id, record);
        if (status != Drft::eOk) {
            rxErrorMsg(status);
            // The table has not taken the record at this point, so it must be deleted here.
            delete record;
        } else {
            block = record;
        }
        table->close();
        return status;
    }
    DrDbObject* record = nullptr;
    status = drdbOpenDrDbObject(record, id, DrDbBlockTableRecord::desc(), DrDb::kForWrite);
    if (status == Drft::eOk) {
        block = static_cast<DrDbBlockTableRecord*>(record);
        status = emptyBlock(block);
        // The caller gets no block along with an error, so the opened one is closed here. Entities
        // erased before the failure stay erased.
        if (status != Drft::eOk) {
            block->close();
            block = nullptr;
        }
    }
    rxErrorMsg(status);
    table->close();
    return status;
}

int Vexi::defineNewBlock(const char* name, DrDbBlockTableRecord*& block, DrDbDatabase* db)
{
    DrDbObjectId id;
    return defineNewBlock(name, block, id, db);
}

// For callers that want only the id: the block that the main overload leaves open is closed here.
int Vexi::defineNewBlock(const char* name, DrDbObjectId& id, DrDbDatabase* db)
{
    DrDbBlockTableRecord* block = nullptr;
    const int status = defineNewBlock(name, block, id, db);
    if (block)
        block->close();
    return status;
}

// Differs from defineNewBlock in making no look-up first, so each successful call adds a record
// and no existing block is emptied. The block is returned open for write and must be closed by the
// caller.
int Vexi::defineNewAnonymousBlock(DrDbBlockTableRecord*& block, DrDbObjectId& id, DrDbDatabase* db)
{
    block = nullptr;
    DrDbSymbolTable* table = openBlockTable(DrDb::kForWrite, db);
    if (!table)
        return Drft::eInvalidInput;
    auto* record = new DrDbBlockTableRecord;
    record->setPathName("");
    Drft::ErrorStatus status = record->setName("*U");
    // Skipped when the name was refused, so the first failure is the one printed and returned.
    if (status == Drft::eOk)
        status = table->add(id, record);
    if (status != Drft::eOk) {
        rxErrorMsg(status);
        delete record;
    } else {
        block = record;
    }
    table->close();
    return status;
}

int Vexi::defineNewAnonymousBlock(DrDbBlockTableRecord*& block, DrDbDatabase* db)
{
    DrDbObjectId id;
    return defineNewAnonymousBlock(block, id, db);
}

int Vexi::defineNewAnonymousBlock(DrDbObjectId& id, DrDbDatabase* db)
{
    DrDbBlockTableRecord* block = nullptr;
    const int status = defineNewAnonymousBlock(block, id, db);
    if (block)
        block->close();
    return status;
}

// mode applies to the block table as well as to the record. The table is closed again before the
// return; the record stays open for the caller.
int Vexi::openBlockDef(const char* name, DrDbBlockTableRecord*& block, DrDb::OpenMode mode, DrDbDatabase* db)
{
    block = nullptr;
    DrDbSymbolTable* table = openBlockTable(mode, db);
    if (!table)
        return Drft::eInvalidInput;
    DrDbSymbolTableRecord* record = nullptr;
    const Drft::ErrorStatus status = table->getAt(name, record, mode);
    table->close();
    if (status != Drft::eOk) {
        // A missing name is an ordinary answer, so a caller can test for a block without a printed
        // message; other failures are printed.
        if (status != Drft::eKeyNotFound)
            rxErrorMsg(status);
        return status;
    }
    block = static_cast<DrDbBlockTableRecord*>(record);
    return Drft::eOk;
}

// The status is dropped: null is the only sign of failure, and openBlockDef has printed what there
// was to print.
DrDbBlockTableRecord* Vexi::openModelSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db)
{
    DrDbBlockTableRecord* block = nullptr;
    openBlockDef(kDrDbModelSpace, block, mode, db);
    return block;
}

DrDbBlockTableRecord* Vexi::openPaperSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db)
{
    DrDbBlockTableRecord* block = nullptr;
    openBlockDef(kDrDbPaperSpace, block, mode, db);
    return block;
}

// Opens by the id the drawing gives for its current space, not by a name as the two methods above
// do, so it follows whichever space is current.
DrDbBlockTableRecord* Vexi::openCurrentSpaceBlock(DrDb::OpenMode mode)
{
    const DrDbDatabase* db = hostext::drawingOrWorking(nullptr);
    DrDbObject* block = nullptr;
    if (!db)
        return nullptr;
    if (const Drft::ErrorStatus status =
            drdbOpenDrDbObject(block, db->currentSpaceId(), DrDbBlockTableRecord::desc(), mode)) {
        rxErrorMsg(status);
        return nullptr;
    }
    return static_cast<DrDbBlockTableRecord*>(block);
}

// Finds the block by walking the block table of the drawing that the id belongs to, so an id that
// is not a block definition's gives eKeyNotFound and is never treated as a block. The entity stays
// open for the caller.
int Vexi::addToBlockRec(DrDbEntity* entity, const DrDbObjectId& block)
{
    DrDbDatabase* db = block.database();
    DrDbObject* opened = nullptr;
    if (!db || drdbOpenDrDbObject(opened, db->blockTableId(), DrDbSymbolTable::desc(), DrDb::kForRead) != Drft::eOk)
        return Drft::eNullObjectPointer;
    auto* table = static_cast<DrDbSymbolTable*>(opened);
    DrDbSymbolTableIterator* records = nullptr;
    Drft::ErrorStatus status = table->newIterator(records);
    // The table's read opening ends before the record is opened for write; the iterator carries on
    // without it.
    table->close();
    if (status != Drft::eOk)
        return status;
    const std::unique_ptr<DrDbSymbolTableIterator> owned(records);
    for (; !records->done(); records->step()) {
        DrDbObjectId id;
        if (records->getRecordId(id) != Drft::eOk || id != block)
            continue;
        DrDbSymbolTableRecord* record = nullptr;
        if ((status = records->getRecord(record, DrDb::kForWrite)) != Drft::eOk) {
            rxErrorMsg(status);
            return status;
        }
        // The cast selects the overload that takes a block pointer; it appends and prints its own
        // failure, so nothing more is printed here.
        status = Drft::ErrorStatus(addToBlockRec(entity, static_cast<DrDbBlockTableRecord*>(record)));
        record->close();
        return status;
    }
    return Drft::eKeyNotFound;
}

// Neither the entity nor the block is closed. Either one being null counts as a failed append and
// is reported like one.
int Vexi::addToBlockRec(DrDbEntity* entity, DrDbBlockTableRecord* block)
{
    const Drft::ErrorStatus status = entity && block ? block->appendDrDbEntity(entity) : Drft::eInvalidInput;
    if (status != Drft::eOk) {
        hostext::printModuleText(kCannotAddToBlock);
        rxErrorMsg(status);
    }
    return status;
}

int Vexi::addToModelSpace(DrDbEntity* entity, DrDbDatabase* db)
{
    return appendToSpace(entity, openModelSpaceBlock(DrDb::kForWrite, db), kCannotAddToModelSpace);
}

int Vexi::addToPaperSpace(DrDbEntity* entity, DrDbDatabase* db)
{
    return appendToSpace(entity, openPaperSpaceBlock(DrDb::kForWrite, db), kCannotAddToPaperSpace);
}

int Vexi::addToCurrentSpace(DrDbEntity* entity)
{
    return appendToSpace(entity, openCurrentSpaceBlock(DrDb::kForWrite), kCannotAddToCurrentSpace);
}

// The argument is evaluated first, so the entity has been appended and the space closed before the
// entity is closed or deleted.
int Vexi::addToModelSpaceAndClose(DrDbEntity* entity, DrDbDatabase* db)
{
    return closeOrDelete(entity, addToModelSpace(entity, db));
}

int Vexi::addToPaperSpaceAndClose(DrDbEntity* entity, DrDbDatabase* db)
{
    return closeOrDelete(entity, addToPaperSpace(entity, db));
}

int Vexi::addToCurrentSpaceAndClose(DrDbEntity* entity) { return closeOrDelete(entity, addToCurrentSpace(entity)); }

// Closes the entity only, in spite of taking both; the block stays open, so several entities can
// be added before the caller closes it.
int Vexi::addToBlockRecAndClose(DrDbEntity* entity, DrDbBlockTableRecord* block)
{
    return closeOrDelete(entity, addToBlockRec(entity, block));
}
