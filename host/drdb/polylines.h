#pragma once
// Polylines. The lightweight polyline keeps its vertices in itself (2-D points in the plane
// of its normal at its elevation, each with a bulge and two widths). The 2-D and 3-D
// polylines own vertex objects that join the drawing with them and are walked by id
// (vertexIterator, openVertex). A polyline of fewer than two vertices draws nothing.
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/object_iterator.h"
#include "host/drge/point2d.h"

class DrGeLineSeg3d;
class DrGeCircArc3d;

class DRDB_API DrDbPolyline : public DrDbCurve {
    friend struct drdb::Access;

public:
    // What a segment is: a line, an arc (a bulge), two vertices at the same place, the only
    // vertex, or none at all.
    enum SegType : int { kLine = 0, kArc = 1, kCoincident = 2, kPoint = 3, kEmpty = 4 };

    DrDbPolyline();
    ~DrDbPolyline() override;
    DRRX_DECLARE_MEMBERS(DrDbPolyline);

    unsigned int numVerts() const;
    // Inserts before the index (numVerts() appends); 3 for an index past the end, widths
    // below 0 or values that are not finite.
    Drft::ErrorStatus addVertexAt(unsigned int index, const DrGePoint2d& point, double bulge = 0.0,
                                  double startWidth = -1.0, double endWidth = -1.0);
    Drft::ErrorStatus removeVertexAt(unsigned int index);
    // 3 for an index outside the vertices, in every accessor below.
    Drft::ErrorStatus getPointAt(unsigned int index, DrGePoint2d& point) const;
    Drft::ErrorStatus getPointAt(unsigned int index, DrGePoint3d& point) const;  // world
    Drft::ErrorStatus setPointAt(unsigned int index, const DrGePoint2d& point);
    Drft::ErrorStatus getBulgeAt(unsigned int index, double& bulge) const;
    Drft::ErrorStatus setBulgeAt(unsigned int index, double bulge);
    Drft::ErrorStatus getWidthsAt(unsigned int index, double& startWidth, double& endWidth) const;
    Drft::ErrorStatus setWidthsAt(unsigned int index, double startWidth, double endWidth);
    // The segment that starts at the vertex; kEmpty for an index outside the segments.
    SegType segType(unsigned int index) const;
    // The segment from the vertex as world geometry; 3 when it is not of that kind.
    Drft::ErrorStatus getLineSegAt(unsigned int index, DrGeLineSeg3d& segment) const;
    Drft::ErrorStatus getArcSegAt(unsigned int index, DrGeCircArc3d& arc) const;

    bool isClosed() const override;
    Drft::ErrorStatus setClosed(bool closed);
    double elevation() const;
    Drft::ErrorStatus setElevation(double elevation);
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);
    double thickness() const;
    Drft::ErrorStatus setThickness(double thickness);
    // Every vertex's two widths; false when they differ.
    bool getConstantWidth(double& width) const;
    Drft::ErrorStatus setConstantWidth(double width);

    // pline over the whole polyline.
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    // 3 when the matrix does not keep the arcs round (a polyline with bulges only).
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus explode(DrArray<void*>& entities) const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    struct Vertex {
        DrGePoint2d point;
        double bulge, startWidth, endWidth;
    };
    std::vector<Vertex> vertices_;
    bool closed_ = false;
    double elevation_ = 0.0, thickness_ = 0.0;
    DrGeVector3d normal_{0, 0, 1};
    bool validIndex(unsigned int index) const;
    bool widthsValid() const;
    DrGePoint3d world(const DrGePoint2d& point) const;
};

// What the vertices of the heavyweight polylines and meshes share.
class DRDB_API DrDbVertex : public DrDbEntity {
public:
    DrDbVertex();
    ~DrDbVertex() override;
    DRRX_DECLARE_MEMBERS(DrDbVertex);
};

namespace DrDb {
enum Vertex2dType : int { k2dVertex = 0, k2dSplineCtlVertex = 1, k2dSplineFitVertex = 2, k2dCurveFitVertex = 3 };
enum Poly2dType : int { k2dSimplePoly = 0, k2dFitCurvePoly = 1, k2dQuadSplinePoly = 2, k2dCubicSplinePoly = 3 };
enum Vertex3dType : int { k3dSimpleVertex = 0, k3dControlVertex = 1, k3dFitVertex = 2 };
enum Poly3dType : int { k3dSimplePoly = 0, k3dQuadSplinePoly = 1, k3dCubicSplinePoly = 2 };
}  // namespace DrDb

// A vertex of a 2-D polyline: its position in the polyline's plane (x, y; z is the
// polyline's elevation), bulge, widths and kind.
class DRDB_API DrDb2dVertex : public DrDbVertex {
    friend struct drdb::Access;

public:
    DrDb2dVertex();
    explicit DrDb2dVertex(const DrGePoint3d& position, double bulge = 0.0, double startWidth = 0.0,
                          double endWidth = 0.0);
    ~DrDb2dVertex() override;
    DRRX_DECLARE_MEMBERS(DrDb2dVertex);

    DrDb::Vertex2dType vertexType() const;
    Drft::ErrorStatus setVertexType(DrDb::Vertex2dType type);  // 3 outside 0-3
    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);
    double bulge() const;
    Drft::ErrorStatus setBulge(double bulge);
    double startWidth() const;
    Drft::ErrorStatus setStartWidth(double width);  // 0 or more
    double endWidth() const;
    Drft::ErrorStatus setEndWidth(double width);  // 0 or more
    void list() const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrDb::Vertex2dType type_ = DrDb::k2dVertex;
    DrGePoint3d position_;
    double bulge_ = 0.0, startWidth_ = 0.0, endWidth_ = 0.0;
};

class DRDB_API DrDb2dPolyline : public DrDbCurve, public DrDbSubObjectOwner {
    friend struct drdb::Access;

public:
    DrDb2dPolyline();
    ~DrDb2dPolyline() override;
    DRRX_DECLARE_MEMBERS(DrDb2dPolyline);

    DrDb::Poly2dType polyType() const;
    Drft::ErrorStatus setPolyType(DrDb::Poly2dType type);  // 3 outside 0-3
    bool isClosed() const override;
    Drft::ErrorStatus makeClosed();
    Drft::ErrorStatus makeOpen();
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);
    double elevation() const;
    Drft::ErrorStatus setElevation(double elevation);
    double thickness() const;
    Drft::ErrorStatus setThickness(double thickness);
    double defaultStartWidth() const;
    Drft::ErrorStatus setDefaultStartWidth(double width);
    double defaultEndWidth() const;
    Drft::ErrorStatus setDefaultEndWidth(double width);

    // Appends a vertex of no drawing: it joins the polyline's drawing now (open for write
    // for the caller to close) or with the polyline.
    Drft::ErrorStatus appendVertex(DrDb2dVertex* vertex);
    Drft::ErrorStatus appendVertex(DrDbObjectId& id, DrDb2dVertex* vertex);
    // Over the vertices' ids in order; deleted by the caller.
    DrDbObjectIterator* vertexIterator() const;
    // Opens one of this polyline's vertices: 3 for an id that is not one of them, else the
    // open's statuses.
    Drft::ErrorStatus openVertex(DrDb2dVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                 bool openErased = false) const;
    // The vertex's position in world coordinates.
    DrGePoint3d vertexPosition(const DrDb2dVertex& vertex) const;

    // Straight segments as polylines and bulged ones as circular arcs through three points,
    // spline-frame (control) vertices left out.
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    // The vertices move with the polyline; 3 as for the lightweight polyline.
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus explode(DrArray<void*>& entities) const override;
    // The vertices' ids are filed with the polyline (not on copy filers: a copy has
    // vertices of its own).
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrDb::Poly2dType type_ = DrDb::k2dSimplePoly;
    bool closed_ = false;
    DrGeVector3d normal_{0, 0, 1};
    double elevation_ = 0.0, thickness_ = 0.0, startWidth_ = 0.0, endWidth_ = 0.0;
};

class DRDB_API DrDb3dPolylineVertex : public DrDbVertex {
    friend struct drdb::Access;

public:
    DrDb3dPolylineVertex();
    explicit DrDb3dPolylineVertex(const DrGePoint3d& position);
    ~DrDb3dPolylineVertex() override;
    DRRX_DECLARE_MEMBERS(DrDb3dPolylineVertex);

    DrDb::Vertex3dType vertexType() const;
    Drft::ErrorStatus setVertexType(DrDb::Vertex3dType type);  // 3 outside 0-2
    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);
    void list() const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrDb::Vertex3dType type_ = DrDb::k3dSimpleVertex;
    DrGePoint3d position_;
};

class DRDB_API DrDb3dPolyline : public DrDbCurve, public DrDbSubObjectOwner {
    friend struct drdb::Access;

public:
    DrDb3dPolyline();
    ~DrDb3dPolyline() override;
    DRRX_DECLARE_MEMBERS(DrDb3dPolyline);

    DrDb::Poly3dType polyType() const;
    Drft::ErrorStatus setPolyType(DrDb::Poly3dType type);  // 3 outside 0-2
    bool isClosed() const override;
    Drft::ErrorStatus makeClosed();
    Drft::ErrorStatus makeOpen();

    Drft::ErrorStatus appendVertex(DrDb3dPolylineVertex* vertex);
    Drft::ErrorStatus appendVertex(DrDbObjectId& id, DrDb3dPolylineVertex* vertex);
    DrDbObjectIterator* vertexIterator() const;
    Drft::ErrorStatus openVertex(DrDb3dPolylineVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                 bool openErased = false) const;

    // One polyline through the vertices (control vertices left out), closed by repeating
    // the first point.
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus explode(DrArray<void*>& entities) const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrDb::Poly3dType type_ = DrDb::k3dSimplePoly;
    bool closed_ = false;
};
