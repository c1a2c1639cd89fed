/*
 * Listens to the host's drawing events, passes two of them on to the registered applications, and
 * makes transparent image colours travel with a drawing. Before a save, a DXF export or a
 * write-block, writeTransColors stores the colours as records on image entities and remembers
 * those entities in m_transColorRecords. When the operation completes, or an export or write-block
 * is aborted, dropTransColorRecords takes the records off again. Colours that arrive through a
 * bind or a referenced drawing are applied from their records. Flags note which operation is
 * running, for isWblockDb among others.
 */
#include "hostext/framework/app/base_event_reactor.h"

#include "host/drdb/dictionary.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/object.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/app_dictionary.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/color_utils.h"
#include "hostext/raster/objects/db_color.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "platform/mbcs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

VEXI_DEFINE_RX_MEMBERS(VexiBaseEventReactor, "DrRxEventReactor")

namespace {

template <typename Notify>
void tellEveryApplication(Notify notify)
{
    // The list is collected before the first call, so an application that registers during a
    // notification is not told of that event.
    DrArray<VexiAppDbx*> applications;
    VexiAppDictionary::getApps(applications);
    for (int i = 0; i < applications.length(); ++i)
        notify(applications[i]);
}

}  // namespace

VexiBaseEventReactor::VexiBaseEventReactor()
{
    if (DrRxEvent* events = drrxEvent())
        events->addReactor(this);
}

VexiBaseEventReactor::~VexiBaseEventReactor()
{
    // Undoes the constructor's registration; otherwise the host would go on calling a destroyed
    // object.
    if (DrRxEvent* events = drrxEvent())
        events->removeReactor(this);
}

void VexiBaseEventReactor::databaseToBeDestroyed(DrDbDatabase* db)
{
    tellEveryApplication([db](VexiAppDbx* application) { application->databaseToBeDestroyedNotify(db); });
}

void VexiBaseEventReactor::beginSave(DrDbDatabase* db, const char*) { writeTransColors(db); }

// The records are needed just while the file is written, so they are taken out of the open drawing
// once the save is done.
void VexiBaseEventReactor::saveComplete(DrDbDatabase*, const char*) { dropTransColorRecords(); }

void VexiBaseEventReactor::beginDxfIn(DrDbDatabase*) { m_dxfInActive = 1; }

void VexiBaseEventReactor::abortDxfIn(DrDbDatabase*) { m_dxfInActive = 0; }

void VexiBaseEventReactor::dxfInComplete(DrDbDatabase* db)
{
    m_dxfInActive = 0;
    tellEveryApplication([db](VexiAppDbx* application) { application->dxfInCompleteNotify(db); });
}

// The exchange text is the drawing too: it carries the colours as a save does.
void VexiBaseEventReactor::beginDxfOut(DrDbDatabase* db)
{
    m_dxfOutActive = 1;
    writeTransColors(db);
}

void VexiBaseEventReactor::abortDxfOut(DrDbDatabase*)
{
    m_dxfOutActive = 0;
    dropTransColorRecords();
}

void VexiBaseEventReactor::dxfOutComplete(DrDbDatabase*)
{
    m_dxfOutActive = 0;
    dropTransColorRecords();
}

// Marks the operation as running but names no target yet; that comes with beginWblock.
void VexiBaseEventReactor::wblockNotice(DrDbDatabase*) { m_wblockActive = 1; }

// A write-block writes a drawing too: the colours go with the entities it copies.
void VexiBaseEventReactor::beginWblock(DrDbDatabase* to, DrDbDatabase* from)
{
    m_wblockActive = 1;
    // The target is remembered for isWblockDb, while the records are written to the source,
    // because that is where the copied entities come from.
    m_wblockDb = to;
    writeTransColors(from);
}

void VexiBaseEventReactor::beginWblock(DrDbDatabase* to, DrDbDatabase* from, DrDbObjectId)
{
    m_wblockActive = 1;
    m_wblockDb = to;
    writeTransColors(from);
}

void VexiBaseEventReactor::beginWblock(DrDbDatabase* to, DrDbDatabase* from, const DrGePoint3d*&)
{
    m_wblockActive = 1;
    m_wblockDb = to;
    writeTransColors(from);
}

void VexiBaseEventReactor::abortWblock(DrDbDatabase*)
{
    // Aborting and ending clean up alike: the ids, the flag and the target are reset and the
    // records are removed from the source drawing.
    m_importExportIds.setLogicalLength(0);
    m_wblockActive = 0;
    m_wblockDb = nullptr;
    dropTransColorRecords();
}

void VexiBaseEventReactor::endWblock(DrDbDatabase*)
{
    m_importExportIds.setLogicalLength(0);
    m_wblockActive = 0;
    m_wblockDb = nullptr;
    dropTransColorRecords();
}

void VexiBaseEventReactor::beginDeepClone(DrDbDatabase*, DrDbIdMapping& idMap)
{
    // The set describes a single clone operation, so each new one starts with it empty.
    m_deepClonedSet.setLogicalLength(0);
    const DrDb::DeepCloneType context = idMap.deepCloneContext();
    const bool sameDrawing = context == DrDb::kDcCopy || context == DrDb::kDcExplode ||
                             context == DrDb::kDcObjects || context == DrDb::kDcInsert;
    // Raised only from zero, so that another non-zero value already in the field is not
    // overwritten.
    if (sameDrawing && m_cloneToSameDb == 0)
        m_cloneToSameDb = 1;
}

void VexiBaseEventReactor::beginDeepCloneXlation(DrDbIdMapping&, Drft::ErrorStatus*) {}

void VexiBaseEventReactor::abortDeepClone(DrDbIdMapping&) {}

// The definitions a bind brings in come with the images of the referenced drawing already
// made, so no load of theirs takes up the colours that drawing recorded: they are applied
// here, from the records that came along with the entities.
void VexiBaseEventReactor::endDeepClone(DrDbIdMapping& idMap)
{
    // Every other kind of clone is left alone; only a bind needs the colours applied at this
    // point.
    if (idMap.deepCloneContext() != DrDb::kDcXrefBind)
        return;
    std::vector<DrDbObjectId> definitions;
    DrDbIdMappingIter pairs(idMap);
    for (pairs.start(); !pairs.done(); pairs.next()) {
        DrDbIdPair pair;
        if (!pairs.getMap(pair))
            break;
        // Pairs that were merely mapped, not cloned, are passed over, as are objects whose class
        // cannot be determined.
        const DrRxClass* kind = pair.isCloned() ? hostext::classOfObject(pair.value()) : nullptr;
        if (kind && kind->isDerivedFrom(DrDbRasterImageDef::desc()))
            definitions.push_back(pair.value());
    }
    // Applied in one call after the walk, once all the cloned definitions are known.
    VexiImpRasterImageDef::applyRecordedColors(definitions);
}

// A referenced drawing's images show the colours it was written with, as they do when the
// drawing is opened or inserted.
void VexiBaseEventReactor::xrefDatabaseRead(DrDbDatabase*, DrDbDatabase* from, const char*)
{
    if (from)
        VexiImpRasterImageDef::applyRecordedColors(from);
}

bool VexiBaseEventReactor::isWblockDb(const DrDbDatabase* db) const
{
    // The target itself is tested for null too, so a null argument never matches, even between
    // wblockNotice and beginWblock.
    return m_wblockActive && m_wblockDb && db == m_wblockDb;
}

Drft::ErrorStatus VexiBaseEventReactor::setDisableScaleOnInsert(int disabled)
{
    m_scaleOnInsertDisabled = disabled;
    return Drft::eOk;
}

void VexiBaseEventReactor::addImportExportInfo(const DrArray<DrDbObjectId>& ids, DrRxClass* cls, int count)
{
    // The ids replace those of the previous call, while the class and the count are appended, so
    // equal positions in those two arrays belong together.
    m_importExportIds = ids;
    m_importExportClasses.append(cls);
    m_importExportCounts.append(count);
}

void VexiBaseEventReactor::resetImportExportInfo()
{
    m_importExportIds.setLogicalLength(0);
    m_importExportClasses.setLogicalLength(0);
    m_importExportCounts.setLogicalLength(0);
}

// Tries the name with 2, 3 and so on appended until the dictionary has no such entry. The name
// without a number is not tried. Returns 1 with the name changed, or 0 with it untouched, as when
// there is no dictionary.
int VexiBaseEventReactor::renameToUniqueDictEntry(VexiRmCString& name, const DrDbDictionary* dictionary) const
{
    if (!dictionary)
        return 0;
    const std::string original = static_cast<const char*>(name);
    const auto* text = reinterpret_cast<const unsigned char*>(original.c_str());
    char number[32];
    for (long n = 2;; ++n) {
        const int digits = std::snprintf(number, sizeof number, "%ld", n);
        if (digits > 31)
            return 0;
        // Leaves room for the number within 31 bytes: a 40-byte name is cut to 30 for "2" and to
        // 29 for "10". A short name is not cut, so "Wall" becomes "Wall2".
        size_t cut = size_t(31 - digits);
        if (cut < original.size() && cut > 0 && _ismbstrail(text, text + cut))
            ++cut;  // the character the cut would split stays whole
        const std::string candidate = original.substr(0, cut) + number;
        if (!dictionary->has(candidate.c_str())) {
            name = VexiRmCString(candidate.c_str());
            return 1;
        }
    }
}

void printIdMap(DrDbIdMapping& idMap)
{
    DrDbIdMappingIter pairs(idMap);
    for (pairs.start(); !pairs.done(); pairs.next()) {
        DrDbIdPair pair;
        if (!pairs.getMap(pair))
            break;
        DrDbObject* clone = nullptr;
        // A pair whose value cannot be opened is left out of the listing, and the walk goes on
        // with the next one.
        if (drdbOpenDrDbObject(clone, pair.value(), DrDb::kForRead) != Drft::eOk)
            continue;
        drutPrintf("\nCloned:   <%-20s>", Vexi::objToClassStr(clone));
        drutPrintf("\n%ld  -->  %ld", long(pair.key().serial()), long(pair.value().serial()));
        drutPrintf("\nIsCloned: %ld", long(pair.isCloned()));
        drutPrintf("\nIsXlated: %ld", long(pair.isOwnerXlated()));
        clone->close();
    }
}

void VexiBaseEventReactor::writeTransColors(DrDbDatabase* db)
{
    // Those of a write that failed half-way.
    dropTransColorRecords();
    VexiHostApplicationServices* services = VexiHostApplicationServices::service();
    if (!services || !services->isCommandAllowed(false))
        return;
    // The sentinel supplies the ids of the drawing's image definitions; without one for this
    // database no records are written.
    VexiSentinel* sentinel = services->getSentinel(db);
    if (!sentinel)
        return;
    saveTransColors(*sentinel);
}

void VexiBaseEventReactor::saveTransColors(const VexiSentinel& sentinel)
{
    VexiUtils* utils = VexiUtils::instance();
    if (!utils)
        return;
    const DrArray<DrDbObjectId> definitions = sentinel.objects(DrDbRasterImageDef::desc());
    for (int i = 0; i < definitions.length(); ++i) {
        VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definitions[i], DrDb::kForRead, false);
        if (!imp)
            continue;
        // Read while the definition is still open, because the colour object is dealt with after
        // it is closed.
        const DrDbObjectId colorId = imp->color();
        // A colour read back from a record hides every pixel of its colour: one the file
        // hides by itself (a palette's added entry, the first clear pixel of an image with
        // alpha) would hide its like too.
        if (imp->isSetTransColor() && !imp->isTransColorInFile()) {
            // The record goes with an image entity, whose id is kept so that dropTransColorRecords
            // can find the record again.
            imp->saveTransColorAsXrecord();
            DrDbObjectId entity;
            imp->getImageObjectId(entity);
            if (!entity.isNull())
                m_transColorRecords.append(entity);
        }
        // Closed on every path that opened it, before the colour object is opened for writing.
        imp->close();
        DrDbObject* color = nullptr;
        if (colorId.isNull() || drdbOpenDrDbObject(color, colorId, DrDb::kForWrite) != Drft::eOk)
            continue;
        // The colour object is erased whether or not a record was written; the cast makes sure the
        // id really leads to a colour before anything is erased.
        if (VexiDbColor::cast(color))
            color->erase(true);
        color->close();
    }
}

void VexiBaseEventReactor::dropTransColorRecords()
{
    for (const DrDbObjectId& entityId : m_transColorRecords) {
        DrDbObject* entity = nullptr;
        if (drdbOpenDrDbObject(entity, entityId, DrDb::kForRead, true) != Drft::eOk)
            continue;
        // Just the dictionary's id is needed from the entity, so the entity is closed before the
        // dictionary is opened for writing.
        const DrDbObjectId extension = entity->extensionDictionary();
        entity->close();
        DrDbObject* opened = nullptr;
        if (extension.isNull() || drdbOpenDrDbObject(opened, extension, DrDb::kForWrite) != Drft::eOk)
            continue;
        DrDbObjectId record;
        // Removing the entry hands back the id of the record, which stays null if the entity had
        // none under this name.
        if (auto* dictionary = dynamic_cast<DrDbDictionary*>(opened))
            dictionary->remove(VexiColorUtils::kColorRecordName, record);
        opened->close();
        Pixa::RgbColor ignored;
        // Runs after the dictionary is closed and only for a record that was found; the colour it
        // reads is not used.
        if (!record.isNull())
            VexiColorUtils().readXRecord(record, entityId.database(), ignored);
    }
    // Emptied even if some entities could not be opened, so no entity is tried twice and a further
    // call has nothing to do.
    m_transColorRecords.setLogicalLength(0);
}
