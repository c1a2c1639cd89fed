/*
 * Turns the drawing calls an entity makes into calls on one streamer. A world or viewport draw
 * object builds a geometry, a traits and a context helper around the same streamer pointer, so a
 * trait set through one helper is already in the streamer when the next primitive arrives through
 * another. Model transforms go onto the streamer's stack and come off again in push and pop pairs.
 * The viewport's polyline, polygon and raster calls in Eye or Dc form bypass the streamer and go
 * to a host geometry if there is one.
 */
#include "hostext/framework/stream/vexi_gi_capture.h"

#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/stream/vexi_stream_drft.h"

// The string names the host class each type stands in for. The two geometry classes name their
// host geometry class directly, and the template between them has no entry of its own.
VEXI_DEFINE_RX_MEMBERS(VexiGiContext, "DrGiContext")
VEXI_DEFINE_RX_MEMBERS(VexiGiSubEntityTraits, "DrGiDrawableTraits")
VEXI_DEFINE_RX_MEMBERS(VexiGiViewport, "DrGiViewport")
VEXI_DEFINE_RX_MEMBERS(VexiGiViewportDraw, "DrGiViewportDraw")
VEXI_DEFINE_RX_MEMBERS(VexiGiViewportGeometry, "DrGiViewportGeometry")
VEXI_DEFINE_RX_MEMBERS(VexiGiWorldDraw, "DrGiWorldDraw")
VEXI_DEFINE_RX_MEMBERS(VexiGiWorldGeometry, "DrGiWorldGeometry")

DrDbDatabase* VexiGiContext::database() const { return m_streamer->database(); }

void VexiGiSubEntityTraits::setColor(std::uint16_t colorIndex)
{
    // Popping before pushing swaps the top entry and keeps the stack as deep as it was, so whoever
    // pushed the entity's properties can still pop them in balance. It relies on a colour having
    // been pushed before the entity draws. As an example, 1 and 256 are pushed unchanged, while
    // 257 is pushed as 0.
    m_streamer->popColor();
    // An entity sets its own colour index here as well: its 257 is by block, as when the
    // streamer pushed the entity's properties.
    m_streamer->pushColor(colorIndex == 257 ? 0 : colorIndex);
}

void VexiGiSubEntityTraits::setLayer(DrDbObjectId layer)
{
    // The same swap as for the colour: without the pop, each call would leave one more layer on
    // the stack than the streamer's own pushes and pops account for.
    m_streamer->popLayer();
    m_streamer->pushLayer(layer);
}

void VexiGiSubEntityTraits::setLineType(DrDbObjectId linetype)
{
    m_streamer->popLinetype();
    m_streamer->pushLinetype(linetype);
}

void VexiGiSubEntityTraits::setFillType(DrGiFillType type)
{
    // The fill type has its own stack, so changing it leaves the other traits as they are.
    m_streamer->popFillType();
    m_streamer->pushFillType(type);
}

void VexiGiSubEntityTraits::setLineWeight(DrDb::LineWeight weight)
{
    // The weight is handed over as given; any special value is left for pushLineWeight to deal
    // with.
    m_streamer->popLineWeight();
    m_streamer->pushLineWeight(weight);
}

void VexiGiSubEntityTraits::setLineTypeScale(double scale)
{
    m_streamer->popLineTypeScale();
    m_streamer->pushLineTypeScale(scale);
}

// Thickness is set directly instead of by a pop and a push, so no earlier value is put aside here
// to return to.
void VexiGiSubEntityTraits::setThickness(double thickness) { m_streamer->setThickness(thickness); }
// The getters read the streamer's current state and not a copy of what a setter was given, so they
// also show values that the streamer set itself. The colour is narrowed to 16 bits to fit the
// host's signature.
std::uint16_t VexiGiSubEntityTraits::color() const { return std::uint16_t(m_streamer->color()); }
DrDbObjectId VexiGiSubEntityTraits::layerId() const { return m_streamer->layer(); }
DrDbObjectId VexiGiSubEntityTraits::lineTypeId() const { return m_streamer->linetype(); }
DrGiFillType VexiGiSubEntityTraits::fillType() const { return m_streamer->fillType(); }
DrDb::LineWeight VexiGiSubEntityTraits::lineWeight() const { return m_streamer->lineWeight(); }
double VexiGiSubEntityTraits::lineTypeScale() const { return m_streamer->lineTypeScale(); }
double VexiGiSubEntityTraits::thickness() const { return m_streamer->thickness(); }

template <class Base>
void VexiGiGeometryOf<Base>::getModelToWorldTransform(DrGeMatrix3d& matrix) const
{
    matrix = m_streamer->xform();
}

template <class Base>
void VexiGiGeometryOf<Base>::getWorldToModelTransform(DrGeMatrix3d& matrix) const
{
    // The inverse is worked out afresh at each call, so it follows every push and pop, but it
    // needs a current transform that can be inverted.
    matrix = m_streamer->xform().inverse();
}

template <class Base>
bool VexiGiGeometryOf<Base>::pushModelTransform(const DrGeMatrix3d& matrix)
{
    // Whether the new matrix is combined with the current one is decided in pushXform. The false
    // returned here, as in the primitives below, is fixed and says nothing about how the streamer
    // fared.
    m_streamer->pushXform(matrix);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::pushModelTransform(const DrGeVector3d& normal)
{
    // Builds a coordinate system whose z axis is the normal, taking some perpendicular direction
    // as x.
    const DrGeVector3d xAxis = normal.perpVector();
    // The order of the product matters: normal by x gives a right-handed system, and the reverse
    // would mirror the geometry. With normal (0,0,1) and x (1,0,0), y comes out as (0,1,0). The
    // result is rescaled to unit length, but the normal itself is used as given, so callers should
    // pass a unit vector.
    const DrGeVector3d yAxis = normal.crossProduct(xAxis).normal();
    DrGeMatrix3d plane;
    // The origin stays at zero, so the matrix turns the geometry without moving it.
    plane.setCoordSystem(DrGePoint3d::kOrigin, xAxis, yAxis, normal);
    m_streamer->pushXform(plane);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::popModelTransform()
{
    // Takes off the latest transform, whichever overload pushed it. Each push needs one pop, or
    // later primitives are captured under the wrong transform.
    m_streamer->popXform();
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::circle(const DrGePoint3d& first, const DrGePoint3d& second,
                                    const DrGePoint3d& third) const
{
    // The primitives are const because the host declares them so; the streamer behind the pointer
    // may still change. Coordinates are passed on untransformed, and the streamer holds the
    // transform that applies to them.
    m_streamer->circle(first, second, third);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::circle(const DrGePoint3d& center, double radius, const DrGeVector3d& normal) const
{
    m_streamer->circle(center, radius, normal);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::circularArc(const DrGePoint3d& start, const DrGePoint3d& point, const DrGePoint3d& end,
                                         DrGiArcType type) const
{
    m_streamer->circularArc(start, point, end, type);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
                                         const DrGeVector3d& startVector, double sweep, DrGiArcType type) const
{
    m_streamer->circularArc(center, radius, normal, startVector, sweep, type);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::polyline(std::uint32_t count, const DrGePoint3d* points, const DrGeVector3d* normal,
                                      std::intptr_t marker) const
{
    // The normal is passed as a pointer and is not examined here, so a null one reaches the
    // streamer as it is. The marker travels with this call, although setSelectionMarker on the
    // traits ignores its argument.
    m_streamer->polyline(count, points, normal, marker);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::polygon(std::uint32_t count, const DrGePoint3d* points) const
{
    m_streamer->polygon(count, points);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                                  const DrGiEdgeData* edges, const DrGiFaceData* faces,
                                  const DrGiVertexData* vertices, bool) const
{
    // The unnamed last flag is dropped, so the streamer receives the same call whether it is true
    // or false. The edge, face and vertex data are passed as pointers without being checked or
    // copied here.
    m_streamer->mesh(rows, columns, points, edges, faces, vertices);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::shell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                   const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                                   const DrGiVertexData* vertices, const resbuf* data, bool) const
{
    // The last flag is dropped as for a mesh. The size counts the entries of faceList, not the
    // faces, and the resbuf chain is passed on without being released here.
    m_streamer->shell(count, points, faceListSize, faceList, edges, faces, vertices, data);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::text(const DrGePoint3d& position, const DrGeVector3d& normal,
                                  const DrGeVector3d& direction, const char* message, std::int32_t length, bool raw,
                                  const DrGiTextStyle& style) const
{
    // This overload carries a length, the raw flag and a text style; the next one carries height,
    // width and oblique angle instead. They reach separate streamer overloads, and neither form is
    // converted into the other.
    m_streamer->text(position, normal, direction, message, length, raw, style);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::text(const DrGePoint3d& position, const DrGeVector3d& normal,
                                  const DrGeVector3d& direction, double height, double width, double oblique,
                                  const char* message) const
{
    m_streamer->text(position, normal, direction, height, width, oblique, message);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::xline(const DrGePoint3d& first, const DrGePoint3d& second) const
{
    m_streamer->xline(first, second);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::ray(const DrGePoint3d& base, const DrGePoint3d& through) const
{
    m_streamer->ray(base, through);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::pline(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t segments) const
{
    m_streamer->pline(polyline, from, segments);
    return false;
}

template <class Base>
bool VexiGiGeometryOf<Base>::draw(DrGiDrawable* drawable) const
{
    // A nested drawable is given whole to the streamer instead of being drawn from here, so the
    // streamer decides how it is taken apart.
    m_streamer->streamDrawable(drawable);
    return false;
}

// The template's bodies are in this source file, so other files can link to them only through
// these two instantiations. They must follow the definitions above, and a further base class would
// need a line of its own.
template class VexiGiGeometryOf<DrGiWorldGeometry>;
template class VexiGiGeometryOf<DrGiViewportGeometry>;

bool VexiGiViewportGeometry::polylineEye(std::uint32_t count, const DrGePoint3d* points) const
{
    // Without a host geometry the answer is false and the points are not recorded anywhere; with
    // one, its answer is returned. The next three methods follow the same rule.
    return m_host && m_host->polylineEye(count, points);
}

bool VexiGiViewportGeometry::polygonEye(std::uint32_t count, const DrGePoint3d* points) const
{
    return m_host && m_host->polygonEye(count, points);
}

bool VexiGiViewportGeometry::polylineDc(std::uint32_t count, const DrGePoint3d* points) const
{
    return m_host && m_host->polylineDc(count, points);
}

bool VexiGiViewportGeometry::polygonDc(std::uint32_t count, const DrGePoint3d* points) const
{
    return m_host && m_host->polygonDc(count, points);
}

bool VexiGiViewportGeometry::rasterImageDc(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v,
                                           const DrGeMatrix2d& pixelToDc, DrDbObjectId entityId,
                                           DrGiImageOrg organization, std::uint32_t width, std::uint32_t height,
                                           std::int16_t colorDepth, bool transparency, DrGiImageSource source,
                                           const DrGeVector3d& unrotatedOrigin, DrGiImageOrg originalOrganization,
                                           const DrGeMatrix2d& unrotatedPixelToDc, std::uint32_t unrotatedWidth,
                                           std::uint32_t unrotatedHeight) const
{
    // The host receives fresh copies of origin, u and v, and the other arguments as they came.
    // With no host the call is not made and the answer is false.
    return m_host && m_host->rasterImageDc(DrGePoint3d(origin), DrGeVector3d(u), DrGeVector3d(v), pixelToDc, entityId,
                                           organization, width, height, colorDepth, transparency, source,
                                           unrotatedOrigin, originalOrganization, unrotatedPixelToDc, unrotatedWidth,
                                           unrotatedHeight);
}

// The helpers are built from the parameter, so all three share the streamer with this object. The
// streamer must outlive them, as it is not owned.
VexiGiWorldDraw::VexiGiWorldDraw(VexiStreamDrft* streamer)
    : m_streamer(streamer), m_geometry(new VexiGiWorldGeometry(streamer)),
      m_traits(new VexiGiSubEntityTraits(streamer)), m_context(new VexiGiContext(streamer))
{
}

VexiGiWorldDraw::~VexiGiWorldDraw()
{
    // Only the helpers made in the constructor are released; the streamer belongs to the caller.
    delete m_geometry;
    delete m_traits;
    delete m_context;
}

DrGiRegenType VexiGiWorldDraw::regenType() const { return m_streamer->regenType(); }
// The streamer's answer is compared with zero, so any nonzero value counts as true.
bool VexiGiWorldDraw::regenAbort() const { return m_streamer->regenAbort() != 0; }
bool VexiGiWorldDraw::isDragging() const { return m_streamer->isDragging() != 0; }

double VexiGiWorldDraw::deviation(DrGiDeviationType type, const DrGePoint3d& point) const
{
    return m_streamer->deviation(type, point);
}

std::uint32_t VexiGiWorldDraw::numberOfIsolines() const { return std::uint32_t(m_streamer->numberOfIsolines()); }

// The host is tested before its geometry is asked for, so a null host gives the geometry helper a
// null pointer as well. A host that is given must outlive this object, because the address of its
// geometry is kept.
VexiGiViewportDraw::VexiGiViewportDraw(VexiStreamDrft* streamer, DrGiViewportDraw* host)
    : m_streamer(streamer), m_geometry(new VexiGiViewportGeometry(streamer, host ? &host->geometry() : nullptr)),
      m_traits(new VexiGiSubEntityTraits(streamer)), m_context(new VexiGiContext(streamer)), m_host(host)
{
}

VexiGiViewportDraw::~VexiGiViewportDraw()
{
    // The host draw is left alone along with the streamer, since both are borrowed.
    delete m_geometry;
    delete m_traits;
    delete m_context;
}

// Regeneration type, abort, dragging, deviation and isolines come from the streamer even when a
// host is present; the host is asked for the viewport, sequence number and ids.
DrGiRegenType VexiGiViewportDraw::regenType() const { return m_streamer->regenType(); }
bool VexiGiViewportDraw::regenAbort() const { return m_streamer->regenAbort() != 0; }
bool VexiGiViewportDraw::isDragging() const { return m_streamer->isDragging() != 0; }

double VexiGiViewportDraw::deviation(DrGiDeviationType type, const DrGePoint3d& point) const
{
    return m_streamer->deviation(type, point);
}

std::uint32_t VexiGiViewportDraw::numberOfIsolines() const { return std::uint32_t(m_streamer->numberOfIsolines()); }

// Without a host the caller gets the built-in plain view, so the reference is valid in both cases,
// for as long as its owner lives.
DrGiViewport& VexiGiViewportDraw::viewport() const { return m_host ? m_host->viewport() : m_viewport; }
