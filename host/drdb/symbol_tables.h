#pragma once
// Symbol tables: named records of one kind, looked up by name without regard to case,
// erased records left out. Blocks (with model and paper space), layers, linetypes and
// text styles.
#include <string>
#include <unordered_map>
#include <vector>

#include "host/drdb/database.h"
#include "host/drdb/object.h"
#include "host/drge/point3d.h"

class DrDbEntity;
class DrDbSymbolTableIterator;
class DrDbBlockTableRecordIterator;
class DrDbBlockReferenceIdIterator;

class DRDB_API DrDbSymbolTableRecord : public DrDbObject {
public:
    DrDbSymbolTableRecord();
    ~DrDbSymbolTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbSymbolTableRecord);

    // The name as a host string, freed with drutDelString.
    Drft::ErrorStatus getName(char*& name) const;
    // The name, valid while the record stays open and unchanged.
    Drft::ErrorStatus getName(const char*& name) const;
    const char* name() const;
    // 3 for an empty name or one with characters no name may hold; 23 for the name of
    // another record of the same table.
    Drft::ErrorStatus setName(const char* name);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    friend class DrDbSymbolTable;
    // The table that holds the record looks its names up afresh.
    void renamed(const std::string& before) const;
    std::string name_;
};

class DRDB_API DrDbSymbolTable : public DrDbObject {
public:
    DrDbSymbolTable();
    ~DrDbSymbolTable() override;
    DRRX_DECLARE_MEMBERS(DrDbSymbolTable);

    // 22 when no record of the name is there (erased ones count only with getErased).
    Drft::ErrorStatus getAt(const char* name, DrDbObjectId& id, bool getErased = false) const;
    Drft::ErrorStatus getAt(const char* name, DrDbSymbolTableRecord*& record,
                            DrDb::OpenMode mode, bool openErased = false) const;
    bool has(const char* name) const;
    bool has(DrDbObjectId id) const;
    // Adds a record of no drawing (it stays open for write for the caller to close); 34
    // for a record of another kind, 23 for a name taken, 3 for a record without a name.
    Drft::ErrorStatus add(DrDbSymbolTableRecord* record);
    Drft::ErrorStatus add(DrDbObjectId& id, DrDbSymbolTableRecord* record);
    // Over the records in the order they were added; deleted by the caller.
    Drft::ErrorStatus newIterator(DrDbSymbolTableIterator*& iterator, bool atBeginning = true,
                                  bool skipErased = true) const;

    // The class of the records this table takes.
    virtual const DrRxClass* recordClass() const;

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    friend class DrDbSymbolTableRecord;
    const std::vector<DrDbObjectId>& recordsNamed(const char* name) const;
    std::vector<DrDbObjectId> records_;
    // The records by name folded to lower case, in the order they were added: made at the
    // first look-up after a record was renamed, the records were filed in or an id of the
    // drawings came to hold another object (a swap), so a table of many blocks is
    // not read through for each name. A record whose name it no longer has is met on the
    // way and has it made again.
    mutable std::unordered_map<std::string, std::vector<DrDbObjectId>> byName_;
    mutable bool indexed_ = false;
    mutable std::uint64_t indexedAt_ = 0;  // what drdb::idsRebound() was
};

class DRDB_API DrDbSymbolTableIterator {
public:
    DrDbSymbolTableIterator(std::vector<DrDbObjectId> ids, bool atBeginning, bool skipErased);
    void start(bool atBeginning = true, bool skipErased = true);
    bool done() const;
    void step(bool forward = true, bool skipErased = true);
    Drft::ErrorStatus getRecordId(DrDbObjectId& id) const;
    Drft::ErrorStatus getRecord(DrDbSymbolTableRecord*& record, DrDb::OpenMode mode,
                                bool openErased = false) const;

private:
    std::vector<DrDbObjectId> ids_;
    long at_ = 0;
    void skip(bool forward, bool skipErased);
};

class DRDB_API DrDbBlockTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbBlockTableRecord();
    ~DrDbBlockTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbBlockTableRecord);

    // Appends an entity of no drawing (it stays open for write for the caller to close);
    // 35 for an entity of another drawing, 3 for one already in a block.
    Drft::ErrorStatus appendDrDbEntity(DrDbEntity* entity);
    Drft::ErrorStatus appendDrDbEntity(DrDbObjectId& id, DrDbEntity* entity);
    Drft::ErrorStatus newIterator(DrDbBlockTableRecordIterator*& iterator, bool atBeginning = true,
                                  bool skipErased = true) const;
    // Over the entities a reference to the block shows (deleted by the caller): its own, or
    // for a resolved external reference those of the model space of the drawing it stands
    // for; null when that drawing's model space cannot be read.
    DrDbBlockTableRecordIterator* newShownIterator() const;
    // Over the block references of the drawing that show this block.
    Drft::ErrorStatus newBlockReferenceIdIterator(DrDbBlockReferenceIdIterator*& iterator) const;
    // Model and paper space are layouts.
    bool isLayout() const;
    bool isAnonymous() const;
    DrGePoint3d origin() const;
    Drft::ErrorStatus setOrigin(const DrGePoint3d& origin);
    // The drawing file an external reference block stands for; empty for others.
    Drft::ErrorStatus pathName(const char*& path) const;
    Drft::ErrorStatus setPathName(const char* path);
    bool isFromExternalReference() const;
    // The drawing of an external reference once drdbResolveXrefs read it; null otherwise.
    DrDbDatabase* xrefDatabase(bool includeUnresolved = false) const;

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::vector<DrDbObjectId> entities_;
    DrGePoint3d origin_;
    std::string path_;
};

class DRDB_API DrDbBlockTableRecordIterator {
public:
    explicit DrDbBlockTableRecordIterator(std::vector<DrDbObjectId> ids, bool atBeginning, bool skipErased);
    void start(bool atBeginning = true, bool skipErased = true);
    bool done() const;
    void step(bool forward = true, bool skipErased = true);
    Drft::ErrorStatus getEntityId(DrDbObjectId& id) const;
    Drft::ErrorStatus getEntity(DrDbEntity*& entity, DrDb::OpenMode mode, bool openErased = false) const;

private:
    DrDbSymbolTableIterator ids_;
};

class DRDB_API DrDbBlockReferenceIdIterator {
public:
    explicit DrDbBlockReferenceIdIterator(std::vector<DrDbObjectId> ids);
    void start() { at_ = 0; }
    bool done() const { return at_ >= ids_.size(); }
    void step() { ++at_; }
    Drft::ErrorStatus getBlockReferenceId(DrDbObjectId& id) const;

private:
    std::vector<DrDbObjectId> ids_;
    size_t at_ = 0;
};

class DRDB_API DrDbLayerTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbLayerTableRecord();
    ~DrDbLayerTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbLayerTableRecord);

    bool isOff() const;
    void setIsOff(bool off);
    bool isFrozen() const;
    Drft::ErrorStatus setIsFrozen(bool frozen);
    bool isLocked() const;
    void setIsLocked(bool locked);
    // 1-255.
    std::int16_t colorIndex() const;
    Drft::ErrorStatus setColorIndex(std::int16_t index);
    DrDbObjectId linetypeObjectId() const;
    Drft::ErrorStatus setLinetypeObjectId(DrDbObjectId linetype);
    DrDb::LineWeight lineWeight() const;
    Drft::ErrorStatus setLineWeight(DrDb::LineWeight weight);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    bool off_ = false, frozen_ = false, locked_ = false;
    std::int16_t color_ = 7;
    DrDbObjectId linetype_;
    DrDb::LineWeight lineWeight_ = DrDb::kLnWtByLwDefault;
};

class DRDB_API DrDbLinetypeTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbLinetypeTableRecord();
    ~DrDbLinetypeTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbLinetypeTableRecord);

    const char* comments() const;
    Drft::ErrorStatus setComments(const char* text);
    // Dash lengths: positive drawn, negative gaps, 0 dots. None for a continuous line.
    int numDashes() const;
    double dashLengthAt(int index) const;
    Drft::ErrorStatus setDashes(const std::vector<double>& dashes);
    double patternLength() const;

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::string comments_;
    std::vector<double> dashes_;
};

class DRDB_API DrDbTextStyleTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbTextStyleTableRecord();
    ~DrDbTextStyleTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbTextStyleTableRecord);

    double textSize() const;
    Drft::ErrorStatus setTextSize(double size);  // 0: asked for at each text
    double xScale() const;
    Drft::ErrorStatus setXScale(double scale);
    double obliquingAngle() const;
    Drft::ErrorStatus setObliquingAngle(double angle);
    const char* fileName() const;
    Drft::ErrorStatus setFileName(const char* file);
    bool isVertical() const;
    void setIsVertical(bool vertical);
    // Text generation: bit 2 backward, bit 4 upside down.
    enum : std::uint8_t { kBackward = 2, kUpsideDown = 4 };
    std::uint8_t flagBits() const;
    void setFlagBits(std::uint8_t bits);
    const char* bigFontFileName() const;
    Drft::ErrorStatus setBigFontFileName(const char* file);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    double size_ = 0, xScale_ = 1, oblique_ = 0;
    std::string file_, bigFont_;
    bool vertical_ = false;
    std::uint8_t flags_ = 0;
};

class DRDB_API DrDbBlockTable : public DrDbSymbolTable {
public:
    DRRX_DECLARE_MEMBERS(DrDbBlockTable);
    const DrRxClass* recordClass() const override;
};
class DRDB_API DrDbLayerTable : public DrDbSymbolTable {
public:
    DRRX_DECLARE_MEMBERS(DrDbLayerTable);
    const DrRxClass* recordClass() const override;
};
class DRDB_API DrDbLinetypeTable : public DrDbSymbolTable {
public:
    DRRX_DECLARE_MEMBERS(DrDbLinetypeTable);
    const DrRxClass* recordClass() const override;
};
class DRDB_API DrDbTextStyleTable : public DrDbSymbolTable {
public:
    DRRX_DECLARE_MEMBERS(DrDbTextStyleTable);
    const DrRxClass* recordClass() const override;
};

// The names of the standard records.
DRDB_API extern const char* const kDrDbModelSpace;  // "*Model_Space"
DRDB_API extern const char* const kDrDbPaperSpace;  // "*Paper_Space"
