// Polylines, meshes and blocks: widths, segments, vertices, a block's entities, attributes
// from their definitions, and the drawing's display resolution.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drdb/meshes.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/text.h"
#include "host/drge/matrix3d.h"
#include "hostext/framework/vexi/working_drawing_p.h"

#include <memory>

namespace {

// The vertices of an owner in order, each opened for read.
template <typename Owner, typename Vertex, typename Visit>
void forEachVertex(const Owner* owner, Visit visit)
{
    // The iterator belongs to the caller of vertexIterator, hence the unique_ptr. A null one
    // simply ends the loop before it starts.
    const std::unique_ptr<DrDbObjectIterator> vertices(owner->vertexIterator());
    for (; vertices && !vertices->done(); vertices->step()) {
        Vertex* vertex = nullptr;
        // A vertex that will not open is passed over without a message, and the walk goes on.
        if (owner->openVertex(vertex, vertices->objectId(), DrDb::kForRead) != Drft::eOk)
            continue;
        // The vertex is closed as soon as the visit returns, so a visitor must copy what it needs
        // and not keep the pointer.
        visit(vertex);
        vertex->close();
    }
}

// The first element again at the end.
template <typename T>
void repeatFirst(DrArray<T>& values, int first)
{
    // first is the array's length before the caller added its own values. If nothing was added it
    // equals the length now, and nothing is repeated.
    if (first < values.length()) {
        // Copied before the append, which may move the array's storage and leave a reference to
        // the element dangling.
        const T value = values[first];
        values.append(value);
    }
}

}  // namespace

int Vexi::plineHasWidth(const DrDbPolyline* pline)
{
    return pline ? plineHasWidth(pline, 0, int(pline->numVerts())) : 0;
}

// Looks at vertices from first up to but not including last, with a negative first taken as 0. One
// positive start or end width is enough for 1; a vertex whose widths cannot be read counts as
// having none.
int Vexi::plineHasWidth(const DrDbPolyline* pline, int first, int last)
{
    for (int i = first < 0 ? 0 : first; pline && i < last; ++i) {
        double start = 0, end = 0;
        if (pline->getWidthsAt(unsigned(i), start, end) == Drft::eOk && (start > 0 || end > 0))
            return 1;
    }
    return 0;
}

int Vexi::plineHasWidth(const DrDb2dPolyline* pline)
{
    int width = 0;
    if (pline)
        forEachVertex<DrDb2dPolyline, DrDb2dVertex>(pline, [&](const DrDb2dVertex* vertex) {
            // Spline control vertices shape the curve but are not points of it, so their widths do
            // not count. The walk has no early exit; width just stays 1 once set.
            if (vertex->vertexType() != DrDb::k2dSplineCtlVertex &&
                (vertex->startWidth() != 0 || vertex->endWidth() != 0))
                width = 1;
        });
    return width;
}

// With 4 vertices a closed polyline has 4 segments and an open one 3. An open polyline without
// vertices would come to -1, which is cut to 0, so callers can loop on the result directly.
int Vexi::numSegments(const DrDbPolyline* pline)
{
    if (!pline)
        return 0;
    const int vertices = int(pline->numVerts());
    const int segments = pline->isClosed() ? vertices : vertices - 1;
    return segments < 0 ? 0 : segments;
}

// Goes by the segment type and measures nothing: coincident, point and empty segments count as
// having no length. The closing segment of a closed polyline is included through numSegments.
int Vexi::plineHasZeroLengthSegments(const DrDbPolyline* pline)
{
    const int segments = numSegments(pline);
    for (int i = 0; i < segments; ++i) {
        const DrDbPolyline::SegType type = pline->segType(unsigned(i));
        if (type == DrDbPolyline::kCoincident || type == DrDbPolyline::kPoint || type == DrDbPolyline::kEmpty)
            return 1;
    }
    return 0;
}

// Appends to what the arrays already hold. With world set, the polyline converts each vertex to
// world coordinates; otherwise the position is taken as stored. A closed polyline ends with its
// first point again, so that segments can be read as pairs of neighbours: a closed square gives 5
// points.
void Vexi::collectVertices(const DrDb2dPolyline* pline, DrArray<DrGePoint3d>& points, DrArray<double>& bulges,
                           int world)
{
    if (!pline)
        return;
    const int first = points.length();
    forEachVertex<DrDb2dPolyline, DrDb2dVertex>(pline, [&](const DrDb2dVertex* vertex) {
        if (vertex->vertexType() == DrDb::k2dSplineCtlVertex)
            return;
        points.append(world ? pline->vertexPosition(*vertex) : vertex->position());
        bulges.append(vertex->bulge());
    });
    if (pline->isClosed() && first < points.length()) {
        repeatFirst(points, first);
        // No segment starts at the repeated point, so its bulge is 0; it is there to keep bulges
        // as long as the points added.
        bulges.append(0.0);
    }
}

void Vexi::collectVertices(const DrDb2dPolyline* pline, DrArray<DrGePoint3d>& points, DrArray<int>& types,
                           DrArray<double>& bulges, DrArray<double>& startWidths, DrArray<double>& endWidths,
                           int& hasWidth)
{
    // Cleared before the null test, so the caller can read it even when there is no polyline.
    hasWidth = 0;
    if (!pline)
        return;
    const int first = points.length();
    // One start index serves types and both width arrays, so these three must have equal lengths
    // on entry. points may differ and has its own.
    const int firstOther = types.length();
    forEachVertex<DrDb2dPolyline, DrDb2dVertex>(pline, [&](const DrDb2dVertex* vertex) {
        if (vertex->vertexType() == DrDb::k2dSplineCtlVertex)
            return;
        points.append(pline->vertexPosition(*vertex));
        types.append(int(vertex->vertexType()));
        bulges.append(vertex->bulge());
        startWidths.append(vertex->startWidth());
        endWidths.append(vertex->endWidth());
        if (vertex->startWidth() != 0 || vertex->endWidth() != 0)
            hasWidth = 1;
    });
    if (pline->isClosed() && first < points.length()) {
        repeatFirst(points, first);
        repeatFirst(types, firstOther);
        bulges.append(0.0);
        repeatFirst(startWidths, firstOther);
        repeatFirst(endWidths, firstOther);
    }
}

void Vexi::collectVertices(const DrDb3dPolyline* pline, DrArray<DrGePoint3d>& points)
{
    if (!pline)
        return;
    const int first = points.length();
    // Control vertices of a splined polyline are left out, so the points follow the curve and not
    // its frame.
    forEachVertex<DrDb3dPolyline, DrDb3dPolylineVertex>(pline, [&](const DrDb3dPolylineVertex* vertex) {
        if (vertex->vertexType() != DrDb::k3dControlVertex)
            points.append(vertex->position());
    });
    if (pline->isClosed())
        repeatFirst(points, first);
}

// Corners and face records come from the same iterator and are told apart by class: a face record
// adds its object id, a corner its position. A vertex that fails to open is reported and skipped.
void Vexi::collectVertices(const DrDbPolyFaceMesh* mesh, DrArray<DrDbObjectId>& faces, DrArray<DrGePoint3d>& points)
{
    const std::unique_ptr<DrDbObjectIterator> vertices(mesh ? mesh->vertexIterator() : nullptr);
    for (; vertices && !vertices->done(); vertices->step()) {
        DrDbVertex* vertex = nullptr;
        if (const Drft::ErrorStatus status = mesh->openVertex(vertex, vertices->objectId(), DrDb::kForRead)) {
            rxErrorMsg(status);
            continue;
        }
        if (dynamic_cast<const DrDbFaceRecord*>(vertex))
            faces.append(vertex->objectId());
        else if (const auto* corner = dynamic_cast<const DrDbPolyFaceMeshVertex*>(vertex))
            points.append(corner->position());
        vertex->close();
    }
}

// Gathers the grid row by row and gives m and n as the sizes of what was gathered, closing rows
// and columns included. A 3 by 4 mesh closed both ways gets 5 points in each row, then the first
// row again: 20 points, m = 4 and n = 5. On a return of 0, points may already hold part of the
// grid.
int Vexi::collectVertices(const DrDbPolygonMesh* mesh, DrArray<DrGePoint3d>& points, int& m, int& n)
{
    const std::unique_ptr<DrDbObjectIterator> vertices(mesh ? mesh->vertexIterator() : nullptr);
    if (!vertices)
        return 0;
    // A smoothed mesh is laid out by its surface densities, a simple one by its own sizes.
    const bool smoothed = mesh->polyMeshType() != DrDb::kSimpleMesh;
    m = smoothed ? mesh->mSurfaceDensity() : mesh->mSize();
    n = smoothed ? mesh->nSurfaceDensity() : mesh->nSize();
    const int first = points.length();
    int rowStart = first;
    for (int count = 1; !vertices->done(); vertices->step(), ++count) {
        DrDbPolygonMeshVertex* vertex = nullptr;
        // One missing vertex would shift the rows after it, so the collection stops here where the
        // polyline versions would go on.
        if (const Drft::ErrorStatus status = mesh->openVertex(vertex, vertices->objectId(), DrDb::kForRead)) {
            rxErrorMsg(status);
            return 0;
        }
        points.append(vertex->position());
        vertex->close();
        // count starts at 1, so with n = 4 a row ends at vertices 4, 8 and 12. The test on n also
        // keeps the remainder from dividing by zero.
        if (n > 0 && count % n == 0) {
            if (mesh->isNClosed())
                repeatFirst(points, rowStart);
            // Taken after the repeat, so that the next row does not begin on this row's closing
            // point.
            rowStart = points.length();
        }
    }
    // Raised only after the loop, which needs the unclosed row length, and before the step below,
    // which copies a whole row with its closing point.
    if (mesh->isNClosed())
        ++n;
    if (mesh->isMClosed()) {
        ++m;
        // The second bound covers a mesh that gave fewer points than one row.
        for (int i = 0; i < n && first + i < points.length(); ++i) {
            const DrGePoint3d point = points[first + i];
            points.append(point);
        }
    }
    return 1;
}

void Vexi::collectBlkEnts(DrDbBlockTableRecord* block, DrArray<DrDbObjectId>& ids, bool skipErased)
{
    if (!block)
        return;
    DrDbBlockTableRecordIterator* entities = nullptr;
    // skipErased goes to both the iterator's creation and each step, so that the first entity is
    // treated like the later ones.
    if (const Drft::ErrorStatus status = block->newIterator(entities, true, skipErased)) {
        rxErrorAlert(status);
        return;
    }
    for (; !entities->done(); entities->step(true, skipErased)) {
        DrDbObjectId id;
        if (entities->getEntityId(id) == Drft::eOk)
            ids.append(id);
    }
    // newIterator hands over the iterator, so it is freed here; the ids stay valid without it.
    delete entities;
}

void Vexi::copyAttdefToAttribute(DrDbAttributeDefinition* definition, DrDbAttribute* attribute)
{
    if (!definition || !attribute)
        return;
    // The Z axis is only for the time of copying. Positions are stored as coordinates in the
    // definition's plane, and the definition's real normal goes on as the last step. Setting that
    // normal earlier would change the plane in which the positions are given.
    attribute->setNormal(DrGeVector3d::kZAxis);
    attribute->setPropertiesFrom(definition, true);
    attribute->setInvisible(definition->isInvisible());
    attribute->setFieldLength(definition->fieldLength());
    attribute->setTag(definition->tagConst());
    attribute->setHorizontalMode(definition->horizontalMode());
    attribute->setVerticalMode(definition->verticalMode());
    const DrGeMatrix3d toPlane = DrGeMatrix3d::worldToPlane(definition->normal());
    // transformBy changes the point it is called on, so it works on these copies and the
    // definition stays as it was.
    DrGePoint3d position = definition->position(), alignment = definition->alignmentPoint();
    attribute->setPosition(position.transformBy(toPlane));
    attribute->setAlignmentPoint(alignment.transformBy(toPlane));
    attribute->setThickness(definition->thickness());
    attribute->setOblique(definition->oblique());
    attribute->setRotation(definition->rotation());
    attribute->setHeight(definition->height());
    attribute->setTextStyle(definition->textStyle());
    attribute->mirrorInX(definition->isMirroredInX());
    attribute->mirrorInY(definition->isMirroredInY());
    attribute->setTextString(definition->textStringConst());
    attribute->setWidthFactor(definition->widthFactor());
    attribute->setNormal(definition->normal());
}

// Gives the smallest step the drawing's linear units can show. Decimal units with precision 4 give
// 0.0001; architectural ones with precision 4 give 1/16, or 0.0625. Without a database, kind 2 and
// precision 8 lead to 1e-8.
double Vexi::dwgFuzzyNonZero()
{
    // Decimal kinds (scientific, decimal, engineering) show tenths to the precision;
    // architectural and fractional ones halves.
    static constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};
    const DrDbDatabase* db = hostext::drawingOrWorking(nullptr);
    const int kind = db ? db->lunits() : 2;
    const int precision = db ? db->luprec() : 8;
    // Bounds the index into the eight powers of ten and the shift below. Any other precision falls
    // back to 1e-8 or 1/256.
    const bool shown = precision >= 0 && precision <= 7;
    if (kind < 4)
        return shown ? 1.0 / kPowersOfTen[precision] : 1e-8;
    return shown ? 1.0 / double(1 << precision) : 1.0 / 256;
}

// Changes the entity itself, reading its present coordinates as UCS ones. transformToUcs undoes
// this as long as the UCS stays the same in between. A null entity is left alone.
void Vexi::transformToWcs(DrDbEntity* entity)
{
    DrGeMatrix3d toWorld;
    getUcsToWcsMatrix(toWorld, nullptr);
    if (entity)
        entity->transformBy(toWorld);
}

void Vexi::transformToUcs(DrDbEntity* entity)
{
    DrGeMatrix3d toUcs;
    getWcsToUcsMatrix(toUcs, nullptr);
    if (entity)
        entity->transformBy(toUcs);
}
