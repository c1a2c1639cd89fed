#pragma once
// A drawing: the objects it owns under their ids, its symbol tables, the named-objects
// dictionary, header variables, file dependencies and transactions.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/drdb/object.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"

class DrDbBlockTable;
class DrDbLayerTable;
class DrDbLinetypeTable;
class DrDbTextStyleTable;
class DrDbDimStyleTable;
class DrDbRegAppTable;
class DrDbUCSTable;
class DrDbViewTable;
class DrDbViewportTable;
class DrDbSymbolTable;
class DrDbDictionary;

namespace DrDb {
// Insertion units.
enum UnitsValue : int {
    kUnitsUndefined = 0, kUnitsInches, kUnitsFeet, kUnitsMiles, kUnitsMillimeters,
    kUnitsCentimeters, kUnitsMeters, kUnitsKilometers, kUnitsMicroinches, kUnitsMils,
    kUnitsYards, kUnitsAngstroms, kUnitsNanometers, kUnitsMicrons, kUnitsDecimeters,
    kUnitsDekameters, kUnitsHectometers, kUnitsGigameters, kUnitsAstronomical,
    kUnitsLightYears, kUnitsParsecs, kUnitsMax = kUnitsParsecs
};
// Line weights in hundredths of a millimetre, and the three that defer to others.
enum LineWeight : int {
    kLnWt000 = 0, kLnWt005 = 5, kLnWt009 = 9, kLnWt013 = 13, kLnWt015 = 15, kLnWt018 = 18,
    kLnWt020 = 20, kLnWt025 = 25, kLnWt030 = 30, kLnWt035 = 35, kLnWt040 = 40,
    kLnWt050 = 50, kLnWt053 = 53, kLnWt060 = 60, kLnWt070 = 70, kLnWt080 = 80,
    kLnWt090 = 90, kLnWt100 = 100, kLnWt106 = 106, kLnWt120 = 120, kLnWt140 = 140,
    kLnWt158 = 158, kLnWt200 = 200, kLnWt211 = 211,
    kLnWtByLayer = -1, kLnWtByBlock = -2, kLnWtByLwDefault = -3
};
}  // namespace DrDb

// Told of what happens in a drawing.
class DRDB_API DrDbDatabaseReactor : public DrRxObject {
public:
    DRRX_DECLARE_MEMBERS(DrDbDatabaseReactor);
    virtual void objectAppended(const DrDbDatabase* db, const DrDbObject* object);
    virtual void objectUnAppended(const DrDbDatabase* db, const DrDbObject* object);
    virtual void objectReAppended(const DrDbDatabase* db, const DrDbObject* object);
    virtual void objectOpenedForModify(const DrDbDatabase* db, const DrDbObject* object);
    virtual void objectModified(const DrDbDatabase* db, const DrDbObject* object);
    virtual void objectErased(const DrDbDatabase* db, const DrDbObject* object,
                              bool erased = true);
    virtual void headerSysVarWillChange(const DrDbDatabase* db, const char* name);
    virtual void headerSysVarChanged(const DrDbDatabase* db, const char* name, bool success);
    virtual void reservedDatabaseEvent14();
    virtual void reservedDatabaseEvent15();
};

// The features a drawing's files are recorded under ("Drft:Image" for images).
class DRDB_API DrDbFileDependencyManager {
public:
    // The entry's index (1 up); a second entry of the same feature and file counts a
    // reference more unless noIncrement is set.
    int createEntry(const char* feature, const char* fullFileName, bool affectsGraphics = false,
                    bool noIncrement = false);
    Drft::ErrorStatus eraseEntry(int index, bool forceRemove = false);
    int countEntries() const;
    // The index of the feature's entry for the file, 0 when there is none.
    int findEntry(const char* feature, const char* fullFileName) const;
    // The references to an entry, 0 when there is none.
    int referenceCount(int index) const;

private:
    struct Entry {
        std::string feature, file;
        bool affectsGraphics;
        int references;
    };
    std::vector<Entry> entries_;  // erased entries keep their place, with no references
};

// Objects opened inside transactions stay open until the outermost transaction ends; an
// aborted transaction puts them back as they were.
class DRDB_API DrDbTransactionManager {
public:
    void startTransaction();
    Drft::ErrorStatus endTransaction();
    Drft::ErrorStatus abortTransaction();
    int numActiveTransactions() const { return int(levels_.size()); }
    // Opens the object into the current transaction: once per transaction and mode, closed
    // when the transaction ends. 3 outside a transaction.
    Drft::ErrorStatus getObject(DrDbObject*& object, DrDbObjectId id, DrDb::OpenMode mode,
                                bool openErased = false);
    // A new object of the drawing, open for write, becomes the transaction's: it is closed
    // at the end, and an abort erases it.
    Drft::ErrorStatus addNewlyCreatedDrDbObject(DrDbObject* object, bool add = true);

private:
    struct Held {
        DrDbObject* object;
        bool created;
    };
    std::vector<std::vector<Held>> levels_;
    void finish(bool aborting);
};

DRDB_API DrDbTransactionManager* drdbTransactionManager();

// How many times, in the process, objects of any drawing were appended, erased or
// unerased, taken back or brought back, and dictionaries, extension records and block
// records changed: what is found by looking over drawings' entities and their records
// holds while the count stands.
DRDB_API std::uint64_t drdbStructureChanges();
// Moves the count on: for a change of what an object holds that the drawing's own objects
// do not tell of (an image entity given another definition).
DRDB_API void drdbNoteStructureChange();

class DRDB_API DrDbDatabase : public DrRxObject {
public:
    // A drawing with its tables, the standard records and the named-objects dictionary;
    // without buildDefaultDrawing an empty one, for a reader to fill.
    explicit DrDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
    ~DrDbDatabase() override;
    DRRX_DECLARE_MEMBERS(DrDbDatabase);
    DrDbDatabase(const DrDbDatabase&) = delete;
    DrDbDatabase& operator=(const DrDbDatabase&) = delete;

    // Makes a new object part of the drawing: it gets an id and a handle and stays open
    // for write. 3 for an object already in a drawing, 20 when no handle is left.
    Drft::ErrorStatus addDrDbObject(DrDbObjectId& id, DrDbObject* object);
    // Deep-clones the objects of this drawing under the owner (context 1): beginDeepClone,
    // the clones with their pairs, beginDeepCloneXlation, the references of every clone to
    // objects cloned in the same run translated to the clones (others stay), endDeepClone.
    // A failure erases what was cloned, fires abortDeepClone and is answered; 35 for an
    // object or owner of another drawing, 3 for a mapping of another drawing or context.
    // deferXlation leaves the translation to a later call with an empty list.
    Drft::ErrorStatus deepCloneObjects(const DrArray<DrDbObjectId>& ids, DrDbObjectId owner,
                                       DrDbIdMapping& mapping, bool deferXlation = false);
    // The handle the next object gets; the last handle once none is left.
    DrDbHandle handseed() const { return DrDbHandle(handseed_); }
    // The id of a handle; 22 when the drawing has none (a new id only when asked).
    Drft::ErrorStatus getDrDbObjectId(DrDbObjectId& id, bool createIfNotFound,
                                      const DrDbHandle& handle);

    DrDbObjectId blockTableId() const { return blockTable_; }
    DrDbObjectId layerTableId() const { return layerTable_; }
    DrDbObjectId linetypeTableId() const { return linetypeTable_; }
    DrDbObjectId textStyleTableId() const { return textStyleTable_; }
    DrDbObjectId namedObjectsDictionaryId() const { return namedObjects_; }
    DrDbObjectId dimStyleTableId() const { return dimStyleTable_; }
    DrDbObjectId regAppTableId() const { return regAppTable_; }
    DrDbObjectId UCSTableId() const { return ucsTable_; }
    DrDbObjectId viewTableId() const { return viewTable_; }
    DrDbObjectId viewportTableId() const { return viewportTable_; }
    // The multiline styles' dictionary and its standard style.
    DrDbObjectId mLStyleDictionaryId() const { return mlineStyleDictionary_; }
    DrDbObjectId cmlstyleID() const { return standardMlineStyle_; }
    Drft::ErrorStatus getSymbolTable(DrDbBlockTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbLayerTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbLinetypeTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbTextStyleTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbDimStyleTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbRegAppTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbUCSTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbViewTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getSymbolTable(DrDbViewportTable*& table, DrDb::OpenMode mode);
    Drft::ErrorStatus getNamedObjectsDictionary(DrDbDictionary*& dictionary, DrDb::OpenMode mode);

    // The three standard linetypes, layer "0" and the standard text style.
    DrDbObjectId byLayerLinetype() const { return byLayer_; }
    DrDbObjectId byBlockLinetype() const { return byBlock_; }
    DrDbObjectId continuousLinetype() const { return continuous_; }
    DrDbObjectId layerZero() const { return layerZero_; }
    DrDbObjectId textStyleStandard() const { return standardStyle_; }
    // The layout block the editor adds entities to: model space until another layout is
    // made current (or when the current one was erased); null when the drawing has none.
    DrDbObjectId currentSpaceId() const;
    // 34 for a block that is no layout, 35 for one of another drawing, else the open's status.
    Drft::ErrorStatus setCurrentSpaceId(DrDbObjectId block);

    // Header variables. Each setter tells the reactors before and after.
    DrDb::UnitsValue insunits() const { return insunits_; }
    Drft::ErrorStatus setInsunits(DrDb::UnitsValue units);
    DrGePoint3d extmin() const { return extmin_; }
    DrGePoint3d extmax() const { return extmax_; }
    Drft::ErrorStatus setExtmin(const DrGePoint3d& point);
    Drft::ErrorStatus setExtmax(const DrGePoint3d& point);
    DrGePoint3d ucsorg() const { return ucsorg_; }
    DrGeVector3d ucsxdir() const { return ucsxdir_; }
    DrGeVector3d ucsydir() const { return ucsydir_; }
    // The user coordinate system: 3 for axes that are not perpendicular unit vectors.
    Drft::ErrorStatus setUcs(const DrGePoint3d& origin, const DrGeVector3d& xAxis,
                             const DrGeVector3d& yAxis);
    double facetres() const { return facetres_; }
    Drft::ErrorStatus setFacetres(double value);  // 0.01 to 10
    std::int16_t isolines() const { return isolines_; }
    Drft::ErrorStatus setIsolines(std::int16_t value);  // 0 to 2047
    std::int16_t attmode() const { return attmode_; }
    Drft::ErrorStatus setAttmode(std::int16_t value);  // 0 to 2
    std::int16_t lunits() const { return lunits_; }
    Drft::ErrorStatus setLunits(std::int16_t value);  // 1 to 5
    std::int16_t luprec() const { return luprec_; }
    Drft::ErrorStatus setLuprec(std::int16_t value);  // 0 to 8
    DrDbObjectId clayer() const { return clayer_; }
    Drft::ErrorStatus setClayer(DrDbObjectId layer);  // 34 for what is no layer
    std::int16_t cecolor() const { return cecolor_; }  // colour index, 256 by layer
    Drft::ErrorStatus setCecolor(std::int16_t colorIndex);  // 0 to 256
    DrDbObjectId celtype() const { return celtype_; }
    Drft::ErrorStatus setCeltype(DrDbObjectId linetype);  // 34 for what is no linetype

    // Undo is recorded unless switched off.
    void disableUndoRecording(bool disable) { undoDisabled_ = disable; }
    bool undoRecording() const { return !undoDisabled_; }

    DrDbFileDependencyManager* fileDependencyManager() { return &dependencies_; }
    DrDbTransactionManager* transactionManager() { return drdbTransactionManager(); }

    // The file the drawing was read from or last saved to, as an absolute path; empty for
    // a drawing never filed. Named here.
    const char* fileName() const { return fileName_.c_str(); }

    // The drawing-file version the drawing was read from or last saved as.
    int originalFileVersion() const { return version_; }
    void setOriginalFileVersion(int version) { version_ = version; }

    void addReactor(DrDbDatabaseReactor* reactor);
    void removeReactor(DrDbDatabaseReactor* reactor);
    // Tells every database reactor, over a snapshot of the list; the event log records it.
    void notify(const char* event, DrDbObjectId about,
                const std::function<void(DrDbDatabaseReactor*)>& call) const;

    // Every object of the drawing in the order it was added.
    std::vector<DrDbObjectId> objectIds() const;

private:
    friend class DrDbObject;
    friend struct drdb::StoreAccess;
    std::vector<std::unique_ptr<DrDbObject>> objects_;  // null while an object is paged out
    std::unordered_map<std::uint64_t, DrDbObjectId> handles_;
    std::uint64_t handseed_ = 1;
    std::vector<DrDbDatabaseReactor*> reactors_;
    DrDbObjectId blockTable_, layerTable_, linetypeTable_, textStyleTable_, namedObjects_;
    DrDbObjectId byLayer_, byBlock_, continuous_, layerZero_, standardStyle_;
    DrDbObjectId dimStyleTable_, regAppTable_, ucsTable_, viewTable_, viewportTable_;
    DrDbObjectId mlineStyleDictionary_, standardMlineStyle_;
    DrDbObjectId currentSpace_;
    DrDb::UnitsValue insunits_ = DrDb::kUnitsUndefined;
    DrGePoint3d extmin_{1e20, 1e20, 1e20}, extmax_{-1e20, -1e20, -1e20};
    DrGePoint3d ucsorg_;
    DrGeVector3d ucsxdir_{1, 0, 0}, ucsydir_{0, 1, 0};
    double facetres_ = 0.5;
    std::int16_t isolines_ = 4, attmode_ = 1, lunits_ = 2, luprec_ = 4;
    DrDbObjectId clayer_, celtype_;
    std::int16_t cecolor_ = 256;
    bool undoDisabled_ = false;
    bool discarded_ = false;  // a drawing that never opened goes without notifications
    int version_ = 25;
    std::string fileName_;
    std::string namesFolder_;  // see drdbNamesFolder
    DrDbFileDependencyManager dependencies_;

    void buildDefaultDrawing();
    void buildMoreTables();  // table_records.cpp
    template <typename T>
    Drft::ErrorStatus setHeader(const char* name, T& field, const T& value);
    template <typename Table>
    Drft::ErrorStatus openTable(Table*& table, DrDbObjectId id, DrDb::OpenMode mode);
};
