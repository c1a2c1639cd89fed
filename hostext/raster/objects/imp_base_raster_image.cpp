/*
 * Passes calls down the host's implementation chains and answers for the entity or definition
 * where the next link cannot. The image side opens the entity's definition for read, takes pixel
 * size or units from it, lets a band-assignment colour map override them, and closes it again. The
 * definition side asks nextPixa() for the next link on each call and returns a neutral answer when
 * that link does not work on imaging-library images. Neither side stores anything of its own here;
 * the links and the owner come from the base classes.
 */
#include "hostext/raster/objects/imp_base_raster_image.h"

#include "enabler/custom/custom_def_imp.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/entity/raster_image_imp.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/chain_p.h"

#include <cstring>

namespace {

constexpr const char* kCustomImageImpId = "VexiPixaDefImp";

// The custom definition's implementation in the definition's chain, or null.
VexiDbRasterImageDefImp* customDefImp(const DrDbRasterImageDef* definition)
{
    // The walk starts at the owner's chain head and not behind the caller, so it finds the custom
    // implementation wherever it stands in the chain.
    for (RasterImageDefImp* imp = definition->imageImp(); imp; imp = imp->nextImageImp())
        if (auto* custom = dynamic_cast<VexiDbRasterImageDefImp*>(imp))
            return custom;
    return nullptr;
}

// The band-assignment colour map the custom image shows, or null.
ColorMapImp* bandAssignment(const DrDbRasterImageDef* definition, const VexiDbRasterImageImp* image)
{
    // The map is looked up in the definition under the index the image carries. A missing custom
    // implementation, an index without a map and a map of another type all end as null, which
    // callers take as "use the definition's values".
    VexiDbRasterImageDefImp* custom = customDefImp(definition);
    ColorMapImp* map = custom ? custom->colorMapImp(image->colormap()) : nullptr;
    return map && map->type() == ColorMapImp::kBandAssignment ? map : nullptr;
}

}  // namespace

VexiImpBaseRasterImage::~VexiImpBaseRasterImage() = default;

bool VexiImpBaseRasterImage::isCustomImageImp() const
{
    // Looks one link ahead only; a custom image further down the chain does not count. The id is
    // tested for null before strcmp, which must not be given a null pointer.
    const RasterImageImp* next = nextImageImp();
    const char* id = next ? next->rasterImageImpID() : nullptr;
    return id && std::strcmp(id, kCustomImageImpId) == 0;
}

VexiDbRasterImageImp* VexiImpBaseRasterImage::getCustomImageImp() const
{
    // The id is compared first and the cast comes second, so the result can be null even where
    // isCustomImageImp() is true, if the object is of another class. Callers test the pointer.
    return isCustomImageImp() ? dynamic_cast<VexiDbRasterImageImp*>(nextImageImp()) : nullptr;
}

DrGeVector2d VexiImpBaseRasterImage::resolutionMMPerPixel() const
{
    VexiUtils* utils = VexiUtils::instance();
    if (!utils || !self())
        return DrGeVector2d(0.0, 0.0);
    DrDbRasterImageDef* definition = utils->openDrDbRasterImageDef(self()->imageDefId(), DrDb::kForRead, false);
    if (!definition)
        return DrGeVector2d(0.0, 0.0);
    // The definition's value is the starting point and stays in force if there is no custom image,
    // no band assignment, or the map cannot tell its resolution.
    DrGeVector2d resolution = definition->resolutionMMPerPixel();
    if (const VexiDbRasterImageImp* custom = getCustomImageImp())
        if (ColorMapImp* map = bandAssignment(definition, custom)) {
            Pixa::Vector2d size(0.0, 0.0);
            Pixa::FormatCodecCorrelation::Units units = Pixa::FormatCodecCorrelation::Units(0);
            if (map->resolution(size, units)) {
                // The map gives its size in its own units, so both axes are converted to
                // millimetres to match what the definition returns: a size of 2 in centimetres
                // becomes 20.
                const DrDbRasterImageDef::Units from = VexiUtils::pixaToDefUnits(units);
                resolution = DrGeVector2d(utils->convertValue(size.x, from, DrDbRasterImageDef::kMillimeter),
                                          utils->convertValue(size.y, from, DrDbRasterImageDef::kMillimeter));
            }
        }
    // The definition was opened above, so each path from there must come through this close. The
    // map is reached through the definition and is used before it.
    definition->close();
    return resolution;
}

DrDbRasterImageDef::Units VexiImpBaseRasterImage::resolutionUnits() const
{
    // Follows the same steps and fallbacks as resolutionMMPerPixel(), so that units and pixel size
    // come from the same source. kNone stands for a definition that cannot be opened, and
    // setScale() in the derived class branches on it.
    VexiUtils* utils = VexiUtils::instance();
    if (!utils || !self())
        return DrDbRasterImageDef::kNone;
    DrDbRasterImageDef* definition = utils->openDrDbRasterImageDef(self()->imageDefId(), DrDb::kForRead, false);
    if (!definition)
        return DrDbRasterImageDef::kNone;
    DrDbRasterImageDef::Units units = definition->resolutionUnits();
    if (const VexiDbRasterImageImp* custom = getCustomImageImp()) {
        // A custom image without a band assignment under its colour-map index has its
        // definition's units, as every other image.
        if (ColorMapImp* map = bandAssignment(definition, custom)) {
            Pixa::Vector2d size(0.0, 0.0);
            Pixa::FormatCodecCorrelation::Units pixaUnits = Pixa::FormatCodecCorrelation::Units(0);
            // The size is fetched because the call returns both; only the units are used.
            if (map->resolution(size, pixaUnits))
                units = VexiUtils::pixaToDefUnits(pixaUnits);
        }
    }
    definition->close();
    return units;
}

Drft::ErrorStatus VexiImpBaseRasterImage::close() { return self() ? self()->close() : Drft::eNullObjectPointer; }

// The object is deleted by this call, so neither this method's caller nor code after it may touch
// the object again.
void VexiImpBaseRasterImage::deleteAndPatch() { hostext::unlinkAndDelete<RasterImageImp>(this, self()); }

VexiImpBaseRasterImageDef::VexiImpBaseRasterImageDef(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                     RasterImageDefImp* next)
    : VexiPixaRasterImageDefImp(definition, previous, next, LinkedByCreator{})
{
}

VexiImpBaseRasterImageDef::~VexiImpBaseRasterImageDef() = default;

// A dynamic_cast of null is null, so the end of the chain and a next link of another kind look the
// same to the forwarders below. The cast is made on each call because the creators set the next
// link after construction, and a pointer kept from the constructor would miss it.
VexiPixaRasterImageDefImp* VexiImpBaseRasterImageDef::nextPixa() const
{
    return dynamic_cast<VexiPixaRasterImageDefImp*>(nextImageImp());
}

const char* VexiImpBaseRasterImageDef::fileTypeA() const
{
    if (VexiPixaRasterImageDefImp* next = nextPixa())
        return next->fileTypeA();
    // Unlike the other forwarders, this one has a second choice: a next link without
    // imaging-library support still knows its plain file type. Null is left for the end of the
    // chain.
    return nextImageImp() ? nextImageImp()->fileType() : nullptr;
}

Pixa::Image* VexiImpBaseRasterImageDef::imageCopyA(int load) const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->imageCopyA(load) : nullptr;
}

Pixa::FileReadDescriptor* VexiImpBaseRasterImageDef::fileDescCopyA() const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->fileDescCopyA() : nullptr;
}

Drft::ErrorStatus VexiImpBaseRasterImageDef::openImageA(Pixa::Image*& image)
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    // Without a suitable next link the reference is not written, so callers must look at the
    // status before they use the image.
    return next ? next->openImageA(image) : Drft::ErrorStatus(1);
}

Drft::ErrorStatus VexiImpBaseRasterImageDef::closeImageA()
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->closeImageA() : Drft::ErrorStatus(1);
}

Drft::ErrorStatus VexiImpBaseRasterImageDef::setImageA(const Pixa::Image* image,
                                                       const Pixa::FileReadDescriptor* descriptor, int modified)
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->setImageA(image, descriptor, modified) : Drft::ErrorStatus(1);
}

Pixa::Image* VexiImpBaseRasterImageDef::imageA() const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->imageA() : nullptr;
}

const Pixa::DataModel* VexiImpBaseRasterImageDef::imageDataModelA() const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->imageDataModelA() : nullptr;
}

Pixa::FileReadDescriptor* VexiImpBaseRasterImageDef::imageReadDescriptorA() const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->imageReadDescriptorA() : nullptr;
}

Pixa::FormatCodecPropertySetIterator* VexiImpBaseRasterImageDef::readProperties() const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->readProperties() : nullptr;
}

void VexiImpBaseRasterImageDef::setPlotMode(int mode)
{
    // With no suitable next link the mode is dropped without notice, as the method has no result
    // to report it.
    if (VexiPixaRasterImageDefImp* next = nextPixa())
        next->setPlotMode(mode);
}

void VexiImpBaseRasterImageDef::getReferenceName(VexiRmCString& name) const
{
    // The name keeps what the caller put in it when there is nobody to ask, so it should be set to
    // a known value beforehand.
    if (VexiPixaRasterImageDefImp* next = nextPixa())
        next->getReferenceName(name);
}

bool VexiImpBaseRasterImageDef::isDataFloat() const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next && next->isDataFloat();
}

const Pixa::ImageFormatCodec* VexiImpBaseRasterImageDef::imageLoadedCodec() const
{
    VexiPixaRasterImageDefImp* next = nextPixa();
    return next ? next->imageLoadedCodec() : nullptr;
}

Drft::ErrorStatus VexiImpBaseRasterImageDef::close() { return self() ? self()->close() : Drft::eNullObjectPointer; }

void VexiImpBaseRasterImageDef::deleteAndPatch() { hostext::unlinkAndDelete<RasterImageDefImp>(this, self()); }

VexiPixaRasterImageDefImp* VexiImpBaseRasterImageDef::selfImp() const
{
    // Starts at the owner's head and not at the next link, so the answer may be this very object.
    // A call made through it passes the whole chain, while nextPixa() skips this link.
    return self() ? dynamic_cast<VexiPixaRasterImageDefImp*>(self()->imageImp()) : nullptr;
}
