#pragma once
// The module's one reactor on the host's application events. It passes the destruction of
// a drawing and the end of an exchange-text import on to every application of the product,
// writes the images' transparency colours into the drawing while it is saved, written as
// exchange text or written out, and keeps flags other modules ask while an import, export,
// write-block or deep clone is under way. The base services make it with their instance
// and delete it with them.
#include "host/base/dr_array.h"
#include "host/drdb/event.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

class DrDbDictionary;
class DrDbIdMapping;
class VexiSentinel;

class VEXI_IB_API VexiBaseEventReactor : public DrRxEventReactor {
public:
    // Joins the host's application event source; the destructor leaves it.
    VexiBaseEventReactor();
    ~VexiBaseEventReactor() override;
    VexiBaseEventReactor(const VexiBaseEventReactor&) = delete;
    VexiBaseEventReactor& operator=(const VexiBaseEventReactor&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiBaseEventReactor);

    void databaseToBeDestroyed(DrDbDatabase* db) override;
    void beginSave(DrDbDatabase* db, const char* fileName) override;
    void saveComplete(DrDbDatabase* db, const char* fileName) override;
    void beginDxfIn(DrDbDatabase* db) override;
    void abortDxfIn(DrDbDatabase* db) override;
    void dxfInComplete(DrDbDatabase* db) override;
    void beginDxfOut(DrDbDatabase* db) override;
    void abortDxfOut(DrDbDatabase* db) override;
    void dxfOutComplete(DrDbDatabase* db) override;
    void wblockNotice(DrDbDatabase* db) override;
    void beginWblock(DrDbDatabase* to, DrDbDatabase* from) override;
    void beginWblock(DrDbDatabase* to, DrDbDatabase* from, DrDbObjectId blockId) override;
    void beginWblock(DrDbDatabase* to, DrDbDatabase* from, const DrGePoint3d*& insertionPoint) override;
    void abortWblock(DrDbDatabase* to) override;
    void endWblock(DrDbDatabase* to) override;
    void beginDeepClone(DrDbDatabase* to, DrDbIdMapping& idMap) override;
    void beginDeepCloneXlation(DrDbIdMapping& idMap, Drft::ErrorStatus* status) override;
    void abortDeepClone(DrDbIdMapping& idMap) override;
    void endDeepClone(DrDbIdMapping& idMap) override;
    void xrefDatabaseRead(DrDbDatabase* to, DrDbDatabase* from, const char* fileName) override;

    int dxfInIsActive() const { return m_dxfInActive; }
    int dxfOutIsActive() const { return m_dxfOutActive; }
    int wblockIsActive() const { return m_wblockActive; }
    int insertIsActive() const { return m_insertActive; }
    int dwgInIsActive() const { return m_dwgInActive; }
    // True while a write-block into this drawing is under way.
    bool isWblockDb(const DrDbDatabase* db) const;
    int cloneToSameDbActive() const { return m_cloneToSameDb; }
    const DrArray<DrDbObjectId>& deepClonedSet() const { return m_deepClonedSet; }
    int isDisabledScaleOnInsert() const { return m_scaleOnInsertDisabled; }
    Drft::ErrorStatus setDisableScaleOnInsert(int disabled);

    // The ids become a copy of the given ones; the class and the count are appended.
    void addImportExportInfo(const DrArray<DrDbObjectId>& ids, DrRxClass* cls, int count);
    void resetImportExportInfo();
    const DrArray<DrDbObjectId>& importExportIds() const { return m_importExportIds; }
    const DrArray<DrRxClass*>& importExportClasses() const { return m_importExportClasses; }
    const DrArray<int>& importExportCounts() const { return m_importExportCounts; }

protected:
    // Replaces the name by the first "<name cut short><n>", n = 2, 3, ..., the dictionary
    // does not hold; the cut keeps the whole to 31 bytes and never ends inside a double-byte
    // character. 1 when a free name was found, else 0.
    int renameToUniqueDictEntry(VexiRmCString& name, const DrDbDictionary* dictionary) const;

private:
    // Before the drawing (or a part of it) is written: the colours as records, when the
    // host application knows the drawing's images.
    void writeTransColors(DrDbDatabase* db);
    // Writes each image definition's transparency colour into its first entity, unless the
    // image file hides those pixels itself, and erases the definition's older colour
    // object, so the written drawing carries only the record.
    void saveTransColors(const VexiSentinel& sentinel);
    // Once the drawing is written: the records go again. The colour lives in the definition
    // until the next write; a record left behind would be read back in place of a colour
    // changed since.
    void dropTransColorRecords();

    DrArray<DrDbObjectId> m_importExportIds{0, 8};
    DrArray<DrRxClass*> m_importExportClasses{0, 8};
    DrArray<int> m_importExportCounts{0, 8};
    // Kept for the product's other modules; the system itself does not use them.
    DrArray<DrDbObjectId> m_spareIds1{0, 8};
    DrArray<DrDbObjectId> m_spareIds2{0, 8};
    DrArray<DrDbObjectId> m_spareIds3{0, 8};
    DrArray<DrDbObjectId> m_spareIds4{0, 8};
    DrArray<DrDbObjectId> m_deepClonedSet{0, 8};
    int m_cloneToSameDb = 0;
    int m_dxfInActive = 0;
    int m_dxfOutActive = 0;
    int m_wblockActive = 0;
    int m_insertActive = 0;
    int m_dwgInActive = 0;
    DrDbDatabase* m_wblockDb = nullptr;
    VexiRmCString m_spareText;
    int m_scaleOnInsertDisabled = 0;
    // The entities given a colour record for the write under way.
    DrArray<DrDbObjectId> m_transColorRecords{0, 8};
};

// Prints each pair of the mapping whose clone opens, with its class and flags; a debugging
// aid for the product's developers.
VEXI_IB_API void printIdMap(DrDbIdMapping& idMap);
