/*
 * Stands in for the host's graphics system by appending drawing calls to one shared log instead of
 * rendering them. Trait setters change the traits in force, and each log entry takes its own copy
 * of them, so later changes leave earlier entries alone. The world and viewport draw objects refer
 * to the same log, which puts their output in a single sequence. A drawable is played by handing
 * it the traits object and then the draw objects, and a geometry's draw can nest this. The
 * RecordingDraw constructor must connect the log back to the draw objects before a drawable is
 * played.
 */
#include "host/testkit/recording_draw.h"

#include <cstring>

using hosttest::GiCall;
using hosttest::GiTraits;

namespace {

// What the draw objects share: the log, the traits and transforms in force, the answers.
struct Log {
    // Null when the test gives no database; Context::database hands it out as it is.
    DrDbDatabase* db = nullptr;
    std::vector<GiCall> calls;
    GiTraits traits;
    // The model-to-world stack, with the transform in force last. It starts with one matrix that
    // popModelTransform does not remove, so back() is valid at all times.
    std::vector<DrGeMatrix3d> transforms{DrGeMatrix3d()};
    // Serves as both the model-to-eye and the world-to-eye matrix; the transform stack has no
    // effect on it.
    DrGeMatrix3d modelToEye;
    bool regenAbort = false, dragging = false, perspective = false;
    DrGiRegenType regenType = kDrGiStandardDisplay;
    // Counts setter calls, including those that set the value already in force. Neither play nor
    // clear puts it back.
    int traitSets = 0;
    // These three pointers lead back to the draw objects that refer to this log. They are null
    // until the RecordingDraw constructor fills them, and play relies on them.
    DrGiWorldDraw* world = nullptr;
    DrGiViewportDraw* viewport = nullptr;
    DrGiDrawableTraits* drawableTraits = nullptr;

    // As the host draws a drawable given to a geometry: its attributes, world drawing, then
    // viewport drawing when world drawing asks for it; the traits it set are undone after.
    void play(DrGiDrawable* drawable)
    {
        // Each level of a nested play has its own copy. If the colour is 256, an outer drawable
        // sets 1 and an inner one sets 2, the colour returns to 1 after the inner play and to 256
        // after the outer one.
        const GiTraits saved = traits;
        drawable->setAttributes(drawableTraits);
        // Traits set by setAttributes or worldDraw are still in force when viewportDraw runs,
        // since they are put back only after both.
        if (!drawable->worldDraw(world))
            drawable->viewportDraw(viewport);
        // Assigned directly rather than through the setters, so the restore does not add to
        // traitSets. Transforms are not saved here: a drawable has to pop what it pushes.
        traits = saved;
    }

    // The returned reference points into the vector and holds only until the next call is logged,
    // so callers fill in text or image at once.
    GiCall& log(const char* call, std::vector<DrGePoint3d> points = {}, std::vector<double> values = {})
    {
        // The traits are copied at this moment. The two empty braces are the text and the image,
        // which most calls leave empty; the order must match the members of GiCall.
        calls.push_back({call, traits, std::move(points), std::move(values), {}, {}});
        return calls.back();
    }
};

using State = Log;

std::vector<DrGePoint3d> pointsOf(std::uint32_t count, const DrGePoint3d* points)
{
    // A null pointer gives an empty list whatever the count says; otherwise count points must be
    // readable.
    return points ? std::vector<DrGePoint3d>(points, points + count) : std::vector<DrGePoint3d>();
}

// Both draw objects have their own instance, but all instances edit the one set of traits in the
// log, so a trait set through the world draw also applies to viewport calls.
class Traits final : public DrGiDrawableTraits {
public:
    explicit Traits(State& state) : s_(state) {}
    // The index colour and the true colour are kept apart: setting one leaves the other at its
    // earlier value, and a logged call shows both.
    void setColor(std::uint16_t color) override { ++s_.traitSets, s_.traits.color = color; }
    void setTrueColor(const DrCmEntityColor& color) override { ++s_.traitSets, s_.traits.trueColor = color; }
    void setLayer(DrDbObjectId layer) override { ++s_.traitSets, s_.traits.layer = layer; }
    void setLineType(DrDbObjectId linetype) override { ++s_.traitSets, s_.traits.linetype = linetype; }
    // The marker has no getter in this class; a test reads it from the traits of a logged call.
    void setSelectionMarker(std::intptr_t marker) override { ++s_.traitSets, s_.traits.selectionMarker = marker; }
    void setFillType(DrGiFillType type) override { ++s_.traitSets, s_.traits.fillType = type; }
    void setLineWeight(DrDb::LineWeight weight) override { ++s_.traitSets, s_.traits.lineWeight = weight; }
    void setLineTypeScale(double scale) override { ++s_.traitSets, s_.traits.linetypeScale = scale; }
    void setThickness(double thickness) override { ++s_.traitSets, s_.traits.thickness = thickness; }
    std::uint16_t color() const override { return s_.traits.color; }
    DrCmEntityColor trueColor() const override { return s_.traits.trueColor; }
    DrDbObjectId layerId() const override { return s_.traits.layer; }
    DrDbObjectId lineTypeId() const override { return s_.traits.linetype; }
    DrGiFillType fillType() const override { return s_.traits.fillType; }
    DrDb::LineWeight lineWeight() const override { return s_.traits.lineWeight; }
    double lineTypeScale() const override { return s_.traits.linetypeScale; }
    double thickness() const override { return s_.traits.thickness; }

private:
    State& s_;
};

class Context final : public DrGiContext {
public:
    explicit Context(State& state) : s_(state) {}
    bool isPsOut() const override { return false; }
    bool isPlotGeneration() const override { return false; }
    DrDbDatabase* database() const override { return s_.db; }
    bool isBoundaryClipping() const override { return false; }

private:
    State& s_;
};

// Only the transforms and the perspective flag follow what the test sets; the remaining answers
// are constants, so they do not move with setModelToEye.
class Viewport final : public DrGiViewport {
public:
    explicit Viewport(State& state) : s_(state) {}
    void getModelToEyeTransform(DrGeMatrix3d& m) const override { m = s_.modelToEye; }
    // Inverted anew at each query, so a matrix set between two queries shows in the next one.
    void getEyeToModelTransform(DrGeMatrix3d& m) const override { m = s_.modelToEye.inverse(); }
    void getWorldToEyeTransform(DrGeMatrix3d& m) const override { m = s_.modelToEye; }
    void getEyeToWorldTransform(DrGeMatrix3d& m) const override { m = s_.modelToEye.inverse(); }
    bool isPerspective() const override { return s_.perspective; }
    // Answers false and leaves the point unchanged, even when isPerspective answers true.
    bool doPerspective(DrGePoint3d&) const override { return false; }
    bool doInversePerspective(DrGePoint3d&) const override { return false; }
    void getNumPixelsInUnitSquare(const DrGePoint3d&, DrGePoint2d& area, bool) const override
    {
        // One pixel per drawing unit at whatever point is asked about, so sizes computed from
        // pixels equal sizes in units.
        area.set(1.0, 1.0);
    }
    void getCameraLocation(DrGePoint3d& location) const override { location.set(0, 0, 1); }
    void getCameraTarget(DrGePoint3d& target) const override { target.set(0, 0, 0); }
    void getCameraUpVector(DrGeVector3d& up) const override { up.set(0, 1, 0); }
    std::uint32_t viewportId() const override { return 1; }
    std::int16_t drftWindowId() const override { return 1; }
    void getViewportDcCorners(DrGePoint2d& lowerLeft, DrGePoint2d& upperRight) const override
    {
        // Both corners coincide, so the viewport rectangle has zero width and height.
        lowerLeft.set(0, 0);
        upperRight.set(0, 0);
    }
    bool getFrontAndBackClipValues(bool& front, bool& back, double&, double&) const override
    {
        // The two distances are not written; a caller may read them only if it has set them
        // itself.
        front = back = false;
        return false;
    }
    double linetypeScaleMultiplier() const override { return 1.0; }
    double linetypeGenerationCriteria() const override { return 1.0; }

private:
    State& s_;
};

// The primitives both geometries share, logged as given.
template <typename Base>
class Geometry : public Base {
public:
    explicit Geometry(State& state) : s_(state) {}
    void getModelToWorldTransform(DrGeMatrix3d& m) const override { m = s_.transforms.back(); }
    void getWorldToModelTransform(DrGeMatrix3d& m) const override { m = s_.transforms.back().inverse(); }
    bool pushModelTransform(const DrGeMatrix3d& m) override
    {
        // The new matrix goes on the right of the current one: after pushing A and then B the top
        // is A * B times nothing else but the starting matrix on the left.
        s_.transforms.push_back(s_.transforms.back() * m);
        // Only the name is logged, not the matrix; a test can see its effect through
        // getModelToWorldTransform.
        s_.log("pushModelTransform");
        return true;
    }
    bool pushModelTransform(const DrGeVector3d& normal) override
    {
        s_.transforms.push_back(s_.transforms.back() * DrGeMatrix3d::planeToWorld(normal));
        s_.log("pushModelTransform", {}, {normal.x, normal.y, normal.z});
        return true;
    }
    bool popModelTransform() override
    {
        // Keeps the starting matrix. One push and two pops take the size from 2 to 1 and leave it
        // at 1, yet the extra pop is logged and answers true like the first.
        if (s_.transforms.size() > 1)
            s_.transforms.pop_back();
        s_.log("popModelTransform");
        return true;
    }
    bool circle(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c) const override
    {
        // The log tells the two circle forms apart by their contents: this one has three points
        // and no values, the other one point and four values.
        s_.log("circle", {a, b, c});
        // The answer stays false even after setRegenAbort(true); that setting shows only through
        // regenAbort.
        return false;
    }
    bool circle(const DrGePoint3d& center, double radius, const DrGeVector3d& n) const override
    {
        s_.log("circle", {center}, {radius, n.x, n.y, n.z});
        return false;
    }
    bool circularArc(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c,
                     DrGiArcType type) const override
    {
        s_.log("circularArc", {a, b, c}, {double(type)});
        return false;
    }
    bool circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& n,
                     const DrGeVector3d& start, double sweep, DrGiArcType type) const override
    {
        // Nine values: radius, normal (3), start vector (3), sweep and arc type. The three-point
        // form logs the arc type alone.
        s_.log("circularArc", {center}, {radius, n.x, n.y, n.z, start.x, start.y, start.z, sweep, double(type)});
        return false;
    }
    bool polyline(std::uint32_t count, const DrGePoint3d* points, const DrGeVector3d* n,
                  std::intptr_t marker) const override
    {
        // The marker comes first, so values has one entry without a normal and four with one.
        std::vector<double> values{double(marker)};
        if (n)
            values.insert(values.end(), {n->x, n->y, n->z});
        s_.log("polyline", pointsOf(count, points), values);
        return false;
    }
    bool polygon(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.log("polygon", pointsOf(count, points));
        return false;
    }
    bool mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
              const DrGiEdgeData*, const DrGiFaceData*, const DrGiVertexData*, bool) const override
    {
        // A mesh of 3 rows and 4 columns logs 12 points and the values 3 and 4. The edge, face and
        // vertex data are not recorded.
        s_.log("mesh", pointsOf(rows * columns, points), {double(rows), double(columns)});
        return false;
    }
    bool shell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
               const std::int32_t* faces, const DrGiEdgeData*, const DrGiFaceData*,
               const DrGiVertexData*, const resbuf*, bool) const override
    {
        std::vector<double> values;
        // The face list is copied number by number without being interpreted; a null list logs no
        // values.
        for (std::uint32_t i = 0; faces && i < faceListSize; ++i)
            values.push_back(faces[i]);
        s_.log("shell", pointsOf(count, points), values);
        return false;
    }
    bool text(const DrGePoint3d& position, const DrGeVector3d& n, const DrGeVector3d& direction,
              const char* message, std::int32_t length, bool, const DrGiTextStyle& style) const override
    {
        // Seven values here, ending with the style's text size; the overload without a style logs
        // nine, ending with height, width and oblique angle.
        GiCall& call = s_.log("text", {position}, {n.x, n.y, n.z, direction.x, direction.y, direction.z,
                                                   style.textSize()});
        // A negative length means the text runs to its terminator. Otherwise it stops at the
        // length or the terminator, whichever comes first: "ABC" gives "AB" for 2 and "ABC" for
        // 10. A null message leaves the text empty.
        if (message)
            call.text = length < 0 ? std::string(message) : std::string(message, strnlen(message, size_t(length)));
        return false;
    }
    bool text(const DrGePoint3d& position, const DrGeVector3d& n, const DrGeVector3d& direction,
              double height, double width, double oblique, const char* message) const override
    {
        GiCall& call = s_.log("text", {position}, {n.x, n.y, n.z, direction.x, direction.y, direction.z,
                                                   height, width, oblique});
        // A std::string cannot be assigned from a null pointer, so null becomes an empty text.
        call.text = message ? message : "";
        return false;
    }
    bool xline(const DrGePoint3d& a, const DrGePoint3d& b) const override
    {
        s_.log("xline", {a, b});
        return false;
    }
    bool ray(const DrGePoint3d& a, const DrGePoint3d& b) const override
    {
        s_.log("ray", {a, b});
        return false;
    }
    bool pline(const DrDbPolyline&, std::uint32_t from, std::uint32_t segments) const override
    {
        // The polyline itself is not recorded, only the range asked for.
        s_.log("pline", {}, {double(from), double(segments)});
        return false;
    }
    bool draw(DrGiDrawable* drawable) const override
    {
        // Logged before the drawable is played, so this entry precedes whatever the drawable
        // draws. It is logged for a null drawable too.
        s_.log("draw");
        if (drawable)
            s_.play(drawable);
        return false;
    }
    // Logs the boundary's clip-space-to-model and inverse block transforms, row by row.
    bool pushClipBoundary(DrGiClipBoundary* boundary) override
    {
        // Holds 32 values, or none for a null boundary. Entry [r][c] of the first matrix is at r *
        // 4 + c and that of the second is 16 further on: [1][3] is at 7 and at 23.
        std::vector<double> values;
        if (boundary)
            for (const DrGeMatrix3d* m : {&boundary->clipSpaceToModel, &boundary->inverseBlockRefTransform})
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        values.push_back(m->entry[r][c]);
        s_.log("pushClipBoundary", {}, std::move(values));
        return true;
    }
    void popClipBoundary() override { s_.log("popClipBoundary"); }

protected:
    State& s_;
};

class WorldGeometry final : public Geometry<DrGiWorldGeometry> {
public:
    using Geometry::Geometry;
    void setExtents(DrGePoint3d*) const override { s_.log("setExtents"); }
    // Logged only: the transform stack is unchanged, so getModelToWorldTransform keeps answering
    // its top.
    void setModelToWorldTransform(const DrGeMatrix3d&) override { s_.log("setModelToWorldTransform"); }
};

class ViewportGeometry final : public Geometry<DrGiViewportGeometry> {
public:
    using Geometry::Geometry;
    // Eye and Dc points are logged exactly as passed, with no transform applied.
    bool polylineEye(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.log("polylineEye", pointsOf(count, points));
        return false;
    }
    bool polygonEye(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.log("polygonEye", pointsOf(count, points));
        return false;
    }
    bool polylineDc(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.log("polylineDc", pointsOf(count, points));
        return false;
    }
    bool polygonDc(std::uint32_t count, const DrGePoint3d* points) const override
    {
        s_.log("polygonDc", pointsOf(count, points));
        return false;
    }
    bool rasterImageDc(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v,
                       const DrGeMatrix2d& pixelToDc, DrDbObjectId entityId, DrGiImageOrg organization,
                       std::uint32_t width, std::uint32_t height, std::int16_t colorDepth,
                       bool transparency, DrGiImageSource source, const DrGeVector3d& unrotatedOrigin,
                       DrGiImageOrg originalOrganization, const DrGeMatrix2d& unrotatedPixelToDc,
                       std::uint32_t unrotatedWidth, std::uint32_t unrotatedHeight) const override
    {
        GiCall& call = s_.log("rasterImageDc", {origin});
        // Filled by position, so this list must keep the member order of GiRasterImage.
        call.image = {origin, u, v, pixelToDc, entityId, organization, width, height, colorDepth,
                      transparency, source, unrotatedOrigin, originalOrganization,
                      unrotatedPixelToDc, unrotatedWidth, unrotatedHeight};
        // Answers true, unlike the other Dc calls here, which answer false.
        return true;
    }
    bool ownerDrawDc(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                     const void*) const override
    {
        s_.log("ownerDrawDc", {}, {double(l), double(t), double(r), double(b)});
        return false;
    }
    void setModelToWorldTransform(const DrGeMatrix3d&) override { s_.log("setModelToWorldTransform"); }
};

// The answers both draw objects share.
template <typename Base, typename GeometryType>
class Draw : public Base {
public:
    // Each draw object owns its traits, context and geometry objects, but all of them refer to the
    // one log passed in.
    explicit Draw(State& state) : s_(state), traits_(state), context_(state), geometry_(state) {}
    DrGiRegenType regenType() const override { return s_.regenType; }
    bool regenAbort() const override { return s_.regenAbort; }
    DrGiSubEntityTraits& subEntityTraits() const override { return traits_; }
    DrGiGeometry* rawGeometry() const override { return &geometry_; }
    bool isDragging() const override { return s_.dragging; }
    double deviation(DrGiDeviationType, const DrGePoint3d&) const override { return 0.0; }
    std::uint32_t numberOfIsolines() const override { return 4; }
    DrGiContext* context() override { return &context_; }
    DrGiDrawableTraits* traits() const { return &traits_; }

protected:
    State& s_;
    // Mutable, like the geometry, because const accessors have to hand out non-const references to
    // it.
    mutable Traits traits_;
    Context context_;
    mutable GeometryType geometry_;
};

class WorldDraw final : public Draw<DrGiWorldDraw, WorldGeometry> {
public:
    using Draw::Draw;
    // The same object rawGeometry returns, under its world geometry type.
    DrGiWorldGeometry& geometry() const override { return geometry_; }
};

class ViewportDraw final : public Draw<DrGiViewportDraw, ViewportGeometry> {
public:
    explicit ViewportDraw(State& state) : Draw(state), viewport_(state) {}
    DrGiViewport& viewport() const override { return viewport_; }
    DrGiViewportGeometry& geometry() const override { return geometry_; }
    std::uint32_t sequenceNumber() const override { return 1; }
    // Accepts only 1, the number Viewport::viewportId answers.
    bool isValidId(std::uint32_t id) const override { return id == 1; }
    DrDbObjectId viewportObjectId() const override { return DrDbObjectId::kNull; }

private:
    mutable Viewport viewport_;
};

}  // namespace

// Not the State used in the classes above, which is another name for Log; this one holds the log
// together with its draw objects.
struct hosttest::RecordingDraw::State {
    // Must stay the first member: it is then constructed before the draw objects that refer to it
    // and destroyed after them.
    Log log;
    WorldDraw world{log};
    ViewportDraw viewport{log};
};

namespace hosttest {

RecordingDraw::RecordingDraw(DrDbDatabase* db) : state_(std::make_unique<State>())
{
    state_->log.db = db;
    // These pointers stay good because State sits on the heap for the whole life of a
    // RecordingDraw, which cannot be copied.
    state_->log.world = &state_->world;
    state_->log.viewport = &state_->viewport;
    state_->log.drawableTraits = state_->world.traits();
}
// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
RecordingDraw::~RecordingDraw() = default;
DrGiWorldDraw* RecordingDraw::worldDraw() { return &state_->world; }
DrGiViewportDraw* RecordingDraw::viewportDraw() { return &state_->viewport; }

void RecordingDraw::draw(DrGiDrawable* drawable)
{
    // Unlike a geometry's draw, this logs no "draw" entry of its own; a null drawable leaves the
    // log untouched.
    if (drawable)
        state_->log.play(drawable);
}

void RecordingDraw::setRegenAbort(bool abort) { state_->log.regenAbort = abort; }
void RecordingDraw::setDragging(bool dragging) { state_->log.dragging = dragging; }
void RecordingDraw::setModelToEye(const DrGeMatrix3d& matrix) { state_->log.modelToEye = matrix; }
void RecordingDraw::setPerspective(bool perspective) { state_->log.perspective = perspective; }
void RecordingDraw::setRegenType(DrGiRegenType type) { state_->log.regenType = type; }
int RecordingDraw::traitSets() const { return state_->log.traitSets; }
// Refers to the live log: later drawing adds to it and clear empties it, so references to single
// entries do not outlast either.
const std::vector<GiCall>& RecordingDraw::calls() const { return state_->log.calls; }

std::vector<GiCall> RecordingDraw::callsNamed(const std::string& name) const
{
    // Copies the entries, so the result survives later drawing and clear.
    std::vector<GiCall> found;
    for (const GiCall& call : state_->log.calls)
        if (call.call == name)
            found.push_back(call);
    return found;
}

// Removes only the logged calls. The traits, the transform stack, the traitSets count and the
// answers set by the test carry over.
void RecordingDraw::clear() { state_->log.calls.clear(); }

}  // namespace hosttest
