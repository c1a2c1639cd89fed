#pragma once
// Vexi: the static functions through which this module and the product's other modules
// reach the host's drawing database, filers, geometry library and user interface. It has
// no state. Its message texts are the module's, loaded by id under the module's name
// (vexiIbModuleName) with the inserts each function names, in order.
#include <cstdint>

#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "hostext/export.h"
#include "strings/vexi_rm_cstring.h"

class DrDb2dPolyline;
class DrDb3dPolyline;
class DrDbAttribute;
class DrDbAttributeDefinition;
class DrDbBlockTableRecord;
class DrDbDatabase;
class DrDbDictionary;
class DrDbEntity;
class DrDbObject;
class DrDbObjectId;
class DrDbPolyFaceMesh;
class DrDbPolygonMesh;
class DrDbPolyline;
class DrDbSymbolTable;
class DrDbSymbolTableRecord;
class DrGeMatrix3d;
class DrGePlane;
class DrGePoint2d;
class DrGePoint3d;
class DrGeVector2d;
class DrGeVector3d;
class DrRxClass;
class DrRxObject;
class VexiAppDbx;
namespace DrDb {
enum OpenMode : int;
enum LineWeight : int;
}  // namespace DrDb
enum VexErrorCode : int;

class VEXI_IB_API Vexi {
public:
    Vexi() = delete;

    // The set operations whose signs operationToString shows.
    enum Operation : int { kAdd = 0, kSubtract = 1, kIntersect = 2, kJoin = 3 };
    // How the pixels of an image being saved are organised.
    enum DataOrganization : int {};
    // How an image is being written, and what became of an edited object: the values are
    // the raising modules' and pass through the notification bus unchanged.
    enum ImageSaveType : int {};
    enum EditStatus : int {};

    // --- Messages on the host's command line ---

    // Message id of the named module formatted with the further arguments (numbered
    // inserts: texts as char const*, numbers as intptr_t) and printed as text, so that an
    // insert holding '%' prints as it stands.
    static void drutPrintf(const VexiRmCString& moduleName, unsigned id, ...);
    // The same under the application's module name.
    static void drutPrintf(const VexiAppDbx* app, unsigned id, ...);
    // Nothing for status 0; otherwise message 14006 with the status text.
    static void rxErrorMsg(Drft::ErrorStatus status);
    static const char* rxErrorStr(Drft::ErrorStatus status);
    // Nothing for status 0; otherwise message 14076 with the class's display name and the
    // status text.
    static void printOpenFailure(Drft::ErrorStatus status, DrRxClass* cls);
    // Message 14086 with the text.
    static void stubMsg(const char* text);

    // --- Alert boxes: the button pressed ---

    static void alertBox(const char* text);      // OK, exclamation
    static void stopAlertBox(const char* text);  // OK, stop
    static void infoAlertBox(const char* text);  // OK, information
    // Yes (6) or No (7); No is the default unless defaultButton is 6.
    static int yesNoAlert(const char* text, unsigned defaultButton);
    // Yes (6), No (7) or Cancel (2); Cancel is the default unless defaultButton is 6 or 7.
    static int yesNoCancelAlert(const char* text, unsigned defaultButton);
    // Nothing for status 0; otherwise message 14081 with the status text and number.
    static void rxErrorAlert(Drft::ErrorStatus status);
    // Nothing for status 0; otherwise message 14002 with the class's display name and the
    // status text, in a stop box.
    static void alertOpenFailure(Drft::ErrorStatus status, DrRxClass* cls);
    // Message 14086 with the text, where the per-user value "stubmsg" in section
    // "Messages" of the application "VexiIb" says: 1 (its default, also without that
    // application) in a box, 2 on the command line, anything else nowhere.
    static void stubAlert(const char* text);

    // --- Values as text: each writes the string and answers its text ---

    static const char* intToStr(int value, VexiRmCString& text);
    // The host application services' forms; without services "%lf" (of the degrees).
    static const char* doubleToStr(double value, VexiRmCString& text, int mode, int precision);
    static const char* angleToStr(double radians, VexiRmCString& text, int mode, int precision);
    // "(x, y, z)" and "(x, y)" of the coordinates through doubleToStr.
    static const char* ptToStr(const DrGePoint3d& point, VexiRmCString& text, int mode, int precision);
    static const char* ptToStr(const DrGePoint2d& point, VexiRmCString& text, int mode, int precision);
    static const char* vectorToStr(const DrGeVector3d& vector, VexiRmCString& text, int mode, int precision);
    static const char* vectorToStr(const DrGeVector2d& vector, VexiRmCString& text, int mode, int precision);
    // Message 14011 for exactly 1, message 14010 for anything else.
    static const char* booleanToStr(int value, VexiRmCString& text);
    // The colour of |color|: 0 message 14012, 256 message 14013, 1 to 7 with names their
    // colour's message, anything else its digits.
    static const char* colorToStr(int color, VexiRmCString& text, bool names);
    // The first word of the object's command-language name, in hexadecimal.
    static const char* objToEnameStr(const DrDbObject* object, VexiRmCString& text);
    // The object's handle as the host writes it (hexadecimal digits).
    static const char* objToHandleStr(const DrDbObject* object, VexiRmCString& text);
    // The host's name of the object's runtime class ("NULL" for no object).
    static const char* objToClassStr(const DrRxObject* object);
    // The class's name; "NULL" for no class.
    static const char* classTypeToDisplayName(const DrRxClass* cls, VexiRmCString& text);
    // "+ ", "\\ ", "* " or "& "; empty for any other value.
    static const char* operationToString(Operation operation, VexiRmCString& text);

    // --- Documents and lists ---

    // Hands a regular, non-executable file to the shell to open with its associated
    // program: 1 when the shell took it. Otherwise 0, after an alert with message 14018
    // (the file name), a line feed and the reason.
    static int launchDocument(const char* file);
    // 1 when an element equals the string byte for byte, else 0.
    static int arrayContains(DrArray<VexiRmCString>& array, const VexiRmCString& text);

    // --- Drawing objects: opening and naming ---
    //
    // Failures print the host's status (rxErrorMsg) unless said otherwise. A null database
    // stands for the working drawing of the host application services.

    // Erased objects are not opened.
    static DrDbEntity* openDrDbEntity(const DrDbObjectId& id, DrDb::OpenMode mode);
    static DrDbEntity* openDrDbEntity(std::int32_t* ename, DrDb::OpenMode mode);
    static DrDbObject* openDrDbObject(const DrDbObjectId& id, DrDb::OpenMode mode);
    // Through the host's transaction manager: the object belongs to the current
    // transaction. 16 for the null id; nothing printed.
    static int openInTrans(DrDbObject*& object, const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    static int objIdToEname(const DrDbObjectId& id, std::int32_t (&ename)[2]);
    static int enameToObjId(std::int32_t* ename, DrDbObjectId& id);
    // The working drawing's object of a hexadecimal handle: 3 without a drawing or such an
    // object, printed with message 14036 when report is set.
    static int handleStrToObjId(const char* handle, DrDbObjectId& id, int report);
    // Empty when the object cannot be opened; nothing printed.
    static const char* objIdToHandleStr(const DrDbObjectId& id, VexiRmCString& text);
    // False also when the current space block cannot be opened.
    static bool isCurrentSpaceALayout(DrDbDatabase* db);

    // --- Class checks and references ---

    // 1 when the object (opened for notify, erased ones too) is of the class or derives
    // from it; 0 when it cannot be opened.
    static int isClassType(const DrDbObjectId& id, const DrRxClass* cls);
    // Always 1.
    static int isClassType(const DrDbObjectId& id, const DrArray<void*>& classes);
    // 0 for a proxy or an object of the class; 34 otherwise.
    static int verifyClassType(const DrDbObject* object, DrRxClass* cls);
    // Whether the owner may refer to ref: 3 without an owner; 0 or 16 for the null id
    // (allowNull); 0 or 80 for an erased object (allowErased); the open's status; 35 for an
    // object of another drawing; then verifyClassType when a class is given.
    static int verifySymbolReference(const DrDbObject* owner, const DrDbObjectId& ref, DrRxClass* cls,
                                     int allowNull, int allowErased);
    // The same with ref an entity of the owner's block (131 otherwise).
    static int verifyEntityReference(const DrDbEntity* owner, const DrDbObjectId& ref, DrRxClass* cls,
                                     int allowNull, int allowErased);
    // 1 for an object of the entity's drawing (an entity of its block); allowErased for an
    // erased or deleted one; 0 otherwise (other open failures printed).
    static int isValidStandardReference(const DrDbEntity* entity, const DrDbObjectId& ref, int allowErased);
    // The nearest class all of them derive from (the root class when only that one);
    // null for none.
    static DrRxClass* commonClass(const DrArray<DrRxClass*>& classes);
    static DrRxClass* commonClass(const DrArray<DrDbObject*>& objects);
    // Objects that cannot be opened (the open prints why) are left out.
    static DrRxClass* commonClass(const DrArray<DrDbObjectId>& ids);

    // --- Clones into the working drawing ---
    //
    // Deep clones under the owner; with report a line per clone ("\nCloned: %s",
    // "\nCloned And Transformed: %s" with the class name). 3 without a working drawing;
    // a failed clone is printed and answered.

    static int cloneObjects(const DrArray<DrDbObjectId>& ids, const DrDbObjectId& owner, int report);
    static int cloneObjects(const DrDbObjectId& id, const DrDbObjectId& owner, int report);
    // Only the clones of the given objects move; what they own keeps its coordinates.
    static int cloneAndXformObjects(const DrArray<DrDbObjectId>& ids, const DrDbObjectId& owner,
                                    const DrGeMatrix3d& transform, int report);
    static int cloneAndXformObjects(const DrDbObjectId& id, const DrDbObjectId& owner,
                                    const DrGeMatrix3d& transform, int report);

    // --- Dictionaries ---
    //
    // A dictionary handed back is open in the mode asked for and closed by the caller;
    // failure gives null or the null id. A dictionary made here that cannot be stored is
    // deleted.

    // The named-objects dictionary; no drawing fails silently.
    static DrDbDictionary* openRootDictionary(DrDb::OpenMode mode, DrDbDatabase* db);
    static DrDbObjectId getRootDictionaryId(DrDbDatabase* db);
    // The entry of the parent; a dictionary made under the name when it is missing and
    // create is set (the parent upgraded to write for it). Failures shown with rxErrorAlert.
    static DrDbObjectId getSubDictionaryId(const char* name, int create, DrDbDictionary* parent);
    static DrDbDictionary* openDictionaryForRead(const char* name, DrDbDictionary* parent);
    static DrDbDictionary* openDictionaryForRead(const char* name, DrDbDatabase* db);
    static DrDbDictionary* openDictionaryForRead(const char* name, const DrDbObjectId& parent);
    // A missing entry is made when create is set; one that cannot be stored shows message
    // 14034 with the name.
    static DrDbDictionary* openDictionaryForWrite(const char* name, int create, DrDbDictionary* parent);
    static DrDbDictionary* openDictionaryForWrite(const char* name, int create, DrDbDatabase* db);
    static DrDbDictionary* openDictionaryForWrite(const char* name, int create, const DrDbObjectId& parent);
    static DrDbObjectId getRegularDictionaryId(const char* name, int create, DrDbDatabase* db);
    // 1 and the key of a dictionary held by its drawing's named-objects dictionary; else 0.
    static int lookUpMainDictName(const DrDbObjectId& id, VexiRmCString& name);
    // 1 and the key under which the object's owner dictionary holds it; else 0.
    static int lookUpDictEntryName(const DrDbObjectId& id, VexiRmCString& name);
    // The extension dictionary, made when missing and create is set (a failure shown with
    // rxErrorAlert).
    static DrDbObjectId getExtDictId(DrDbObject* object, int create);
    static DrDbDictionary* openExtDictForRead(const DrDbObject* object);
    // Message 14035 when the object still has none after making one.
    static DrDbDictionary* openExtDictForWrite(DrDbObject* object, int create);
    static DrDbDictionary* openSubExtDictForRead(const DrDbObject* object, const char* name);
    static DrDbDictionary* openSubExtDictForWrite(DrDbObject* object, const char* name, int create);
    // A missing key is shown with rxErrorAlert.
    static DrDbObject* openSubExtDictObject(DrDbObject* object, const char* dictName, const char* key,
                                            DrDb::OpenMode mode);
    // Inside the current transaction when the object is transaction-resident: what is
    // opened or made there stays with the transaction.
    static DrDbObjectId getSubExtDictId(DrDbObject* object, const char* name, int create);
    // Made when the mode is not read; the transaction's, not the caller's to close, for a
    // transaction-resident object.
    static DrDbDictionary* openSubExtDict(DrDbObject* object, const char* name, DrDb::OpenMode mode);

    // --- Polylines, meshes and blocks ---

    static int plineHasWidth(const DrDbPolyline* pline);
    // Vertices first to last - 1.
    static int plineHasWidth(const DrDbPolyline* pline, int first, int last);
    // Spline control vertices left out.
    static int plineHasWidth(const DrDb2dPolyline* pline);
    static int numSegments(const DrDbPolyline* pline);
    // 1 when a segment is coincident, a point or empty.
    static int plineHasZeroLengthSegments(const DrDbPolyline* pline);
    // Spline control vertices are left out; a closed polyline gets its first vertex again
    // (with bulge 0). World positions, or the vertices' own when world is 0.
    static void collectVertices(const DrDb2dPolyline* pline, DrArray<DrGePoint3d>& points, DrArray<double>& bulges,
                                int world);
    static void collectVertices(const DrDb2dPolyline* pline, DrArray<DrGePoint3d>& points, DrArray<int>& types,
                                DrArray<double>& bulges, DrArray<double>& startWidths, DrArray<double>& endWidths,
                                int& hasWidth);
    static void collectVertices(const DrDb3dPolyline* pline, DrArray<DrGePoint3d>& points);
    static void collectVertices(const DrDbPolyFaceMesh* mesh, DrArray<DrDbObjectId>& faces,
                                DrArray<DrGePoint3d>& points);
    // Row by row, a closed direction repeating its first column or row (m and n count the
    // repeats); the surface densities for a smoothed mesh. 0 when a vertex cannot be read.
    static int collectVertices(const DrDbPolygonMesh* mesh, DrArray<DrGePoint3d>& points, int& m, int& n);
    static void collectBlkEnts(DrDbBlockTableRecord* block, DrArray<DrDbObjectId>& ids, bool skipErased);
    static void copyAttdefToAttribute(DrDbAttributeDefinition* definition, DrDbAttribute* attribute);
    // The smallest value the working drawing's linear units show.
    static double dwgFuzzyNonZero();
    static void transformToWcs(DrDbEntity* entity);
    static void transformToUcs(DrDbEntity* entity);

    // --- Coordinate systems ---
    //
    // The ECS of a normal is the arbitrary axis rule's; the UCS is the drawing's stored one
    // (the world's without a drawing).

    static void getEcsToWcsMatrix(const DrGePoint3d& origin, const DrGeVector3d& normal, DrGeMatrix3d& matrix);
    static DrGePoint3d ecsToWcs(const DrGePoint3d& point, const DrGeVector3d& normal);
    static DrGeVector3d ecsToWcs(const DrGeVector3d& vector, const DrGeVector3d& normal);
    static void getEcsPlane(const DrGeVector3d& normal, DrGePlane& plane);
    static void getEcsPlane(const DrGePoint3d& origin, const DrGeVector3d& normal, DrGePlane& plane,
                            DrGeVector3d& xAxis);
    static void getEcsXAxis(const DrGeVector3d& normal, DrGeVector3d& xAxis);
    static double getEcsXAxisRotationFromUcsXAxis();
    static DrGeVector3d getUcsXAxis(DrDbDatabase* db);
    static DrGeVector3d getUcsYAxis(DrDbDatabase* db);
    static DrGeVector3d getUcsZAxis(DrDbDatabase* db);
    static DrGePlane getUcsPlane(DrDbDatabase* db);
    static void getUcsToWcsMatrix(DrGeMatrix3d& matrix, DrDbDatabase* db);
    static void getWcsToUcsMatrix(DrGeMatrix3d& matrix, DrDbDatabase* db);
    // From the system at UCS origin + p with the UCS axes to the world.
    static void getUcsToWcsOriginMatrix(DrGeMatrix3d& matrix, const DrGePoint3d& p, DrDbDatabase* db);
    static DrGePoint3d wcsToUcs(const DrGePoint3d& point);
    static DrGeVector3d wcsToUcs(const DrGeVector3d& vector);
    static void wcsToUcs(DrArray<DrGePoint3d>& points);
    static DrGePoint3d ucsToWcs(const DrGePoint3d& point);
    static DrGeVector3d ucsToWcs(const DrGeVector3d& vector);
    static void ucsToWcs(DrArray<DrGePoint3d>& points);
    static DrGeVector3d viewDirForCurrentViewport();
    // The unit direction from the centre of a sphere of the radius to where a drag from
    // from to to lands on it (its rim, z = 0, beyond the radius); the z axis for a
    // radius that is not positive.
    static void mapToSphere(const DrGePoint2d& from, const DrGePoint2d& to, DrGeVector3d& result, double radius);

    // --- Symbol tables, blocks and spaces ---
    //
    // Table openers show failures with rxErrorAlert, look-ups and appends print them.

    // The table of the records of the class; 3 for a class that has no table.
    static DrDbSymbolTable* openSymbolTable(DrRxClass* recordClass, DrDb::OpenMode mode, DrDbDatabase* db);
    static DrDbSymbolTable* openLayerTable(DrDb::OpenMode mode, DrDbDatabase* db);
    static DrDbSymbolTable* openLinetypeTable(DrDb::OpenMode mode, DrDbDatabase* db);
    static DrDbSymbolTable* openBlockTable(DrDb::OpenMode mode, DrDbDatabase* db);
    // Closes the record once added; deletes it when it cannot be.
    static int addNewSymbolAndClose(DrDbSymbolTable* table, DrDbSymbolTableRecord* record);
    static int nameToSymbolId(DrRxClass* recordClass, const char* name, DrDbObjectId& id, DrDbDatabase* db);
    // "DrDbObjectId::kNull" and 16 for the null id.
    static int symbolIdToName(const DrDbObjectId& id, VexiRmCString& name);
    static int symbolExists(DrRxClass* recordClass, const char* name, DrDbDatabase* db);
    static int collectSymbolIds(DrRxClass* recordClass, DrArray<DrDbObjectId>& ids, DrDbDatabase* db);
    static int collectSymbolIds(DrRxClass* recordClass, DrArray<VexiRmCString>& names, DrDbDatabase* db);
    static int mlineStyleIdToName(const DrDbObjectId& id, VexiRmCString& name);
    // A new block of the name, or the existing one emptied, handed back open for write.
    static int defineNewBlock(const char* name, DrDbBlockTableRecord*& block, DrDbObjectId& id, DrDbDatabase* db);
    static int defineNewBlock(const char* name, DrDbBlockTableRecord*& block, DrDbDatabase* db);
    // The block is closed again.
    static int defineNewBlock(const char* name, DrDbObjectId& id, DrDbDatabase* db);
    static int defineNewAnonymousBlock(DrDbBlockTableRecord*& block, DrDbObjectId& id, DrDbDatabase* db);
    static int defineNewAnonymousBlock(DrDbBlockTableRecord*& block, DrDbDatabase* db);
    static int defineNewAnonymousBlock(DrDbObjectId& id, DrDbDatabase* db);
    static int openBlockDef(const char* name, DrDbBlockTableRecord*& block, DrDb::OpenMode mode, DrDbDatabase* db);
    static DrDbBlockTableRecord* openModelSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db);
    static DrDbBlockTableRecord* openPaperSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db);
    // Of the working drawing.
    static DrDbBlockTableRecord* openCurrentSpaceBlock(DrDb::OpenMode mode);
    // Appends: a failure prints the place's message (14029 block, 14030 current space,
    // 14031 model space, 14032 paper space), then the status.
    static int addToBlockRec(DrDbEntity* entity, const DrDbObjectId& block);
    static int addToBlockRec(DrDbEntity* entity, DrDbBlockTableRecord* block);
    static int addToModelSpace(DrDbEntity* entity, DrDbDatabase* db);
    static int addToPaperSpace(DrDbEntity* entity, DrDbDatabase* db);
    static int addToCurrentSpace(DrDbEntity* entity);
    // The same, then the entity is closed when added and deleted when not.
    static int addToModelSpaceAndClose(DrDbEntity* entity, DrDbDatabase* db);
    static int addToPaperSpaceAndClose(DrDbEntity* entity, DrDbDatabase* db);
    static int addToCurrentSpaceAndClose(DrDbEntity* entity);
    static int addToBlockRecAndClose(DrDbEntity* entity, DrDbBlockTableRecord* block);

    // --- Layers and linetypes ---

    static DrDbObjectId getLayerId(const char* name, DrDbDatabase* db);
    static DrDbObjectId getLtypeId(const char* name, DrDbDatabase* db);
    // Layer "0" and the linetypes "CONTINUOUS", "BYLAYER" and "BYBLOCK"; null when missing.
    static void getHardwiredLayerLtype(DrDbObjectId& layer0, DrDbObjectId& continuous, DrDbObjectId& byLayer,
                                       DrDbObjectId& byBlock, DrDbDatabase* db);
    static void getSubentLayerLtypeDefaults(DrDbObjectId& layer, DrDbObjectId& linetype, DrDbDatabase* db);
    // With report a locked layer prints message 14047. A layer that cannot be opened
    // counts as unlocked, an entity that cannot be opened as locked.
    static int isOnLockedLayer(DrDbEntity* entity, int report);
    static int isOnLockedLayer(DrDbObjectId& id, int report);
    static int layerIsOffOrFrozen(const DrDbObjectId& layer, int checkViewport);
    static int getLayerState(const DrDbObjectId& layer, int& off, int& frozen, int checkViewport);
    // -2 when the layer table cannot be opened or has no such layer; silent.
    static VexErrorCode getLineweightOfLayer(const VexiRmCString& name, DrDbDatabase* db, DrDb::LineWeight& weight);
    static VexErrorCode getLinetypeIdOfLayer(const VexiRmCString& name, DrDbDatabase* db, DrDbObjectId& linetype);
    static bool layerExists(const VexiRmCString& name, DrDbDatabase* db);
    // -2 for an empty name, 124 without a drawing, 0 for a layer already there; else the
    // status of making it.
    static VexErrorCode createLayer(const VexiRmCString& name, DrDbDatabase* db);
    static VexErrorCode queryLayers(DrArray<VexiRmCString>& names, DrDbDatabase* db);

    // --- Angles ---

    static double radiansToDegrees(double radians);
};
