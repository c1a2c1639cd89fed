/*
 * Declares the draw objects an entity is handed in place of the host's own, one for world and one
 * for viewport drawing, along with the helpers they own. An entity asks the draw object for its
 * traits and geometry, sets traits, then issues primitives. Traits and transforms are kept in the
 * streamer, which the helpers reach through a shared pointer they do not own. The viewport objects
 * can also hold a host counterpart that answers what the streamer does not. Several requests go no
 * further than this header, where they get a fixed answer or are ignored.
 */
#pragma once
// Geometry capture: the host's drawing interfaces implemented over an entity streamer, so
// whatever an entity draws arrives in the streamer as its own operations, with the
// streamer's property stacks as the current traits. Each object lives as long as the draw
// call it serves and keeps nothing of its own.
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"
#include "host/drdb/gi.h"

// A forward declaration is enough, because this header uses the streamer only through pointers;
// inline code that calls it would need the full class.
class VexiStreamDrft;

// Tells the entity which database it is drawn for, taken from the streamer, and answers no to
// plotting, PostScript output and boundary clipping, so entities take their ordinary drawing path.
class VEXI_IB_API VexiGiContext : public DrGiContext {
public:
    explicit VexiGiContext(VexiStreamDrft* streamer) : m_streamer(streamer) {}
    VEXI_DECLARE_RX_MEMBERS(VexiGiContext);
    bool isPsOut() const override { return false; }
    bool isPlotGeneration() const override { return false; }
    DrDbDatabase* database() const override;
    bool isBoundaryClipping() const override { return false; }

private:
    // Borrowed from the draw object's creator and not deleted here.
    VexiStreamDrft* m_streamer;
};

// A setter replaces the top of the matching stack through the streamer's own push, so
// BYBLOCK and BYLAYER values resolve as they do for entities.
class VEXI_IB_API VexiGiSubEntityTraits : public DrGiDrawableTraits {
public:
    explicit VexiGiSubEntityTraits(VexiStreamDrft* streamer) : m_streamer(streamer) {}
    VEXI_DECLARE_RX_MEMBERS(VexiGiSubEntityTraits);
    void setColor(std::uint16_t colorIndex) override;
    // A true colour is dropped, and the colour index in force before the call stays current.
    void setTrueColor(const DrCmEntityColor&) override {}
    void setLayer(DrDbObjectId layer) override;
    void setLineType(DrDbObjectId linetype) override;
    // Markers set this way are ignored; the one given to polyline is still forwarded.
    void setSelectionMarker(std::intptr_t) override {}
    void setFillType(DrGiFillType type) override;
    void setLineWeight(DrDb::LineWeight weight) override;
    void setLineTypeScale(double scale) override;
    // Unlike the setters above that use a stack, this one overwrites the streamer's single current
    // value.
    void setThickness(double thickness) override;
    std::uint16_t color() const override;
    // The same constant comes back whatever was set before, so an entity that saves and restores
    // its true colour through these two methods changes nothing.
    DrCmEntityColor trueColor() const override { return DrCmEntityColor(0xC2000000u); }
    DrDbObjectId layerId() const override;
    DrDbObjectId lineTypeId() const override;
    DrGiFillType fillType() const override;
    DrDb::LineWeight lineWeight() const override;
    double lineTypeScale() const override;
    double thickness() const override;

private:
    VexiStreamDrft* m_streamer;
};

// A plain view: identity transforms, no perspective.
class VEXI_IB_API VexiGiViewport : public DrGiViewport {
public:
    // Needs no streamer, which lets a viewport draw hold one by value and hand it out when it has
    // no host.
    VexiGiViewport() = default;
    VEXI_DECLARE_RX_MEMBERS(VexiGiViewport);
    // Model, eye and world coordinates coincide here. Transforms pushed on the geometry do not
    // show up in these matrices; they are read from the geometry object instead.
    void getModelToEyeTransform(DrGeMatrix3d& matrix) const override { matrix = DrGeMatrix3d::kIdentity; }
    void getEyeToModelTransform(DrGeMatrix3d& matrix) const override { matrix = DrGeMatrix3d::kIdentity; }
    void getWorldToEyeTransform(DrGeMatrix3d& matrix) const override { matrix = DrGeMatrix3d::kIdentity; }
    void getEyeToWorldTransform(DrGeMatrix3d& matrix) const override { matrix = DrGeMatrix3d::kIdentity; }
    bool isPerspective() const override { return false; }
    // False comes with the point left unchanged, so a caller can go on using its coordinates.
    bool doPerspective(DrGePoint3d&) const override { return false; }
    bool doInversePerspective(DrGePoint3d&) const override { return false; }
    // The output arguments here and in the camera and corner queries below are not written. A
    // caller sees whatever it put in them beforehand, so it should initialise them.
    void getNumPixelsInUnitSquare(const DrGePoint3d&, DrGePoint2d&, bool) const override {}
    void getCameraLocation(DrGePoint3d&) const override {}
    void getCameraTarget(DrGePoint3d&) const override {}
    void getCameraUpVector(DrGeVector3d&) const override {}
    std::uint32_t viewportId() const override { return 0; }
    std::int16_t drftWindowId() const override { return 0; }
    void getViewportDcCorners(DrGePoint2d&, DrGePoint2d&) const override {}
    // None of the four outputs is set; the false result is the one thing a caller can use.
    bool getFrontAndBackClipValues(bool&, bool&, double&, double&) const override { return false; }
    // A factor of 1.0 leaves linetype scales as they are: a scale of 2.5 stays 2.5.
    double linetypeScaleMultiplier() const override { return 1.0; }
    double linetypeGenerationCriteria() const override { return 1.0; }
};

// The primitives of world and viewport geometry, forwarded to the streamer.
template <class Base>
class VexiGiGeometryOf : public Base {
public:
    // The streamer is required: the forwarded methods use it without a null test. The world
    // geometry inherits this constructor, while the viewport geometry calls it from its own.
    explicit VexiGiGeometryOf(VexiStreamDrft* streamer) : m_streamer(streamer) {}
    void getModelToWorldTransform(DrGeMatrix3d& matrix) const override;
    void getWorldToModelTransform(DrGeMatrix3d& matrix) const override;
    // Both push overloads add to the same streamer stack, and one popModelTransform undoes either.
    bool pushModelTransform(const DrGeMatrix3d& matrix) override;
    bool pushModelTransform(const DrGeVector3d& normal) override;
    bool popModelTransform() override;
    bool circle(const DrGePoint3d& first, const DrGePoint3d& second, const DrGePoint3d& third) const override;
    bool circle(const DrGePoint3d& center, double radius, const DrGeVector3d& normal) const override;
    bool circularArc(const DrGePoint3d& start, const DrGePoint3d& point, const DrGePoint3d& end,
                     DrGiArcType type) const override;
    bool circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
                     const DrGeVector3d& startVector, double sweep, DrGiArcType type) const override;
    bool polyline(std::uint32_t count, const DrGePoint3d* points, const DrGeVector3d* normal,
                  std::intptr_t marker) const override;
    bool polygon(std::uint32_t count, const DrGePoint3d* points) const override;
    // The unnamed flag is accepted to match the host's signature and goes no further; the same
    // holds for shell.
    bool mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points, const DrGiEdgeData* edges,
              const DrGiFaceData* faces, const DrGiVertexData* vertices, bool) const override;
    bool shell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
               const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
               const DrGiVertexData* vertices, const resbuf* data, bool) const override;
    bool text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
              const char* message, std::int32_t length, bool raw, const DrGiTextStyle& style) const override;
    bool text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction, double height,
              double width, double oblique, const char* message) const override;
    bool xline(const DrGePoint3d& first, const DrGePoint3d& second) const override;
    bool ray(const DrGePoint3d& base, const DrGePoint3d& through) const override;
    bool pline(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t segments) const override;
    // Lets an entity pass a drawable it contains to the same streamer, so the parts are captured
    // along with the whole.
    bool draw(DrGiDrawable* drawable) const override;
    // The boundary is not stored, so primitives drawn after this call arrive unclipped. Popping
    // has nothing to undo, which keeps the pair balanced for callers that use both.
    bool pushClipBoundary(DrGiClipBoundary*) override { return true; }
    void popClipBoundary() override {}
    // Has no effect: through this class the model transform changes by pushing and popping alone.
    void setModelToWorldTransform(const DrGeMatrix3d&) override {}

protected:
    // Borrowed, and shared with the traits and context of the same draw object. That sharing is
    // what makes the current traits apply to the primitives sent from here.
    VexiStreamDrft* m_streamer;
};

class VEXI_IB_API VexiGiWorldGeometry : public VexiGiGeometryOf<DrGiWorldGeometry> {
public:
    using VexiGiGeometryOf::VexiGiGeometryOf;
    VEXI_DECLARE_RX_MEMBERS(VexiGiWorldGeometry);
    // The extents are discarded, so a caller gets nothing back from supplying them.
    void setExtents(DrGePoint3d*) const override {}
};

class VEXI_IB_API VexiGiViewportGeometry : public VexiGiGeometryOf<DrGiViewportGeometry> {
public:
    // host: the host viewport draw's geometry when the streamer redraws into one, else null.
    VexiGiViewportGeometry(VexiStreamDrft* streamer, DrGiViewportGeometry* host = nullptr)
        : VexiGiGeometryOf(streamer), m_host(host)
    {
    }
    VEXI_DECLARE_RX_MEMBERS(VexiGiViewportGeometry);
    // These calls, down to the raster image, are answered by the host geometry and not by the
    // streamer, so they leave nothing in the capture.
    bool polylineEye(std::uint32_t count, const DrGePoint3d* points) const override;
    bool polygonEye(std::uint32_t count, const DrGePoint3d* points) const override;
    bool polylineDc(std::uint32_t count, const DrGePoint3d* points) const override;
    bool polygonDc(std::uint32_t count, const DrGePoint3d* points) const override;
    bool rasterImageDc(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v,
                       const DrGeMatrix2d& pixelToDc, DrDbObjectId entityId, DrGiImageOrg organization,
                       std::uint32_t width, std::uint32_t height, std::int16_t colorDepth, bool transparency,
                       DrGiImageSource source, const DrGeVector3d& unrotatedOrigin,
                       DrGiImageOrg originalOrganization, const DrGeMatrix2d& unrotatedPixelToDc,
                       std::uint32_t unrotatedWidth, std::uint32_t unrotatedHeight) const override;
    // Answers false even when a host geometry is present, unlike the calls above that are passed
    // on to it.
    bool ownerDrawDc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*) const override
    {
        return false;
    }

private:
    // Borrowed and possibly null, so every use has to test it first.
    DrGiViewportGeometry* m_host;
};

class VEXI_IB_API VexiGiWorldDraw : public DrGiWorldDraw {
public:
    explicit VexiGiWorldDraw(VexiStreamDrft* streamer);
    ~VexiGiWorldDraw() override;
    // The destructor deletes the helpers through plain pointers, so a copy would delete them a
    // second time; copying is therefore ruled out.
    VexiGiWorldDraw(const VexiGiWorldDraw&) = delete;
    VexiGiWorldDraw& operator=(const VexiGiWorldDraw&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiGiWorldDraw);
    DrGiRegenType regenType() const override;
    bool regenAbort() const override;
    // A const method can hand out a changeable object because constness covers the pointer and not
    // what it points to.
    DrGiSubEntityTraits& subEntityTraits() const override { return *m_traits; }
    // The same object that geometry() returns by reference, so state pushed through one is seen
    // through the other.
    DrGiGeometry* rawGeometry() const override { return m_geometry; }
    bool isDragging() const override;
    double deviation(DrGiDeviationType type, const DrGePoint3d& point) const override;
    std::uint32_t numberOfIsolines() const override;
    DrGiContext* context() override { return m_context; }
    DrGiWorldGeometry& geometry() const override { return *m_geometry; }

private:
    VexiStreamDrft* m_streamer;
    // This helper and the two after it are created in the constructor, are not replaced later and
    // are deleted with this object.
    VexiGiWorldGeometry* m_geometry;
    VexiGiSubEntityTraits* m_traits;
    VexiGiContext* m_context;
};

// The viewport counterpart of the world draw, built from the same kinds of helper. With a host it
// passes on the host's viewport and identifiers; without one it falls back on its own defaults.
class VEXI_IB_API VexiGiViewportDraw : public DrGiViewportDraw {
public:
    // host: the host's viewport draw a host-drawing streamer redraws into, else null.
    explicit VexiGiViewportDraw(VexiStreamDrft* streamer, DrGiViewportDraw* host = nullptr);
    ~VexiGiViewportDraw() override;
    // Not copyable for the same reason as the world draw: it owns its helpers through plain
    // pointers.
    VexiGiViewportDraw(const VexiGiViewportDraw&) = delete;
    VexiGiViewportDraw& operator=(const VexiGiViewportDraw&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiGiViewportDraw);
    DrGiRegenType regenType() const override;
    bool regenAbort() const override;
    DrGiSubEntityTraits& subEntityTraits() const override { return *m_traits; }
    DrGiGeometry* rawGeometry() const override { return m_geometry; }
    bool isDragging() const override;
    double deviation(DrGiDeviationType type, const DrGePoint3d& point) const override;
    std::uint32_t numberOfIsolines() const override;
    DrGiContext* context() override { return m_context; }
    DrGiViewport& viewport() const override;
    DrGiViewportGeometry& geometry() const override { return *m_geometry; }
    // Without a host the number is always 0, so it cannot be used to tell one viewport from
    // another.
    std::uint32_t sequenceNumber() const override { return m_host ? m_host->sequenceNumber() : 0; }
    // With no host every id is reported invalid, including the 0 that the built-in viewport gives
    // as its own.
    bool isValidId(std::uint32_t id) const override { return m_host ? m_host->isValidId(id) : false; }
    DrDbObjectId viewportObjectId() const override { return m_host ? m_host->viewportObjectId() : DrDbObjectId(); }

private:
    VexiStreamDrft* m_streamer;
    VexiGiViewportGeometry* m_geometry;
    VexiGiSubEntityTraits* m_traits;
    VexiGiContext* m_context;
    // Borrowed and possibly null. The geometry helper holds the matching host geometry, so the two
    // are either both set or both null.
    DrGiViewportDraw* m_host;
    // Mutable because viewport() is const yet must return a non-const reference to it. It is used
    // when there is no host.
    mutable VexiGiViewport m_viewport;
};
