#pragma once
// Faces and meshes: the 3-D face (three or four corners with edge visibility), the polygon
// mesh (m rows of n vertices, open or closed each way) and the polyface mesh (vertices and
// face records that name up to four of them, 1 up, negative for an invisible edge). The
// meshes own their vertex and face objects, which join the drawing with them.
//
// Named here: DrDbFace (the 3-D face) with its corner and edge operations, the mesh
// vertex classes, DrDbFaceRecord and the meshes' sizes, closure and densities.
#include "host/drdb/object_iterator.h"
#include "host/drdb/polylines.h"

class DRDB_API DrDbFace : public DrDbEntity {
    friend struct drdb::Access;

public:
    DrDbFace();
    // A triangle when the fourth corner is the third.
    DrDbFace(const DrGePoint3d& p0, const DrGePoint3d& p1, const DrGePoint3d& p2, const DrGePoint3d& p3,
             bool e0Visible = true, bool e1Visible = true, bool e2Visible = true, bool e3Visible = true);
    ~DrDbFace() override;
    DRRX_DECLARE_MEMBERS(DrDbFace);

    // 3 for a corner or edge outside 0-3, or a point that is not finite.
    Drft::ErrorStatus getVertexAt(std::uint16_t index, DrGePoint3d& point) const;
    Drft::ErrorStatus setVertexAt(std::uint16_t index, const DrGePoint3d& point);
    Drft::ErrorStatus isEdgeVisibleAt(std::uint16_t index, bool& visible) const;
    Drft::ErrorStatus makeEdgeVisibleAt(std::uint16_t index);
    Drft::ErrorStatus makeEdgeInvisibleAt(std::uint16_t index);

    // polygon through the distinct corners (three for a triangle).
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;

    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrGePoint3d corners_[4];
    bool visible_[4] = {true, true, true, true};
};

namespace DrDb {
enum PolyMeshType : int { kSimpleMesh = 0, kQuadSurfaceMesh = 5, kCubicSurfaceMesh = 6, kBezierSurfaceMesh = 8 };
enum Vertex3dMeshType : int { k3dSimpleMeshVertex = 0, k3dControlMeshVertex = 1, k3dFitMeshVertex = 2 };
}  // namespace DrDb

class DRDB_API DrDbPolygonMeshVertex : public DrDbVertex {
    friend struct drdb::Access;

public:
    DrDbPolygonMeshVertex();
    explicit DrDbPolygonMeshVertex(const DrGePoint3d& position);
    ~DrDbPolygonMeshVertex() override;
    DRRX_DECLARE_MEMBERS(DrDbPolygonMeshVertex);

    DrDb::Vertex3dMeshType vertexType() const;
    Drft::ErrorStatus setVertexType(DrDb::Vertex3dMeshType type);  // 3 outside 0-2
    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrDb::Vertex3dMeshType type_ = DrDb::k3dSimpleMeshVertex;
    DrGePoint3d position_;
};

class DRDB_API DrDbPolygonMesh : public DrDbEntity, public DrDbSubObjectOwner {
    friend struct drdb::Access;

public:
    DrDbPolygonMesh();
    // 3 (from the setters) for sizes outside 2-32767 or a type that is no mesh type.
    DrDbPolygonMesh(DrDb::PolyMeshType type, std::int16_t mSize, std::int16_t nSize);
    ~DrDbPolygonMesh() override;
    DRRX_DECLARE_MEMBERS(DrDbPolygonMesh);

    DrDb::PolyMeshType polyMeshType() const;
    Drft::ErrorStatus setPolyMeshType(DrDb::PolyMeshType type);
    std::int16_t mSize() const;
    Drft::ErrorStatus setMSize(std::int16_t size);
    std::int16_t nSize() const;
    Drft::ErrorStatus setNSize(std::int16_t size);
    bool isMClosed() const;
    Drft::ErrorStatus makeMClosed();
    Drft::ErrorStatus makeMOpen();
    bool isNClosed() const;
    Drft::ErrorStatus makeNClosed();
    Drft::ErrorStatus makeNOpen();
    // The densities of a smoothed surface, 2-200.
    std::int16_t mSurfaceDensity() const;
    Drft::ErrorStatus setMSurfaceDensity(std::int16_t density);
    std::int16_t nSurfaceDensity() const;
    Drft::ErrorStatus setNSurfaceDensity(std::int16_t density);

    Drft::ErrorStatus appendVertex(DrDbPolygonMeshVertex* vertex);
    Drft::ErrorStatus appendVertex(DrDbObjectId& id, DrDbPolygonMeshVertex* vertex);
    DrDbObjectIterator* vertexIterator() const;
    Drft::ErrorStatus openVertex(DrDbPolygonMeshVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                 bool openErased = false) const;

    // mesh of the m by n simple vertices (control vertices left out), a closed direction
    // repeating its first row or column; nothing when the vertices do not fill the mesh.
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;

    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrDb::PolyMeshType type_ = DrDb::kSimpleMesh;
    std::int16_t m_ = 2, n_ = 2, mDensity_ = 6, nDensity_ = 6;
    bool mClosed_ = false, nClosed_ = false;
};

class DRDB_API DrDbPolyFaceMeshVertex : public DrDbVertex {
    friend struct drdb::Access;

public:
    DrDbPolyFaceMeshVertex();
    explicit DrDbPolyFaceMeshVertex(const DrGePoint3d& position);
    ~DrDbPolyFaceMeshVertex() override;
    DRRX_DECLARE_MEMBERS(DrDbPolyFaceMeshVertex);
    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrGePoint3d position_;
};

class DRDB_API DrDbFaceRecord : public DrDbVertex {
    friend struct drdb::Access;

public:
    DrDbFaceRecord();
    // Vertex numbers 1 up (0: no corner), negative for an edge that is not shown.
    DrDbFaceRecord(std::int16_t v0, std::int16_t v1, std::int16_t v2, std::int16_t v3 = 0);
    ~DrDbFaceRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbFaceRecord);
    // 3 for a corner outside 0-3.
    Drft::ErrorStatus getVertexAt(std::uint16_t corner, std::int16_t& vertex) const;
    Drft::ErrorStatus setVertexAt(std::uint16_t corner, std::int16_t vertex);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::int16_t vertices_[4] = {0, 0, 0, 0};
};

class DRDB_API DrDbPolyFaceMesh : public DrDbEntity, public DrDbSubObjectOwner {
    friend struct drdb::Access;

public:
    DrDbPolyFaceMesh();
    ~DrDbPolyFaceMesh() override;
    DRRX_DECLARE_MEMBERS(DrDbPolyFaceMesh);

    std::int16_t numVertices() const;
    std::int16_t numFaces() const;
    Drft::ErrorStatus appendVertex(DrDbPolyFaceMeshVertex* vertex);
    Drft::ErrorStatus appendVertex(DrDbObjectId& id, DrDbPolyFaceMeshVertex* vertex);
    Drft::ErrorStatus appendFaceRecord(DrDbFaceRecord* face);
    Drft::ErrorStatus appendFaceRecord(DrDbObjectId& id, DrDbFaceRecord* face);
    // Over the vertices and face records in the order they were appended.
    DrDbObjectIterator* vertexIterator() const;
    Drft::ErrorStatus openVertex(DrDbVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                 bool openErased = false) const;

    // shell of the vertices with one face per record (corners 0 and numbers past the
    // vertices left out; a face of fewer than three corners is not drawn).
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;

    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::int16_t vertices_ = 0, faces_ = 0;
};
