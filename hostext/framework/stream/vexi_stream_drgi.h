#pragma once
// The entity streamer pointed back at the host: built over a world or viewport draw the host
// gave, it re-draws into that draw whatever is streamed through it, bringing the host's
// traits up to date before each primitive. By-block traits are resolved here, by-layer ones
// left to the host; entities on frozen layers are left out, those on layers that are off not.
#include "hostext/framework/stream/vexi_stream_drft.h"

class VEXI_IB_API VexiStreamDrGi : public VexiStreamDrft {
public:
    // Usable once reset onto a draw.
    VexiStreamDrGi();
    explicit VexiStreamDrGi(DrDbDatabase* db);
    VexiStreamDrGi(DrDbDatabase* db, DrGiWorldDraw* worldDraw);
    VexiStreamDrGi(DrDbDatabase* db, DrGiViewportDraw* viewportDraw);
    ~VexiStreamDrGi() override;
    VEXI_DECLARE_RX_MEMBERS(VexiStreamDrGi);

    void resetStream(DrGiWorldDraw* worldDraw);
    void resetStream(DrGiViewportDraw* viewportDraw);
    // The Y axis over a world draw; the camera's up vector over a viewport draw.
    DrGeVector3d upDir() const;

    void streamWcs(const DrGeCircArc3d& arc) override;                                                  // 41
    void streamWcs(const DrGePoint3d* points, const DrArray<int>& visibility, int count) override;      // 42
    void streamWcs(const DrGePoint3d* points, int count, int closed, EntType kind,
                   const DrGeVector3d* normal) override;                                               // 43
    void streamWcs(const DrGePoint3d& from, const DrGePoint3d& to) override;                            // 44
    void streamShellWcs(std::uint32_t count, const DrGePoint3d* points, std::uint32_t faceListSize,
                        const std::int32_t* faceList, const DrGiEdgeData* edges, const DrGiFaceData* faces,
                        const DrGiVertexData* vertices, const resbuf* data) override;                 // 45
    void streamTextWcs(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
                       const char* string, std::int32_t length, bool raw, const DrGiTextStyle& style) override;  // 46
    void streamMeshWcs(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points,
                       const DrGiEdgeData* edges, const DrGiFaceData* faces,
                       const DrGiVertexData* vertices) override;                                        // 47
    void streamPlineWcs(const DrDbPolyline& polyline, std::uint32_t from, std::uint32_t count) override;  // 48
    void streamXlineWcs(const DrGePoint3d& first, const DrGePoint3d& second) override;                 // 49
    void streamRayWcs(const DrGePoint3d& base, const DrGePoint3d& through) override;                   // 50
    DrGeVector3d viewDir() const override;                                                              // 73
    DrGiRegenType regenType() const override;                                                           // 81
    int regenAbort() const override;                                                                    // 82
    double deviation(DrGiDeviationType type, const DrGePoint3d& point) const override;                  // 83
    int numberOfIsolines() const override;                                                              // 84
    int isDragging() const override;                                                                    // 85
    double deviationForCurves(const DrGePoint3d& point) override;                                       // 86
    double deviationForFacets(const DrGePoint3d& point) override;                                       // 87
    // The boundary's transforms are taken back through the streamer's transform first.
    virtual bool pushClipBoundary(DrGiClipBoundary* boundary);                                         // 98
    virtual void popClipBoundary();                                                                     // 99

protected:
    int primitivesSupportThickness() const override;                                                    // 97

private:
    void commonInit(DrGiWorldDraw* worldDraw, DrGiViewportDraw* viewportDraw);
    Drft::ErrorStatus updateSubEntityTraits();
    // The host's geometry, or null before the streamer is given a draw.
    DrGiGeometry* hostGeometry() const;
    const DrGiCommonDraw* hostDraw() const;

    DrGiWorldDraw* m_worldDraw = nullptr;
    DrGiViewportDraw* m_viewportDraw = nullptr;
    DrGiSubEntityTraits* m_traits = nullptr;
    int m_sentMarker = -1;
    DrDbObjectId m_sentLayer;
    int m_sentColor = 7;
    DrDbObjectId m_sentLinetype;
    int m_sentFillType = kDrGiFillNever;
    int m_sentLineWeight = 0;
    double m_sentLineTypeScale = 1.0;
};
