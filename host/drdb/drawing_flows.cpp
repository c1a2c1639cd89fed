// What the host does around drawing files: the applications' messages and the application
// events before and after, the current drawing replaced only by one that read.
#include "host/drdb/clone_flows_p.h"
#include "host/drdb/drawing_file_p.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/event.h"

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
    std::vector<std::uint8_t> bytes;
    Drft::ErrorStatus status = drdbWriteDrawing(db, version, bytes);
    if (status == Drft::eOk)
        status = drdb::writeFileAtomically(fileName, bytes.data(), bytes.size());
    if (status != Drft::eOk)
        return status;
    db->setOriginalFileVersion(version);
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
    std::string text;
    Drft::ErrorStatus status = drdbWriteDrawingText(db, text);
    if (status == Drft::eOk)
        status = drdb::writeFileAtomically(fileName, text.data(), text.size());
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
    fire(&DrRxEventReactor::beginDxfIn, next);
    std::string text;
    Drft::ErrorStatus status = drdb::readWholeFile(fileName, text);
    if (status == Drft::eOk)
        status = drdb::readDrawingText(next, text.data(), text.size());
    if (status != Drft::eOk) {
        fire(&DrRxEventReactor::abortDxfIn, next);
        drdb::discard(next);
        return status;
    }
    fire(&DrRxEventReactor::dxfInComplete, next);
    replace(current, next);
    return Drft::eOk;
}

namespace {

// The clone of a whole drawing between beginDeepClone (fired by the caller) and its end:
// the objects, beginDeepCloneXlation, the references translated, endDeepClone. A failure
// erases what was cloned and fires abortDeepClone.
Drft::ErrorStatus runDeepClone(DrDbIdMapping& mapping)
{
    Drft::ErrorStatus status = drdb::cloneDrawingInto(mapping);
    if (status == Drft::eOk) {
        fire(&DrRxEventReactor::beginDeepCloneXlation, mapping, &status);
        if (status == Drft::eOk)
            status = drdb::translateClones(mapping);
    }
    if (status != Drft::eOk) {
        drdb::eraseClones(mapping);
        fire(&DrRxEventReactor::abortDeepClone, mapping);
        return status;
    }
    fire(&DrRxEventReactor::endDeepClone, mapping);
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
    return runDeepClone(mapping);
}

Drft::ErrorStatus drdbWblock(DrDbDatabase* from, const char* fileName)
{
    if (!from)
        return Drft::eNoDatabase;
    if (!fileName || !*fileName)
        return Drft::eInvalidInput;
    std::unique_ptr<DrDbDatabase> to(new DrDbDatabase);
    DrDbIdMapping mapping;
    mapping.setDeepCloneContext(DrDb::kDcWblkObjects);
    mapping.setDestDb(to.get()), mapping.setOrigDb(from);
    fire(&DrRxEventReactor::wblockNotice, from);
    fire(static_cast<void (DrRxEventReactor::*)(DrDbDatabase*, DrDbDatabase*)>(&DrRxEventReactor::beginWblock),
         to.get(), from);
    fire(&DrRxEventReactor::beginWblockObjects, from, mapping);
    fire(&DrRxEventReactor::beginDeepClone, to.get(), mapping);
    Drft::ErrorStatus status = runDeepClone(mapping);
    if (status == Drft::eOk) {
        std::vector<std::uint8_t> bytes;
        status = drdbWriteDrawing(to.get(), to->originalFileVersion(), bytes);
        if (status == Drft::eOk)
            status = drdb::writeFileAtomically(fileName, bytes.data(), bytes.size());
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
