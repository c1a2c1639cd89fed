/*
 * Passes streamed primitives on to a host world draw or viewport draw rather than breaking them
 * all into segments. commonInit takes one of the two draws and seeds the property stacks from its
 * traits, so it has to run before anything can be drawn. Each world operation then fetches the
 * host's geometry, calls updateSubEntityTraits to carry the current stack tops over to the host's
 * traits, and makes the matching geometry call. The m_sent fields remember what the host last
 * received, so unchanged properties are not sent again. Queries such as deviation and regenType
 * are answered by the same draw, with a fallback when there is none.
 */
#include "hostext/framework/stream/vexi_stream_drgi.h"

#include <algorithm>
#include <vector>

#include "host/drge/circ_arc3d.h"
#include "hostext/framework/app/editor_services.h"
#include "hostext/framework/app/base_services.h"
#include "hostext/framework/app/rx_class_p.h"

namespace {

// Declared ahead of the class registration, which takes its address.
DrRxObject* makeStreamDrGi();

}  // namespace

VEXI_DEFINE_RX_MEMBERS_FULL(VexiStreamDrGi, "VexiStreamDrft", 0, 0, 0, &makeStreamDrGi, nullptr, nullptr)

namespace {

DrRxObject* makeStreamDrGi() { return new VexiStreamDrGi; }

}  // namespace

// Leaves the layer filter and the trait resolution as the base sets them; only the constructors
// that take a database change them. There is no draw until resetStream supplies one.
VexiStreamDrGi::VexiStreamDrGi() : VexiStreamDrft(nullptr) {}

VexiStreamDrGi::VexiStreamDrGi(DrDbDatabase* db) : VexiStreamDrft(db)
{
    // The host resolves by-layer traits and draws layers that are off its own way.
    setFilterOffLayers(0);
    setResolveByBlockTraits(1);
    setResolveByLayerTraits(0);
    m_sentFillType = kDrGiFillNever;
}

// The delegated constructor sets the resolve flags first; commonInit switches them off for its own
// pushes and puts back the values it found.
VexiStreamDrGi::VexiStreamDrGi(DrDbDatabase* db, DrGiWorldDraw* worldDraw) : VexiStreamDrGi(db)
{
    commonInit(worldDraw, nullptr);
}

VexiStreamDrGi::VexiStreamDrGi(DrDbDatabase* db, DrGiViewportDraw* viewportDraw) : VexiStreamDrGi(db)
{
    commonInit(nullptr, viewportDraw);
}

VexiStreamDrGi::~VexiStreamDrGi() = default;

// The base is reset before commonInit, because commonInit pushes a new outermost level onto the
// property stacks. The base call is qualified because the overloads here hide the base's
// resetStream.
void VexiStreamDrGi::resetStream(DrGiWorldDraw* worldDraw)
{
    VexiStreamDrft::resetStream();
    commonInit(worldDraw, nullptr);
}

void VexiStreamDrGi::resetStream(DrGiViewportDraw* viewportDraw)
{
    VexiStreamDrft::resetStream();
    commonInit(nullptr, viewportDraw);
}

void VexiStreamDrGi::commonInit(DrGiWorldDraw* worldDraw, DrGiViewportDraw* viewportDraw)
{
    // At most one draw is kept: if both are given, the world draw wins and the viewport draw is
    // dropped. The base's m_hostViewportDraw follows that choice, so it is null while a world draw
    // is in use.
    m_worldDraw = worldDraw;
    m_viewportDraw = worldDraw ? nullptr : viewportDraw;
    m_hostViewportDraw = m_viewportDraw;
    // hostDraw reads the two members set above, so it has to come after them. With no draw,
    // m_traits stays null and updateSubEntityTraits does nothing.
    const DrGiCommonDraw* draw = hostDraw();
    m_traits = draw ? &draw->subEntityTraits() : nullptr;
    if (m_traits) {
        // The host's traits are the outermost level, pushed as they are.
        const int byBlock = resolveByBlockTraits(), byLayer = resolveByLayerTraits();
        // With resolving off, a by-block or by-layer value from the host goes onto the stack
        // untouched; at this level there is no enclosing entity to resolve it against.
        setResolveByBlockTraits(0);
        setResolveByLayerTraits(0);
        pushLayer(m_traits->layerId());
        pushColor(int(m_traits->color()));
        pushLinetype(m_traits->lineTypeId());
        pushFillType(m_traits->fillType());
        setResolveByBlockTraits(byBlock);
        setResolveByLayerTraits(byLayer);
    }
    // These three levels start from fixed values, not from the host's traits, and are pushed even
    // when there is no draw.
    pushLineWeight(DrDb::LineWeight(0));
    pushLineTypeScale(1.0);
    pushGsMarker(1);
    // A colour no stack holds, so the first primitive always brings the host traits up to date.
    m_sentMarker = -1;
    m_sentLayer = DrDbObjectId();
    // Colour indexes end at 256 (by layer), so 257 matches none of them. The marker of -1 likewise
    // differs from the 1 pushed above; either difference alone is enough to force the first
    // update.
    m_sentColor = 257;
    m_sentLinetype = DrDbObjectId();
    m_sentFillType = m_traits ? int(m_traits->fillType()) : int(kDrGiFillNever);
    m_sentLineWeight = 0;
    m_sentLineTypeScale = 1.0;
}

const DrGiCommonDraw* VexiStreamDrGi::hostDraw() const
{
    if (m_worldDraw)
        return m_worldDraw;
    return m_viewportDraw;
}

DrGiGeometry* VexiStreamDrGi::hostGeometry() const
{
    if (m_worldDraw)
        return &m_worldDraw->geometry();
    if (m_viewportDraw)
        return &m_viewportDraw->geometry();
    return nullptr;
}

// Compares the stack tops with the values last sent and returns early when all seven match; a
// single difference sends the whole set again. For two segments drawn after pushColor(1), the
// first brings the traits up to date and the second goes straight to the geometry call. The result
// is eOk on every path.
Drft::ErrorStatus VexiStreamDrGi::updateSubEntityTraits()
{
    if (!m_traits)
        return Drft::eOk;
    const int marker = gsMarker();
    const DrDbObjectId layerId = layer(), linetypeId = linetype();
    const int colorIndex = color(), fill = int(fillType()), weight = int(lineWeight());
    const double scale = lineTypeScale();
    if (marker == m_sentMarker && layerId == m_sentLayer && colorIndex == m_sentColor && linetypeId == m_sentLinetype &&
        fill == m_sentFillType && weight == m_sentLineWeight && scale == m_sentLineTypeScale)
        return Drft::eOk;
    m_traits->setSelectionMarker(marker);
    m_traits->setLayer(layerId);
    m_traits->setLineType(linetypeId);
    m_traits->setColor(std::uint16_t(colorIndex));
    m_traits->setFillType(DrGiFillType(fill));
    m_traits->setLineWeight(DrDb::LineWeight(weight));
    m_traits->setLineTypeScale(scale);
    m_traits->setThickness(thickness());
    m_sentMarker = marker;
    m_sentLayer = layerId;
    m_sentColor = colorIndex;
    m_sentLinetype = linetypeId;
    m_sentFillType = fill;
    m_sentLineWeight = weight;
    m_sentLineTypeScale = scale;
    return Drft::eOk;
}

// Only a viewport has a camera to ask; with a world draw, or no draw, the answer is the world Y
// axis.
DrGeVector3d VexiStreamDrGi::upDir() const
{
    if (m_viewportDraw) {
        DrGeVector3d up;
        m_viewportDraw->viewport().getCameraUpVector(up);
        return up;
    }
    return DrGeVector3d::kYAxis;
}

// --- World operations: each goes to the host's geometry with the traits brought up to date.
// Before the streamer is given a draw there is nowhere to draw: nothing is drawn.

void VexiStreamDrGi::streamWcs(const DrGePoint3d& from, const DrGePoint3d& to)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    const DrGePoint3d points[2] = {from, to};
    // A segment whose ends compare equal goes out as a one-point polyline, so the host never gets
    // a two-point line of zero length from here.
    geometry->polyline(from == to ? 1 : 2, points, nullptr, -1);
}

void VexiStreamDrGi::streamWcs(const DrGePoint3d* points, int count, int closed, EntType, const DrGeVector3d* normal)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry || !points || count <= 0)
        return;
    updateSubEntityTraits();
    // A polygon closes itself, so the first point is not repeated, and it takes no normal. A
    // closed run of a single point has no side to close and falls through to the polyline call.
    if (closed && count > 1)
        geometry->polygon(std::uint32_t(count), points);
    else
        geometry->polyline(std::uint32_t(count), points, normal, -1);
}

void VexiStreamDrGi::streamWcs(const DrGePoint3d* points, const DrArray<int>& visibility, int count)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry || !points || count <= 0)
        return;
    updateSubEntityTraits();
    // The braces make a list holding one element, the vertex count; parentheses would make count
    // zeros instead. For count 4 the loop completes it to 4, 0, 1, 2, 3, which is why the shell
    // call passes count + 1 as the list size.
    std::vector<std::int32_t> faceList{count};
    std::vector<std::uint8_t> visible(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        faceList.push_back(i);
        // An edge the visibility array does not reach is not drawn.
        if (i < visibility.length())
            visible[std::size_t(i)] = std::uint8_t(visibility[i]);
    }
    DrGiEdgeData edges;
    // The edge data only points into the local vector, so visible has to outlive the shell call.
    // Entry i belongs to the edge that leaves vertex i; the last edge runs back to vertex 0.
    edges.visibility = visible.data();
    geometry->shell(std::uint32_t(count), points, std::uint32_t(count + 1), faceList.data(), &edges);
}

void VexiStreamDrGi::streamWcs(const DrGeCircArc3d& arc)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    if (arc.isClosed()) {
        geometry->circle(arc.center(), arc.radius(), arc.normal());
        return;
    }
    // The host wants a start direction and a sweep, while the arc stores two angles measured from
    // its reference vector. An arc from 0.5 to 2.0 radians starts at the reference vector turned
    // by 0.5 about the normal and sweeps 1.5.
    const DrGeVector3d start = arc.refVec().rotateBy(arc.startAng(), arc.normal());
    geometry->circularArc(arc.center(), arc.radius(), arc.normal(), start, arc.endAng() - arc.startAng(),
                          kDrGiArcSimple);
}

// The host's shell call has no place for the trailing resbuf data, so it is dropped here.
void VexiStreamDrGi::streamShellWcs(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                    const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                                    const DrGiVertexData* vertices, const resbuf*)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    geometry->shell(count, points, faceListSize, faceList, edges, faces, vertices);
}

void VexiStreamDrGi::streamTextWcs(const DrGePoint3d& position, const DrGeVector3d& normal,
                                   const DrGeVector3d& direction, const char* string, std::int32_t length, bool raw,
                                   const DrGiTextStyle& style)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    geometry->text(position, normal, direction, string, length, raw, style);
}

void VexiStreamDrGi::streamMeshWcs(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                                   const DrGiEdgeData* edges, const DrGiFaceData* faces,
                                   const DrGiVertexData* vertices)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    geometry->mesh(rows, columns, points, edges, faces, vertices);
}

void VexiStreamDrGi::streamPlineWcs(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    // A regeneration for proxy graphics keeps no polylines: it gets the faces and segments.
    if (m_worldDraw && m_worldDraw->regenType() == kDrGiSaveWorldDrawForProxy) {
        // The base breaks the polyline up and its pieces come back through the other world
        // operations, each of which checks the traits itself. Only a world draw is tested, so a
        // viewport draw gets the polyline whole.
        VexiStreamDrft::streamPlineWcs(polyline, from, count);
        return;
    }
    geometry->pline(polyline, from, count);
}

void VexiStreamDrGi::streamXlineWcs(const DrGePoint3d& first, const DrGePoint3d& second)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    geometry->xline(first, second);
}

void VexiStreamDrGi::streamRayWcs(const DrGePoint3d& base, const DrGePoint3d& through)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return;
    updateSubEntityTraits();
    geometry->ray(base, through);
}

// Changes the caller's boundary in place when a transform is active, so pushing the same object
// again would apply the inverse twice. A null boundary is handed to the host as it is. Without a
// draw the result is false and nothing has been pushed.
bool VexiStreamDrGi::pushClipBoundary(DrGiClipBoundary* boundary)
{
    DrGiGeometry* geometry = hostGeometry();
    if (!geometry)
        return false;
    if (boundary && hasXform()) {
        // Geometry reaches the host already transformed, so both matrices get the inverse on their
        // right: a point is first taken back through the streamer's transform, then through the
        // boundary's own matrix. Under a shift of 10 along X, a point at X 12 goes back to X 2
        // before the original matrix applies.
        const DrGeMatrix3d back = xform().inverse();
        boundary->clipSpaceToModel = boundary->clipSpaceToModel * back;
        boundary->inverseBlockRefTransform = boundary->inverseBlockRefTransform * back;
    }
    return geometry->pushClipBoundary(boundary);
}

void VexiStreamDrGi::popClipBoundary()
{
    if (DrGiGeometry* geometry = hostGeometry())
        geometry->popClipBoundary();
}

// --- Queries: the host draw's answers, passed on unchanged.

DrGeVector3d VexiStreamDrGi::viewDir() const
{
    if (m_viewportDraw) {
        // The stack and a running render command come first, as in the base.
        DrGeVector3d direction;
        VexiAppEditorServices* editor = VexiBaseServices::getEditorServices();
        // The camera is used only when no direction has been pushed and no render command is
        // active. The direction the editor fills in here is discarded, since the base call at the
        // end works out the answer for those cases. A missing editor service counts as no render
        // command.
        if (!hasViewDir() && !(editor && editor->renderCommandActive(direction))) {
            DrGePoint3d location, target;
            m_viewportDraw->viewport().getCameraLocation(location);
            m_viewportDraw->viewport().getCameraTarget(target);
            // The vector runs from the target towards the camera and is not normalised: a camera
            // at (0,0,10) looking at the origin gives (0,0,10). If the two points coincide there
            // is no direction, and the base answers instead.
            if (!(location - target).isZeroLength())
                return location - target;
        }
    }
    return VexiStreamDrft::viewDir();
}

DrGiRegenType VexiStreamDrGi::regenType() const
{
    const DrGiCommonDraw* draw = hostDraw();
    return draw ? draw->regenType() : VexiStreamDrft::regenType();
}

// Without a draw this answers 0 directly, as isDragging does, whereas the other queries fall back
// to the base.
int VexiStreamDrGi::regenAbort() const
{
    const DrGiCommonDraw* draw = hostDraw();
    return draw ? int(draw->regenAbort()) : 0;
}

double VexiStreamDrGi::deviation(DrGiDeviationType type, const DrGePoint3d& point) const
{
    const DrGiCommonDraw* draw = hostDraw();
    return draw ? draw->deviation(type, point) : VexiStreamDrft::deviation(type, point);
}

int VexiStreamDrGi::numberOfIsolines() const
{
    const DrGiCommonDraw* draw = hostDraw();
    return draw ? int(draw->numberOfIsolines()) : VexiStreamDrft::numberOfIsolines();
}

int VexiStreamDrGi::isDragging() const
{
    const DrGiCommonDraw* draw = hostDraw();
    return draw ? int(draw->isDragging()) : 0;
}

// Asks the draw directly for its circle tolerance and does not go through the virtual deviation,
// so a subclass that overrides only deviation does not affect this result while a draw is set.
// deviationForFacets works the same way with the facet tolerance.
double VexiStreamDrGi::deviationForCurves(const DrGePoint3d& point)
{
    const DrGiCommonDraw* draw = hostDraw();
    return draw ? draw->deviation(kDrGiMaxDevForCircle, point) : VexiStreamDrft::deviationForCurves(point);
}

double VexiStreamDrGi::deviationForFacets(const DrGePoint3d& point)
{
    const DrGiCommonDraw* draw = hostDraw();
    return draw ? draw->deviation(kDrGiMaxDevForFacet, point) : VexiStreamDrft::deviationForFacets(point);
}

// The answer does not depend on which draw is set, or on whether there is one.
int VexiStreamDrGi::primitivesSupportThickness() const { return 1; }
