/*
 * Stores, edits, lists and draws a four-corner face and two kinds of mesh built from sub-objects.
 * Getters and drawing first assert that the object is open for reading, while setters hand a
 * validity test, the field and the new value to change. Mesh vertices are objects of their own,
 * appended one by one; worldDraw collects their positions and turns them into a single mesh or
 * shell call. A polygon mesh's sizes, densities and closure are plain fields, compared with the
 * vertices only at drawing time.
 */
#include "host/drdb/meshes.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/drdb/entity_p.h"
#include "host/drdb/gi.h"
#include "host/drdb/rx_builtin_p.h"

using drdb::change;
using drdb::isFinite;
using drdb::make;
using drdb::openOwned;

namespace {

// The accepted numbers are 0, 5, 6 and 8, so a plain range test would let 1 to 4 and 7 through.
bool validMeshType(int type)
{
    return type == DrDb::kSimpleMesh || type == DrDb::kQuadSurfaceMesh || type == DrDb::kCubicSurfaceMesh ||
           type == DrDb::kBezierSurfaceMesh;
}

}  // namespace

// ---- 3-D face -------------------------------------------------------------------------

DrDbFace::DrDbFace() = default;
DrDbFace::DrDbFace(const DrGePoint3d& p0, const DrGePoint3d& p1, const DrGePoint3d& p2, const DrGePoint3d& p3,
                   bool e0, bool e1, bool e2, bool e3)
    : corners_{p0, p1, p2, p3}, visible_{e0, e1, e2, e3}
{
}
DrDbFace::~DrDbFace() = default;
DrRxClass* DrDbFace::isA() const { return desc(); }
// The comma runs the base class's desc first, so DrDbEntity's own descriptor is asked for before
// it is named as the parent. The other desc methods below keep the same order.
DrRxClass* DrDbFace::desc() { return (DrDbEntity::desc(), drrx::builtinClass("DrDbFace", "DrDbEntity", make<DrDbFace>, "3DFACE")); }

Drft::ErrorStatus DrDbFace::getVertexAt(std::uint16_t index, DrGePoint3d& point) const
{
    assertReadEnabled();
    if (index > 3)
        return Drft::eInvalidInput;
    point = corners_[index];
    return Drft::eOk;
}
Drft::ErrorStatus DrDbFace::setVertexAt(std::uint16_t index, const DrGePoint3d& point)
{
    // Checked apart from the test given to change, because corners_[index] is formed as an
    // argument before change can refuse anything. The index is unsigned, so only the upper bound
    // matters.
    if (index > 3)
        return Drft::eInvalidInput;
    return change(this, isFinite(point), corners_[index], point);
}
Drft::ErrorStatus DrDbFace::isEdgeVisibleAt(std::uint16_t index, bool& visible) const
{
    assertReadEnabled();
    if (index > 3)
        return Drft::eInvalidInput;
    visible = visible_[index];
    return Drft::eOk;
}
Drft::ErrorStatus DrDbFace::makeEdgeVisibleAt(std::uint16_t index)
{
    if (index > 3)
        return Drft::eInvalidInput;
    return change(this, true, visible_[index], true);
}
Drft::ErrorStatus DrDbFace::makeEdgeInvisibleAt(std::uint16_t index)
{
    if (index > 3)
        return Drft::eInvalidInput;
    return change(this, true, visible_[index], false);
}

bool DrDbFace::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    setTraitsOn(draw->subEntityTraits());
    // A triangle is stored with its third point twice, so only three corners go out; a fourth
    // corner that differs from the third gives a quadrilateral. The repeated corner is the last
    // one, so the smaller count is enough to cut it off.
    const std::uint32_t count = corners_[3].isEqualTo(corners_[2]) ? 3 : 4;
    draw->geometry().polygon(count, corners_);
    return true;
}

void DrDbFace::list() const
{
    DrDbEntity::list();
    for (int i = 0; i < 4; ++i)
        drdb::listPoint(visible_[i] ? "corner" : "corner (hidden edge)", corners_[i]);
}

// ---- polygon mesh ---------------------------------------------------------------------

DrDbPolygonMeshVertex::DrDbPolygonMeshVertex() = default;
DrDbPolygonMeshVertex::DrDbPolygonMeshVertex(const DrGePoint3d& position) : position_(position) {}
DrDbPolygonMeshVertex::~DrDbPolygonMeshVertex() = default;
DrRxClass* DrDbPolygonMeshVertex::isA() const { return desc(); }
DrRxClass* DrDbPolygonMeshVertex::desc()
{
    // Shares the name VERTEX with the polyface vertex and the face record, so that name alone does
    // not tell the three classes apart.
    return (DrDbVertex::desc(), drrx::builtinClass("DrDbPolygonMeshVertex", "DrDbVertex", make<DrDbPolygonMeshVertex>, "VERTEX"));
}
DrDb::Vertex3dMeshType DrDbPolygonMeshVertex::vertexType() const { assertReadEnabled(); return type_; }
Drft::ErrorStatus DrDbPolygonMeshVertex::setVertexType(DrDb::Vertex3dMeshType t)
{
    return change(this, t >= DrDb::k3dSimpleMeshVertex && t <= DrDb::k3dFitMeshVertex, type_, t);
}
DrGePoint3d DrDbPolygonMeshVertex::position() const { assertReadEnabled(); return position_; }
Drft::ErrorStatus DrDbPolygonMeshVertex::setPosition(const DrGePoint3d& p) { return change(this, isFinite(p), position_, p); }

DrDbPolygonMesh::DrDbPolygonMesh() = default;
DrDbPolygonMesh::DrDbPolygonMesh(DrDb::PolyMeshType type, std::int16_t mSize, std::int16_t nSize)
{
    // A constructor has no status to return, so a bad argument leaves the member's default in
    // place: asking for sizes 1 and 5 gives 2 by 5.
    if (validMeshType(type))
        type_ = type;
    if (mSize >= 2)
        m_ = mSize;
    if (nSize >= 2)
        n_ = nSize;
}
DrDbPolygonMesh::~DrDbPolygonMesh() = default;
DrRxClass* DrDbPolygonMesh::isA() const { return desc(); }
DrRxClass* DrDbPolygonMesh::desc()
{
    return (DrDbEntity::desc(), drrx::builtinClass("DrDbPolygonMesh", "DrDbEntity", make<DrDbPolygonMesh>, "POLYLINE"));
}
DrDb::PolyMeshType DrDbPolygonMesh::polyMeshType() const { assertReadEnabled(); return type_; }
Drft::ErrorStatus DrDbPolygonMesh::setPolyMeshType(DrDb::PolyMeshType t) { return change(this, validMeshType(t), type_, t); }
std::int16_t DrDbPolygonMesh::mSize() const { assertReadEnabled(); return m_; }
// Changes the number alone, not the vertices. A simple mesh of 2 by 2 with four vertices, set to M
// size 3, draws nothing until six are there. The upper limit comes from the 16-bit type.
Drft::ErrorStatus DrDbPolygonMesh::setMSize(std::int16_t s) { return change(this, s >= 2, m_, s); }
std::int16_t DrDbPolygonMesh::nSize() const { assertReadEnabled(); return n_; }
Drft::ErrorStatus DrDbPolygonMesh::setNSize(std::int16_t s) { return change(this, s >= 2, n_, s); }
bool DrDbPolygonMesh::isMClosed() const { assertReadEnabled(); return mClosed_; }
Drft::ErrorStatus DrDbPolygonMesh::makeMClosed() { return change(this, true, mClosed_, true); }
Drft::ErrorStatus DrDbPolygonMesh::makeMOpen() { return change(this, true, mClosed_, false); }
bool DrDbPolygonMesh::isNClosed() const { assertReadEnabled(); return nClosed_; }
Drft::ErrorStatus DrDbPolygonMesh::makeNClosed() { return change(this, true, nClosed_, true); }
Drft::ErrorStatus DrDbPolygonMesh::makeNOpen() { return change(this, true, nClosed_, false); }
std::int16_t DrDbPolygonMesh::mSurfaceDensity() const { assertReadEnabled(); return mDensity_; }
Drft::ErrorStatus DrDbPolygonMesh::setMSurfaceDensity(std::int16_t d) { return change(this, d >= 2 && d <= 200, mDensity_, d); }
std::int16_t DrDbPolygonMesh::nSurfaceDensity() const { assertReadEnabled(); return nDensity_; }
Drft::ErrorStatus DrDbPolygonMesh::setNSurfaceDensity(std::int16_t d) { return change(this, d >= 2 && d <= 200, nDensity_, d); }

Drft::ErrorStatus DrDbPolygonMesh::appendVertex(DrDbObjectId& id, DrDbPolygonMeshVertex* vertex)
{
    // The vertex total is not compared with the sizes here. The order of appending matters:
    // worldDraw reads the vertices row by row, for a simple mesh N size of them to a row.
    return appendSubObject(this, id, vertex);
}
Drft::ErrorStatus DrDbPolygonMesh::appendVertex(DrDbPolygonMeshVertex* vertex)
{
    DrDbObjectId ignored;
    return appendVertex(ignored, vertex);
}
DrDbObjectIterator* DrDbPolygonMesh::vertexIterator() const
{
    assertReadEnabled();
    // The iterator is a new object that the mesh keeps no pointer to, so the caller has to delete
    // it.
    return new DrDbObjectIterator(subObjectIds());
}
Drft::ErrorStatus DrDbPolygonMesh::openVertex(DrDbPolygonMeshVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                              bool openErased) const
{
    return openOwned(this, subObjectIds(), vertex, id, mode, openErased);
}

bool DrDbPolygonMesh::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    std::vector<DrGePoint3d> points;
    forEachSubObject([&](const DrDbObject* object) {
        const auto* vertex = dynamic_cast<const DrDbPolygonMeshVertex*>(object);
        // Control vertices are not points of the drawn grid; counting them would make the total
        // miss m * n.
        if (vertex && vertex->vertexType() != DrDb::k3dControlMeshVertex)
            points.push_back(vertex->position());
    });
    // A smoothed surface keeps its fit vertices by the densities, a plain mesh by its sizes.
    const size_t m = size_t(type_ == DrDb::kSimpleMesh ? m_ : mDensity_);
    const size_t n = size_t(type_ == DrDb::kSimpleMesh ? n_ : nDensity_);
    // The indexing below relies on exactly m * n points, with vertex c of a row found at row * n +
    // c. With the default densities of 6 a smoothed mesh needs 36.
    if (points.size() != m * n)
        return true;
    std::vector<DrGePoint3d> grid;
    // For a simple mesh of 3 by 4 closed in M, r runs from 0 to 3 and r % m brings the last pass
    // back to row 0, giving 4 rows of 4, 16 points. Closed in N as well, each row ends with its
    // first point again, giving 4 rows of 5, 20 points.
    for (size_t r = 0; r < m + (mClosed_ ? 1 : 0); ++r) {
        const size_t row = r % m;
        for (size_t c = 0; c < n; ++c)
            grid.push_back(points[row * n + c]);
        if (nClosed_)
            grid.push_back(points[row * n]);
    }
    setTraitsOn(draw->subEntityTraits());
    draw->geometry().mesh(std::uint32_t(m + (mClosed_ ? 1 : 0)), std::uint32_t(n + (nClosed_ ? 1 : 0)), grid.data());
    return true;
}

void DrDbPolygonMesh::list() const
{
    DrDbEntity::list();
    drdb::listInt("mesh type", type_);
    drdb::listInt("M size", m_);
    drdb::listInt("N size", n_);
    drdb::listText("", std::string(mClosed_ ? "M closed" : "M open") + ", " + (nClosed_ ? "N closed" : "N open"));
    // Lists control vertices too, which worldDraw leaves out.
    forEachSubObject([&](const DrDbObject* object) {
        if (const auto* vertex = dynamic_cast<const DrDbPolygonMeshVertex*>(object))
            drdb::listPoint("vertex", vertex->position());
    });
}

// ---- polyface mesh --------------------------------------------------------------------

DrDbPolyFaceMeshVertex::DrDbPolyFaceMeshVertex() = default;
DrDbPolyFaceMeshVertex::DrDbPolyFaceMeshVertex(const DrGePoint3d& position) : position_(position) {}
DrDbPolyFaceMeshVertex::~DrDbPolyFaceMeshVertex() = default;
DrRxClass* DrDbPolyFaceMeshVertex::isA() const { return desc(); }
DrRxClass* DrDbPolyFaceMeshVertex::desc()
{
    return (DrDbVertex::desc(), drrx::builtinClass("DrDbPolyFaceMeshVertex", "DrDbVertex", make<DrDbPolyFaceMeshVertex>, "VERTEX"));
}
DrGePoint3d DrDbPolyFaceMeshVertex::position() const { assertReadEnabled(); return position_; }
Drft::ErrorStatus DrDbPolyFaceMeshVertex::setPosition(const DrGePoint3d& p) { return change(this, isFinite(p), position_, p); }

DrDbFaceRecord::DrDbFaceRecord() = default;
DrDbFaceRecord::DrDbFaceRecord(std::int16_t v0, std::int16_t v1, std::int16_t v2, std::int16_t v3)
    : vertices_{v0, v1, v2, v3}
{
}
DrDbFaceRecord::~DrDbFaceRecord() = default;
DrRxClass* DrDbFaceRecord::isA() const { return desc(); }
DrRxClass* DrDbFaceRecord::desc() { return (DrDbVertex::desc(), drrx::builtinClass("DrDbFaceRecord", "DrDbVertex", make<DrDbFaceRecord>, "VERTEX")); }
Drft::ErrorStatus DrDbFaceRecord::getVertexAt(std::uint16_t corner, std::int16_t& vertex) const
{
    assertReadEnabled();
    if (corner > 3)
        return Drft::eInvalidInput;
    vertex = vertices_[corner];
    return Drft::eOk;
}
Drft::ErrorStatus DrDbFaceRecord::setVertexAt(std::uint16_t corner, std::int16_t vertex)
{
    if (corner > 3)
        return Drft::eInvalidInput;
    // Takes any 16-bit number, as a record alone cannot tell how many vertices its mesh has;
    // worldDraw drops those that name none.
    return change(this, true, vertices_[corner], vertex);
}

DrDbPolyFaceMesh::DrDbPolyFaceMesh() = default;
DrDbPolyFaceMesh::~DrDbPolyFaceMesh() = default;
DrRxClass* DrDbPolyFaceMesh::isA() const { return desc(); }
DrRxClass* DrDbPolyFaceMesh::desc()
{
    return (DrDbEntity::desc(), drrx::builtinClass("DrDbPolyFaceMesh", "DrDbEntity", make<DrDbPolyFaceMesh>, "POLYLINE"));
}
std::int16_t DrDbPolyFaceMesh::numVertices() const { assertReadEnabled(); return vertices_; }
std::int16_t DrDbPolyFaceMesh::numFaces() const { assertReadEnabled(); return faces_; }

Drft::ErrorStatus DrDbPolyFaceMesh::appendVertex(DrDbObjectId& id, DrDbPolyFaceMeshVertex* vertex)
{
    // Keeps the signed 16-bit count from passing 32767, which is also the highest number a face
    // record can name.
    if (vertices_ == INT16_MAX)
        return Drft::eInvalidInput;
    Drft::ErrorStatus status = appendSubObject(this, id, vertex);
    // Counted only after the append succeeded, so a refused vertex leaves the number as it was.
    if (status == Drft::eOk)
        ++vertices_;
    return status;
}
Drft::ErrorStatus DrDbPolyFaceMesh::appendVertex(DrDbPolyFaceMeshVertex* vertex)
{
    DrDbObjectId ignored;
    return appendVertex(ignored, vertex);
}
Drft::ErrorStatus DrDbPolyFaceMesh::appendFaceRecord(DrDbObjectId& id, DrDbFaceRecord* face)
{
    if (faces_ == INT16_MAX)
        return Drft::eInvalidInput;
    Drft::ErrorStatus status = appendSubObject(this, id, face);
    if (status == Drft::eOk)
        ++faces_;
    return status;
}
Drft::ErrorStatus DrDbPolyFaceMesh::appendFaceRecord(DrDbFaceRecord* face)
{
    DrDbObjectId ignored;
    return appendFaceRecord(ignored, face);
}
DrDbObjectIterator* DrDbPolyFaceMesh::vertexIterator() const
{
    assertReadEnabled();
    return new DrDbObjectIterator(subObjectIds());
}
Drft::ErrorStatus DrDbPolyFaceMesh::openVertex(DrDbVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                               bool openErased) const
{
    // The pointer is of the common base DrDbVertex, since the id list holds both vertices and face
    // records.
    return openOwned(this, subObjectIds(), vertex, id, mode, openErased);
}

bool DrDbPolyFaceMesh::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    std::vector<DrGePoint3d> points;
    // Records are set aside and resolved after the walk, because a face may name a vertex appended
    // later and its numbers can only be checked against the full point list.
    std::vector<std::array<std::int16_t, 4>> faces;
    forEachSubObject([&](const DrDbObject* object) {
        if (const auto* vertex = dynamic_cast<const DrDbPolyFaceMeshVertex*>(object)) {
            points.push_back(vertex->position());
        } else if (const auto* face = dynamic_cast<const DrDbFaceRecord*>(object)) {
            std::array<std::int16_t, 4> corners{};
            for (std::uint16_t i = 0; i < 4; ++i)
                face->getVertexAt(i, corners[i]);
            faces.push_back(corners);
        }
    });
    // Corners are vertex numbers from 1; a face keeps those that name a vertex.
    std::vector<std::int32_t> list;
    for (const auto& corners : faces) {
        std::vector<std::int32_t> face;
        for (std::int16_t corner : corners) {
            // The sign only marks a hidden edge and is dropped here. Negating happens in int, so
            // -32768 becomes 32768 without overflow.
            const int number = corner < 0 ? -corner : corner;
            if (number >= 1 && size_t(number) <= points.size())
                face.push_back(number - 1);
        }
        if (face.size() < 3)
            continue;
        // The shell list holds each face as its corner count followed by indices from 0: with
        // three or more vertices, the record 1, -2, 3, 0 adds 3, 0, 1, 2.
        list.push_back(std::int32_t(face.size()));
        list.insert(list.end(), face.begin(), face.end());
    }
    if (list.empty())
        return true;
    setTraitsOn(draw->subEntityTraits());
    draw->geometry().shell(std::uint32_t(points.size()), points.data(), std::uint32_t(list.size()), list.data());
    return true;
}

void DrDbPolyFaceMesh::list() const
{
    DrDbEntity::list();
    // Both totals come from the stored counts; the walk below prints vertices only, so face
    // records show up just as a number.
    drdb::listInt("vertices", vertices_);
    drdb::listInt("faces", faces_);
    forEachSubObject([&](const DrDbObject* object) {
        if (const auto* vertex = dynamic_cast<const DrDbPolyFaceMeshVertex*>(object))
            drdb::listPoint("vertex", vertex->position());
    });
}
