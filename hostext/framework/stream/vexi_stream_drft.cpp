/*
 * Breaks drawables, entities, blocks, curves, text, meshes and shells down into simpler geometry.
 * The stream functions take model coordinates, apply the current transform once and pass the
 * result to the matching Wcs function; the Wcs versions here reduce it further, down to the
 * two-point streamWcs. Stacks of properties, transforms, entities and open blocks describe the
 * current context, so each push needs its pop. Helpers with a world flag must get 1 when their
 * points are already transformed, or the transform would be applied twice.
 */
#include "hostext/framework/stream/vexi_stream_drft.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/entity.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/text.h"
#include "host/drge/bound_block3d.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/plane.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/polyline3d.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/stream/vexi_gi_capture.h"
#include "hostext/framework/stream/vexi_shx_font.h"
#include "hostext/framework/app/base_services.h"
#include "hostext/framework/app/editor_services.h"
#include "hostext/framework/vexi/host_names.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/framework/vexi/working_drawing_p.h"

VEXI_DEFINE_RX_MEMBERS(VexiStreamDrft, "DrRxObject")

namespace {

constexpr unsigned kBlockContainsItself = 14085;
constexpr unsigned kFontNotUsable = 14028;
constexpr int kGrowBy = 8;

// Popping an empty stack does nothing, so an unmatched pop is harmless.
template <class T>
void popLast(DrArray<T>& stack)
{
    if (stack.length() > 0)
        stack.removeLast();
}

// Returns a copy, so the result stays valid when the stack changes afterwards.
template <class T>
T topOr(const DrArray<T>& stack, T fallback)
{
    return stack.length() > 0 ? stack.last() : fallback;
}

// Reads a property of a layer; the fallback when the layer cannot be opened.
template <class F, class T>
T fromLayer(DrDbObjectId layer, F read, T fallback)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, layer, DrDbLayerTableRecord::desc(), DrDb::kForRead) != 0)
        return fallback;
    // The value is copied out before the layer is closed; the record must not be used after that.
    const T value = read(*static_cast<DrDbLayerTableRecord*>(object));
    object->close();
    return value;
}

template <class T>
T* as(DrRxObject* object)
{
    return object && object->isKindOf(T::desc()) ? static_cast<T*>(object) : nullptr;
}

// Works on a copy, because transformBy changes a point in place and the caller's array must stay
// as it was.
std::vector<DrGePoint3d> transformed(const DrGePoint3d* points, int count, const DrGeMatrix3d& m)
{
    std::vector<DrGePoint3d> out(points, points + count);
    for (DrGePoint3d& p : out)
        p.transformBy(m);
    return out;
}

}  // namespace

VexiStreamDrft::VexiStreamDrft() : VexiStreamDrft(nullptr) {}

// The database may be null: the property functions then use fixed fallbacks and skip the lookups
// that need one.
VexiStreamDrft::VexiStreamDrft(DrDbDatabase* db) : m_db(db)
{
    for (auto* stack : {&m_layers, &m_linetypes, &m_blocks})
        stack->setGrowLength(kGrowBy);
    for (auto* stack : {&m_colors, &m_markers, &m_renderModes, &m_edgeColorModes, &m_faceColorModes})
        stack->setGrowLength(kGrowBy);
    m_fillTypes.setGrowLength(kGrowBy);
    m_entities.setGrowLength(kGrowBy);
    m_viewDirs.setGrowLength(kGrowBy);
    m_lineWeights.setGrowLength(kGrowBy);
    m_lineTypeScales.setGrowLength(kGrowBy);
    m_savedXforms.setGrowLength(kGrowBy);
    // No transform is saved yet, so this marks the stream as having none.
    setCachedXformValues();
}

// The saved transforms are the one thing the stacks own; entities, blocks and the database belong
// to others.
VexiStreamDrft::~VexiStreamDrft() { cleanUpMemory(); }

// --- Model-space operations: the transform is applied here, once. ---

void VexiStreamDrft::streamDrawable(DrGiDrawable* drawable)
{
    if (!drawable)
        return;
    // Entities take the longer route, which also handles layer filters, properties and thickness.
    if (DrDbEntity* entity = as<DrDbEntity>(drawable)) {
        stream(entity, 1);
        return;
    }
    VexiGiWorldDraw worldDraw(this);
    drawable->setAttributes(static_cast<DrGiDrawableTraits*>(&worldDraw.subEntityTraits()));
    // A drawable whose worldDraw returns false has more to draw per viewport, so it gets that
    // second call.
    if (!drawable->worldDraw(&worldDraw)) {
        VexiGiViewportDraw viewportDraw(this, m_hostViewportDraw);
        drawable->viewportDraw(&viewportDraw);
    }
}

// Curves of other kinds than these three draw nothing.
void VexiStreamDrft::stream(const DrGeCurve2d* curve)
{
    if (!curve)
        return;
    if (curve->isKindOf(DrGe::kLineSeg2d))
        stream(*static_cast<const DrGeLineSeg2d*>(curve), nullptr);
    else if (curve->isKindOf(DrGe::kCircArc2d))
        stream(*static_cast<const DrGeCircArc2d*>(curve));
    else if (curve->isKindOf(DrGe::kEllipArc2d))
        stream(*static_cast<const DrGeEllipArc2d*>(curve));
}

void VexiStreamDrft::stream(const DrGeCurve3d* curve)
{
    if (!curve)
        return;
    if (curve->isKindOf(DrGe::kLineSeg3d)) {
        stream(*static_cast<const DrGeLineSeg3d*>(curve), nullptr);
    } else if (curve->isKindOf(DrGe::kCircArc3d)) {
        stream(*static_cast<const DrGeCircArc3d*>(curve));
    } else if (curve->isKindOf(DrGe::kEllipArc3d)) {
        stream(*static_cast<const DrGeEllipArc3d*>(curve));
    } else if (curve->isKindOf(DrGe::kPolyline3d)) {
        const auto* polyline = static_cast<const DrGePolyline3d*>(curve);
        // Starts at 1 and joins each point to the one before, so a polyline with fewer than two
        // points draws nothing.
        for (int i = 1; i < polyline->numFitPoints(); ++i)
            stream(polyline->fitPointAt(i - 1), polyline->fitPointAt(i));
    }
}

// The parameters go along unchanged and are evaluated on the lifted segment.
void VexiStreamDrft::stream(const DrGeLineSeg2d& segment, const DrArray<double>* params)
{
    const DrGeLineSeg3d lifted(Vexi::point2dTo3d(segment.startPoint()), Vexi::point2dTo3d(segment.endPoint()));
    stream(lifted, params);
}

void VexiStreamDrft::stream(const DrGeEllipArc2d& arc)
{
    // The converted curve is owned here and freed on return. If the conversion gives null, the
    // call below ignores it.
    std::unique_ptr<DrGeCurve3d> curve(Vexi::get3dCurveFrom2d(&arc));
    stream(curve.get());
}

void VexiStreamDrft::stream(const DrGeCircArc2d& arc)
{
    std::unique_ptr<DrGeCurve3d> curve(Vexi::get3dCurveFrom2d(&arc));
    stream(curve.get());
}

void VexiStreamDrft::stream(const DrGePoint3d* points, const DrArray<int>& visibility, int count)
{
    if (!points || count <= 0)
        return;
    // Without a transform the caller's array is passed straight on, which saves the copy.
    if (!m_hasXform) {
        streamWcs(points, visibility, count);
        return;
    }
    const std::vector<DrGePoint3d> world = transformed(points, count, m_xform);
    streamWcs(world.data(), visibility, count);
}

void VexiStreamDrft::stream(const DrGePoint3d& from, const DrGePoint3d& to)
{
    if (!m_hasXform) {
        streamWcs(from, to);
        return;
    }
    // Copies, because transformBy changes the point it is called on.
    DrGePoint3d a = from, b = to;
    streamWcs(a.transformBy(m_xform), b.transformBy(m_xform));
}

void VexiStreamDrft::stream(const DrGePoint3d* points, int count, int closed, EntType kind, const DrGeVector3d* normal)
{
    if (!points || count <= 0)
        return;
    if (!m_hasXform) {
        streamWcs(points, count, closed, kind, normal);
        return;
    }
    const std::vector<DrGePoint3d> world = transformed(points, count, m_xform);
    // Declared outside the test because its address is passed below; a missing normal stays null.
    DrGeVector3d worldNormal;
    if (normal)
        worldNormal = DrGeVector3d(*normal).transformBy(m_xform);
    streamWcs(world.data(), count, closed, kind, normal ? &worldNormal : nullptr);
}

void VexiStreamDrft::stream(const DrArray<DrGePoint3d>& points, int closed, EntType kind)
{
    stream(points.asArrayPtr(), points.length(), closed, kind, nullptr);
}

void VexiStreamDrft::stream(const DrGeLineSeg3d& segment, const DrArray<double>* params)
{
    if (!params) {
        stream(segment.startPoint(), segment.endPoint());
        return;
    }
    // Pairs from the start; an odd last parameter has no partner and draws nothing.
    for (int i = 0; i + 1 < params->length(); i += 2)
        stream(segment.evalPoint((*params)[i]), segment.evalPoint((*params)[i + 1]));
}

void VexiStreamDrft::stream(const DrGeEllipArc3d& arc)
{
    // Under a non-uniform transform the curve is sampled in model space first and its points are
    // transformed afterwards; otherwise the curve itself is transformed and passed on whole.
    if (nonUniform()) {
        streamSegmentedCurve(arc);
    } else if (m_hasXform) {
        DrGeEllipArc3d world(arc);
        streamWcs(world.transformBy(m_xform));
    } else {
        streamWcs(arc);
    }
}

void VexiStreamDrft::stream(const DrGeCircArc3d& arc)
{
    // A circle scaled differently along its axes is no longer a circle, so no transformed
    // DrGeCircArc3d could hold it. It is sampled into points instead.
    if (nonUniform()) {
        streamSegmentedCurve(arc);
    } else if (m_hasXform) {
        DrGeCircArc3d world(arc);
        streamWcs(world.transformBy(m_xform));
    } else {
        streamWcs(arc);
    }
}

void VexiStreamDrft::stream(const DrGeBoundBlock3d& box)
{
    DrGePoint3d base;
    DrGeVector3d d[3];
    box.get(base, d[0], d[1], d[2]);
    // Four edges along each direction, from the corners the other two directions span.
    for (int axis = 0; axis < 3; ++axis) {
        const DrGeVector3d& u = d[(axis + 1) % 3];
        const DrGeVector3d& v = d[(axis + 2) % 3];
        for (const DrGePoint3d corner : {base, base + u, base + u + v, base + v})
            stream(corner, corner + d[axis]);
    }
}

void VexiStreamDrft::stream(DrDbEntity* entity, int withProperties)
{
    if (!entity)
        return;
    // An entity whose layer state cannot be read is drawn. Without withProperties the filters are
    // not consulted at all.
    if (withProperties && (m_filterOffLayers || m_filterFrozenLayers)) {
        int off = 0, frozen = 0;
        if (Vexi::getLayerState(entity->layerId(), off, frozen, 1) == Drft::eOk &&
            ((m_filterOffLayers && off) || (m_filterFrozenLayers && frozen)))
            return;
    }
    // Pushed before drawing so that nested content can resolve by-block values against them, and
    // so that alreadyDrawing finds the entity.
    if (withProperties) {
        pushProperties(entity);
        pushEnt(entity);
    }
    // Saved because drawing may stream nested entities, each of which sets its own thickness.
    // Kinds other than line, arc and circle draw with 0.
    const double outerThickness = m_thickness;
    if (const DrDbLine* line = as<DrDbLine>(entity))
        m_thickness = line->thickness();
    else if (const DrDbArc* arc = as<DrDbArc>(entity))
        m_thickness = arc->thickness();
    else if (const DrDbCircle* circle = as<DrDbCircle>(entity))
        m_thickness = circle->thickness();
    else
        m_thickness = 0.0;
    {
        VexiGiWorldDraw worldDraw(this);
        if (!entity->worldDraw(&worldDraw)) {
            VexiGiViewportDraw viewportDraw(this, m_hostViewportDraw);
            entity->viewportDraw(&viewportDraw);
        }
    }
    m_thickness = outerThickness;
    // Must mirror the pushes above under the same condition, or the stacks would drift with each
    // entity.
    if (withProperties) {
        popEnt();
        popProperties();
    }
}

void VexiStreamDrft::streamBlock(DrDbBlockTableRecord* block, int)
{
    if (!block)
        return;
    const DrDbObjectId id = block->objectId();
    // The whole list of open blocks is searched, not just the last, so a block that contains
    // itself through another one (A in B in A) is refused too.
    for (int i = 0; i < m_blocks.length(); ++i) {
        if (m_blocks[i] == id) {
            Vexi::drutPrintf(VexiRmCString(vexiIbModuleName()), kBlockContainsItself);
            return;
        }
    }
    m_blocks.append(id);
    DrDbBlockTableRecordIterator* iterator = nullptr;
    // Any return after the append has to take the id off again; otherwise the block would be
    // refused from then on.
    if (const Drft::ErrorStatus status = block->newIterator(iterator, true, true); status != 0 || !iterator) {
        Vexi::rxErrorAlert(status);
        m_blocks.removeLast();
        return;
    }
    const DrGePoint3d origin = block->origin();
    const bool moved = origin != DrGePoint3d::kOrigin;
    // Moves the block's base point to the origin: an origin of (5,0,0) pushes a translation by
    // (-5,0,0). pushXform multiplies on the right, so this applies before the transform already in
    // force.
    if (moved)
        pushXform(DrGeMatrix3d::translation(DrGePoint3d::kOrigin - origin));
    // The abort test comes before each entity, so a subclass can stop a long block between two of
    // them.
    for (; !iterator->done() && !regenAbort(); iterator->step()) {
        DrDbEntity* entity = nullptr;
        if (iterator->getEntity(entity, DrDb::kForRead) == 0 && entity) {
            stream(entity, 1);
            entity->close();
        }
    }
    delete iterator;
    if (moved)
        popXform();
    m_blocks.removeLast();
}

void VexiStreamDrft::streamBlock(DrDbBlockTableRecord* block, const DrArray<DrDbAttribute*>& attributes)
{
    if (!block)
        return;
    const DrDbObjectId id = block->objectId();
    streamBlock(block, 0);
    // The contents streamed (or refused as a block inside itself): the attributes follow.
    const bool again = [&] {
        for (int i = 0; i < m_blocks.length(); ++i)
            if (m_blocks[i] == id)
                return true;
        return false;
    }();
    if (again)
        return;
    // Entered again while the attributes stream, so that they cannot bring the same block in. The
    // base-point translation is already popped: attributes are drawn under the caller's transform.
    m_blocks.append(id);
    for (int i = 0; i < attributes.length() && !regenAbort(); ++i) {
        DrDbAttribute* attribute = attributes[i];
        if (as<DrDbAttribute>(attribute) && doDisplayAttribute(attribute))
            stream(attribute, 1);
    }
    m_blocks.removeLast();
}

void VexiStreamDrft::circle(const DrGePoint3d& first, const DrGePoint3d& second, const DrGePoint3d& third)
{
    DrGeCircArc3d arc(first, second, third);
    // The arc through three points runs from the first to the third; the angles 0 to 2 pi make it
    // a full circle.
    arc.setAngles(0.0, 6.283185307179586);
    // When the target cannot take thickness itself, a thick circle becomes facets. A thickness
    // within the point tolerance counts as flat.
    if (!primitivesSupportThickness() && m_thickness > DrGeContext::gTol.equalPoint())
        facetCircle(arc);
    else
        stream(arc);
}

void VexiStreamDrft::circle(const DrGePoint3d& center, double radius, const DrGeVector3d& normal)
{
    const DrGeCircArc3d arc(center, normal, radius);
    if (!primitivesSupportThickness() && m_thickness > DrGeContext::gTol.equalPoint())
        facetCircle(arc);
    else
        stream(arc);
}

void VexiStreamDrft::circularArc(const DrGePoint3d& start, const DrGePoint3d& point, const DrGePoint3d& end,
                                 DrGiArcType)
{
    streamArc(DrGeCircArc3d(start, point, end));
}

void VexiStreamDrft::circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
                                 const DrGeVector3d& startVector, double sweep, DrGiArcType)
{
    // The angles are measured from startVector, so the arc runs from 0 to the sweep.
    streamArc(DrGeCircArc3d(center, normal, startVector, radius, 0.0, sweep));
}

void VexiStreamDrft::streamArc(const DrGeCircArc3d& arc)
{
    if (!primitivesSupportThickness() && m_thickness > DrGeContext::gTol.equalPoint())
        facetArc(arc);
    else
        stream(arc);
}

void VexiStreamDrft::polyline(std::uint32_t count, const DrGePoint3d* points, const DrGeVector3d* normal,
                              std::intptr_t)
{
    if (!points || count == 0)
        return;
    // A thick polyline becomes a mesh of two rows, the points themselves and the same points
    // lifted along the normal. Without a normal the Z axis is used.
    if (!primitivesSupportThickness() && m_thickness > DrGeContext::gTol.equalPoint()) {
        const DrGeVector3d lift = (normal ? *normal : DrGeVector3d::kZAxis) * m_thickness;
        std::vector<DrGePoint3d> rows(points, points + count);
        for (std::uint32_t i = 0; i < count; ++i)
            rows.push_back(points[i] + lift);
        // World 0, because these are still model points; streamMesh applies the transform.
        streamVisibleMesh(2, count, rows.data(), 0);
        return;
    }
    // A repeated end point is turned into the closed flag: the four points A B C A go on as three
    // with closed set, so the closing segment is drawn once.
    const int closed = count > 1 && points[0] == points[count - 1];
    stream(points, int(count) - closed, closed, kPolyline, normal);
}

void VexiStreamDrft::polygon(std::uint32_t count, const DrGePoint3d* points)
{
    stream(points, int(count), 1, kPolygon, nullptr);
}

void VexiStreamDrft::mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                          const DrGiEdgeData* edges, const DrGiFaceData* faces, const DrGiVertexData* vertices)
{
    streamMesh(rows, columns, points, edges, faces, vertices);
}

void VexiStreamDrft::shell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                           const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                           const DrGiVertexData* vertices, const resbuf* data)
{
    streamShell(count, points, faceListSize, faceList, edges, faces, vertices, data);
}

void VexiStreamDrft::text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
                          const char* string, std::int32_t length, bool raw, const DrGiTextStyle& style)
{
    streamText(position, normal, direction, string, length, raw, style);
}

void VexiStreamDrft::text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
                          double height, double, double oblique, const char* string)
{
    DrGiTextStyle style;
    DrDbObjectId standard;
    // The standard style supplies the font and the flags. If it cannot be found, the default style
    // is kept.
    if (Vexi::nameToSymbolId(DrDbTextStyleTableRecord::desc(), DrftString::standard, standard, m_db) == Drft::eOk)
        getTextStyle(style, standard, height);
    // Set after the lookup so that the caller's height and angle win over those of the record.
    style.setTextSize(height);
    style.setObliquingAngle(oblique);
    // The length -1 means the string runs to its NUL.
    streamText(position, normal, direction, string, -1, false, style);
}

// Returns 0 and leaves the style alone when the record cannot be opened. The two flags are only
// ever switched on, so a style passed in with them set keeps them.
int VexiStreamDrft::getTextStyle(DrGiTextStyle& style, DrDbObjectId id, double height)
{
    DrDbObject* object = nullptr;
    if (const Drft::ErrorStatus status =
            drdbOpenDrDbObject(object, id, DrDbTextStyleTableRecord::desc(), DrDb::kForRead);
        status != Drft::eOk) {
        Vexi::rxErrorMsg(status);
        return 0;
    }
    const auto* record = static_cast<DrDbTextStyleTableRecord*>(object);
    style.setFileName(record->fileName());
    style.setBigFontFileName(record->bigFontFileName());
    // A record size of 0 means no fixed height, and the caller's is taken.
    style.setTextSize(Vexi::fuzzyEqual(record->textSize(), 0.0) ? height : record->textSize());
    style.setXScale(record->xScale());
    style.setObliquingAngle(record->obliquingAngle());
    style.setVertical(record->isVertical());
    if (record->flagBits() & DrDbTextStyleTableRecord::kBackward)
        style.setBackward(true);
    if (record->flagBits() & DrDbTextStyleTableRecord::kUpsideDown)
        style.setUpsideDown(true);
    object->close();
    return 1;
}

void VexiStreamDrft::streamText(const DrGePoint3d& position, const DrGeVector3d& normal,
                                const DrGeVector3d& direction, const char* string, std::int32_t length, bool raw,
                                const DrGiTextStyle& style)
{
    DrGePoint3d at = position;
    DrGeVector3d up = normal, along = direction;
    DrGiTextStyle placed(style);
    if (m_hasXform) {
        // Tested first, since a uniform scale other than 1 sets m_scaled as well.
        if (m_uniform) {
            placed.setTextSize(style.textSize() * m_scale.sy);
        } else if (m_scaled) {
            // The size follows the y scale and the width factor takes up the rest: scales of 4 and
            // 2 turn size 3 with width factor 1 into size 6 with width factor 2.
            placed.setXScale(style.xScale() * m_scale.sx / m_scale.sy);
            placed.setTextSize(style.textSize() * m_scale.sy);
        }
        at.transformBy(m_xform);
        up.transformBy(m_xform);
        along.transformBy(m_xform);
    }
    // The transform may have changed the lengths of both vectors, and the text coordinate system
    // built from them needs unit axes.
    up.normalize();
    along.normalize();
    streamTextWcs(at, up, along, string, length, raw, placed);
}

void VexiStreamDrft::streamTextWcs(const DrGePoint3d& position, const DrGeVector3d& normal,
                                   const DrGeVector3d& direction, const char* string, std::int32_t length, bool raw,
                                   const DrGiTextStyle& style)
{
    // Position and directions are in world coordinates here, hence world 1.
    streamTextAsLines(position, normal, direction, string, length, raw, style, 1);
}

// Draws the string with the font at scale 1, then scales, shears and places each segment. The font
// file is read on each call.
void VexiStreamDrft::streamTextAsLines(const DrGePoint3d& position, const DrGeVector3d& normal,
                                       const DrGeVector3d& direction, const char* string, std::int32_t length,
                                       bool, const DrGiTextStyle& style, int world)
{
    VexiShxFontData font(style.fileName());
    if (!font.usable() || !string) {
        if (!font.usable())
            Vexi::drutPrintf(VexiRmCString(vexiIbModuleName()), kFontNotUsable);
        return;
    }
    const int vertical = style.isVertical() ? 1 : 0;
    DrArray<void*> curves;
    // drawString appends segments made with new, so this function frees them, once after the
    // measuring and once at the end.
    const auto clear = [&curves] {
        for (int i = 0; i < curves.length(); ++i)
            delete static_cast<DrGeLineSeg3d*>(curves[i]);
        curves.setLogicalLength(0);
    };
    // The height of a capital "I" tells how many font units correspond to the text size.
    font.drawString("I", curves, vertical, 1.0);
    // Starting values that the first end point replaces. If no segment came back, top stays below
    // bottom and the test further down rejects the font.
    double top = -10000.0, bottom = 10000.0;
    for (int i = 0; i < curves.length(); ++i) {
        const auto* segment = static_cast<const DrGeLineSeg3d*>(curves[i]);
        for (const DrGePoint3d& end : {segment->startPoint(), segment->endPoint()}) {
            top = std::max(top, end.y);
            bottom = std::min(bottom, end.y);
        }
    }
    clear();
    // A font with no "I", or an "I" without height, gives no size to scale the text to.
    if (!(top - bottom > 0.0)) {
        Vexi::drutPrintf(VexiRmCString(vexiIbModuleName()), kFontNotUsable);
        return;
    }
    // With an "I" 10 units high and a text size of 5 the factor is 0.5.
    const double k = style.textSize() / (top - bottom);
    if (length == -1) {
        font.drawString(string, curves, vertical, 1.0);
    } else {
        // Copied to get a terminated string. Exactly length characters are read from the caller's
        // buffer, so it must hold that many; a negative length other than -1 counts as 0.
        const std::string part(string, std::size_t(std::max<std::int32_t>(length, 0)));
        font.drawString(part.c_str(), curves, vertical, 1.0);
    }
    DrGeMatrix3d place;
    // x runs along the text, y is normal cross direction and z is the normal.
    place.setCoordSystem(position, direction, normal.crossProduct(direction).normal(), normal);
    // Each further factor goes on the right and so applies to a point before those already there:
    // mirroring comes first, then scaling, then placement.
    if (k != 1.0)
        place *= DrGeMatrix3d::scaling(k);
    // A mirror plane with the X axis as normal negates x, so (2,3) becomes (-2,3) and the text
    // runs backwards from its insertion point. The upside-down case does the same to y.
    if (style.isBackward())
        place *= DrGeMatrix3d::mirroring(DrGePlane(DrGePoint3d::kOrigin, DrGeVector3d::kXAxis));
    if (style.isUpsideDown())
        place *= DrGeMatrix3d::mirroring(DrGePlane(DrGePoint3d::kOrigin, DrGeVector3d::kYAxis));
    for (int i = 0; i < curves.length(); ++i) {
        const auto* segment = static_cast<const DrGeLineSeg3d*>(curves[i]);
        DrGePoint3d from = segment->startPoint(), to = segment->endPoint();
        // Width factor and shear come before the matrix, while the points are still in font units
        // with the baseline along x.
        from.x *= style.xScale();
        to.x *= style.xScale();
        from = Vexi::shearPoint(from, style.obliquingAngle(), DrGePoint3d::kOrigin);
        to = Vexi::shearPoint(to, style.obliquingAngle(), DrGePoint3d::kOrigin);
        from.transformBy(place);
        to.transformBy(place);
        if (world)
            streamWcs(from, to);
        else
            stream(from, to);
    }
    clear();
}

// The defining points are transformed first and the extension happens in world space, so a scaled
// transform does not stretch the reach.
void VexiStreamDrft::xline(const DrGePoint3d& first, const DrGePoint3d& second)
{
    DrGePoint3d a = first, b = second;
    if (m_hasXform) {
        a.transformBy(m_xform);
        b.transformBy(m_xform);
    }
    streamXlineWcs(a, b);
}

void VexiStreamDrft::ray(const DrGePoint3d& base, const DrGePoint3d& through)
{
    DrGePoint3d a = base, b = through;
    if (m_hasXform) {
        a.transformBy(m_xform);
        b.transformBy(m_xform);
    }
    streamRayWcs(a, b);
}

void VexiStreamDrft::pline(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count)
{
    streamPline(polyline, from, count);
}

void VexiStreamDrft::streamShell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                 const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                                 const DrGiVertexData* vertices, const resbuf* data)
{
    if (!points)
        return;
    if (!m_hasXform) {
        streamShellWcs(count, points, faceListSize, faceList, edges, faces, vertices, data);
        return;
    }
    // Indices, edges and the other data refer to points by number, so they stay valid for the
    // transformed copy.
    const std::vector<DrGePoint3d> world = transformed(points, int(count), m_xform);
    streamShellWcs(count, world.data(), faceListSize, faceList, edges, faces, vertices, data);
}

void VexiStreamDrft::streamMesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                                const DrGiEdgeData* edges, const DrGiFaceData* faces, const DrGiVertexData* vertices)
{
    if (!points)
        return;
    if (!m_hasXform) {
        streamMeshWcs(rows, columns, points, edges, faces, vertices);
        return;
    }
    // The array must hold rows times columns points, stored row by row.
    const std::vector<DrGePoint3d> world = transformed(points, int(rows * columns), m_xform);
    streamMeshWcs(rows, columns, world.data(), edges, faces, vertices);
}

void VexiStreamDrft::streamPline(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count)
{
    // Arc segments cannot survive a non-uniform transform, so the polyline is split in model space
    // and each part is transformed on its own.
    if (nonUniform()) {
        streamPlineParts(polyline, from, count, 0);
        return;
    }
    // The range goes on unchanged on every path, so a range selects the same segments
    // whatever the transform.
    if (!m_hasXform) {
        streamPlineWcs(polyline, from, count);
        return;
    }
    // The caller's polyline is const and stays as it is; the clone is transformed and freed on
    // return.
    std::unique_ptr<DrDbPolyline> clone(static_cast<DrDbPolyline*>(polyline.clone()));
    clone->transformBy(m_xform);
    streamPlineWcs(*clone, from, count);
}

// --- World operations: what a subclass that only takes segments receives. ---

void VexiStreamDrft::streamWcs(const DrGeEllipArc3d& arc)
{
    DrArray<DrGePoint3d> points;
    sampleCurve(arc, deviationForCurves(arc.center()), points);
    // Streamed as open: the samples of a curve cover just its own interval, so no closing segment
    // is added.
    streamWcs(points.asArrayPtr(), points.length(), 0, kEllipArc, nullptr);
}

void VexiStreamDrft::streamWcs(const DrGeCircArc3d& arc)
{
    DrArray<DrGePoint3d> points;
    sampleCurve(arc, deviationForCurves(arc.center()), points);
    streamWcs(points.asArrayPtr(), points.length(), 0, kCircArc, nullptr);
}

void VexiStreamDrft::streamWcs(const DrGePoint3d* points, const DrArray<int>& visibility, int count)
{
    if (!points)
        return;
    // Entry i belongs to the edge from point i to the next; with four points, edge 3 closes back
    // to point 0. A visibility array shorter than count ends the loop early.
    for (int i = 0; i < count && i < visibility.length(); ++i) {
        if (visibility[i])
            streamWcs(points[i], points[(i + 1) % count]);
    }
}

void VexiStreamDrft::streamWcs(const DrGePoint3d* points, int count, int closed, EntType, const DrGeVector3d*)
{
    if (!points || count <= 0)
        return;
    // Four points give three segments, and a fourth when closed. The kind and the normal are of
    // use to overrides alone.
    for (int i = 1; i < count; ++i)
        streamWcs(points[i - 1], points[i]);
    if (closed)
        streamWcs(points[count - 1], points[0]);
}

void VexiStreamDrft::streamShellWcs(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                    const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData*,
                                    const DrGiVertexData*, const resbuf*)
{
    streamShellAsFaces(count, points, faceListSize, faceList, edges, 1);
}

void VexiStreamDrft::streamMeshWcs(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                                   const DrGiEdgeData*, const DrGiFaceData*, const DrGiVertexData*)
{
    if (!points || rows < 2)
        return;
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        // Corners are taken around the cell, so each cell is a closed loop; an edge between two
        // cells is drawn by both. The comparisons add 1 on the left because columns - 1 would wrap
        // for 0 columns.
        for (std::uint32_t c = 0; c + 1 < columns; ++c) {
            const DrGePoint3d cell[4] = {points[r * columns + c], points[r * columns + c + 1],
                                         points[(r + 1) * columns + c + 1], points[(r + 1) * columns + c]};
            streamWcs(cell, 4, 1, kPolygon, nullptr);
        }
    }
}

void VexiStreamDrft::streamPlineWcs(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count)
{
    streamPlineParts(polyline, from, count, 1);
}

void VexiStreamDrft::streamXlineWcs(const DrGePoint3d& first, const DrGePoint3d& second)
{
    DrGePoint3d from, to;
    convertToInfiniteLine(first, second, 0, from, to);
    streamWcs(from, to);
}

void VexiStreamDrft::streamRayWcs(const DrGePoint3d& base, const DrGePoint3d& through)
{
    DrGePoint3d from, to;
    convertToInfiniteLine(base, through, 1, from, to);
    streamWcs(from, to);
}

void VexiStreamDrft::convertToInfiniteLine(const DrGePoint3d& first, const DrGePoint3d& second, int ray,
                                           DrGePoint3d& from, DrGePoint3d& to) const
{
    // Without a database the reach stays 0 and the result is the plain segment between the two
    // points.
    double reach = 0.0;
    if (DrDbDatabase* db = hostext::drawingOrWorking(nullptr)) {
        const DrGeVector3d size = db->extmax() - db->extmin();
        reach = std::max({size.x, size.y, size.z});
    }
    // Capped so that huge extents do not produce coordinates beyond the largest value allowed.
    reach = std::min(reach, Vexi::safeGuardMaxValue());
    const DrGeVector3d along = (second - first).normal() * reach;
    from = ray ? first : first - along;
    to = second + along;
}

// --- Properties ---

void VexiStreamDrft::pushProperties(DrDbEntity* entity)
{
    DrDbObjectId layer = entity->layerId();
    if (layer.isNull() && m_db)
        layer = m_db->layerZero();
    int colorIndex = entity->colorIndex();
    // 257 is folded into 0, the value pushColor handles as by-block.
    if (colorIndex == 257)
        colorIndex = 0;
    DrDbObjectId linetype = entity->linetypeId();
    if (linetype.isNull() && m_db)
        linetype = m_db->byBlockLinetype();
    // The layer goes first: by-layer colour, linetype and line weight are looked up on layer(),
    // which must already be this entity's.
    pushLayer(layer);
    pushColor(colorIndex);
    pushLinetype(linetype);
    pushLineTypeScale(entity->linetypeScale());
    pushLineWeight(entity->lineWeight());
}

// Takes one entry off each of the five stacks pushProperties fills. They are separate stacks, so
// the order here is free.
void VexiStreamDrft::popProperties()
{
    popLayer();
    popColor();
    popLinetype();
    popLineTypeScale();
    popLineWeight();
}

void VexiStreamDrft::pushLayer(DrDbObjectId id)
{
    // Content on layer zero takes the layer of whatever encloses it. At the outermost level the
    // stack is empty and layer() gives layer zero again.
    if (m_resolveByBlockTraits && m_db && id == m_db->layerZero())
        id = layer();
    m_layers.append(id);
}

void VexiStreamDrft::popLayer() { popLast(m_layers); }

// By-block values follow resolveByBlockTraits and by-layer values resolveByLayerTraits, each
// flag on its own: a streamer with both on resolves both kinds.
void VexiStreamDrft::pushColor(int value)
{
    // Read before the append, so color() is still the enclosing colour, or 7 when there is none.
    if (m_resolveByBlockTraits && value == 0)
        value = color();
    else if (m_resolveByLayerTraits && value == 256)
        value = fromLayer(layer(), [](const DrDbLayerTableRecord& l) { return int(l.colorIndex()); }, 7);
    m_colors.append(value);
}

void VexiStreamDrft::popColor() { popLast(m_colors); }

void VexiStreamDrft::pushLinetype(DrDbObjectId id)
{
    // The database is tested first because the by-block and by-layer linetypes are ids looked up
    // in it.
    if (m_db && m_resolveByBlockTraits && id == m_db->byBlockLinetype()) {
        id = linetype();
    } else if (m_db && m_resolveByLayerTraits && id == m_db->byLayerLinetype()) {
        id = fromLayer(layer(), [](const DrDbLayerTableRecord& l) { return l.linetypeObjectId(); },
                       m_db->continuousLinetype());
    }
    m_linetypes.append(id);
}

void VexiStreamDrft::popLinetype() { popLast(m_linetypes); }
void VexiStreamDrft::pushFillType(DrGiFillType type) { m_fillTypes.append(type); }
void VexiStreamDrft::popFillType() { popLast(m_fillTypes); }
void VexiStreamDrft::pushRenderMode(RenderModeType mode) { m_renderModes.append(mode); }
void VexiStreamDrft::popRenderMode() { popLast(m_renderModes); }
void VexiStreamDrft::pushBodyEdgeColorMode(BodyColorModeType mode) { m_edgeColorModes.append(mode); }
void VexiStreamDrft::popBodyEdgeColorMode() { popLast(m_edgeColorModes); }
void VexiStreamDrft::pushBodyFaceColorMode(BodyColorModeType mode) { m_faceColorModes.append(mode); }
void VexiStreamDrft::popBodyFaceColorMode() { popLast(m_faceColorModes); }
void VexiStreamDrft::pushGsMarker(int marker) { m_markers.append(marker); }
void VexiStreamDrft::popGsMarker() { popLast(m_markers); }
// Keeps the bare pointer: the object must stay open until the matching popEnt.
void VexiStreamDrft::pushEnt(DrDbObject* object) { m_entities.append(object); }
void VexiStreamDrft::popEnt() { popLast(m_entities); }
void VexiStreamDrft::pushViewDir(const DrGeVector3d& direction) { m_viewDirs.append(direction); }
void VexiStreamDrft::popViewDir() { popLast(m_viewDirs); }

// A pushed direction wins, then that of an active render command, and last the current viewport's.
DrGeVector3d VexiStreamDrft::viewDir() const
{
    if (m_viewDirs.length() > 0)
        return m_viewDirs.last();
    if (VexiAppEditorServices* editor = VexiBaseServices::getEditorServices()) {
        DrGeVector3d direction;
        if (editor->renderCommandActive(direction))
            return direction;
    }
    return Vexi::viewDirForCurrentViewport();
}

void VexiStreamDrft::pushXform(const DrGeMatrix3d& matrix)
{
    m_savedXforms.append(new DrGeMatrix3d(m_xform));
    // On the right, so the new matrix applies first and the outer transforms after it, as nested
    // blocks need.
    m_xform = m_xform * matrix;
    // Comes after the append, because the cached flag depends on the number of saved transforms.
    setCachedXformValues();
}

// Goes back to the saved copy and does not multiply by an inverse, so no rounding builds up over
// many blocks. With nothing saved the transform becomes the identity.
void VexiStreamDrft::popXform()
{
    if (m_savedXforms.length() > 0) {
        DrGeMatrix3d* saved = m_savedXforms.last();
        m_xform = *saved;
        delete saved;
        m_savedXforms.removeLast();
    } else {
        m_xform = DrGeMatrix3d::kIdentity;
    }
    setCachedXformValues();
}

const DrGeMatrix3d& VexiStreamDrft::xform() const { return m_xform; }

void VexiStreamDrft::pushLineWeight(DrDb::LineWeight weight)
{
    // Resolved like the colour: by-block from the enclosing entry, by-layer from the current
    // layer, with 0 if that cannot be opened.
    if (m_resolveByBlockTraits && weight == DrDb::kLnWtByBlock)
        weight = lineWeight();
    else if (m_resolveByLayerTraits && weight == DrDb::kLnWtByLayer)
        weight = fromLayer(layer(), [](const DrDbLayerTableRecord& l) { return l.lineWeight(); }, DrDb::LineWeight(0));
    m_lineWeights.append(weight);
}

void VexiStreamDrft::popLineWeight() { popLast(m_lineWeights); }
void VexiStreamDrft::pushLineTypeScale(double scale) { m_lineTypeScales.append(scale); }
void VexiStreamDrft::popLineTypeScale() { popLast(m_lineTypeScales); }

DrGiRegenType VexiStreamDrft::regenType() const
{
    return renderMode() == 1 ? kDrGiHideOrShadeCommand : kDrGiStandardDisplay;
}

// Tested between the entities of a block and between attributes; a subclass that returns nonzero
// stops the drawing there.
int VexiStreamDrft::regenAbort() const { return 0; }

// This is the value for drawing code that asks through the interface. The sampling in this class
// uses deviationForCurves instead, which ignores the database.
double VexiStreamDrft::deviation(DrGiDeviationType, const DrGePoint3d&) const
{
    DrDbDatabase* db = hostext::drawingOrWorking(nullptr);
    return db ? db->facetres() : 0.5;
}

int VexiStreamDrft::numberOfIsolines() const
{
    DrDbDatabase* db = hostext::drawingOrWorking(nullptr);
    return db ? db->isolines() : 4;
}

int VexiStreamDrft::isDragging() const { return 0; }
// The largest distance allowed between a curve and its chords when it is sampled. A subclass can
// use the point to vary it by place.
double VexiStreamDrft::deviationForCurves(const DrGePoint3d&) { return 0.5; }
double VexiStreamDrft::deviationForFacets(const DrGePoint3d&) { return 1.0; }
double VexiStreamDrft::thickness() const { return m_thickness; }
void VexiStreamDrft::setThickness(double thickness) { m_thickness = thickness; }

DrDbObjectId VexiStreamDrft::layer() const
{
    return topOr(m_layers, m_db ? m_db->layerZero() : DrDbObjectId());
}

int VexiStreamDrft::color() const { return topOr(m_colors, 7); }

DrDbObjectId VexiStreamDrft::linetype() const
{
    return topOr(m_linetypes, m_db ? m_db->continuousLinetype() : DrDbObjectId());
}

DrDb::LineWeight VexiStreamDrft::lineWeight() const { return topOr(m_lineWeights, DrDb::LineWeight(0)); }
double VexiStreamDrft::lineTypeScale() const { return topOr(m_lineTypeScales, 1.0); }
DrGiFillType VexiStreamDrft::fillType() const { return topOr(m_fillTypes, kDrGiFillNever); }
VexiStreamDrft::RenderModeType VexiStreamDrft::renderMode() const { return topOr(m_renderModes, 0); }
VexiStreamDrft::BodyColorModeType VexiStreamDrft::bodyEdgeColorMode() const { return topOr(m_edgeColorModes, 0); }
VexiStreamDrft::BodyColorModeType VexiStreamDrft::bodyFaceColorMode() const { return topOr(m_faceColorModes, 0); }
int VexiStreamDrft::gsMarker() const { return topOr(m_markers, 0); }
DrDbObject* VexiStreamDrft::ent() const { return topOr(m_entities, static_cast<DrDbObject*>(nullptr)); }

// Searches from the innermost entity outwards. Entities streamed without properties are not
// pushed, so they are not found here.
int VexiStreamDrft::alreadyDrawing(const DrDbObject* object) const
{
    for (int i = m_entities.length() - 1; i >= 0; --i)
        if (m_entities[i] == object)
            return 1;
    return 0;
}

// --- Lifecycle and transforms ---

void VexiStreamDrft::resetStream()
{
    // Frees the saved transforms and empties their stack; the refresh at the end relies on that to
    // find no transform. The thickness and the resolve and filter flags keep their values.
    cleanUpMemory();
    m_layers.setLogicalLength(0);
    m_colors.setLogicalLength(0);
    m_linetypes.setLogicalLength(0);
    m_fillTypes.setLogicalLength(0);
    m_markers.setLogicalLength(0);
    m_renderModes.setLogicalLength(0);
    m_edgeColorModes.setLogicalLength(0);
    m_faceColorModes.setLogicalLength(0);
    m_entities.setLogicalLength(0);
    m_viewDirs.setLogicalLength(0);
    m_blocks.setLogicalLength(0);
    m_lineWeights.setLogicalLength(0);
    m_lineTypeScales.setLogicalLength(0);
    m_xform = DrGeMatrix3d::kIdentity;
    setCachedXformValues();
}

// Leaves m_xform and the cached values as they are, so a caller that goes on streaming has to
// reset those too.
void VexiStreamDrft::cleanUpMemory()
{
    for (int i = 0; i < m_savedXforms.length(); ++i)
        delete m_savedXforms[i];
    m_savedXforms.setLogicalLength(0);
}

void VexiStreamDrft::setCachedXformValues()
{
    // Counts pushes and not effect: a pushed identity also sets it, and points are then copied and
    // transformed to the same place.
    m_hasXform = m_savedXforms.length() > 0;
    m_uniform = m_xform.isUniScaledOrtho();
    // Stays at 1 for a transform that is not scaled-orthogonal, for which no scale is extracted.
    m_scale = DrGeScale3d(1.0, 1.0, 1.0);
    m_scaled = 0;
    if (m_xform.isScaledOrtho()) {
        m_scale.extractScale(m_xform);
        // A rotation or translation alone ends here with scale 1. A uniform scale of 2 gets
        // m_scaled as well as m_uniform.
        if (m_scale.sx == 1.0 && m_scale.sy == 1.0 && m_scale.sz == 1.0)
            m_uniform = 1;
        else
            m_scaled = 1;
    }
}

// Mode 0 hides all attributes and 2 shows all; otherwise the attribute's own invisible flag
// decides. Without a database the mode is 1.
int VexiStreamDrft::doDisplayAttribute(const DrDbAttribute* attribute) const
{
    const int mode = m_db ? m_db->attmode() : 1;
    if (mode == 0)
        return 0;
    return mode == 2 || !attribute->isInvisible();
}

// With 0, thick circles, arcs and polylines arrive as facets. A subclass that returns nonzero
// receives the plain primitives and must apply thickness() itself.
int VexiStreamDrft::primitivesSupportThickness() const { return 0; }

// --- Faceting ---

void VexiStreamDrft::sampleCurve(const DrGeCurve3d& curve, double deviation, DrArray<DrGePoint3d>& points) const
{
    DrGeInterval interval;
    curve.getInterval(interval);
    DrArray<double> params;
    curve.getSamplePoints(interval.lowerBound(), interval.upperBound(), deviation, points, params);
}

// The samples are model points and go through stream, which applies the transform. The reference
// point picks the deviation: the centre for arcs, the start for other curves.
void VexiStreamDrft::streamSegmentedCurve(const DrGeCurve3d& curve)
{
    EntType kind = kCurve;
    DrGePoint3d at = curve.evalPoint(0.0);
    if (curve.isKindOf(DrGe::kCircArc3d)) {
        kind = kCircArc;
        at = static_cast<const DrGeCircArc3d&>(curve).center();
    } else if (curve.isKindOf(DrGe::kEllipArc3d)) {
        kind = kEllipArc;
        at = static_cast<const DrGeEllipArc3d&>(curve).center();
    } else {
        DrGeInterval interval;
        curve.getInterval(interval);
        at = curve.evalPoint(interval.lowerBound());
    }
    DrArray<DrGePoint3d> points;
    sampleCurve(curve, deviationForCurves(at), points);
    stream(points, 0, kind);
}

void VexiStreamDrft::streamShellAsFaces(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                        const std::int32_t* faceList, const DrGiEdgeData* edges, int world)
{
    if (!points || !faceList)
        return;
    const std::uint8_t* visible = edges ? edges->visibility : nullptr;
    std::vector<DrGePoint3d> face;
    DrArray<int> visibility;
    // Runs on across faces, as the visibility array has one entry per edge of the whole shell:
    // after a quad, a triangle's edges are entries 4 to 6.
    std::uint32_t edge = 0;
    for (std::uint32_t at = 0; at < faceListSize;) {
        // The list is a count followed by that many indices: 4 0 1 2 3 3 0 1 4 holds a quad and a
        // triangle. A negative count is taken by its size and drawn like any other face.
        const std::uint32_t n = std::uint32_t(std::abs(faceList[at++]));
        // Written as a subtraction so that a huge count cannot wrap the sum. A bad count or index
        // ends the shell, and the faces before it stay drawn.
        if (n > faceListSize - at)
            return;
        face.clear();
        visibility.setLogicalLength(0);
        for (std::uint32_t i = 0; i < n; ++i, ++edge) {
            const std::int32_t index = faceList[at + i];
            if (index < 0 || std::uint32_t(index) >= count)
                return;
            face.push_back(points[index]);
            visibility.append(!visible || visible[edge] == 1);
        }
        at += n;
        // Triangles and quads go out with the visibility of their edges; other faces go as closed
        // polygons with all edges.
        if (n == 3 || n == 4) {
            if (world)
                streamWcs(face.data(), visibility, int(n));
            else
                stream(face.data(), visibility, int(n));
        } else if (world) {
            streamWcs(face.data(), int(n), 1, kPolygon, nullptr);
        } else {
            stream(face.data(), int(n), 1, kPolygon, nullptr);
        }
    }
}

void VexiStreamDrft::streamVisibleMesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points, int world)
{
    if (!points || rows == 0 || columns == 0)
        return;
    // A mesh of 2 rows and 3 columns has 2*2 edges along the rows and 3*1 along the columns, 7 in
    // all. The check above keeps the subtractions from wrapping.
    const std::uint32_t edgeCount = rows * (columns - 1) + columns * (rows - 1);
    std::vector<std::uint8_t> visible(edgeCount, 1);
    DrGiEdgeData edges;
    // Points into a local vector, so a receiver must not keep the edge data after the call
    // returns.
    edges.visibility = visible.data();
    if (world)
        streamMeshWcs(rows, columns, points, &edges, nullptr, nullptr);
    else
        streamMesh(rows, columns, points, &edges, nullptr, nullptr);
}

// The caller owns the curve returned. Segments that are neither line nor arc, and those that
// cannot be read, give null.
DrGeCurve3d* VexiStreamDrft::segmentCurve(const DrDbPolyline& polyline, int index)
{
    switch (polyline.segType(unsigned(index))) {
    case DrDbPolyline::kLine: {
        auto* line = new DrGeLineSeg3d;
        if (polyline.getLineSegAt(unsigned(index), *line) == Drft::eOk)
            return line;
        delete line;
        return nullptr;
    }
    case DrDbPolyline::kArc: {
        auto* arc = new DrGeCircArc3d;
        if (polyline.getArcSegAt(unsigned(index), *arc) == Drft::eOk)
            return arc;
        delete arc;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

namespace {

void deleteCurves(DrArray<void*>& curves)
{
    for (int i = 0; i < curves.length(); ++i)
        delete static_cast<DrGeCurve3d*>(curves[i]);
    curves.setLogicalLength(0);
}

}  // namespace

void VexiStreamDrft::streamPlineParts(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count, int world)
{
    // A range is a first segment and a segment count; a count of 0 runs to the last segment,
    // and a range reaching past the end stops there.
    const int segments = Vexi::numSegments(&polyline);
    // With 4 segments, a start of 2 and a count of 3, first is 2 and end is 4, so segments 2 and 3
    // are drawn. The sum is made in 64 bits so that a large count cannot wrap.
    const int first = int(std::min<std::uint32_t>(from, std::uint32_t(std::max(segments, 0))));
    const int end = count == 0 ? segments : int(std::min<std::uint64_t>(std::uint64_t(from) + count, std::uint64_t(segments)));
    if (first >= end)
        return;
    const bool whole = first == 0 && end == segments;
    // Width is tested before thickness, since the wide path handles thickness as well.
    if (Vexi::plineHasWidth(&polyline, first, end)) {
        facetPline(polyline, first, end, world);
        return;
    }
    DrArray<void*> curves;
    if (whole) {
        Vexi::explodePlineToGeCurves3d(&polyline, curves, 1);
    } else {
        // Segments without a curve are left out, so the positions in the list need not match
        // segment numbers.
        for (int i = first; i < end; ++i)
            if (DrGeCurve3d* curve = segmentCurve(polyline, i))
                curves.append(curve);
    }
    if (!Vexi::fuzzyEqual(polyline.thickness(), 0.0)) {
        // The helper just reads the curves; they are still owned, and freed, here.
        facetNoWidthPlineGuts(curves, polyline.normal(), polyline.thickness(), world);
        deleteCurves(curves);
        return;
    }
    for (int i = 0; i < curves.length(); ++i) {
        auto* curve = static_cast<DrGeCurve3d*>(curves[i]);
        if (curve->isKindOf(DrGe::kCircArc3d)) {
            const auto& arc = *static_cast<DrGeCircArc3d*>(curve);
            world ? streamWcs(arc) : stream(arc);
        } else if (curve->isKindOf(DrGe::kLineSeg3d)) {
            const auto& line = *static_cast<DrGeLineSeg3d*>(curve);
            world ? streamWcs(line.startPoint(), line.endPoint()) : stream(line.startPoint(), line.endPoint());
        }
    }
    deleteCurves(curves);
}

void VexiStreamDrft::facetNoWidthPline(const DrDbPolyline& polyline, int world)
{
    DrArray<void*> curves;
    Vexi::explodePlineToGeCurves3d(&polyline, curves, 1);
    facetNoWidthPlineGuts(curves, polyline.normal(), polyline.thickness(), world);
    deleteCurves(curves);
}

void VexiStreamDrft::facetNoWidthPline(const DrDb2dPolyline& polyline, int world)
{
    DrArray<void*> curves;
    Vexi::explodePlineToGeCurves3d(&polyline, curves, 1);
    facetNoWidthPlineGuts(curves, polyline.normal(), polyline.thickness(), world);
    deleteCurves(curves);
}

void VexiStreamDrft::facetNoWidthPlineGuts(const DrArray<void*>& curves, const DrGeVector3d& normal, double thickness,
                                           int world)
{
    // Builds one chain of points for all curves and extrudes it into a two-row mesh. Each line
    // adds both its ends, so lines A-B and B-C give A B B C, and the middle cell has no width.
    DrArray<DrGePoint3d> points;
    for (int i = 0; i < curves.length(); ++i) {
        const auto* curve = static_cast<const DrGeCurve3d*>(curves[i]);
        if (curve->isKindOf(DrGe::kLineSeg3d)) {
            const auto* line = static_cast<const DrGeLineSeg3d*>(curve);
            points.append(line->startPoint());
            points.append(line->endPoint());
        } else if (curve->isKindOf(DrGe::kCircArc3d)) {
            const auto* arc = static_cast<const DrGeCircArc3d*>(curve);
            // The deviation and the radius give the steps for a full turn, from which getCurveRes
            // derives those for this arc.
            const int perTurn = Vexi::getFacetCircleRes(deviationForCurves(arc->center()), arc->radius());
            Vexi::vectorizeCurve(*arc, points, Vexi::getCurveRes(*arc, perTurn));
        }
    }
    // Taken before the lifted copies are appended: it is both the loop limit and the column count,
    // and the points must number twice that.
    const int n = points.length();
    if (n == 0)
        return;
    const DrGeVector3d lift = normal * thickness;
    for (int i = 0; i < n; ++i)
        points.append(points[i] + lift);
    streamVisibleMesh(2, std::uint32_t(n), points.asArrayPtr(), world);
}

void VexiStreamDrft::facetPline(const DrDbPolyline& polyline, int first, int end, int world)
{
    DrArray<void*> left, right;
    Vexi::getFacetedPlineBoundaryCurves(&polyline, left, right, first, end);
    // The bevelling works on the boundary curves the call above has put in the lists, so the order
    // matters.
    Vexi::bevelFacetedPlineBoundaryCurves(&polyline, left, right, first, end);
    // Hands over the curves: facetPlineGuts deletes them and empties both lists.
    facetPlineGuts(left, right, polyline.normal(), polyline.thickness(), world);
}

void VexiStreamDrft::facetPline(const DrDb2dPolyline& polyline, int world)
{
    DrArray<DrGePoint3d> points;
    DrArray<int> types;
    DrArray<double> bulges, startWidths, endWidths;
    int hasWidth = 0;
    Vexi::collectVertices(&polyline, points, types, bulges, startWidths, endWidths, hasWidth);
    DrArray<void*> left, right;
    Vexi::getFacetedPlineBoundaryCurves(&polyline, left, right, points, bulges, startWidths, endWidths);
    Vexi::bevelFacetedPlineBoundaryCurves(&polyline, left, right, points, bulges, startWidths, endWidths);
    facetPlineGuts(left, right, polyline.normal(), polyline.thickness(), world);
}

// Takes matching left and right edges, draws what lies between them and owns the curves from here
// on. A left edge without a right one is a segment of no width and is drawn as a single curve.
void VexiStreamDrft::facetPlineGuts(DrArray<void*>& left, DrArray<void*>& right, const DrGeVector3d& normal,
                                    double thickness, int world)
{
    // Seen along its normal the polyline is drawn filled.
    const bool filled = viewDir().isCodirectionalTo(normal);
    // Pushed under the same flag that pops it at the end; no return may be added in between.
    if (filled)
        pushFillType(kDrGiFillAlways);
    const DrGeVector3d t = normal * thickness;
    const bool thick = !Vexi::fuzzyEqual(thickness, 0.0);
    const auto face = [&](const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c, const DrGePoint3d& d) {
        const DrGePoint3d quad[4] = {a, b, c, d};
        world ? streamWcs(quad, 4, 1, kPolygon, nullptr) : stream(quad, 4, 1, kPolygon, nullptr);
    };
    // A piece between two edges: its face, and with thickness its top and its two sides.
    const auto piece = [&](const DrGePoint3d& ls, const DrGePoint3d& rs, const DrGePoint3d& re,
                           const DrGePoint3d& le) {
        // A flat piece is one face. With thickness t it gets four: bottom, top, left side and
        // right side; the ends stay open.
        face(ls, rs, re, le);
        if (!thick)
            return;
        face(ls + t, rs + t, re + t, le + t);
        face(ls, ls + t, le + t, le);
        face(rs, rs + t, re + t, re);
    };
    const int n = std::min(left.length(), right.length());
    for (int i = 0; i < n; ++i) {
        auto* l = static_cast<DrGeCurve3d*>(left[i]);
        auto* r = static_cast<DrGeCurve3d*>(right[i]);
        if (l && !r && l->isKindOf(DrGe::kLineSeg3d)) {
            const auto* line = static_cast<const DrGeLineSeg3d*>(l);
            const DrGePoint3d s = line->startPoint(), e = line->endPoint();
            if (!thick) {
                const DrGePoint3d run[2] = {s, e};
                if (world)
                    streamWcs(run, 2, 0, kPolyline, nullptr);
                else
                    polyline(2, run, nullptr, -1);
            } else {
                // A line without width but with thickness is a single upright face from the line
                // to its lifted copy.
                const DrGePoint3d quad[4] = {s, e, e + t, s + t};
                if (world)
                    streamWcs(quad, 4, 1, kPolygon, nullptr);
                else
                    polygon(4, quad);
            }
        } else if (l && r && l->isKindOf(DrGe::kLineSeg3d) && r->isKindOf(DrGe::kLineSeg3d)) {
            const auto* a = static_cast<const DrGeLineSeg3d*>(l);
            const auto* b = static_cast<const DrGeLineSeg3d*>(r);
            piece(a->startPoint(), b->startPoint(), b->endPoint(), a->endPoint());
        } else if (l && !r && l->isKindOf(DrGe::kCircArc3d)) {
            const auto* arc = static_cast<const DrGeCircArc3d*>(l);
            if (!thick) {
                world ? streamWcs(*arc) : stream(*arc);
            } else {
                DrArray<DrGePoint3d> points;
                const int perTurn = Vexi::getFacetCircleRes(deviationForCurves(arc->center()), arc->radius());
                Vexi::vectorizeCurve(*arc, points, Vexi::getCurveRes(*arc, perTurn));
                const int count = points.length();
                for (int j = 0; j < count; ++j)
                    points.append(points[j] + t);
                if (count > 0)
                    streamVisibleMesh(2, std::uint32_t(count), points.asArrayPtr(), world);
            }
        } else if (l && r && l->isKindOf(DrGe::kCircArc3d) && r->isKindOf(DrGe::kCircArc3d)) {
            const auto* a = static_cast<const DrGeCircArc3d*>(l);
            const auto* b = static_cast<const DrGeCircArc3d*>(r);
            const int perTurn = Vexi::getFacetCircleRes(deviationForCurves(a->center()), a->radius());
            // Both edges get the same number of steps, so that point j of one faces point j of the
            // other: 12 and 8 give 10 for each.
            const int steps = (Vexi::getCurveRes(*a, perTurn) + Vexi::getCurveRes(*b, perTurn)) / 2;
            DrArray<DrGePoint3d> outer, inner;
            for (auto [arc, points] : {std::pair{a, &outer}, std::pair{b, &inner}}) {
                // An edge shrunk to its centre (a width of twice the radius) stays there.
                if (Vexi::fuzzyEqual(arc->radius(), 0.0)) {
                    // One point more than there are steps, to match the ends of a curve divided
                    // into that many parts.
                    for (int j = 0; j <= steps; ++j)
                        points->append(arc->center());
                } else {
                    Vexi::vectorizeCurve(*arc, *points, steps);
                }
            }
            // Bounded by the shorter of the two lists, so a difference in their lengths cannot run
            // past the end.
            for (int j = 0; j + 1 < outer.length() && j + 1 < inner.length(); ++j)
                piece(outer[j], inner[j], inner[j + 1], outer[j + 1]);
        }
        // Also reached by pairs that matched no case above, so these are freed without being
        // drawn. Deleting a null right edge does nothing.
        delete l;
        delete r;
        left[i] = right[i] = nullptr;
    }
    // Entries beyond the shorter list have no partner: nothing is drawn of them.
    for (int i = n; i < left.length(); ++i)
        delete static_cast<DrGeCurve3d*>(left[i]);
    for (int i = n; i < right.length(); ++i)
        delete static_cast<DrGeCurve3d*>(right[i]);
    left.setLogicalLength(0);
    right.setLogicalLength(0);
    if (filled)
        popFillType();
}

void VexiStreamDrft::streamShellAsLines(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                        const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData*,
                                        const DrGiVertexData*, const resbuf*)
{
    // Draws edges by their visibility alone, so a shell without that data draws nothing.
    if (!points || !faceList || !edges || !edges->visibility)
        return;
    std::uint32_t edge = 0;
    for (std::uint32_t at = 0; at < faceListSize;) {
        const std::uint32_t n = std::uint32_t(std::abs(faceList[at++]));
        if (n > faceListSize - at)
            return;
        // All indices of a face are checked before its first edge is drawn, so a bad face is not
        // drawn in part.
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::int32_t a = faceList[at + i], b = faceList[at + (i + 1) % n];
            if (a < 0 || b < 0 || std::uint32_t(a) >= count || std::uint32_t(b) >= count)
                return;
        }
        // The edge counter advances for hidden edges too, which keeps it in step with the
        // visibility array.
        for (std::uint32_t i = 0; i < n; ++i, ++edge)
            if (edges->visibility[edge])
                stream(points[faceList[at + i]], points[faceList[at + (i + 1) % n]]);
        at += n;
    }
}

void VexiStreamDrft::streamMeshAsShells(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                                        const DrGiEdgeData* edges, const DrGiFaceData*, const DrGiVertexData*)
{
    if (!points || !edges || !edges->visibility || rows < 2 || columns < 2)
        return;
    // Edges along the rows come first, row by row, then those along the columns, column by
    // column.
    const std::uint32_t alongRows = rows * (columns - 1);
    // With 3 rows and 4 columns the first 9 entries run along the rows: the edge in row 2 at
    // column 1 is 2*3+1 = 7. Column edges follow: the one in column 2 from row 1 is 9+2*2+1 = 14.
    const auto rowEdge = [&](std::uint32_t r, std::uint32_t c) { return edges->visibility[r * (columns - 1) + c]; };
    const auto columnEdge = [&](std::uint32_t r, std::uint32_t c) {
        return edges->visibility[alongRows + c * (rows - 1) + r];
    };
    static constexpr std::int32_t kFace[5] = {4, 0, 1, 2, 3};
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        for (std::uint32_t c = 0; c + 1 < columns; ++c) {
            const DrGePoint3d cell[4] = {points[r * columns + c], points[r * columns + c + 1],
                                         points[(r + 1) * columns + c + 1], points[(r + 1) * columns + c]};
            // Same order as the corners of the cell: along row r, down the right side, along row r
            // + 1, up the left side.
            const std::uint8_t visible[4] = {rowEdge(r, c), columnEdge(r, c + 1), rowEdge(r + 1, c), columnEdge(r, c)};
            DrGiEdgeData cellEdges;
            cellEdges.visibility = visible;
            // The cell holds model points, and streamShell applies the transform to them. The edge
            // data lives just for this one call.
            streamShell(4, cell, 5, kFace, &cellEdges, nullptr, nullptr, nullptr);
        }
    }
}

// Writes a count and its indices in the layout the shell functions read, and moves the position on
// by 4. The array must have room for them.
void VexiStreamDrft::fillFaceList(std::int32_t* faceList, std::uint32_t& at, std::int32_t a, std::int32_t b,
                                  std::int32_t c)
{
    for (const std::int32_t value : {3, a, b, c})
        faceList[at++] = value;
}

// The four-cornered form, which moves the position on by 5.
void VexiStreamDrft::fillFaceList(std::int32_t* faceList, std::uint32_t& at, std::int32_t a, std::int32_t b,
                                  std::int32_t c, std::int32_t d)
{
    for (const std::int32_t value : {4, a, b, c, d})
        faceList[at++] = value;
}

void VexiStreamDrft::getTestPointsForClipping(const DrGeLineSeg3d& segment, DrArray<DrGePoint3d>& output)
{
    // A segment of no length gives its point twice, without the check for points already held, so
    // the caller still gets a pair.
    if (segment.startPoint() == segment.endPoint()) {
        output.append(segment.startPoint());
        output.append(segment.endPoint());
        return;
    }
    DrGeInterval interval;
    segment.getInterval(interval);
    DrArray<double> params;
    Vexi::insertParamInOrder(params, interval.lowerBound());
    Vexi::insertParamInOrder(params, interval.upperBound());
    for (int i = 0; i < params.length(); ++i) {
        const DrGePoint3d point = segment.evalPoint(params[i]);
        // Points already in the output are left out, so a vertex shared by two segments of a chain
        // appears once.
        bool held = false;
        for (int j = 0; j < output.length() && !held; ++j)
            held = output[j] == point;
        if (!held)
            output.append(point);
    }
}

void VexiStreamDrft::getTestPointsForClipping(const DrGePoint3d* points, int count, int closed,
                                              DrArray<DrGePoint3d>& output)
{
    if (!points || count <= 0)
        return;
    for (int i = 1; i < count; ++i)
        getTestPointsForClipping(DrGeLineSeg3d(points[i - 1], points[i]), output);
    if (closed)
        getTestPointsForClipping(DrGeLineSeg3d(points[count - 1], points[0]), output);
    // Ends the list on its first point: a closed square gives its 4 corners and the first again, 5
    // points. The copy is made first because append may move the storage its argument would refer
    // to.
    if (output.length() > 0)
        output.append(DrGePoint3d(output[0]));
}

void VexiStreamDrft::facetCircle(const DrGeCircArc3d& arc)
{
    DrArray<DrGePoint3d> points;
    sampleCurve(arc, deviationForCurves(arc.center()), points);
    const DrGeVector3d lift = arc.normal() * m_thickness;
    const int n = points.length();
    // In this render mode the bottom and the top are added as polygons, so the cylinder looks
    // solid; otherwise just its side is drawn.
    if (renderMode() == 1) {
        stream(points, 1, kPolygon);
        DrArray<DrGePoint3d> top;
        for (int i = 0; i < n; ++i)
            top.append(points[i] + lift);
        stream(top, 1, kPolygon);
    }
    // Appends the lifted row behind the first to make the two-row mesh; n keeps the length of one
    // row.
    for (int i = 0; i < n; ++i)
        points.append(points[i] + lift);
    streamVisibleMesh(2, std::uint32_t(n), points.asArrayPtr(), 0);
}

// Like the side of facetCircle, but without end faces, whatever the render mode.
void VexiStreamDrft::facetArc(const DrGeCircArc3d& arc)
{
    DrArray<DrGePoint3d> points;
    sampleCurve(arc, deviationForCurves(arc.center()), points);
    const DrGeVector3d lift = arc.normal() * m_thickness;
    const int n = points.length();
    for (int i = 0; i < n; ++i)
        points.append(points[i] + lift);
    // World 0, because the samples come from the untransformed arc. If there were no samples, the
    // mesh function returns at once.
    streamVisibleMesh(2, std::uint32_t(n), points.asArrayPtr(), 0);
}
