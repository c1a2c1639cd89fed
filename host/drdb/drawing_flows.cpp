// What the host does around drawing files: the applications' messages and the application
// events before and after, the current drawing replaced only by one that read.
#include <filesystem>
#include <string>

#include "host/drdb/clone_flows_p.h"
#include "host/drdb/drawing_file_p.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/entity.h"
#include "host/drdb/event.h"
#include "host/drdb/symbol_tables.h"

namespace {

void sendToApps(DrRx::AppMsgCode message)
{
    if (DrRxDynamicLinker* linker = drrxDynamicLinker())
        linker->sendAppMessage(message);
}

template <typename... Params, typename... Args>
void fire(void (DrRxEventReactor::*event)(Params...), Args&&... args)
{
    if (DrRxEvent* events = drrxEvent())
        events->fire(event, std::forward<Args>(args)...);
}

// The new drawing takes the place of the current one: 4 for the one going, 3 for the new.
void replace(std::unique_ptr<DrDbDatabase>& current, DrDbDatabase* next)
{
    if (current) {
        sendToApps(DrRx::kUnloadDwgMsg);
        current.reset();
    }
    current.reset(next);
    sendToApps(DrRx::kLoadDwgMsg);
}

}  // namespace

Drft::ErrorStatus drdbOpenDrawing(std::unique_ptr<DrDbDatabase>& current, const char* fileName)
{
    DrDbDatabase* next = nullptr;
    if (Drft::ErrorStatus status = drdbReadDrawingFile(next, fileName))
        return status;
    replace(current, next);
    return Drft::eOk;
}

Drft::ErrorStatus drdbSaveDrawing(DrDbDatabase* db, const char* fileName, int version)
{
    if (!db)
        return Drft::eNoDatabase;
    if (version != 21 && version != 25)
        return Drft::eInvalidInput;
    sendToApps(DrRx::kSaveMsg);
    fire(&DrRxEventReactor::beginSave, db, fileName);
    Drft::ErrorStatus status = drdb::writeFileAtomically(fileName, [&](const drdb::WritePieces& put) {
        const drdb::WritingTo writing(db, fileName);
        return drdb::writeDrawing(db, version, put);
    });
    if (status != Drft::eOk)
        return status;
    db->setOriginalFileVersion(version);
    drdb::StoreAccess::setFileName(db, drdb::absolutePath(fileName));
    // A drawing given no folder for its names wrote them as they were: from now on they are
    // read from the file's folder.
    if (drdb::StoreAccess::namesFolder(db).empty())
        drdb::StoreAccess::setNamesFolder(db, std::filesystem::path(db->fileName()).parent_path().string());
    fire(&DrRxEventReactor::saveComplete, db, fileName);
    return Drft::eOk;
}

void drdbCloseDrawing(std::unique_ptr<DrDbDatabase>& current)
{
    if (!current)
        return;
    sendToApps(DrRx::kUnloadDwgMsg);
    current.reset();
}

Drft::ErrorStatus drdbDxfOut(DrDbDatabase* db, const char* fileName)
{
    if (!db)
        return Drft::eNoDatabase;
    fire(&DrRxEventReactor::beginDxfOut, db);
    const Drft::ErrorStatus status = drdb::writeFileAtomically(fileName, [&](const drdb::WritePieces& put) {
        const drdb::WritingTo writing(db, fileName);
        return drdb::writeDrawingText(db, put);
    });
    if (status != Drft::eOk) {
        fire(&DrRxEventReactor::abortDxfOut, db);
        return status;
    }
    fire(&DrRxEventReactor::dxfOutComplete, db);
    return Drft::eOk;
}

Drft::ErrorStatus drdbDxfIn(std::unique_ptr<DrDbDatabase>& current, const char* fileName)
{
    // The drawing the text goes into exists from the start, so that it can be told.
    auto* next = new DrDbDatabase(false);
    // Known while the objects are read, as for a drawing file.
    drdb::setReadFrom(next, drdb::absolutePath(fileName));
    fire(&DrRxEventReactor::beginDxfIn, next);
    if (Drft::ErrorStatus status = drdb::readDrawingTextFile(next, fileName)) {
        fire(&DrRxEventReactor::abortDxfIn, next);
        drdb::discard(next);
        return status;
    }
    fire(&DrRxEventReactor::dxfInComplete, next);
    replace(current, next);
    return Drft::eOk;
}

namespace {

// A clone between beginDeepClone (fired by the caller) and its end: the objects,
// beginDeepCloneXlation, the references translated, what the flow finishes with, and
// endDeepClone. A failure erases what was cloned and fires abortDeepClone.
template <typename Clone, typename Finish>
Drft::ErrorStatus runDeepClone(DrDbIdMapping& mapping, Clone&& clone, Finish&& finish)
{
    Drft::ErrorStatus status = clone();
    if (status == Drft::eOk) {
        fire(&DrRxEventReactor::beginDeepCloneXlation, mapping, &status);
        if (status == Drft::eOk)
            status = drdb::translateClones(mapping);
        if (status == Drft::eOk)
            status = finish();
    }
    if (status != Drft::eOk) {
        drdb::eraseClones(mapping);
        fire(&DrRxEventReactor::abortDeepClone, mapping);
        return status;
    }
    fire(&DrRxEventReactor::endDeepClone, mapping);
    return Drft::eOk;
}

Drft::ErrorStatus nothingMore() { return Drft::eOk; }

// A write-out through a new drawing: wblockNotice, the beginWblock the caller gives,
// beginWblockObjects, beginDeepClone, the clone, the file written (as a save, through a
// temporary), endWblock; on failure abortWblock and no file.
template <typename BeginWblock, typename Clone>
Drft::ErrorStatus writeOut(DrDbDatabase* from, const char* fileName, BeginWblock&& beginWblock, Clone&& clone)
{
    std::unique_ptr<DrDbDatabase> to(new DrDbDatabase);
    // The clones name their files as the drawing they come from does, until the file
    // written names them from its own folder.
    drdb::StoreAccess::setNamesFolder(to.get(), drdbNamesFolder(from));
    DrDbIdMapping mapping;
    mapping.setDeepCloneContext(DrDb::kDcWblkObjects);
    mapping.setDestDb(to.get()), mapping.setOrigDb(from);
    fire(&DrRxEventReactor::wblockNotice, from);
    beginWblock(to.get());
    fire(&DrRxEventReactor::beginWblockObjects, from, mapping);
    fire(&DrRxEventReactor::beginDeepClone, to.get(), mapping);
    Drft::ErrorStatus status = runDeepClone(mapping, [&] { return clone(mapping); }, nothingMore);
    if (status == Drft::eOk) {
        DrDbNamesInFile names(to.get());
        drdb::NamesAccess::giveToClones(mapping, names);
        status = drdb::writeFileAtomically(fileName, [&](const drdb::WritePieces& put) {
            const drdb::WritingTo writing(to.get(), fileName);
            return drdb::writeDrawing(to.get(), to->originalFileVersion(), put);
        });
    }
    if (status != Drft::eOk) {
        fire(&DrRxEventReactor::abortWblock, to.get());
        // The drawing never was: it goes without telling anyone.
        drdb::discard(to.release());
        return status;
    }
    fire(&DrRxEventReactor::endWblock, to.get());
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus drdbInsertDrawing(DrDbDatabase* to, DrDbDatabase* from)
{
    if (!to || !from)
        return Drft::eNoDatabase;
    if (to == from)
        return Drft::eInvalidInput;
    DrDbIdMapping mapping;
    mapping.setDeepCloneContext(DrDb::kDcInsert);
    mapping.setDestDb(to), mapping.setOrigDb(from);
    fire(&DrRxEventReactor::beginDeepClone, to, mapping);
    fire(&DrRxEventReactor::otherInsert, to, mapping, from);
    return runDeepClone(mapping, [&] { return drdb::cloneDrawingInto(mapping); }, nothingMore);
}

Drft::ErrorStatus drdbWblock(DrDbDatabase* from, const char* fileName)
{
    if (!from)
        return Drft::eNoDatabase;
    if (!fileName || !*fileName)
        return Drft::eInvalidInput;
    using Whole = void (DrRxEventReactor::*)(DrDbDatabase*, DrDbDatabase*);
    return writeOut(
        from, fileName, [&](DrDbDatabase* to) { fire(static_cast<Whole>(&DrRxEventReactor::beginWblock), to, from); },
        drdb::cloneDrawingInto);
}

Drft::ErrorStatus drdbWblockObjects(DrDbDatabase* from, const DrArray<DrDbObjectId>& ids, const char* fileName)
{
    if (!from)
        return Drft::eNoDatabase;
    if (!fileName || !*fileName || ids.isEmpty())
        return Drft::eInvalidInput;
    for (DrDbObjectId id : ids) {
        if (id.isNull() || id.database() != from)
            return id.isNull() ? Drft::eNullObjectId : Drft::eWrongDatabase;
        DrDbObject* entity = nullptr;
        if (Drft::ErrorStatus status = drdbOpenDrDbObject(entity, id, DrDbEntity::desc(), DrDb::kForRead))
            return status;
        entity->close();
    }
    // The objects keep their places: the drawing they go to is inserted at the origin.
    using Objects = void (DrRxEventReactor::*)(DrDbDatabase*, DrDbDatabase*, const DrGePoint3d*&);
    return writeOut(
        from, fileName,
        [&](DrDbDatabase* to) {
            static const DrGePoint3d kOrigin;
            const DrGePoint3d* base = &kOrigin;
            fire(static_cast<Objects>(&DrRxEventReactor::beginWblock), to, from, base);
        },
        [&](DrDbIdMapping& mapping) { return drdb::cloneObjectsInto(mapping, ids); });
}

Drft::ErrorStatus drdbBindXref(DrDbDatabase* host, DrDbObjectId xrefBlock)
{
    if (!host)
        return Drft::eNoDatabase;
    if (xrefBlock.isNull())
        return Drft::eNullObjectId;
    if (xrefBlock.database() != host)
        return Drft::eWrongDatabase;
    DrDbObject* object = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, xrefBlock, DrDbBlockTableRecord::desc(), DrDb::kForRead))
        return status;
    auto* record = static_cast<DrDbBlockTableRecord*>(object);
    DrDbDatabase* xref = record->xrefDatabase(false);
    const bool isXref = record->isFromExternalReference();
    const std::string prefix = std::string(record->name()) + "$0$";
    record->close();
    if (!isXref)
        return Drft::eInvalidInput;
    if (!xref)
        return drdb::xrefStatus(xrefBlock);
    DrDbIdMapping mapping;
    mapping.setDeepCloneContext(DrDb::kDcXrefBind);
    mapping.setDestDb(host), mapping.setOrigDb(xref);
    fire(&DrRxEventReactor::beginDeepClone, host, mapping);
    return runDeepClone(
        mapping, [&] { return drdb::cloneXrefInto(mapping, xrefBlock, prefix); },
        [&] {
            // Only now is the record a plain block: the reactors of the translation still
            // find the drawing it stood for.
            DrDbObject* bound = nullptr;
            Drft::ErrorStatus status = drdbOpenDrDbObject(bound, xrefBlock, DrDb::kForWrite);
            if (status != Drft::eOk)
                return status;
            static_cast<DrDbBlockTableRecord*>(bound)->setPathName("");
            bound->close();
            drdb::forgetXrefRecord(xrefBlock);
            // The drawings it referred to in turn are the host's own references now.
            drdb::adoptClonedXrefs(host, mapping);
            return Drft::eOk;
        });
}
