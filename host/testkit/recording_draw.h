#pragma once
// A drawing for tests: world and viewport draw objects that log every drawing call with
// the traits that were set before it, so a test can read what an entity drew and how.
#include <memory>
#include <string>
#include <vector>

#include "host/drdb/gi.h"

namespace hosttest {

// The traits in force when a call was made.
struct GiTraits {
    std::uint16_t color = 256;
    DrCmEntityColor trueColor;
    DrDbObjectId layer;
    DrDbObjectId linetype;
    std::intptr_t selectionMarker = 0;
    DrGiFillType fillType = kDrGiFillNever;
    DrDb::LineWeight lineWeight = DrDb::kLnWtByLayer;
    double linetypeScale = 1.0;
    double thickness = 0.0;
};

// The arguments of a rasterImageDc call, in their order.
struct GiRasterImage {
    DrGePoint3d origin;
    DrGeVector3d u, v;
    DrGeMatrix2d pixelToDc;
    DrDbObjectId entityId;
    DrGiImageOrg organization = kDrGiBitonal;
    std::uint32_t width = 0, height = 0;
    std::int16_t colorDepth = 0;
    bool transparency = false;
    DrGiImageSource source = kDrGiFromEntity;
    DrGeVector3d unrotatedOrigin;
    DrGiImageOrg originalOrganization = kDrGiBitonal;
    DrGeMatrix2d unrotatedPixelToDc;
    std::uint32_t unrotatedWidth = 0, unrotatedHeight = 0;
};

// One call: its name ("polyline", "circle", "rasterImageDc", "pushModelTransform", ...),
// the traits before it, and its points, numbers and text as given.
struct GiCall {
    std::string call;
    GiTraits traits;
    std::vector<DrGePoint3d> points;
    std::vector<double> values;
    std::string text;
    GiRasterImage image;  // rasterImageDc only
};

class RecordingDraw {
public:
    explicit RecordingDraw(DrDbDatabase* db = nullptr);
    ~RecordingDraw();
    RecordingDraw(const RecordingDraw&) = delete;
    RecordingDraw& operator=(const RecordingDraw&) = delete;

    DrGiWorldDraw* worldDraw();
    DrGiViewportDraw* viewportDraw();
    // Draws as the host does: the drawable's attributes, worldDraw, then viewportDraw when
    // worldDraw answers false. A geometry's draw plays what it is given the same way, after
    // logging "draw", and puts the traits back as they were before it.
    void draw(DrGiDrawable* drawable);

    // What the draw objects answer.
    void setRegenAbort(bool abort);
    void setDragging(bool dragging);
    void setModelToEye(const DrGeMatrix3d& matrix);
    void setPerspective(bool perspective);
    void setRegenType(DrGiRegenType type);
    // How many times a traits setter was called.
    int traitSets() const;

    const std::vector<GiCall>& calls() const;
    // The calls of one name, in order.
    std::vector<GiCall> callsNamed(const std::string& name) const;
    void clear();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace hosttest
