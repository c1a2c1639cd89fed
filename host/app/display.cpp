#include "host/app/display.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <set>

#include "host/drdb/entity.h"
#include "host/drdb/gi.h"
#include "host/drdb/host_services.h"
#include "host/drdb/polylines.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "host/qr80/qr80.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kArcSegments = 64;

// What the drawing drew, in drawing coordinates, in the order it was drawn: with the colour
// the traits gave (an index, or a colour by value) and what by block meant at that moment.
struct Segment {
    DrGePoint3d a, b;
    std::uint16_t color;
    DrDbObjectId layer;
    std::uint16_t byBlock;
    std::int32_t rgb;  // -1: the index holds
};
struct ImageCall {
    DrGeMatrix2d pixelToEye;
    DrDbObjectId entity;
    std::uint32_t width, height;  // the image's pixels
};
struct Primitive {
    bool isImage;
    Segment segment;
    ImageCall image;
};

struct Scene {
    DrDbDatabase* db = nullptr;
    std::vector<Primitive> primitives;
    std::vector<DrGeMatrix3d> transforms{DrGeMatrix3d()};
    // The transforms of the drawables being drawn, which the one drawn now cannot take off.
    std::size_t transformsHeld = 1;
    std::uint16_t color = 256;
    std::int32_t rgb = -1;
    // The colour by-block pieces take: that of the reference being drawn, 7 outside any.
    std::uint16_t byBlock = 7;
    DrDbObjectId layer, linetype;
    std::intptr_t marker = 0;
    DrGiFillType fill = kDrGiFillNever;
    DrDb::LineWeight weight = DrDb::kLnWtByLayer;
    double linetypeScale = 1.0, thickness = 0.0;

    void segment(DrGePoint3d a, DrGePoint3d b)
    {
        a.transformBy(transforms.back());
        b.transformBy(transforms.back());
        primitives.push_back({false, {a, b, color, layer, byBlock, rgb}, {}});
    }
    void path(std::uint32_t count, const DrGePoint3d* points, bool closed)
    {
        for (std::uint32_t i = 1; points && i < count; ++i)
            segment(points[i - 1], points[i]);
        if (closed && points && count > 2)
            segment(points[count - 1], points[0]);
    }
    // Eye coordinates are drawing coordinates: no block's transform applies to them.
    void eyePath(std::uint32_t count, const DrGePoint3d* points, bool closed)
    {
        transforms.emplace_back();
        path(count, points, closed);
        transforms.pop_back();
    }
    // A circular arc about the centre in the plane of the normal, from the start vector
    // through the sweep.
    void arc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
             DrGeVector3d start, double sweep)
    {
        DrGeVector3d n = normal.normal();
        if (start.length() < 1e-12)
            start = n.perpVector();
        DrGeVector3d x = start.normal() * radius;
        DrGeVector3d y = n.crossProduct(x);
        const int steps = std::max(2, int(std::ceil(kArcSegments * std::fabs(sweep) / (2 * kPi))));
        DrGePoint3d previous = center + x;
        for (int i = 1; i <= steps; ++i) {
            double t = sweep * i / steps;
            DrGePoint3d next = center + x * std::cos(t) + y * std::sin(t);
            segment(previous, next);
            previous = next;
        }
    }
};

// The circle through three points: false when they lie on a line.
bool circleThrough(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c,
                   DrGePoint3d& center, DrGeVector3d& normal)
{
    DrGeVector3d ab = b - a, ac = c - a;
    normal = ab.crossProduct(ac);
    double n2 = normal.dotProduct(normal);
    if (n2 < 1e-24)
        return false;
    DrGeVector3d toCenter = (normal.crossProduct(ab) * ac.dotProduct(ac) +
                             ac.crossProduct(normal) * ab.dotProduct(ab)) / (2 * n2);
    center = a + toCenter;
    return true;
}

class Traits final : public DrGiDrawableTraits {
public:
    explicit Traits(Scene& scene) : s_(scene) {}
    void setColor(std::uint16_t color) override
    {
        s_.color = color;
        s_.rgb = -1;
    }
    void setTrueColor(const DrCmEntityColor& color) override
    {
        if (color.colorMethod() == DrCmEntityColor::kByACI)
            setColor(color.colorIndex());
        else if (color.colorMethod() == DrCmEntityColor::kByColor)
            s_.rgb = std::int32_t(color.color() & 0xFFFFFF);
    }
    void setLayer(DrDbObjectId layer) override { s_.layer = layer; }
    void setLineType(DrDbObjectId linetype) override { s_.linetype = linetype; }
    void setSelectionMarker(std::intptr_t marker) override { s_.marker = marker; }
    void setFillType(DrGiFillType type) override { s_.fill = type; }
    void setLineWeight(DrDb::LineWeight weight) override { s_.weight = weight; }
    void setLineTypeScale(double scale) override { s_.linetypeScale = scale; }
    void setThickness(double thickness) override { s_.thickness = thickness; }
    std::uint16_t color() const override { return s_.color; }
    DrCmEntityColor trueColor() const override
    {
        DrCmEntityColor color;
        color.setColorIndex(s_.color);
        return color;
    }
    DrDbObjectId layerId() const override { return s_.layer; }
    DrDbObjectId lineTypeId() const override { return s_.linetype; }
    DrGiFillType fillType() const override { return s_.fill; }
    DrDb::LineWeight lineWeight() const override { return s_.weight; }
    double lineTypeScale() const override { return s_.linetypeScale; }
    double thickness() const override { return s_.thickness; }

private:
    Scene& s_;
};

class Context final : public DrGiContext {
public:
    explicit Context(Scene& scene) : s_(scene) {}
    bool isPsOut() const override { return false; }
    bool isPlotGeneration() const override { return false; }
    DrDbDatabase* database() const override { return s_.db; }
    bool isBoundaryClipping() const override { return false; }
    // What by block shows now: the colour of the reference being drawn.
    std::uint16_t byBlockColorIndex() const override { return s_.byBlock; }

private:
    Scene& s_;
};

// The display looks straight down the Z axis: eye coordinates are drawing coordinates, and
// model coordinates are those of the block being drawn (a reference's contents).
class Viewport final : public DrGiViewport {
public:
    explicit Viewport(Scene& scene) : s_(scene) {}
    void getModelToEyeTransform(DrGeMatrix3d& m) const override { m = s_.transforms.back(); }
    void getEyeToModelTransform(DrGeMatrix3d& m) const override { m = s_.transforms.back().inverse(); }
    void getWorldToEyeTransform(DrGeMatrix3d& m) const override { m.setToIdentity(); }
    void getEyeToWorldTransform(DrGeMatrix3d& m) const override { m.setToIdentity(); }
    bool isPerspective() const override { return false; }
    bool doPerspective(DrGePoint3d&) const override { return false; }
    bool doInversePerspective(DrGePoint3d&) const override { return false; }
    void getNumPixelsInUnitSquare(const DrGePoint3d&, DrGePoint2d& area, bool) const override
    {
        area.set(scale, scale);
    }
    void getCameraLocation(DrGePoint3d& location) const override { location.set(0, 0, 1); }
    void getCameraTarget(DrGePoint3d& target) const override { target.set(0, 0, 0); }
    void getCameraUpVector(DrGeVector3d& up) const override { up.set(0, 1, 0); }
    std::uint32_t viewportId() const override { return 1; }
    std::int16_t drftWindowId() const override { return 1; }
    void getViewportDcCorners(DrGePoint2d& lowerLeft, DrGePoint2d& upperRight) const override
    {
        lowerLeft.set(0, 0);
        upperRight.set(0, 0);
    }
    bool getFrontAndBackClipValues(bool& front, bool& back, double&, double&) const override
    {
        front = back = false;
        return false;
    }
    double linetypeScaleMultiplier() const override { return 1.0; }
    double linetypeGenerationCriteria() const override { return 1.0; }
    double scale = 1.0;

private:
    Scene& s_;
};

template <typename Base>
class Geometry : public Base {
public:
    explicit Geometry(Scene& scene) : s_(scene) {}
    void getModelToWorldTransform(DrGeMatrix3d& m) const override { m = s_.transforms.back(); }
    void getWorldToModelTransform(DrGeMatrix3d& m) const override { m = s_.transforms.back().inverse(); }
    bool pushModelTransform(const DrGeMatrix3d& m) override
    {
        s_.transforms.push_back(s_.transforms.back() * m);
        return true;
    }
    bool pushModelTransform(const DrGeVector3d& normal) override
    {
        return pushModelTransform(DrGeMatrix3d::planeToWorld(normal));
    }
    bool popModelTransform() override
    {
        if (s_.transforms.size() > s_.transformsHeld)
            s_.transforms.pop_back();
        return true;
    }
    bool circle(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c) const override
    {
        DrGePoint3d center;
        DrGeVector3d normal;
        if (circleThrough(a, b, c, center, normal))
            s_.arc(center, center.distanceTo(a), normal, a - center, 2 * kPi);
        return false;
    }
    bool circle(const DrGePoint3d& center, double radius, const DrGeVector3d& normal) const override
    {
        s_.arc(center, radius, normal, normal.perpVector(), 2 * kPi);
        return false;
    }
    bool circularArc(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c,
                     DrGiArcType type) const override
    {
        DrGePoint3d center;
        DrGeVector3d normal;
        if (!circleThrough(a, b, c, center, normal)) {
            s_.segment(a, c);
            return false;
        }
        DrGeVector3d n = normal.normal();
        DrGeVector3d x = (a - center).normal(), y = n.crossProduct(x);
        double sweep = std::atan2((c - center).dotProduct(y), (c - center).dotProduct(x));
        if (sweep <= 0)
            sweep += 2 * kPi;
        return circularArc(center, center.distanceTo(a), n, a - center, sweep, type);
    }
    bool circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
                     const DrGeVector3d& start, double sweep, DrGiArcType type) const override
    {
        s_.arc(center, radius, normal, start, sweep);
        DrGeVector3d n = normal.normal();
        DrGeVector3d x = start.normal() * radius, y = n.crossProduct(x);
        DrGePoint3d from = center + x, to = center + x * std::cos(sweep) + y * std::sin(sweep);
        if (type == kDrGiArcChord)
            s_.segment(to, from);
        if (type == kDrGiArcSector) {
            s_.segment(to, center);
            s_.segment(center, from);
        }
        return false;
    }
    bool polyline(std::uint32_t count, const DrGePoint3d* points, const DrGeVector3d*,
                  std::intptr_t) const override
    {
        s_.path(count, points, false);
        return false;
    }
    bool polygon(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.path(count, points, true);
        return false;
    }
    bool mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
              const DrGiEdgeData*, const DrGiFaceData*, const DrGiVertexData*, bool) const override
    {
        for (std::uint32_t r = 0; points && r < rows; ++r)
            s_.path(columns, points + size_t(r) * columns, false);
        for (std::uint32_t c = 0; points && c < columns; ++c)
            for (std::uint32_t r = 1; r < rows; ++r)
                s_.segment(points[size_t(r - 1) * columns + c], points[size_t(r) * columns + c]);
        return false;
    }
    bool shell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t size,
               const std::int32_t* faces, const DrGiEdgeData*, const DrGiFaceData*,
               const DrGiVertexData*, const resbuf*, bool) const override
    {
        // Each face: its vertex count (negative for a hole), then its vertex indices.
        for (std::uint32_t at = 0; points && faces && at < size;) {
            std::uint32_t n = std::uint32_t(std::abs(faces[at++]));
            if (n > size - at)
                break;
            std::vector<DrGePoint3d> face;
            for (std::uint32_t i = 0; i < n; ++i)
                if (faces[at + i] >= 0 && std::uint32_t(faces[at + i]) < count)
                    face.push_back(points[faces[at + i]]);
            s_.path(std::uint32_t(face.size()), face.data(), true);
            at += n;
        }
        return false;
    }
    // Text is not drawn as glyphs: the display shows no text.
    bool text(const DrGePoint3d&, const DrGeVector3d&, const DrGeVector3d&, const char*,
              std::int32_t, bool, const DrGiTextStyle&) const override { return false; }
    bool text(const DrGePoint3d&, const DrGeVector3d&, const DrGeVector3d&, double, double,
              double, const char*) const override { return false; }
    // Infinite lines are drawn across the whole drawing's reach.
    bool xline(const DrGePoint3d& a, const DrGePoint3d& b) const override
    {
        DrGeVector3d d = (b - a).normal() * 1e6;
        s_.segment(a - d, a + d);
        return false;
    }
    bool ray(const DrGePoint3d& a, const DrGePoint3d& b) const override
    {
        s_.segment(a, a + (b - a).normal() * 1e6);
        return false;
    }
    // The polyline's segments from the first one asked for (0 segments: to the end).
    bool pline(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t segments) const override
    {
        const unsigned n = polyline.numVerts();
        const unsigned total = n < 2 ? 0 : polyline.isClosed() ? n : n - 1;
        const unsigned last = segments == 0 ? total : std::min<unsigned>(total, from + segments);
        for (unsigned i = from; i < last; ++i) {
            DrGeLineSeg3d line;
            DrGeCircArc3d arc;
            if (polyline.getLineSegAt(i, line) == Drft::eOk) {
                s_.segment(line.startPoint(), line.endPoint());
            } else if (polyline.getArcSegAt(i, arc) == Drft::eOk) {
                DrArray<DrGePoint3d> points;
                arc.getSamplePoints(kArcSegments + 1, points);
                s_.path(std::uint32_t(points.length()), points.asArrayPtr(), false);
            }
        }
        return false;
    }
    bool draw(DrGiDrawable* drawable) const override;
    bool pushClipBoundary(DrGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}

protected:
    Scene& s_;
};

class WorldGeometry final : public Geometry<DrGiWorldGeometry> {
public:
    using Geometry::Geometry;
    void setExtents(DrGePoint3d*) const override {}
    void setModelToWorldTransform(const DrGeMatrix3d&) override {}
};

class ViewportGeometry final : public Geometry<DrGiViewportGeometry> {
public:
    using Geometry::Geometry;
    bool polylineEye(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.eyePath(count, points, false);
        return false;
    }
    bool polygonEye(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.eyePath(count, points, true);
        return false;
    }
    // Device-space drawing has no device before the picture's size is known: not shown.
    bool polylineDc(std::uint32_t, const DrGePoint3d*) const override { return false; }
    bool polygonDc(std::uint32_t, const DrGePoint3d*) const override { return false; }
    bool rasterImageDc(const DrGePoint3d&, const DrGeVector3d&, const DrGeVector3d&,
                       const DrGeMatrix2d& pixelToDc, DrDbObjectId entityId, DrGiImageOrg,
                       std::uint32_t, std::uint32_t, std::int16_t, bool, DrGiImageSource,
                       const DrGeVector3d&, DrGiImageOrg, const DrGeMatrix2d&,
                       std::uint32_t imageWidth, std::uint32_t imageHeight) const override
    {
        if (imageWidth == 0 || imageHeight == 0 || pixelToDc.isSingular())
            return false;
        s_.primitives.push_back({true, {}, {pixelToDc, entityId, imageWidth, imageHeight}});
        return true;
    }
    bool ownerDrawDc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*) const override
    {
        return false;
    }
    void setModelToWorldTransform(const DrGeMatrix3d&) override {}
};

template <typename Base, typename GeometryType>
class Draw : public Base {
public:
    explicit Draw(Scene& scene) : traits_(scene), context_(scene), geometry_(scene) {}
    DrGiRegenType regenType() const override { return kDrGiStandardDisplay; }
    bool regenAbort() const override { return false; }
    DrGiSubEntityTraits& subEntityTraits() const override { return traits_; }
    DrGiGeometry* rawGeometry() const override { return &geometry_; }
    bool isDragging() const override { return false; }
    double deviation(DrGiDeviationType, const DrGePoint3d&) const override { return 0.0; }
    std::uint32_t numberOfIsolines() const override { return 4; }
    DrGiContext* context() override { return &context_; }
    Traits& traits() const { return traits_; }

protected:
    mutable Traits traits_;
    Context context_;
    mutable GeometryType geometry_;
};

class WorldDraw final : public Draw<DrGiWorldDraw, WorldGeometry> {
public:
    using Draw::Draw;
    DrGiWorldGeometry& geometry() const override { return geometry_; }
};

class ViewportDraw final : public Draw<DrGiViewportDraw, ViewportGeometry> {
public:
    explicit ViewportDraw(Scene& scene) : Draw(scene), viewport_(scene) {}
    DrGiViewport& viewport() const override { return viewport_; }
    DrGiViewportGeometry& geometry() const override { return geometry_; }
    std::uint32_t sequenceNumber() const override { return 1; }
    bool isValidId(std::uint32_t id) const override { return id == 1; }
    DrDbObjectId viewportObjectId() const override { return DrDbObjectId::kNull; }
    mutable Viewport viewport_;
};

// A layer's colour index; 7 when it cannot be read.
std::uint16_t layerColor(DrDbObjectId layer)
{
    DrDbObject* object = nullptr;
    if (layer.isNull() || drdbOpenDrDbObject(object, layer, DrDbLayerTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
        return 7;
    const auto index = std::uint16_t(static_cast<DrDbLayerTableRecord*>(object)->colorIndex());
    object->close();
    return index;
}

// Entities on layers that are off or frozen are not shown; a layer that cannot be read
// hides nothing.
bool layerShown(DrDbObjectId layer)
{
    DrDbObject* object = nullptr;
    if (layer.isNull() || drdbOpenDrDbObject(object, layer, DrDbLayerTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
        return true;
    const auto* record = static_cast<DrDbLayerTableRecord*>(object);
    const bool shown = !record->isOff() && !record->isFrozen();
    object->close();
    return shown;
}

// The colour index shown for an index: by block (0) and none (257) take the enclosing
// reference's, by layer (256) the layer's.
std::uint16_t resolvedIndex(std::uint16_t index, DrDbObjectId layer, std::uint16_t byBlock)
{
    if (index == 0 || index == 257)
        return byBlock;
    if (index == 256)
        return layerColor(layer);
    return index;
}

// A block reference the drawing's own class draws: its contents are walked by the display.
DrDbBlockReference* plainReference(DrGiDrawable* drawable)
{
    auto* reference = dynamic_cast<DrDbBlockReference*>(drawable);
    return reference && reference->isA() == DrDbBlockReference::desc() && reference->isDatabaseResident() ? reference
                                                                                                         : nullptr;
}

// What the walk draws, handed on entity by entity: what each drew, once it is closed again.
using Take = std::function<void(std::vector<Primitive>&)>;

struct Drawer {
    Scene scene;
    WorldDraw world{scene};
    ViewportDraw viewport{scene};
    Take take;

    // What was drawn since the last hand-over goes on to take.
    void handOn()
    {
        if (scene.primitives.empty())
            return;
        take(scene.primitives);
        scene.primitives.clear();
    }

    // As the host draws every drawable: its traits first, world drawing, then viewport
    // drawing when world drawing asks for it. Traits and transforms set inside are undone.
    void play(DrGiDrawable* drawable)
    {
        auto* entity = dynamic_cast<DrDbEntity*>(drawable);
        if (entity && !layerShown(entity->layerId()))
            return;
        if (DrDbBlockReference* reference = plainReference(drawable)) {
            drawReference(reference);
            return;
        }
        Mark mark = begin(drawable, entity);
        if (!drawable->worldDraw(&world))
            drawable->viewportDraw(&viewport);
        end(mark);
    }

private:
    // What a drawable starts from, put back when it is done. What was drawn and the
    // transforms stay out of the copy: a drawable only adds to them, and the transforms it
    // pushed are cut back.
    struct Mark {
        Scene state;
        std::size_t transforms, held;
    };
    Mark begin(DrGiDrawable* drawable, DrDbEntity* entity)
    {
        std::vector<Primitive> drawn = std::move(scene.primitives);
        std::vector<DrGeMatrix3d> transforms = std::move(scene.transforms);
        Mark mark{scene, transforms.size(), scene.transformsHeld};
        scene.primitives = std::move(drawn);
        scene.transforms = std::move(transforms);
        scene.transformsHeld = scene.transforms.size();
        if (entity) {
            // What by block means inside this entity (a reference's contents): its own colour
            // as it shows here.
            scene.byBlock = resolvedIndex(entity->colorIndex(), entity->layerId(), mark.state.byBlock);
            world.traits().setupForEntity(entity);
        }
        drawable->setAttributes(&world.traits());
        return mark;
    }
    void end(Mark& mark)
    {
        std::vector<Primitive> drawn = std::move(scene.primitives);
        std::vector<DrGeMatrix3d> transforms = std::move(scene.transforms);
        transforms.resize(mark.transforms);
        scene = std::move(mark.state);
        scene.primitives = std::move(drawn);
        scene.transforms = std::move(transforms);
        scene.transformsHeld = mark.held;
    }

    // A reference being drawn: open for read (by the walk, unless it is the first), its
    // block's entities still to draw (none when the block is not drawn).
    struct Frame {
        DrDbBlockReference* reference;
        bool opened;
        Mark mark;
        DrDbObjectId block;
        std::unique_ptr<DrDbBlockTableRecordIterator> contents;
    };
    // The blocks whose contents are being drawn: a block met again inside itself is not
    // drawn again.
    std::set<DrDbObjectId> blocksDrawn_;

    // A reference draws as its class draws it: the entities of its block (of the drawing an
    // external reference stands for, the model space; nothing while it is unresolved)
    // through its transform, then its attributes in world coordinates. The references among
    // those entities are walked here rather than drawn by their class, which would draw the
    // next inside this one: a frame a reference, however deep the blocks nest.
    void drawReference(DrDbBlockReference* outermost)
    {
        std::vector<Frame> frames;
        enter(outermost, false, frames);
        while (!frames.empty()) {
            DrDbBlockTableRecordIterator* contents = frames.back().contents.get();
            if (!contents || contents->done()) {
                leave(frames);
                continue;
            }
            DrDbEntity* entity = nullptr;
            const bool opened = contents->getEntity(entity, DrDb::kForRead) == Drft::eOk;
            contents->step();
            if (!opened)
                continue;  // an entity that cannot be opened is not drawn
            if (DrDbBlockReference* reference = plainReference(entity); reference && layerShown(entity->layerId())) {
                enter(reference, true, frames);
                continue;
            }
            play(entity);
            entity->close();
            handOn();
        }
    }
    void enter(DrDbBlockReference* reference, bool opened, std::vector<Frame>& frames)
    {
        Frame frame{reference, opened, begin(reference, reference), reference->blockTableRecord(), nullptr};
        DrDbObject* object = nullptr;
        if (!blocksDrawn_.count(frame.block) && !frame.block.isNull() &&
            drdbOpenDrDbObject(object, frame.block, DrDbBlockTableRecord::desc(), DrDb::kForRead) == Drft::eOk) {
            frame.contents.reset(static_cast<DrDbBlockTableRecord*>(object)->newShownIterator());
            object->close();
            if (frame.contents) {
                blocksDrawn_.insert(frame.block);
                world.geometry().pushModelTransform(reference->blockTransform());
            }
        }
        frames.push_back(std::move(frame));
    }
    void leave(std::vector<Frame>& frames)
    {
        Frame& frame = frames.back();
        if (frame.contents) {
            world.geometry().popModelTransform();
            blocksDrawn_.erase(frame.block);
        }
        for (DrDbObjectId id : frame.reference->ownedIds()) {
            DrDbObject* attribute = nullptr;
            if (!id.isErased() && drdbOpenDrDbObject(attribute, id, DrDb::kForRead) == Drft::eOk) {
                play(attribute);
                attribute->close();
                handOn();
            }
        }
        end(frame.mark);
        if (frame.opened)
            frame.reference->close();
        frames.pop_back();
    }
};

Drawer* g_drawer = nullptr;

template <typename Base>
bool Geometry<Base>::draw(DrGiDrawable* drawable) const
{
    if (!drawable || !g_drawer)
        return false;
    g_drawer->play(drawable);
    return false;
}

std::uint32_t colorOf(const Segment& segment)
{
    if (segment.rgb >= 0)
        return std::uint32_t(segment.rgb);
    const int index = resolvedIndex(segment.color, segment.layer, segment.byBlock);
    // Colour 7 is the one that shows against the background: black on white.
    if (index == 7)
        return 0x000000;
    const std::uint32_t* palette = s_pServices ? s_pServices->colorPalette() : nullptr;
    return palette && index > 0 && index < 256 ? palette[index] : 0x000000;
}

// Drawing coordinates to device pixels.
DrGeMatrix2d deviceTransform(double minX, double maxY, double scale)
{
    DrGeMatrix2d m;
    m.entry[0][0] = scale;
    m.entry[0][2] = -minX * scale - 0.5;
    m.entry[1][1] = -scale;
    m.entry[1][2] = maxY * scale - 0.5;
    return m;
}

DrGePoint2d apply(const DrGeMatrix2d& m, double x, double y)
{
    return {m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][2],
            m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][2]};
}

int bytesPerPixel(DrGiImageOrg organization) { return isPackedOrg(organization) ? 3 : 4; }

// Where red, green, blue and alpha sit in a pixel of the organisation (alpha -1: opaque).
void channelOrder(DrGiImageOrg organization, int (&at)[4])
{
    static const int orders[6][4] = {
        {0, 1, 2, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {3, 2, 1, 0}, {2, 1, 0, -1}, {0, 1, 2, -1}};
    const int i = organization - kDrGiRGBA;
    std::copy(orders[i], orders[i] + 4, at);
}

// The picture's pixels of the rectangle, as rows of the packed organisation, for an image
// to be laid into: the request names them as its buffer, rows top first.
void underImage(const Canvas& canvas, int left, int top, int width, int height, DrGiImageOrg organization,
                std::vector<std::uint8_t>& under, DrGiRequestScanLines& request)
{
    int at[4];
    channelOrder(organization, at);
    const std::int64_t rowBytes = (3 * std::int64_t(width) + 3) / 4 * 4;
    under.assign(size_t(rowBytes) * size_t(height), 0);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const std::uint8_t* p = &canvas.rgb[(size_t(top + j - canvas.top) * size_t(canvas.width) + size_t(left + i)) * 3];
            std::uint8_t* q = &under[size_t(j) * size_t(rowBytes) + size_t(i) * 3];
            for (int c = 0; c < 3; ++c)
                q[at[c]] = p[c];
        }
    request.bufferRowBytes = std::int32_t(rowBytes);
    request.bufferRows = height;
}

// The rows the image was laid into, back over the picture where the image covers it.
void takeBack(Canvas& canvas, int left, int top, int width, int height, const DrGiRequestScanLines& request,
              const Cover& cover)
{
    int at[4];
    channelOrder(request.organization, at);
    const auto* rows = static_cast<const std::uint8_t*>(request.buffer);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (cover.covers(left + i, top + j)) {
                const std::uint8_t* q = rows + size_t(j) * size_t(request.bufferRowBytes) + size_t(i) * 3;
                canvas.blend(left + i, top + j, q[at[0]], q[at[1]], q[at[2]], 255);
            }
}

// Whether the image covers a pixel of the rectangle.
bool coversAny(const Cover& cover, int left, int top, int width, int height)
{
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (cover.covers(left + i, top + j))
                return true;
    return false;
}

void drawImage(Canvas& canvas, const DrGeMatrix2d& toDevice, const ImageCall& image,
               const DisplayOptions& options, ScanLineSource* source, DisplayResult& result)
{
    // Counted in the band that shows the image's top row.
    bool firstBand = false;
    DrGeMatrix2d pixelToDevice = toDevice * image.pixelToEye;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    const double w = image.width, h = image.height;
    for (auto [px, py] : {std::pair{-0.5, -0.5}, {w - 0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}}) {
        DrGePoint2d d = apply(pixelToDevice, px, py);
        minX = std::min(minX, d.x), maxX = std::max(maxX, d.x);
        minY = std::min(minY, d.y), maxY = std::max(maxY, d.y);
    }
    // The device pixels whose centres the image covers, within the picture.
    const double eps = 1e-9;
    const double x0 = std::max(0.0, std::ceil(minX - eps)), y0 = std::max(double(canvas.top), std::ceil(minY - eps));
    const double x1 = std::min(double(canvas.width), std::ceil(maxX - eps));
    const double y1 = std::min(double(canvas.top) + canvas.height, std::ceil(maxY - eps));
    if (!source || x1 <= x0 || y1 <= y0)
        return;
    const int left = int(x0), top = int(y0), width = int(x1 - x0), height = int(y1 - y0);
    firstBand = canvas.top == 0 || y0 == std::ceil(minY - eps);

    DrGiRequestScanLines request;
    request.pixelMinX = 0;
    request.pixelMinY = 0;
    request.pixelMaxX = width - 1;
    request.pixelMaxY = height - 1;
    // The region is the request's own grid, onto which the transform below already takes
    // the image.
    request.regionLowerLeft = {-0.5, height - 0.5};
    request.regionUpperRight = {width - 0.5, -0.5};
    request.imageId = reinterpret_cast<void*>(std::uintptr_t(image.entity.serial()));
    request.organization = options.organization;
    request.orientation = kDrGiXLeftToRightTopFirst;
    // The display's bits per pixel: 32, or 24 for the packed organisations.
    request.paletteBits = std::int16_t(8 * bytesPerPixel(options.organization));
    request.background = 0xFFFFFF;
    request.fillIndex = 0xFFFFFF;
    request.foreground = 0x000000;
    request.requestScale = 1.0;
    request.requestTransform = DrGeMatrix2d::translation({-x0, -y0}) * pixelToDevice;
    request.deliveryMode = options.engine ? 1 : 0;
    // Packed rows carry no alpha: the image is laid into the picture's own pixels, which
    // the renderers leave showing where the image is transparent or clipped, as a host
    // without alpha in its rows has them drawn.
    std::vector<std::uint8_t> under;
    if (isPackedOrg(options.organization)) {
        underImage(canvas, left, top, width, height, options.organization, under, request);
        request.buffer = under.data();
    }

    DrGiSentScanLines* answer = source->getScanLines(image.entity, request);
    // Rows that found no memory are no fault of the image: the display cannot go on, and
    // planora ends saying so, as where any other step of a command runs out.
    if (answer && answer->status == Drft::eOutOfMemory) {
        source->freeScanLines(image.entity, answer);
        throw std::bad_alloc();
    }
    std::string error;
    // A clip boundary that leaves nothing of the image in view: done, with nothing to lay.
    const bool laidInto = request.buffer != nullptr;
    const bool empty = answer && answer->status == 0 && !answer->failed && !answer->cancelled && !answer->pixelBuffer;
    Cover cover;
    cover.whole = false;
    cover.deviceToPixel = pixelToDevice.inverse();
    cover.width = w;
    cover.height = h;
    if (laidInto && empty)
        takeBack(canvas, left, top, width, height, request, cover);
    if (empty || composite(canvas, left, top, request, answer, error, cover)) {
        if (firstBand)
            ++result.imagesDrawn;
    } else if (!coversAny(cover, left, top, width, height)) {
        // The window meets the box around a turned image but none of its pixels: there
        // was nothing of it to show, and no rows to make.
    } else if (std::none_of(result.frameOnly.begin(), result.frameOnly.end(),
                            [&](const DisplayResult::FrameOnly& f) { return f.entity == image.entity; })) {
        // A picture drawn in bands asks an image once a band: each refusal is told once.
        result.frameOnly.push_back({image.entity, error});
    }
    if (answer)
        source->freeScanLines(image.entity, answer);
}

}  // namespace

Canvas::Canvas(int w, int h, int firstRow, int pictureRows)
    : width(w), height(h), top(firstRow), pictureHeight(pictureRows), rgb(size_t(w) * size_t(h) * 3, 0xFF)
{
}

void Canvas::blend(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    if (x < 0 || y < top || x >= width || y - top >= height)
        return;
    std::uint8_t* p = &rgb[(size_t(y - top) * size_t(width) + size_t(x)) * 3];
    const std::uint8_t in[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        p[c] = std::uint8_t((in[c] * a + p[c] * (255 - a) + 127) / 255);
}

void Canvas::line(double x0, double y0, double x1, double y1, std::uint32_t color)
{
    // An end that is no number (an overflowed placement) is nowhere: there is no line.
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1))
        return;
    // Far-reaching lines are cut to a band around the picture before they are stepped.
    const double limit = 4.0 * (width + pictureHeight) + 16;
    auto clampTo = [&](double v) { return std::clamp(v, -limit, limit); };
    // Ends halfway between pixels go to the pixel further from the picture's centre, so a
    // frame along pixel edges lies outside what it frames on every side.
    auto pixel = [&](double v, double centre) {
        v = clampTo(v);
        return long(v < centre ? std::ceil(v - 0.5) : std::floor(v + 0.5));
    };
    const double cx = (width - 1) / 2.0, cy = (pictureHeight - 1) / 2.0;
    long ix0 = pixel(x0, cx), iy0 = pixel(y0, cy);
    long ix1 = pixel(x1, cx), iy1 = pixel(y1, cy);
    const long dx = std::labs(ix1 - ix0), dy = -std::labs(iy1 - iy0);
    const long sx = ix0 < ix1 ? 1 : -1, sy = iy0 < iy1 ? 1 : -1;
    long error = dx + dy;
    const auto r = std::uint8_t(color >> 16), g = std::uint8_t(color >> 8), b = std::uint8_t(color);
    for (;;) {
        blend(int(ix0), int(iy0), r, g, b, 255);
        if (ix0 == ix1 && iy0 == iy1)
            break;
        long e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            ix0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            iy0 += sy;
        }
    }
}

bool Cover::covers(int x, int y) const
{
    if (whole)
        return true;
    const DrGePoint2d p = apply(deviceToPixel, x, y);
    // Half-open on the far edges, as pixels are, so two images that share an edge share no
    // pixel; within rounding noise of an edge a centre counts as on it.
    const double eps = 1e-9;
    return p.x >= -0.5 - eps && p.y >= -0.5 - eps && p.x < width - 0.5 - eps && p.y < height - 0.5 - eps;
}

bool composite(Canvas& canvas, int x0, int y0, const DrGiRequestScanLines& request,
               const DrGiSentScanLines* answer, std::string& error, const Cover& cover)
{
    if (!answer) {
        error = "no answer";
        return false;
    }
    if (answer->status != 0 || answer->failed || answer->cancelled || !answer->pixelBuffer) {
        error = "no rows (status " + std::to_string(answer->status) + ")";
        return false;
    }
    if (request.organization < kDrGiRGBA || request.organization > kDrGiRGB) {
        error = "organisation " + std::to_string(request.organization) + " is not shown";
        return false;
    }
    const std::int64_t width = std::int64_t(request.pixelMaxX) - request.pixelMinX + 1;
    const std::int64_t rows = std::int64_t(request.pixelMaxY) - request.pixelMinY + 1;
    const int bpp = bytesPerPixel(request.organization);
    if (width <= 0 || rows <= 0 || answer->rowBytes < width * bpp) {
        error = "row bytes " + std::to_string(answer->rowBytes) + " do not hold " +
                std::to_string(width) + " pixels";
        return false;
    }
    if (std::int64_t(answer->bufferBytes) < std::int64_t(answer->rowBytes) * rows) {
        error = "buffer of " + std::to_string(answer->bufferBytes) + " bytes does not hold " +
                std::to_string(rows) + " rows of " + std::to_string(answer->rowBytes);
        return false;
    }
    int at[4];
    channelOrder(request.organization, at);
    for (std::int64_t j = 0; j < rows; ++j) {
        const std::uint8_t* row = answer->pixelBuffer + j * answer->rowBytes;
        for (std::int64_t i = 0; i < width; ++i) {
            if (!cover.covers(x0 + int(i), y0 + int(j)))
                continue;
            const std::uint8_t* p = row + i * bpp;
            canvas.blend(x0 + int(i), y0 + int(j), p[at[0]], p[at[1]], p[at[2]], at[3] < 0 ? 255 : p[at[3]]);
        }
    }
    return true;
}

namespace {

// Walks the model space as the host draws it, handing on what each entity drew; false (error
// set) when the model space cannot be read. Images shown that drew no pixels of their own
// drew their frame only: they are added to notDrawn.
bool walkModelSpace(DrDbDatabase* db, const Take& take, std::vector<DisplayResult::FrameOnly>& notDrawn,
                    std::string& error)
{
    DrDbBlockTable* blocks = nullptr;
    if (db->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk) {
        error = "the drawing's blocks cannot be read";
        return false;
    }
    DrDbSymbolTableRecord* record = nullptr;
    Drft::ErrorStatus status = blocks->getAt(kDrDbModelSpace, record, DrDb::kForRead);
    blocks->close();
    if (status != Drft::eOk) {
        error = "the drawing has no model space";
        return false;
    }
    auto* space = static_cast<DrDbBlockTableRecord*>(record);
    Drawer drawer;
    drawer.scene.db = db;
    drawer.take = take;
    Drawer* outer = g_drawer;
    g_drawer = &drawer;
    DrDbBlockTableRecordIterator* it = nullptr;
    if (space->newIterator(it) == Drft::eOk) {
        for (; !it->done(); it->step()) {
            DrDbEntity* entity = nullptr;
            if (it->getEntity(entity, DrDb::kForRead) != Drft::eOk)
                continue;
            drawer.play(entity);
            auto* image = dynamic_cast<DrDbRasterImage*>(entity);
            if (image && image->isSetDisplayOpt(DrDbRasterImage::kShow) &&
                std::none_of(drawer.scene.primitives.begin(), drawer.scene.primitives.end(),
                             [](const Primitive& p) { return p.isImage; }))
                notDrawn.push_back({entity->objectId(), kNotDrawn});
            entity->close();
            drawer.handOn();
        }
        delete it;
    }
    space->close();
    g_drawer = outer;
    return true;
}

// The extents of what was drawn, in drawing coordinates: lines reaching far out (rays and
// infinite lines) count only with their ends near the drawing.
struct Extents {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;

    void grow(double x, double y)
    {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    void add(const Primitive& p)
    {
        if (!p.isImage) {
            if (std::fabs(p.segment.a.x) < 1e5 && std::fabs(p.segment.a.y) < 1e5)
                grow(p.segment.a.x, p.segment.a.y);
            if (std::fabs(p.segment.b.x) < 1e5 && std::fabs(p.segment.b.y) < 1e5)
                grow(p.segment.b.x, p.segment.b.y);
            return;
        }
        const double w = p.image.width, h = p.image.height;
        for (auto [px, py] : {std::pair{-0.5, -0.5}, {w - 0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}}) {
            DrGePoint2d e = apply(p.image.pixelToEye, px, py);
            grow(e.x, e.y);
        }
    }
};

// Lays what was drawn over the band, in the order it was drawn.
void drawOver(Canvas& band, const std::vector<Primitive>& drawn, const DrGeMatrix2d& toDevice,
              const DisplayOptions& options, ScanLineSource* source, DisplayResult& result)
{
    for (const Primitive& p : drawn) {
        if (p.isImage) {
            drawImage(band, toDevice, p.image, options, source, result);
            continue;
        }
        DrGePoint2d a = apply(toDevice, p.segment.a.x, p.segment.a.y);
        DrGePoint2d b = apply(toDevice, p.segment.b.x, p.segment.b.y);
        band.line(a.x, a.y, b.x, b.y, colorOf(p.segment));
    }
}

}  // namespace

DisplayResult display(DrDbDatabase* db, const DisplayOptions& options, ScanLineSource* source)
{
    DisplayResult result;
    if (!db) {
        result.error = "no drawing";
        return result;
    }
    if (!(options.scale > 0) || !std::isfinite(options.scale)) {
        result.error = "the scale must be a positive number";
        return result;
    }
    if (options.organization < kDrGiRGBA || options.organization > kDrGiRGB) {
        result.error = "ORG must be 3 to 8";
        return result;
    }
    // The first walk finds what the picture shows. What was drawn is kept for the bands while
    // it takes no more than a band does; past that each band walks the drawing again, so that
    // the display's memory does not grow with the drawing's count of entities drawn.
    Extents drawn;
    std::vector<Primitive> kept;
    bool keeping = true;
    const auto most = std::size_t(std::max<std::int64_t>(options.bandBytes, 0)) / sizeof(Primitive);
    const Take keep = [&](std::vector<Primitive>& primitives) {
        for (const Primitive& p : primitives)
            drawn.add(p);
        const std::size_t needed = kept.size() + primitives.size();
        if (keeping && needed > most) {
            keeping = false;
            std::vector<Primitive>().swap(kept);
        }
        if (!keeping)
            return;
        // Grown by hand: what is kept never takes room for more than the most it may keep.
        if (needed > kept.capacity())
            kept.reserve(std::min(most, std::max(needed, 2 * kept.capacity())));
        kept.insert(kept.end(), primitives.begin(), primitives.end());
    };
    if (!walkModelSpace(db, keep, result.frameOnly, result.error))
        return result;

    // The window: as given, or the extents of what was drawn.
    Extents window = drawn;
    if (options.window) {
        const auto& w = *options.window;
        window = Extents();
        window.grow(w[0], w[1]);
        window.grow(w[2], w[3]);
    }
    double minX = window.minX, minY = window.minY, maxX = window.maxX, maxY = window.maxY;
    if (minX > maxX) {
        minX = minY = 0.0;
        maxX = maxY = 0.0;
    }
    // Drawn extents get a margin of one device pixel, so lines along their edges show.
    if (!options.window) {
        const double margin = 1.0 / options.scale;
        minX -= margin, minY -= margin, maxX += margin, maxY += margin;
    }
    const double pixelsX = std::ceil((maxX - minX) * options.scale - 1e-9);
    const double pixelsY = std::ceil((maxY - minY) * options.scale - 1e-9);
    constexpr double kMaxSide = 32768.0;
    if (pixelsX > kMaxSide || pixelsY > kMaxSide) {
        result.error = "the picture would be larger than 32768 pixels a side";
        return result;
    }
    const int width = std::max(1, int(pixelsX)), height = std::max(1, int(pixelsY));
    PngStream png;
    result.error = png.open(options.output, width, height);
    if (!result.error.empty())
        return result;
    const int bandRows = int(std::clamp<std::int64_t>(options.bandBytes / (3 * std::int64_t(width)), 1, height));
    const DrGeMatrix2d toDevice = deviceTransform(minX, maxY, options.scale);
    // The raster engine keeps what it read of an image for every request of the picture: an
    // image drawn many times, in every band, is read once.
    const QrDisplayRun engineDisplay;
    for (int top = 0; top < height && result.error.empty(); top += bandRows) {
        Canvas band(width, std::min(bandRows, height - top), top, height);
        // What a walk again finds drawn as frames only, the first walk told already.
        std::vector<DisplayResult::FrameOnly> toldAlready;
        if (keeping)
            drawOver(band, kept, toDevice, options, source, result);
        else if (!walkModelSpace(
                     db,
                     [&](std::vector<Primitive>& primitives) {
                         drawOver(band, primitives, toDevice, options, source, result);
                     },
                     toldAlready, result.error))
            break;
        result.error = png.write(band);
    }
    if (result.error.empty())
        result.error = png.finish();
    result.width = width;
    result.height = height;
    result.ok = result.error.empty();
    return result;
}
