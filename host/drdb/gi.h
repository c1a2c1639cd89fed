#pragma once
// The host's drawing interfaces: what a drawable draws through. A world or viewport draw
// hands out a geometry object, the sub-entity traits, a context and (viewport drawing) a
// viewport. Modules implement them to capture what entities draw; the host's display and
// the tests' recording draw implement them to show or log it. Operations without a host
// behaviour of their own are abstract; the others answer as the host does.
#include <cstdint>
#include <string>

#include "host/base/export.h"
#include "host/drdb/database.h"
#include "host/drdb/gi_drawable.h"
#include "host/drdb/gi_image_org.h"
#include "host/drdb/object_id.h"
#include "host/drdb/rx_object.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"

class DrDbEntity;
class DrDbPolyline;
class DrGiMapper;
struct resbuf;

enum DrGiRegenType : int {
    kDrGiStandardDisplay = 2,
    kDrGiHideOrShadeCommand = 3,
    kDrGiShadedDisplay = 4,
    kDrGiForExplode = 5,
    kDrGiSaveWorldDrawForProxy = 6,
};
enum DrGiFillType : int { kDrGiFillAlways = 1, kDrGiFillNever = 2 };
enum DrGiDeviationType : int {
    kDrGiMaxDevForCircle = 0,
    kDrGiMaxDevForCurve = 1,
    kDrGiMaxDevForBoundary = 2,
    kDrGiMaxDevForIsoline = 3,
    kDrGiMaxDevForFacet = 4,
};
enum DrGiArcType : int { kDrGiArcSimple = 0, kDrGiArcSector = 1, kDrGiArcChord = 2 };
// Where the pixels of a device raster image come from.
enum DrGiImageSource : int { kDrGiFromEntity = 0, kDrGiFromFile = 1 };

// A colour as entities keep it: the method in the high byte (0xC0 by layer, 0xC1 by block,
// 0xC2 by colour, 0xC3 by colour index, 0xC8 none), the value in the low 24 bits (red in
// bits 16-23, green 8-15, blue 0-7 by colour).
class DRDB_API DrCmEntityColor {
public:
    enum ColorMethod : std::uint8_t {
        kByLayer = 0xC0, kByBlock = 0xC1, kByColor = 0xC2, kByACI = 0xC3, kNone = 0xC8
    };
    DrCmEntityColor() = default;
    explicit DrCmEntityColor(std::uint32_t value) : value_(value) {}
    std::uint32_t color() const { return value_; }
    void setColor(std::uint32_t value) { value_ = value; }
    ColorMethod colorMethod() const { return ColorMethod(value_ >> 24); }
    std::uint16_t colorIndex() const { return std::uint16_t(value_ & 0xFFFF); }
    void setColorIndex(std::uint16_t index) { value_ = (std::uint32_t(kByACI) << 24) | index; }
    friend bool operator==(const DrCmEntityColor&, const DrCmEntityColor&) = default;

private:
    std::uint32_t value_ = std::uint32_t(kByColor) << 24;
};

// What text is drawn with: its font files, size, width factor, slant and tracking. Text is
// measured as a fixed-pitch face whose characters are 0.6 of the size wide.
class DRDB_API DrGiTextStyle {
public:
    DrGiTextStyle() = default;
    virtual ~DrGiTextStyle();
    void setTextSize(double size) { size_ = size; }
    double textSize() const { return size_; }
    void setXScale(double scale) { xScale_ = scale; }
    double xScale() const { return xScale_; }
    void setObliquingAngle(double angle) { oblique_ = angle; }
    double obliquingAngle() const { return oblique_; }
    void setTrackingPercent(double percent) { tracking_ = percent; }
    double trackingPercent() const { return tracking_; }
    void setFileName(const char* name);
    const char* fileName() const { return fileName_.c_str(); }
    void setBigFontFileName(const char* name);
    const char* bigFontFileName() const { return bigFont_.c_str(); }
    // Characters stacked downwards, mirrored left to right, mirrored top to bottom.
    void setVertical(bool vertical) { vertical_ = vertical; }
    bool isVertical() const { return vertical_; }
    void setBackward(bool backward) { backward_ = backward; }
    bool isBackward() const { return backward_; }
    void setUpsideDown(bool upsideDown) { upsideDown_ = upsideDown; }
    bool isUpsideDown() const { return upsideDown_; }
    // The text's box: its lower-left corner at the origin and its upper-right corner, for
    // length characters (-1: up to the terminator).
    void extents(const char* text, int length, DrGePoint2d& lowerLeft, DrGePoint2d& upperRight) const;

private:
    double size_ = 1.0, xScale_ = 1.0, oblique_ = 0.0, tracking_ = 1.0;
    std::string fileName_ = "txt", bigFont_;
    bool vertical_ = false, backward_ = false, upsideDown_ = false;
};

// Fills a drawing style from a text style record of the drawing; 0, or the open's status.
DRDB_API Drft::ErrorStatus fromDrDbTextStyle(DrGiTextStyle& style, DrDbObjectId textStyleId);

// A clip boundary of nested drawing: a polygon in its own plane with optional front and
// back clipping.
struct DRDB_API DrGiClipBoundary {
    DrGeVector3d normal{0, 0, 1};
    DrGePoint3d point;
    DrGeVector3d xToClipSpace{1, 0, 0};
    const DrGePoint2d* points = nullptr;
    std::uint32_t pointCount = 0;
    DrGeMatrix3d clipSpaceToModel;
    DrGeMatrix3d inverseBlockRefTransform;
    bool clippingFront = false;
    bool clippingBack = false;
    double frontClipZ = 0.0;
    double backClipZ = 0.0;
    bool drawBoundary = false;
};

// Per-edge, per-face and per-vertex data of meshes and shells: arrays as long as the
// edges, faces or vertices, each null when not given.
struct DRDB_API DrGiEdgeData {
    const std::uint16_t* colors = nullptr;
    const DrDbObjectId* layers = nullptr;
    const DrDbObjectId* linetypes = nullptr;
    const std::intptr_t* selectionMarkers = nullptr;
    const std::uint8_t* visibility = nullptr;
};
struct DRDB_API DrGiFaceData {
    const std::uint16_t* colors = nullptr;
    const DrDbObjectId* layers = nullptr;
    const std::intptr_t* selectionMarkers = nullptr;
    const DrGeVector3d* normals = nullptr;
    const std::uint8_t* visibility = nullptr;
};
struct DRDB_API DrGiVertexData {
    const DrGeVector3d* normals = nullptr;
    const std::uint16_t* colors = nullptr;
};

// What a drawing is for and what it draws in.
class DRDB_API DrGiContext : public DrRxObject {
public:
    ~DrGiContext() override;
    DRRX_DECLARE_MEMBERS(DrGiContext);
    virtual bool isPsOut() const = 0;                   // 6
    virtual bool isPlotGeneration() const = 0;          // 7
    virtual DrDbDatabase* database() const = 0;         // 8
    virtual bool isBoundaryClipping() const = 0;        // 9
    virtual void disableFastMoveDrag() const;           // 10: nothing to disable
    virtual bool isNesting() const;                     // 11: false
    virtual std::uint16_t byBlockColorIndex() const;    // 12: 7, what BYBLOCK shows at the top
    virtual DrDb::LineWeight byBlockLineWeight() const; // 13: the default weight
    virtual DrDbObjectId byBlockLinetype() const;       // 14: none
    virtual double byBlockLinetypeScale() const;        // 15: 1
    virtual bool isViewportOverride() const;            // 16: false
    virtual bool isPlotStyleAware() const;              // 17: false
    virtual bool isLineWeightShown() const;             // 18: false
    virtual bool isFillShown() const;                   // 19: true
    virtual bool isQuickText() const;                   // 20: false
    virtual bool isRealTimeDisplay() const;             // 21: false
    virtual int drawingVersion() const;                 // 22: the drawing's version, else 25
    virtual int displayNumber() const;                  // 23: 0
    virtual bool isTransparencyShown() const;           // 24: true
};

// The properties of what is drawn next.
class DRDB_API DrGiSubEntityTraits : public DrRxObject {
public:
    ~DrGiSubEntityTraits() override;
    DRRX_DECLARE_MEMBERS(DrGiSubEntityTraits);
    virtual void setColor(std::uint16_t colorIndex) = 0;               // 6
    virtual void setTrueColor(const DrCmEntityColor& color) = 0;       // 7
    virtual void setLayer(DrDbObjectId layer) = 0;                     // 8
    virtual void setLineType(DrDbObjectId linetype) = 0;               // 9
    virtual void setSelectionMarker(std::intptr_t marker) = 0;         // 10
    virtual void setFillType(DrGiFillType type) = 0;                   // 11
    virtual void setLineWeight(DrDb::LineWeight weight) = 0;           // 12
    virtual void setLineTypeScale(double scale = 1.0) = 0;             // 13
    virtual void setThickness(double thickness) = 0;                   // 14
    virtual void setPlotStyleName(int type, DrDbObjectId id = DrDbObjectId::kNull);  // 15: nothing
    virtual void setMaterial(DrDbObjectId material);                   // 16: nothing
    virtual void setMapper(const DrGiMapper* mapper);                  // 17: nothing
    virtual std::uint16_t color() const = 0;                           // 18
    virtual DrCmEntityColor trueColor() const = 0;                     // 19
    virtual DrDbObjectId layerId() const = 0;                          // 20
    virtual DrDbObjectId lineTypeId() const = 0;                       // 21
    virtual DrGiFillType fillType() const = 0;                         // 22
    virtual DrDb::LineWeight lineWeight() const = 0;                   // 23
    virtual double lineTypeScale() const = 0;                          // 24
    virtual double thickness() const = 0;                              // 25
    virtual int plotStyleNameType() const;                             // 26: 0
    virtual DrDbObjectId materialId() const;                           // 27: none
    virtual const DrGiMapper* mapper() const;                          // 28: none
};

class DRDB_API DrGiDrawableTraits : public DrGiSubEntityTraits {
public:
    ~DrGiDrawableTraits() override;
    DRRX_DECLARE_MEMBERS(DrGiDrawableTraits);
    // 29: takes the entity's colour, layer, linetype, linetype scale and lineweight.
    virtual void setupForEntity(DrDbEntity* entity);
    virtual void addLight(DrDbObjectId light);                         // 30: nothing
};

class DrGiGeometry;

// What world and viewport drawing have in common.
class DRDB_API DrGiCommonDraw : public DrRxObject {
public:
    ~DrGiCommonDraw() override;
    DRRX_DECLARE_MEMBERS(DrGiCommonDraw);
    virtual DrGiRegenType regenType() const = 0;                        // 6
    virtual bool regenAbort() const = 0;                                // 7
    virtual DrGiSubEntityTraits& subEntityTraits() const = 0;           // 8
    virtual DrGiGeometry* rawGeometry() const = 0;                      // 9
    virtual bool isDragging() const = 0;                                // 10
    virtual double deviation(DrGiDeviationType type, const DrGePoint3d& point) const = 0;  // 11
    virtual std::uint32_t numberOfIsolines() const = 0;                 // 12
    virtual DrGiContext* context() = 0;                                 // 13
};

class DrGiWorldGeometry;
class DrGiViewportGeometry;
class DrGiViewport;

class DRDB_API DrGiWorldDraw : public DrGiCommonDraw {
public:
    ~DrGiWorldDraw() override;
    DRRX_DECLARE_MEMBERS(DrGiWorldDraw);
    virtual DrGiWorldGeometry& geometry() const = 0;                    // 14
};

class DRDB_API DrGiViewportDraw : public DrGiCommonDraw {
public:
    ~DrGiViewportDraw() override;
    DRRX_DECLARE_MEMBERS(DrGiViewportDraw);
    virtual DrGiViewport& viewport() const = 0;                         // 14
    virtual DrGiViewportGeometry& geometry() const = 0;                 // 15
    virtual std::uint32_t sequenceNumber() const = 0;                   // 16
    virtual bool isValidId(std::uint32_t id) const = 0;                 // 17
    virtual DrDbObjectId viewportObjectId() const = 0;                  // 18
};

// The view a viewport drawing is for.
class DRDB_API DrGiViewport : public DrRxObject {
public:
    ~DrGiViewport() override;
    DRRX_DECLARE_MEMBERS(DrGiViewport);
    virtual void getModelToEyeTransform(DrGeMatrix3d& matrix) const = 0;   // 6
    virtual void getEyeToModelTransform(DrGeMatrix3d& matrix) const = 0;   // 7
    virtual void getWorldToEyeTransform(DrGeMatrix3d& matrix) const = 0;   // 8
    virtual void getEyeToWorldTransform(DrGeMatrix3d& matrix) const = 0;   // 9
    virtual bool isPerspective() const = 0;                                // 10
    virtual bool doPerspective(DrGePoint3d& point) const = 0;              // 11
    virtual bool doInversePerspective(DrGePoint3d& point) const = 0;       // 12
    virtual void getNumPixelsInUnitSquare(const DrGePoint3d& point, DrGePoint2d& area,
                                          bool includePerspective = true) const = 0;  // 13
    virtual void getCameraLocation(DrGePoint3d& location) const = 0;       // 14
    virtual void getCameraTarget(DrGePoint3d& target) const = 0;           // 15
    virtual void getCameraUpVector(DrGeVector3d& up) const = 0;            // 16
    virtual std::uint32_t viewportId() const = 0;                          // 17
    virtual std::int16_t drftWindowId() const = 0;                         // 18
    virtual void getViewportDcCorners(DrGePoint2d& lowerLeft, DrGePoint2d& upperRight) const = 0;  // 19
    virtual bool getFrontAndBackClipValues(bool& clipFront, bool& clipBack, double& front,
                                           double& back) const = 0;        // 20
    virtual double linetypeScaleMultiplier() const = 0;                    // 21
    virtual double linetypeGenerationCriteria() const = 0;                 // 22
    virtual bool layerVisible(DrDbObjectId layer) const;                   // 23: true
    virtual DrGeVector3d viewDir() const;                                  // 24: the Z axis
};

// What world and viewport geometry have in common: model transforms and the primitives.
class DRDB_API DrGiGeometry : public DrRxObject {
public:
    ~DrGiGeometry() override;
    DRRX_DECLARE_MEMBERS(DrGiGeometry);
    virtual void getModelToWorldTransform(DrGeMatrix3d& matrix) const = 0;  // 6
    virtual void getWorldToModelTransform(DrGeMatrix3d& matrix) const = 0;  // 7
    virtual bool pushModelTransform(const DrGeMatrix3d& matrix) = 0;        // 8
    virtual bool pushModelTransform(const DrGeVector3d& normal) = 0;        // 9
    virtual bool popModelTransform() = 0;                                   // 10
    virtual bool circle(const DrGePoint3d& first, const DrGePoint3d& second,
                        const DrGePoint3d& third) const = 0;                // 11
    virtual bool circle(const DrGePoint3d& center, double radius,
                        const DrGeVector3d& normal) const = 0;              // 12
    virtual bool circularArc(const DrGePoint3d& start, const DrGePoint3d& point,
                             const DrGePoint3d& end, DrGiArcType type = kDrGiArcSimple) const = 0;  // 13
    virtual bool circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
                             const DrGeVector3d& startVector, double sweepAngle,
                             DrGiArcType type = kDrGiArcSimple) const = 0;  // 14
    virtual bool polyline(std::uint32_t count, const DrGePoint3d* points,
                          const DrGeVector3d* normal = nullptr,
                          std::intptr_t baseMarker = -1) const = 0;         // 15
    virtual bool polygon(std::uint32_t count, const DrGePoint3d* points) const = 0;  // 16
    virtual bool mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                      const DrGiEdgeData* edges = nullptr, const DrGiFaceData* faces = nullptr,
                      const DrGiVertexData* vertices = nullptr,
                      bool autoGenerateNormals = true) const = 0;           // 17
    virtual bool shell(std::uint32_t vertexCount, const DrGePoint3d* points,
                       std::uint32_t faceListSize, const std::int32_t* faceList,
                       const DrGiEdgeData* edges = nullptr, const DrGiFaceData* faces = nullptr,
                       const DrGiVertexData* vertices = nullptr, const resbuf* data = nullptr,
                       bool autoGenerateNormals = true) const = 0;          // 18
    virtual bool text(const DrGePoint3d& position, const DrGeVector3d& normal,
                      const DrGeVector3d& direction, const char* message, std::int32_t length,
                      bool raw, const DrGiTextStyle& style) const = 0;      // 19
    virtual bool text(const DrGePoint3d& position, const DrGeVector3d& normal,
                      const DrGeVector3d& direction, double height, double width,
                      double oblique, const char* message) const = 0;       // 20
    virtual bool xline(const DrGePoint3d& first, const DrGePoint3d& second) const = 0;  // 21
    virtual bool ray(const DrGePoint3d& base, const DrGePoint3d& through) const = 0;    // 22
    virtual bool pline(const DrDbPolyline& polyline, std::uint32_t fromIndex = 0,
                       std::uint32_t segments = 0) const = 0;               // 23
    virtual bool draw(DrGiDrawable* drawable) const = 0;                    // 24
    virtual bool pushClipBoundary(DrGiClipBoundary* boundary) = 0;          // 25
    virtual void popClipBoundary() = 0;                                     // 26
    // 27: a line between two world points: mapped into the model and drawn as a
    // two-point polyline.
    virtual bool worldLine(const DrGePoint3d (&points)[2]);
};

class DRDB_API DrGiWorldGeometry : public DrGiGeometry {
public:
    ~DrGiWorldGeometry() override;
    DRRX_DECLARE_MEMBERS(DrGiWorldGeometry);
    virtual void setExtents(DrGePoint3d* extents) const = 0;                // 28
    virtual void startAttributesSegment();                                  // 29: nothing
    virtual void setModelToWorldTransform(const DrGeMatrix3d& matrix) = 0;  // 30
};

class DRDB_API DrGiViewportGeometry : public DrGiGeometry {
public:
    ~DrGiViewportGeometry() override;
    DRRX_DECLARE_MEMBERS(DrGiViewportGeometry);
    virtual bool polylineEye(std::uint32_t count, const DrGePoint3d* points) const = 0;  // 28
    virtual bool polygonEye(std::uint32_t count, const DrGePoint3d* points) const = 0;   // 29
    virtual bool polylineDc(std::uint32_t count, const DrGePoint3d* points) const = 0;   // 30
    virtual bool polygonDc(std::uint32_t count, const DrGePoint3d* points) const = 0;    // 31
    // 32: an image on the device. The region (origin, u, v) and pixelToDc place the
    // image's pixels; the display then asks the entity for them (getScanLines). The
    // unrotated values describe the image before its turn, for displays that turn the
    // pixels themselves.
    virtual bool rasterImageDc(const DrGePoint3d& origin, const DrGeVector3d& u,
                               const DrGeVector3d& v, const DrGeMatrix2d& pixelToDc,
                               DrDbObjectId entityId, DrGiImageOrg organization,
                               std::uint32_t width, std::uint32_t height,
                               std::int16_t colorDepth, bool transparency,
                               DrGiImageSource source, const DrGeVector3d& unrotatedOrigin,
                               DrGiImageOrg originalOrganization,
                               const DrGeMatrix2d& unrotatedPixelToDc,
                               std::uint32_t unrotatedWidth,
                               std::uint32_t unrotatedHeight) const = 0;    // 32
    virtual bool ownerDrawDc(std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom, const void* ownerDraw) const = 0;  // 33
    virtual void setModelToWorldTransform(const DrGeMatrix3d& matrix) = 0;  // 34
};
