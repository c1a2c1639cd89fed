// Layers and linetypes: look-ups, the standard records, lock and visibility, and the layer
// queries of the product's modules.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/table_records.h"
#include "hostext/framework/app/base_services.h"
#include "hostext/framework/app/editor_services.h"
#include "hostext/framework/vexi/host_names.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/working_drawing_p.h"
#include "kernel/draw/error_code.h"

#include <memory>
#include <new>

namespace {

constexpr unsigned kOnLockedLayer = 14047;

// Looks a name up through nameToSymbolId and turns every failure into a null id, so callers test
// isNull() instead of a status. The table is opened by openSymbolTable, which shows an alert box
// when the opening fails; a name that is merely absent gives null without a message.
DrDbObjectId idOf(DrRxClass* recordClass, const char* name, DrDbDatabase* db)
{
    DrDbObjectId id;
    // A failed look-up need not leave id untouched, so it is nulled explicitly.
    if (Vexi::nameToSymbolId(recordClass, name, id, db) != Drft::eOk)
        id.setNull();
    return id;
}

// The layer table, opened without a word: the layer queries answer with codes alone.
DrDbLayerTable* quietLayerTable(DrDbDatabase* db, DrDb::OpenMode mode, Drft::ErrorStatus& status)
{
    DrDbObject* table = nullptr;
    status = db ? drdbOpenDrDbObject(table, db->layerTableId(), DrDbLayerTable::desc(), mode) : Drft::eNoDatabase;
    return status == Drft::eOk ? static_cast<DrDbLayerTable*>(table) : nullptr;
}

// The named layer's record, opened for read, passed to read; false when there is none.
template <typename Read>
bool readLayer(const VexiRmCString& name, DrDbDatabase* db, Read read)
{
    Drft::ErrorStatus status;
    DrDbLayerTable* table = quietLayerTable(hostext::drawingOrWorking(db), DrDb::kForRead, status);
    if (!table)
        return false;
    DrDbSymbolTableRecord* record = nullptr;
    status = table->getAt(name, record, DrDb::kForRead);
    // The table is needed only to find the record, so it is closed before the status is tested and
    // no return path leaves it open.
    table->close();
    if (status != Drft::eOk)
        return false;
    read(static_cast<const DrDbLayerTableRecord*>(record));
    record->close();
    return true;
}

// Answers 0 when there is no editor or the viewport record cannot be opened, so a layer counts as
// thawed unless the viewport says otherwise.
int frozenInCurrentViewport(const DrDbObjectId& layer)
{
    VexiAppEditorServices* editor = VexiBaseServices::getEditorServices();
    DrDbObject* viewport = nullptr;
    // drdbOpenDrDbObject answers a status that is zero on success, so a nonzero result here means
    // the viewport was not opened and there is nothing to close.
    if (!editor ||
        drdbOpenDrDbObject(viewport, editor->getCurrentVportId(), DrDbViewportTableRecord::desc(), DrDb::kForRead))
        return 0;
    const int frozen = static_cast<const DrDbViewportTableRecord*>(viewport)->isLayerFrozenInViewport(layer);
    viewport->close();
    return frozen;
}

}  // namespace

DrDbObjectId Vexi::getLayerId(const char* name, DrDbDatabase* db)
{
    return idOf(DrDbLayerTableRecord::desc(), name, db);
}

DrDbObjectId Vexi::getLtypeId(const char* name, DrDbDatabase* db)
{
    return idOf(DrDbLinetypeTableRecord::desc(), name, db);
}

// Each id is looked up separately, so one missing record nulls only its own id and the other three
// are still filled.
void Vexi::getHardwiredLayerLtype(DrDbObjectId& layer0, DrDbObjectId& continuous, DrDbObjectId& byLayer,
                                  DrDbObjectId& byBlock, DrDbDatabase* db)
{
    layer0 = getLayerId(DrftString::zero, db);
    continuous = getLtypeId(DrftString::continuous, db);
    byLayer = getLtypeId(DrftString::bylayer, db);
    byBlock = getLtypeId(DrftString::byblock, db);
}

void Vexi::getSubentLayerLtypeDefaults(DrDbObjectId& layer, DrDbObjectId& linetype, DrDbDatabase* db)
{
    layer = getLayerId(DrftString::zero, db);
    linetype = getLtypeId(DrftString::byblock, db);
}

// Answers 1 for locked and 0 otherwise. A null entity and a layer that cannot be opened both count
// as not locked, the latter after its status is printed. The message for a locked layer appears
// only when report is nonzero.
int Vexi::isOnLockedLayer(DrDbEntity* entity, int report)
{
    if (!entity)
        return 0;
    DrDbObject* layer = nullptr;
    if (const Drft::ErrorStatus status =
            drdbOpenDrDbObject(layer, entity->layerId(), DrDbLayerTableRecord::desc(), DrDb::kForRead)) {
        rxErrorMsg(status);
        return 0;
    }
    const int locked = static_cast<const DrDbLayerTableRecord*>(layer)->isLocked() ? 1 : 0;
    // The answer is already copied into locked, so the layer can be closed before anything is
    // printed.
    layer->close();
    if (locked && report)
        hostext::printModuleText(kOnLockedLayer);
    return locked;
}

// An entity that cannot be opened counts as locked, the opposite of the other overload's answer
// for a layer it cannot open. A caller that skips locked entities therefore skips this one too.
int Vexi::isOnLockedLayer(DrDbObjectId& id, int report)
{
    DrDbEntity* entity = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbEntity(entity, id, DrDb::kForRead)) {
        rxErrorMsg(status);
        return 1;
    }
    const int locked = isOnLockedLayer(entity, report);
    entity->close();
    return locked;
}

// The status of getLayerState is not looked at: for a layer that cannot be opened both flags stay
// 0, and the answer is 0.
int Vexi::layerIsOffOrFrozen(const DrDbObjectId& layer, int checkViewport)
{
    int off = 0, frozen = 0;
    getLayerState(layer, off, frozen, checkViewport);
    return off || frozen ? 1 : 0;
}

// off and frozen come back as 0 or 1 from the layer record, and both are 0 when the answer is
// eInvalidInput. With checkViewport, frozen also covers the current viewport: a layer that is on
// and thawed in its record but frozen in that viewport gives off 0 and frozen 1.
int Vexi::getLayerState(const DrDbObjectId& layer, int& off, int& frozen, int checkViewport)
{
    off = frozen = 0;
    DrDbObject* record = nullptr;
    if (drdbOpenDrDbObject(record, layer, DrDbLayerTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
        return Drft::eInvalidInput;
    const auto* layerRecord = static_cast<const DrDbLayerTableRecord*>(record);
    off = layerRecord->isOff() ? 1 : 0;
    frozen = layerRecord->isFrozen() ? 1 : 0;
    record->close();
    // A layer frozen in its own record is frozen whatever the viewport says, so the viewport is
    // opened only when it can change the answer.
    if (!frozen && checkViewport)
        frozen = frozenInCurrentViewport(layer);
    return Drft::eOk;
}

// weight is written only when the layer is found; otherwise the caller's value stays as it was. A
// missing drawing, a table that cannot be opened and an unknown name all answer eInvalidParameter.
VexErrorCode Vexi::getLineweightOfLayer(const VexiRmCString& name, DrDbDatabase* db, DrDb::LineWeight& weight)
{
    return readLayer(name, db, [&](const DrDbLayerTableRecord* layer) { weight = layer->lineWeight(); })
               ? VexErrorCode::eOk
               : eInvalidParameter;
}

VexErrorCode Vexi::getLinetypeIdOfLayer(const VexiRmCString& name, DrDbDatabase* db, DrDbObjectId& linetype)
{
    return readLayer(name, db, [&](const DrDbLayerTableRecord* layer) { linetype = layer->linetypeObjectId(); })
               ? VexErrorCode::eOk
               : eInvalidParameter;
}

// The empty callback makes this a pure test: true means the record could be found and opened for
// read, not just that the name is in the table.
bool Vexi::layerExists(const VexiRmCString& name, DrDbDatabase* db)
{
    return readLayer(name, db, [](const DrDbLayerTableRecord*) {});
}

// A layer that exists already counts as success and its record is not touched, so the call can be
// repeated. The host's status codes are passed on by a cast, so a result may hold a value of
// either enumeration.
VexErrorCode Vexi::createLayer(const VexiRmCString& name, DrDbDatabase* db)
{
    if (name.IsEmpty())
        return eInvalidParameter;
    db = hostext::drawingOrWorking(db);
    if (!db)
        return static_cast<VexErrorCode>(Drft::eNoDatabase);
    // layerExists closes its own read opening of the table before it returns, ahead of the opening
    // for write below.
    if (layerExists(name, db))
        return VexErrorCode::eOk;
    Drft::ErrorStatus status;
    DrDbLayerTable* table = quietLayerTable(db, DrDb::kForWrite, status);
    if (!table)
        return static_cast<VexErrorCode>(status);
    // The pointer owns the record until the table has taken it, so a failed setName or add deletes
    // it on return.
    std::unique_ptr<DrDbLayerTableRecord> record(new (std::nothrow) DrDbLayerTableRecord);
    status = record ? record->setName(name) : Drft::eOutOfMemory;
    if (status == Drft::eOk)
        status = table->add(record.get());
    // After a successful add the record belongs to the drawing: it must be released and closed, as
    // deleting it would destroy an object the table refers to.
    if (status == Drft::eOk)
        record.release()->close();
    table->close();
    return static_cast<VexErrorCode>(status);
}

// names is emptied first and filled in the order of the iterator. When the table cannot be opened
// it stays empty, and the answer is eOk all the same.
VexErrorCode Vexi::queryLayers(DrArray<VexiRmCString>& names, DrDbDatabase* db)
{
    names.removeAll();
    Drft::ErrorStatus status;
    DrDbLayerTable* table = quietLayerTable(hostext::drawingOrWorking(db), DrDb::kForRead, status);
    DrDbSymbolTableIterator* records = nullptr;
    if (table && table->newIterator(records) == Drft::eOk) {
        for (; !records->done(); records->step()) {
            DrDbSymbolTableRecord* record = nullptr;
            // A record that cannot be opened is left out, and the walk goes on with the next one.
            if (records->getRecord(record, DrDb::kForRead) != Drft::eOk)
                continue;
            names.append(VexiRmCString(record->name()));
            record->close();
        }
        delete records;
    }
    if (table)
        table->close();
    return VexErrorCode::eOk;
}
