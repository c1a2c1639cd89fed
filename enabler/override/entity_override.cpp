// The entity override: it labels an image entity with where the enabler's implementations
// stand in the entity's chain and in its definition's, and otherwise lets the next
// implementation do everything.
#include "enabler/override/entity_override.h"

#include <cstring>
#include <string>

#include "enabler/override/override_p.h"
#include "host/drdb/extents.h"
#include "host/drdb/gi.h"
#include "host/drdb/services.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image_def.h"

namespace {

constexpr const char kOverrideImplementationId[] = "VexiPixaDefImp";
// The label shows the id without its first three characters.
constexpr const char* kLabel = kOverrideImplementationId + 3;
constexpr std::uint16_t kLabelColor = 0;
// The definition's label stands this many character widths beyond the entity's.
constexpr int kDefinitionLabelOffset = 10;

RasterImageImpCreator g_previousCreator = nullptr;

// The position of the enabler's first implementation in a chain, counted from 0 at the
// head; the last implementation, which has no next, is not looked at. -1 when there is none.
template <typename Imp, typename Id>
int positionOfEnabler(const Imp* head, Id id)
{
    int position = 0;
    for (const Imp* imp = head; imp && imp->nextImageImp(); imp = imp->nextImageImp(), ++position) {
        const char* text = id(imp);
        if (text && std::strcmp(text, kOverrideImplementationId) == 0)
            return position;
    }
    return -1;
}

}  // namespace

VexiPixaDefImpImpRasterImage::VexiPixaDefImpImpRasterImage(DrDbRasterImage* image, RasterImageImp* previous,
                                                           RasterImageImp* next)
    : RasterImageImp(image, previous, next)
{
    if (!next && g_previousCreator)
        setNextImageImp(g_previousCreator(image, this, nullptr));
    if (previous)
        previous->setNextImageImp(this);
    liveImplementations().append(this);
}

VexiPixaDefImpImpRasterImage::~VexiPixaDefImpImpRasterImage() { liveImplementations().remove(this); }

const char* VexiPixaDefImpImpRasterImage::rasterImageImpID() const { return kOverrideImplementationId; }

void VexiPixaDefImpImpRasterImage::viewportDraw(DrGiViewportDraw* draw)
{
    RasterImageImp* next = nextImageImp();
    if (drrxServiceIsRegistered("PXSIMPTESTER")) {
        if (next)
            next->viewportDraw(draw);
        return;
    }
    DrDbExtents extents;
    DrArray<DrGePoint3d> vertices;
    // The labels read along the image's upper edge, from its upper-left corner (the
    // outline runs origin, origin + v, origin + v + u, ...).
    if (getGeomExtents(extents) == Drft::eOk && !extents.isEmpty() &&
        extents.minPoint().distanceTo(extents.maxPoint()) > 0.0 && getVertices(vertices) == Drft::eOk &&
        vertices.length() >= 3) {
        const DrGiTextStyle style;
        DrGePoint2d lowerLeft, upperRight;
        style.extents("3", -1, lowerLeft, upperRight);
        const double width = upperRight.x - lowerLeft.x;
        const DrGePoint3d corner = vertices[1];
        const DrGeVector3d edge = vertices[2] - vertices[1];
        const DrGeVector3d along = edge.normal();
        const DrGeVector3d normal(0, 0, 1);
        auto label = [&](int position) {
            draw->geometry().text(corner + along * (position * width), normal, edge, kLabel, -1, false, style);
        };

        const int entityPosition = positionOfEnabler(
            self()->imageImp(), [](const RasterImageImp* imp) { return imp->rasterImageImpID(); });
        if (entityPosition >= 0) {
            draw->subEntityTraits().setColor(kLabelColor);
            draw->subEntityTraits().setSelectionMarker(0);
            label(entityPosition);
        }
        int definitionPosition = -1;
        if (DrDbRasterImageDef* definition = PXSUtils::openImageDef(self()->imageDefId(), DrDb::kForRead)) {
            definitionPosition = positionOfEnabler(
                definition->imageImp(), [](const RasterImageDefImp* imp) { return imp->rasterImageDefImpID(); });
            definition->close();
        }
        if (definitionPosition >= 0) {
            draw->subEntityTraits().setSelectionMarker(0);
            label(definitionPosition + kDefinitionLabelOffset);
        }
    }
    if (next)
        next->viewportDraw(draw);
}

bool VexiPixaDefImpImpRasterImage::freeScanLines(DrGiSentScanLines* lines) const
{
    if (lines)
        delete[] lines->pixelBuffer;
    delete lines;
    return true;
}

RasterImageImpCreator VexiPixaDefImpImpRasterImage::previousCreator() { return g_previousCreator; }

void VexiPixaDefImpImpRasterImage::setPreviousCreator(RasterImageImpCreator creator) { g_previousCreator = creator; }

DrArray<VexiPixaDefImpImpRasterImage*>& VexiPixaDefImpImpRasterImage::liveImplementations()
{
    static DrArray<VexiPixaDefImpImpRasterImage*> live;
    return live;
}

void VexiPixaDefImpImpRasterImage::unlinkAndDelete(VexiPixaDefImpImpRasterImage* imp)
{
    enabler::deleteFromChain(imp);
}

VexiPixaDefImpImageImpCreateInstanceReactor::VexiPixaDefImpImageImpCreateInstanceReactor() = default;
VexiPixaDefImpImageImpCreateInstanceReactor::~VexiPixaDefImpImageImpCreateInstanceReactor() = default;

void VexiPixaDefImpImageImpCreateInstanceReactor::CreateInstanceInvalid(RasterImageImpCreator oldCreator,
                                                                        RasterImageImpCreator newCreator)
{
    if (g_previousCreator == oldCreator)
        g_previousCreator = newCreator;
}
