#pragma once
// The entity streamer: host entities drawn into a stream of simple primitives. Each entity
// draws itself into capture objects that hand every call back here; the streamer keeps the
// graphic properties on stacks (resolving BYBLOCK and BYLAYER as entities nest), filters
// entities of layers that are off or frozen, applies a stack of model transforms and breaks
// what is richer than a segment into segments. A subclass implements at least the segment
// output streamWcs (from, to) and may take over any richer world operation.
#include <cstdint>

#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"
#include "host/base/dr_array.h"
#include "host/drdb/gi.h"
#include "host/drge/matrix3d.h"
#include "host/drge/scale3d.h"

class DrDb2dPolyline;
class DrDbAttribute;
class DrDbBlockTableRecord;
class DrDbObject;
class DrGeBoundBlock3d;
class DrGeCircArc2d;
class DrGeCircArc3d;
class DrGeCurve2d;
class DrGeCurve3d;
class DrGeEllipArc2d;
class DrGeEllipArc3d;
class DrGeLineSeg2d;
class DrGeLineSeg3d;

class VEXI_IB_API VexiStreamDrft : public DrRxObject {
public:
    // What a run of points came from.
    enum EntType : int { kPolyline = 0, kCurve = 1, kCircArc = 2, kEllipArc = 3, kPolygon = 4 };
    using RenderModeType = int;
    using BodyColorModeType = int;

    VexiStreamDrft();
    explicit VexiStreamDrft(DrDbDatabase* db);
    ~VexiStreamDrft() override;
    VexiStreamDrft(const VexiStreamDrft&) = delete;
    VexiStreamDrft& operator=(const VexiStreamDrft&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiStreamDrft);

    virtual void streamDrawable(DrGiDrawable* drawable);                                   // 6
    virtual void stream(const DrGeCurve2d* curve);                                          // 7
    virtual void stream(const DrGeCurve3d* curve);                                          // 8
    virtual void stream(const DrGeLineSeg2d& segment, const DrArray<double>* params);       // 9
    virtual void stream(const DrGeEllipArc2d& arc);                                         // 10
    virtual void stream(const DrGeCircArc2d& arc);                                          // 11
    virtual void stream(const DrGePoint3d* points, const DrArray<int>& visibility, int count);  // 12
    virtual void stream(const DrGePoint3d& from, const DrGePoint3d& to);                    // 13
    virtual void stream(const DrGePoint3d* points, int count, int closed, EntType kind,
                        const DrGeVector3d* normal);                                        // 14
    virtual void stream(const DrArray<DrGePoint3d>& points, int closed, EntType kind);      // 15
    virtual void stream(const DrGeLineSeg3d& segment, const DrArray<double>* params);       // 16
    virtual void stream(const DrGeEllipArc3d& arc);                                         // 17
    virtual void stream(const DrGeCircArc3d& arc);                                          // 18
    virtual void stream(const DrGeBoundBlock3d& box);                                       // 19
    virtual void stream(DrDbEntity* entity, int withProperties);                            // 20
    virtual void streamBlock(DrDbBlockTableRecord* block, const DrArray<DrDbAttribute*>& attributes);  // 21
    virtual void streamBlock(DrDbBlockTableRecord* block, int unused);                      // 22
    virtual void circle(const DrGePoint3d& first, const DrGePoint3d& second, const DrGePoint3d& third);  // 23
    virtual void circle(const DrGePoint3d& center, double radius, const DrGeVector3d& normal);        // 24
    virtual void circularArc(const DrGePoint3d& start, const DrGePoint3d& point, const DrGePoint3d& end,
                             DrGiArcType type);                                              // 25
    virtual void circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
                             const DrGeVector3d& startVector, double sweep, DrGiArcType type);  // 26
    virtual void polyline(std::uint32_t count, const DrGePoint3d* points, const DrGeVector3d* normal,
                          std::intptr_t marker);                                             // 27
    virtual void polygon(std::uint32_t count, const DrGePoint3d* points);                   // 28
    virtual void mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points, const DrGiEdgeData* edges,
                      const DrGiFaceData* faces, const DrGiVertexData* vertices);           // 29
    virtual void shell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                       const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                       const DrGiVertexData* vertices, const resbuf* data);                 // 30
    virtual void text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
                      const char* string, std::int32_t length, bool raw, const DrGiTextStyle& style);  // 31
    // The drawing's "STANDARD" style at the given height and slant; the width is not used.
    virtual void text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
                      double height, double width, double oblique, const char* string);  // 32
    virtual void xline(const DrGePoint3d& first, const DrGePoint3d& second);                // 33
    virtual void ray(const DrGePoint3d& base, const DrGePoint3d& through);                  // 34
    virtual void pline(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count);  // 35
    virtual void streamShell(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                             const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                             const DrGiVertexData* vertices, const resbuf* data);           // 36
    virtual void streamText(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
                            const char* string, std::int32_t length, bool raw, const DrGiTextStyle& style);  // 37
    virtual void streamMesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                            const DrGiEdgeData* edges, const DrGiFaceData* faces,
                            const DrGiVertexData* vertices);                                // 38
    virtual void streamPline(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count);  // 39
    virtual void streamWcs(const DrGeEllipArc3d& arc);                                      // 40
    virtual void streamWcs(const DrGeCircArc3d& arc);                                       // 41
    virtual void streamWcs(const DrGePoint3d* points, const DrArray<int>& visibility, int count);  // 42
    virtual void streamWcs(const DrGePoint3d* points, int count, int closed, EntType kind,
                           const DrGeVector3d* normal);                                     // 43
    virtual void streamWcs(const DrGePoint3d& from, const DrGePoint3d& to) = 0;             // 44
    virtual void streamShellWcs(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                                const DrGiVertexData* vertices, const resbuf* data);        // 45
    virtual void streamTextWcs(const DrGePoint3d& position, const DrGeVector3d& normal,
                               const DrGeVector3d& direction, const char* string, std::int32_t length, bool raw,
                               const DrGiTextStyle& style);                                 // 46
    virtual void streamMeshWcs(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                               const DrGiEdgeData* edges, const DrGiFaceData* faces,
                               const DrGiVertexData* vertices);                             // 47
    virtual void streamPlineWcs(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count);  // 48
    virtual void streamXlineWcs(const DrGePoint3d& first, const DrGePoint3d& second);       // 49
    virtual void streamRayWcs(const DrGePoint3d& base, const DrGePoint3d& through);         // 50
    virtual void pushProperties(DrDbEntity* entity);                                        // 51
    virtual void popProperties();                                                           // 52
    virtual void pushLayer(DrDbObjectId layer);                                             // 53
    virtual void popLayer();                                                                // 54
    virtual void pushColor(int color);                                                      // 55
    virtual void popColor();                                                                // 56
    virtual void pushLinetype(DrDbObjectId linetype);                                       // 57
    virtual void popLinetype();                                                             // 58
    virtual void pushFillType(DrGiFillType type);                                           // 59
    virtual void popFillType();                                                             // 60
    virtual void pushRenderMode(RenderModeType mode);                                       // 61
    virtual void popRenderMode();                                                           // 62
    virtual void pushBodyEdgeColorMode(BodyColorModeType mode);                             // 63
    virtual void popBodyEdgeColorMode();                                                    // 64
    virtual void pushBodyFaceColorMode(BodyColorModeType mode);                             // 65
    virtual void popBodyFaceColorMode();                                                    // 66
    virtual void pushGsMarker(int marker);                                                  // 67
    virtual void popGsMarker();                                                             // 68
    virtual void pushEnt(DrDbObject* object);                                               // 69
    virtual void popEnt();                                                                  // 70
    virtual void pushViewDir(const DrGeVector3d& direction);                                // 71
    virtual void popViewDir();                                                              // 72
    virtual DrGeVector3d viewDir() const;                                                   // 73
    virtual void pushXform(const DrGeMatrix3d& matrix);                                     // 74
    virtual void popXform();                                                                // 75
    virtual const DrGeMatrix3d& xform() const;                                              // 76
    virtual void pushLineWeight(DrDb::LineWeight weight);                                   // 77
    virtual void popLineWeight();                                                           // 78
    virtual void pushLineTypeScale(double scale);                                           // 79
    virtual void popLineTypeScale();                                                        // 80
    virtual DrGiRegenType regenType() const;                                                // 81
    virtual int regenAbort() const;                                                         // 82
    virtual double deviation(DrGiDeviationType type, const DrGePoint3d& point) const;       // 83
    virtual int numberOfIsolines() const;                                                   // 84
    virtual int isDragging() const;                                                         // 85
    virtual double deviationForCurves(const DrGePoint3d& point);                            // 86
    virtual double deviationForFacets(const DrGePoint3d& point);                            // 87
    virtual double thickness() const;                                                       // 88
    virtual void setThickness(double thickness);                                            // 89

    DrDbDatabase* database() const { return m_db; }
    void setDatabase(DrDbDatabase* db) { m_db = db; }
    int filterOffLayers() const { return m_filterOffLayers; }
    void setFilterOffLayers(int on) { m_filterOffLayers = on; }
    int filterFrozenLayers() const { return m_filterFrozenLayers; }
    void setFilterFrozenLayers(int on) { m_filterFrozenLayers = on; }
    int resolveByBlockTraits() const { return m_resolveByBlockTraits; }
    void setResolveByBlockTraits(int on) { m_resolveByBlockTraits = on; }
    int resolveByLayerTraits() const { return m_resolveByLayerTraits; }
    void setResolveByLayerTraits(int on) { m_resolveByLayerTraits = on; }

    DrDbObjectId layer() const;
    int color() const;
    DrDbObjectId linetype() const;
    DrDb::LineWeight lineWeight() const;
    double lineTypeScale() const;
    DrGiFillType fillType() const;
    RenderModeType renderMode() const;
    BodyColorModeType bodyEdgeColorMode() const;
    BodyColorModeType bodyFaceColorMode() const;
    int gsMarker() const;
    DrDbObject* ent() const;
    int alreadyDrawing(const DrDbObject* object) const;

protected:
    virtual void streamSegmentedCurve(const DrGeCurve3d& curve);                            // 90
    // Each face's visible edges as segments; nothing without edge data.
    virtual void streamShellAsLines(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                    const std::int32_t* faceList, const DrGiEdgeData* edges,
                                    const DrGiFaceData* faces, const DrGiVertexData* vertices,
                                    const resbuf* data);                                     // 91
    virtual void streamShellAsFaces(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                                    const std::int32_t* faceList, const DrGiEdgeData* edges, int world);  // 92
    // The string drawn through the style's shape font as segments.
    virtual void streamTextAsLines(const DrGePoint3d& position, const DrGeVector3d& normal,
                                   const DrGeVector3d& direction, const char* string, std::int32_t length,
                                   bool raw, const DrGiTextStyle& style, int world);       // 93
    virtual void streamVisibleMesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                                   int world);                                              // 94
    // Each cell a 4-vertex shell with the cell's edge visibilities; nothing without edge data.
    virtual void streamMeshAsShells(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                                    const DrGiEdgeData* edges, const DrGiFaceData* faces,
                                    const DrGiVertexData* vertices);                        // 95
    virtual void streamPlineParts(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count,
                                  int world);                                               // 96
    virtual int primitivesSupportThickness() const;                                         // 97

    void resetStream();
    void cleanUpMemory();
    void setCachedXformValues();
    int doDisplayAttribute(const DrDbAttribute* attribute) const;
    // The segment an xline (ray: only beyond its second point) reaches across the drawing.
    void convertToInfiniteLine(const DrGePoint3d& first, const DrGePoint3d& second, int ray, DrGePoint3d& from,
                               DrGePoint3d& to) const;
    void facetCircle(const DrGeCircArc3d& arc);
    void facetArc(const DrGeCircArc3d& arc);
    // The text style record's font, size (height where the record has none), width, slant and
    // generation flags: 1, or 0 with the style untouched when the record cannot be opened.
    static int getTextStyle(DrGiTextStyle& style, DrDbObjectId id, double height);
    // Writes 3, a, b, c (or 4, a, b, c, d) at the position and moves the position past them.
    static void fillFaceList(std::int32_t* faceList, std::uint32_t& at, std::int32_t a, std::int32_t b,
                             std::int32_t c);
    static void fillFaceList(std::int32_t* faceList, std::uint32_t& at, std::int32_t a, std::int32_t b,
                             std::int32_t c, std::int32_t d);
    // The ends of a segment's parameter interval not yet in the output (equal ends: both).
    static void getTestPointsForClipping(const DrGeLineSeg3d& segment, DrArray<DrGePoint3d>& output);
    // The same for each side of a run (closed: the closing side too), then the first point again.
    static void getTestPointsForClipping(const DrGePoint3d* points, int count, int closed,
                                         DrArray<DrGePoint3d>& output);
    // A polyline with thickness and no width: its outline and the outline lifted by the
    // thickness along the normal as a two-row mesh.
    void facetNoWidthPline(const DrDbPolyline& polyline, int world);
    void facetNoWidthPline(const DrDb2dPolyline& polyline, int world);
    void facetNoWidthPlineGuts(const DrArray<void*>& curves, const DrGeVector3d& normal, double thickness,
                               int world);
    // A wide polyline's segments first to end - 1 as faces between their edges (with sides and
    // a top when it has thickness).
    void facetPline(const DrDbPolyline& polyline, int first, int end, int world);
    void facetPline(const DrDb2dPolyline& polyline, int world);
    // Deletes the curves of both lists.
    void facetPlineGuts(DrArray<void*>& left, DrArray<void*>& right, const DrGeVector3d& normal, double thickness,
                        int world);

    int hasXform() const { return m_hasXform; }
    bool hasViewDir() const { return m_viewDirs.length() > 0; }
    int nonUniform() const { return m_hasXform && m_scaled && !m_uniform; }

    // The host viewport draw a host-drawing streamer redraws into: the capture viewport draw
    // built for an entity answers with its viewport and hands its device operations on.
    DrGiViewportDraw* m_hostViewportDraw = nullptr;

private:
    // One segment of a polyline as a new curve; null for a segment that is no line or arc.
    static DrGeCurve3d* segmentCurve(const DrDbPolyline& polyline, int index);
    // The samples of an arc at the resolution the drawing asks for, in the arc's own space.
    void sampleCurve(const DrGeCurve3d& curve, double deviation, DrArray<DrGePoint3d>& points) const;
    void streamArc(const DrGeCircArc3d& arc);

    DrArray<DrDbObjectId> m_layers;
    DrArray<int> m_colors;
    DrArray<DrDbObjectId> m_linetypes;
    DrArray<DrGiFillType> m_fillTypes;
    DrArray<int> m_markers;
    DrArray<RenderModeType> m_renderModes;
    DrArray<BodyColorModeType> m_edgeColorModes;
    DrArray<BodyColorModeType> m_faceColorModes;
    DrArray<DrDbObject*> m_entities;
    DrArray<DrGeVector3d> m_viewDirs;
    DrArray<DrDbObjectId> m_blocks;
    DrArray<DrDb::LineWeight> m_lineWeights;
    DrArray<double> m_lineTypeScales;
    DrDbDatabase* m_db = nullptr;
    DrArray<DrGeMatrix3d*> m_savedXforms;
    DrGeMatrix3d m_xform;
    int m_hasXform = 0, m_scaled = 0, m_uniform = 1;
    int m_filterOffLayers = 1, m_filterFrozenLayers = 1, m_resolveByBlockTraits = 1, m_resolveByLayerTraits = 1;
    DrGeScale3d m_scale;
    double m_thickness = 0.0;
};
