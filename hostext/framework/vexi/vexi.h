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
class DrDbArc;
class DrDbAttribute;
class DrDbAttributeDefinition;
class DrDbBlockTableRecord;
class DrDbCurve;
class DrDbDatabase;
class DrDbDictionary;
class DrDbDwgFiler;
class DrDbDxfFiler;
class DrDbEntity;
class DrDbObject;
class DrDbObjectId;
class DrDbPolyFaceMesh;
class DrDbPolygonMesh;
class DrDbPolyline;
class DrDbSymbolTable;
class DrDbSymbolTableRecord;
class DrDbText;
class DrGeBoundBlock3d;
class DrGeCircArc2d;
class DrGeCircArc3d;
class DrGeCurve2d;
class DrGeCurve3d;
class DrGeEllipArc2d;
class DrGeEllipArc3d;
class DrGeLine2d;
class DrGeLine3d;
class DrGeLineSeg3d;
class DrGeMatrix3d;
class DrGePlane;
class DrGePoint2d;
class DrGePoint3d;
class DrGeRay2d;
class DrGeRay3d;
class DrGeTol;
class DrGeVector2d;
class DrGeVector3d;
class DrRxClass;
class DrRxObject;
class VexiAppDbx;
struct resbuf;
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
    // How an image file is claimed: 0 not at all; 1 a lock file marks the claim and is
    // closed; 2 the lock file stays open, denying writers, while the claim lasts.
    enum FileLockMode : int { kNoFileLock = 0, kMarkerFileLock = 1, kHeldFileLock = 2 };
    // How an image is being written, and what became of an edited object: the values are
    // the raising modules' and pass through the notification bus unchanged.
    enum ImageSaveType : int {};
    enum EditStatus : int {};
    // What an edit session does to an image, as bit flags passed through to the edit
    // notifications: pixels drawn, erased, cropped or made clear (2), the image resampled
    // (3).
    enum EditType : int { kEditPixels = 2, kEditResample = 3 };
    // The pixel kinds a new image can be made of: the palette is the host's 256 colours.
    enum ColorType : int { kBitonal = 0, kGray = 1, kPalette = 2, kRgb24 = 3, kRgb32 = 4 };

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
    static double degreesToRadians(double degrees);
    // Into [0, 2pi); within the global tolerance of a whole turn counts as 0.
    static void normalizeAngle(double& angle);

    // --- Geometry: comparisons and lists (global tolerance) ---

    static int fuzzyEqual(double a, double b);
    static int fuzzyEqual(const DrGePoint3d& a, const DrGePoint3d& b);
    static int fuzzyEqual(const DrGePoint2d& a, const DrGePoint2d& b);
    static int fuzzyEqual(const DrGeVector3d& a, const DrGeVector3d& b);
    static int fuzzyEqual(const DrGeVector2d& a, const DrGeVector2d& b);
    // Both negative, or both zero or positive.
    static int isSameSign(double a, double b);
    // Same centre and radius; angles and normals are not compared.
    static int sameArc(const DrGeCircArc3d& a, const DrGeCircArc3d& b);
    static int sameArc(const DrGeCircArc2d& a, const DrGeCircArc2d& b);
    static int inDoubleArray(double value, DrArray<double>& values);
    // Keeps an ascending list ascending; a value fuzzyEqual to the element where it would go
    // is not inserted.
    static void insertParamInOrder(DrArray<double>& params, double param);
    static bool arrayContainsDuplicatePoints(const DrArray<DrGePoint3d>& points);

    // --- Geometry: points, vectors and lines ---

    static double safeGuardMinValue();  // -1e6
    static double safeGuardMaxValue();  // 1e6
    static DrGePoint3d midpoint(const DrGePoint3d& a, const DrGePoint3d& b);
    static DrGePoint2d midpoint(const DrGePoint2d& a, const DrGePoint2d& b);
    // At the middle of the parameter interval.
    static DrGePoint3d midpoint(const DrGeCurve3d& curve);
    static DrGePoint2d midpoint(const DrGeCurve2d& curve);
    // One hundredth of the interval inside either end.
    static DrGePoint3d pointNearStart(const DrGeCurve3d& curve);
    static DrGePoint2d pointNearStart(const DrGeCurve2d& curve);
    static DrGePoint3d pointNearEnd(const DrGeCurve3d& curve);
    static DrGePoint2d pointNearEnd(const DrGeCurve2d& curve);
    // x moved by tan(angle) times the height above the base.
    static DrGePoint3d shearPoint(const DrGePoint3d& point, double angle, const DrGePoint3d& base);
    // Signed: positive when a, b, c run counter-clockwise.
    static double triangleArea(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c);
    static DrGePoint3d point2dTo3d(const DrGePoint2d& point);
    static DrGePoint3d& point2dTo3d(const DrGePoint2d& point, DrGePoint3d& result);
    static DrGeVector3d vector2dTo3d(const DrGeVector2d& vector);
    static DrGeVector3d& vector2dTo3d(const DrGeVector2d& vector, DrGeVector3d& result);
    static DrGePoint2d point3dTo2d(const DrGePoint3d& point);
    static DrGePoint2d& point3dTo2d(const DrGePoint3d& point, DrGePoint2d& result);
    static DrGeVector2d vector3dTo2d(const DrGeVector3d& vector);
    static DrGeVector2d& vector3dTo2d(const DrGeVector3d& vector, DrGeVector2d& result);
    static void ptArrayMultMatrix(DrArray<DrGePoint3d>& points, const DrGeMatrix3d& matrix);
    static void ptArrayAddVector(DrArray<DrGePoint3d>& points, const DrGeVector3d& vector);
    // 1 when b lies on the infinite line through a and c.
    static int pointsColinear(DrGePoint2d& a, DrGePoint2d& b, DrGePoint2d& c);
    // 1 when the point lies left of the line looking along its direction (+z towards the
    // viewer); points on the line give 0.
    static int pointLeftOfLine(const DrGePoint3d& point, const DrGeLine3d& line);
    static int pointLeftOfLine(const DrGePoint2d& point, const DrGeLine2d& line);
    // The first point where the ray meets a line segment or circular arc: 1 with it in
    // point, else 0. The last argument is not written.
    static int rayIntersectsCurve(DrGeRay3d& ray, DrGeCurve3d* curve, int& count, DrGePoint3d& point,
                                  DrGePoint3d& unused);
    static int rayIntersectsCurve(DrGeRay2d& ray, DrGeCurve2d* curve, int& count, DrGePoint2d& point,
                                  DrGePoint2d& unused);

    // --- Geometry: arcs, resolution, blocks and planes ---

    // The arc from p1 to p2 whose bulge (tangent of a quarter of the included angle) runs
    // counter-clockwise seen against the normal when positive. 3, the arc untouched, for
    // equal ends and for a bulge that is zero or not a number; else 0. With matchNormal the
    // arc is turned round when its normal would oppose the given one.
    static Drft::ErrorStatus setArcFromBulge(const DrGePoint3d& p1, const DrGePoint3d& p2, double bulge,
                                             const DrGeVector3d& normal, DrGeCircArc3d& arc, int matchNormal);
    static Drft::ErrorStatus setArcFromBulge(const DrGePoint2d& p1, const DrGePoint2d& p2, double bulge,
                                             DrGeCircArc2d& arc);
    // Facets of a full circle whose chords stay within the deviation: 8 to 128.
    static int getFacetCircleRes(double deviation, double radius);
    // Steps of 2pi / perTurn in the parameter interval: at least 2 for geometry curves, no
    // lower limit for database curves.
    static int getCurveRes(const DrGeCurve3d& curve, int perTurn);
    static int getCurveRes(const DrGeCurve2d& curve, int perTurn);
    static int getCurveRes(DrDbCurve* curve, int perTurn);
    // The block at the world origin with sides along the axes, and the lengths of its sides.
    static void dimsToBoundBlock(DrGeBoundBlock3d& block, double x, double y, double z);
    static void boundBlockToDims(const DrGeBoundBlock3d& block, double& x, double& y, double& z);
    // The plane through the points, its u axis from the first point to the next distinct
    // one: 0, or 3 for fewer than two distinct points or points off one plane. Points that
    // all lie on one line give the plane of the first two distinct ones, as two points do.
    static Drft::ErrorStatus getPlaneFromPoints(const DrGePoint3d* points, int count, DrGePlane& plane);
    // The parameter at the distance from the curve's start: 0, or 3 with the nearer end's
    // parameter for a distance outside the curve.
    static Drft::ErrorStatus safeGetParamAtDist(DrDbCurve* curve, double distance, double& param);

    // --- Geometry: curve conversions (new curves the caller deletes; null for other kinds) ---

    static DrGeCurve3d* get3dCurveFrom2d(const DrGeCurve2d* curve);
    static DrGeCurve2d* get2dCurveFrom3d(const DrGeCurve3d* curve);
    // The part of a line segment or circular arc between the two parameters; null when they
    // are equal.
    static DrGeCurve3d* getCurveBetweenParams(DrGeCurve3d* curve, double from, double to);
    static DrGeCurve2d* getCurveBetweenParams(DrGeCurve2d* curve, double from, double to);
    // The infinite line of a segment or ray, the full circle of an arc.
    static DrGeCurve2d* unboundCurveCopy(DrGeCurve2d* curve);
    // Database curves of no drawing, deleted through their virtual destructor.
    static DrDbCurve* geCurveToDbCurve(const DrGeCurve3d* curve);
    static DrGeCurve3d* dbCurveToGeCurve(const DrDbCurve* curve);
    static VexErrorCode geArcToDbArc(const DrGeCircArc3d& from, DrDbArc& to);
    static VexErrorCode dbArcToGeArc(const DrDbArc& from, DrGeCircArc3d& to);

    // --- Curve editing: trimming, extending and moving ends ---

    // Moves the start (end) of a line segment or circular arc onto the boundary, a line
    // segment or circular arc, extended when the two miss; the point nearer the moved end
    // is taken.
    static void startAtCurve(DrGeCurve3d* curve, DrGeCurve3d* boundary);
    static void endAtCurve(DrGeCurve3d* curve, DrGeCurve3d* boundary);
    // The segment's start (end) onto the line, through the segment's infinite line.
    static void startAtLine(DrGeLineSeg3d& segment, DrGeLine3d& line);
    static void endAtLine(DrGeLineSeg3d& segment, DrGeLine3d& line);
    // Both segments end at the crossing of their infinite lines.
    static void connectEdge(DrGeLineSeg3d* first, DrGeLineSeg3d* second);
    static void setCurveStartPt(DrGeCurve2d* curve, const DrGePoint2d& point);
    static void setCurveEndPt(DrGeCurve2d* curve, const DrGePoint2d& point);
    static void setCurveStartParam(DrGeCurve2d* curve, double param);
    static void setCurveEndParam(DrGeCurve2d* curve, double param);

    // --- Curve editing: offsets, point lists and transforms ---

    // A new segment moved right of its direction (seen against the normal) for a positive
    // distance, or a new arc with the distance added to its radius.
    static void getOffsetCurve(DrGeCurve3d* curve, DrGeCurve3d*& result, double distance,
                               const DrGeVector3d& normal);
    // The chain offset to the right of its direction, mitred at the corners: 1, or 0 with
    // the result empty for fewer than two distinct points.
    static int getOffsetPolyline(const DrArray<DrGePoint2d>& points, double distance, DrArray<DrGePoint2d>& result);
    // Points along the curve appended: a line's two ends, else n + 1 points at equal steps
    // of the parameter.
    static void vectorizeCurve(const DrGeCurve3d& curve, DrArray<DrGePoint3d>& points, int n);
    static void vectorizeCurve(const DrDbCurve* curve, DrArray<DrGePoint3d>& points, int n);
    static void vectorizeCurve(const DrGeCurve2d& curve, DrArray<DrGePoint2d>& points, int n);
    static void vectorizeCurve(const DrGeCurve2d& curve, DrArray<DrGePoint3d>& points, int n);
    // Drops the middle point of every straight (or turned back) run and of zero-length steps.
    static void joinColinearEdges(DrArray<DrGePoint3d>& points);
    // A 2-D line segment or circular arc moved as (x, y, 0) by the matrix (a mirror turns an
    // arc's sense round): 0; 3, the curve unchanged, for other kinds and for a matrix that
    // flattens the arc.
    static Drft::ErrorStatus transformCurve2d(DrGeCurve2d*& curve, const DrGeMatrix3d& matrix);

    // --- Curve editing: wide polylines ---
    // Edges come in two parallel lists, one entry per segment: A left of a straight
    // segment's direction (outside an arc), B right of it (the centre's side); a segment
    // without width gives its centre line in A and null in B. Lists hold new DrGeCurve3d
    // objects the caller deletes.

    static void getStraightEdges(const DrGePoint3d& p1, const DrGePoint3d& p2, double startWidth, double endWidth,
                                 const DrGeVector3d& normal, DrGeLineSeg3d& a, DrGeLineSeg3d& b);
    // The bulge becomes -1 when the centre arc's normal opposes the given one, else +1.
    static void getArcEdges(const DrGePoint3d& p1, const DrGePoint3d& p2, double& bulge, double startWidth,
                            double endWidth, const DrGeVector3d& normal, DrGeCircArc3d& a, DrGeCircArc3d& b);
    static void makeArcNormalMatchPlineNormal(DrGeCircArc3d* arc, const DrDbPolyline* pline);
    static void getFacetedPlineBoundaryCurves(const DrDbPolyline* pline, DrArray<void*>& a, DrArray<void*>& b,
                                              int first, int last);
    static void getFacetedPlineBoundaryCurves(const DrDb2dPolyline* pline, DrArray<void*>& a, DrArray<void*>& b,
                                              const DrArray<DrGePoint3d>& points, DrArray<double>& bulges,
                                              const DrArray<double>& startWidths, const DrArray<double>& endWidths);
    // Mitres the edges at the joints of wide segments.
    static void bevelFacetedPlineBoundaryCurves(const DrDbPolyline* pline, DrArray<void*>& a, DrArray<void*>& b,
                                                int first, int last);
    static void bevelFacetedPlineBoundaryCurves(const DrDb2dPolyline* pline, DrArray<void*>& a, DrArray<void*>& b,
                                                const DrArray<DrGePoint3d>& points, const DrArray<double>& bulges,
                                                const DrArray<double>& startWidths,
                                                const DrArray<double>& endWidths);
    // A wide polyline as 3-D faces (with thickness, a closed box per piece), lines and arcs
    // of no drawing; without width, its own explode.
    static void explodeFacetedPline(const DrDbPolyline* pline, DrArray<void*>& entities);
    static void explodePlineToGeCurves3d(const DrDbPolyline* pline, DrArray<void*>& curves, int matchNormals);
    static void explodePlineToGeCurves3d(const DrDb2dPolyline* pline, DrArray<void*>& curves, int matchNormals);
    static void explodePlineToGeCurves2d(const DrDbPolyline* pline, DrArray<void*>& curves);
    static void explodePline(const DrDb3dPolyline* pline, DrArray<void*>& lines);

    // --- Filing on the drawing filer ---
    // The layouts are stored drawing data: objects written by one build read back in
    // another. Writers leave a failure in the filer's status; readers stop at the first
    // failed read and leave its status in the filer.

    static void dwgWriteItem(DrDbDwgFiler* filer, const VexiRmCString& text);
    static void dwgReadItem(DrDbDwgFiler* filer, VexiRmCString& text);
    // The int travels as the filer's boolean.
    static void dwgWriteItem(DrDbDwgFiler* filer, int value);
    static void dwgReadItem(DrDbDwgFiler* filer, int& value);
    // Lists: a 32-bit count, then the elements. A reader empties the list and appends
    // element by element, so a damaged count never sizes anything.
    static void dwgWriteItem(DrDbDwgFiler* filer, const DrArray<double>& values);
    static void dwgReadItem(DrDbDwgFiler* filer, DrArray<double>& values);
    static void dwgWriteItem(DrDbDwgFiler* filer, const DrArray<DrGePoint2d>& points);
    static void dwgReadItem(DrDbDwgFiler* filer, DrArray<DrGePoint2d>& points);
    static void dwgWriteItem(DrDbDwgFiler* filer, const DrArray<DrGeVector2d>& vectors);
    static void dwgReadItem(DrDbDwgFiler* filer, DrArray<DrGeVector2d>& vectors);
    static void dwgWriteItem(DrDbDwgFiler* filer, const DrArray<DrGePoint3d>& points);
    static void dwgReadItem(DrDbDwgFiler* filer, DrArray<DrGePoint3d>& points);
    // A value outside -32768 ... 32767 sets the filer's status to 3 and nothing is written.
    static void dwgWriteInt16Array(DrDbDwgFiler* filer, const DrArray<int>& values);
    static void dwgReadInt16Array(DrDbDwgFiler* filer, DrArray<int>& values);
    static void dwgWriteHardPointers(DrDbDwgFiler* filer, const DrArray<DrDbObjectId>& ids);
    static void dwgReadHardPointers(DrDbDwgFiler* filer, DrArray<DrDbObjectId>& ids, int skipNull);
    static void dwgWriteSoftPointers(DrDbDwgFiler* filer, const DrArray<DrDbObjectId>& ids);
    static void dwgReadSoftPointers(DrDbDwgFiler* filer, DrArray<DrDbObjectId>& ids, int skipNull);
    static void dwgWriteLineSeg3d(DrDbDwgFiler* filer, const DrGeLineSeg3d& segment);
    static void dwgReadLineSeg3d(DrDbDwgFiler* filer, DrGeLineSeg3d& segment);
    // A curve: its kind (0 to 2 in the plane, 3 to 5 in space) and the geometry library's
    // fields. Another kind of curve writes nothing and answers 3. A reader reuses the
    // curve the pointer holds when it is of the kind read, else replaces it.
    static Drft::ErrorStatus dwgWriteCurve2d(DrDbDwgFiler* filer, const DrGeCurve2d* curve);
    static Drft::ErrorStatus dwgWriteCurve3d(DrDbDwgFiler* filer, const DrGeCurve3d* curve);
    static Drft::ErrorStatus dwgReadCurve2d(DrDbDwgFiler* filer, DrGeCurve2d*& curve);
    static Drft::ErrorStatus dwgReadCurve3d(DrDbDwgFiler* filer, DrGeCurve3d*& curve);
    // Colour index, layer and linetype.
    static void dwgWriteProperties(DrDbDwgFiler* filer, const DrDbEntity* entity);
    static void dwgReadProperties(DrDbDwgFiler* filer, DrDbEntity* entity);
    static void dwgWriteEntity(DrDbDwgFiler* filer, const DrDbText* text);
    static void dwgReadEntity(DrDbDwgFiler* filer, DrDbText* text);
    static void dwgWriteEntity(DrDbDwgFiler* filer, const DrDbAttribute* attribute);
    static void dwgReadEntity(DrDbDwgFiler* filer, DrDbAttribute* attribute);

    // --- Filing on the exchange filer ---

    // Pieces of 254 bytes with code 3, then the rest (possibly empty) with code 1.
    static void dxfWriteItem(DrDbDxfFiler* filer, const VexiRmCString& text);
    // A curve between (102, "{DRGECURVE2D") and (102, "DRGECURVE2D}") (3D in space), its
    // kind as code 280 between them.
    static Drft::ErrorStatus dxfWriteCurve2d(DrDbDxfFiler* filer, const DrGeCurve2d* curve);
    static Drft::ErrorStatus dxfWriteCurve3d(DrDbDxfFiler* filer, const DrGeCurve3d* curve);
    // 1 for the opening item of a curve.
    static int isDxfCurve2dWrapper(const resbuf& item);
    static int isDxfCurve3dWrapper(const resbuf& item);
    // The curve after its opening item; an unexpected item is pushed back before the
    // filer's error is set, so the caller's own reading can go on from it.
    static Drft::ErrorStatus dxfReadCurve2d(DrDbDxfFiler* filer, DrGeCurve2d*& curve);
    static Drft::ErrorStatus dxfReadCurve3d(DrDbDxfFiler* filer, DrGeCurve3d*& curve);

    // --- Curve editing: ellipses ---

    // Where the two whole ellipses (placed in the world xy plane) meet, appended when the
    // point lies on both arcs. The tolerance is not used.
    static void intersectEllipses(const DrGeEllipArc3d& a, const DrGeEllipArc3d& b, DrArray<DrGePoint3d>& points,
                                  DrGeTol& tol);
    static void intersectEllipses(const DrGeEllipArc2d& a, const DrGeEllipArc2d& b, DrArray<DrGePoint2d>& points,
                                  DrGeTol& tol);
    static void intersectCurves(const DrGeEllipArc3d& a, const DrGeEllipArc3d& b, DrArray<DrGePoint3d>& points,
                                DrGeTol& tol);
    static void intersectCurves(const DrGeEllipArc2d& a, const DrGeEllipArc2d& b, DrArray<DrGePoint2d>& points,
                                DrGeTol& tol);
    static void intersectCurves(const DrGeEllipArc3d& a, const DrGeCircArc3d& b, DrArray<DrGePoint3d>& points,
                                DrGeTol& tol);
    static void intersectCurves(const DrGeEllipArc2d& a, const DrGeCircArc2d& b, DrArray<DrGePoint2d>& points,
                                DrGeTol& tol);
};
