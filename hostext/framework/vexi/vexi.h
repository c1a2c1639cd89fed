#pragma once
// Vexi: the static functions through which this module and the product's other modules
// reach the host's drawing database, filers, geometry library and user interface. It has
// no state. Its message texts are the module's, loaded by id under the module's name
// (vexiIbModuleName) with the inserts each function names, in order.
#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "hostext/export.h"
#include "strings/vexi_rm_cstring.h"

class DrDb2dPolyline;
class DrDb3dPolyline;
class DrDbArc;
class DrDbCurve;
class DrDbObject;
class DrDbPolyline;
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
