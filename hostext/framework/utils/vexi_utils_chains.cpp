// The module's implementations in the host's image chains, found, added and opened.
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/raster/objects/imp_raster_image.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "hostext/raster/objects/imp_services.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/values/exceptions.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Walks the chain from its first implementation along nextImageImp and stops at the first match,
// so with two of the same id the nearer one wins. The id comes through idOf because entity and
// definition implementations name that method differently. A null first, an empty chain, answers
// null.
template <class Imp, class IdOf>
Imp* findInChain(Imp* first, const VexiRmCString& id, IdOf idOf)
{
    for (Imp* imp = first; imp; imp = imp->nextImageImp()) {
        const char* impId = idOf(imp);
        // An implementation that gives no id is passed over; strcmp needs two real strings.
        if (impId && std::strcmp(impId, id) == 0)
            return imp;
    }
    return nullptr;
}

// The implementation that open gives for the opened object; the object closed again
// when there is none.
template <class Object, class Imp, class Get>
Imp* openImplementation(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased, Get get)
{
    Object* object = hostext::openObjectAs<Object>(id, mode, openErased);
    if (!object)
        return nullptr;
    Imp* imp = get(object);
    // A caller that gets null has no pointer to close the object with, so it is closed here. On
    // success it stays open, and the caller ends that through the implementation.
    if (!imp)
        object->close();
    return imp;
}

}  // namespace

// Only looks and adds nothing, so it also serves to ask whether an implementation is there at all.
RasterImageImp* VexiUtils::findImageImp(const DrDbRasterImage* image, const VexiRmCString& id)
{
    return image ? findInChain(image->imageImp(), id, [](RasterImageImp* imp) { return imp->rasterImageImpID(); })
                 : nullptr;
}

RasterImageDefImp* VexiUtils::findDefImp(const DrDbRasterImageDef* definition, const VexiRmCString& id)
{
    return definition ? findInChain(definition->imageImp(), id,
                                    [](RasterImageDefImp* imp) { return imp->rasterImageDefImpID(); })
                      : nullptr;
}

RasterImageImp* VexiUtils::getRasterImageImp(const DrDbRasterImage* image, const VexiRmCString& id)
{
    // The search comes before the service is asked for, so an implementation already in the chain
    // is found even when there is no service, and none is added twice. A null image finds nothing
    // here and is stopped by the check below.
    if (RasterImageImp* found = findImageImp(image, id))
        return found;
    VexiRasterImageImpService* service = VexiRasterImageImpService::instance();
    if (!service || !image)
        return nullptr;
    // Whether the adding worked is judged only by the second search: null then means the id's
    // implementation is still not in the chain.
    service->addImpToImage(image, id);
    return findImageImp(image, id);
}

// The same steps as for an image, on the definition's chain and with the definition's own service:
// search, add, search again.
RasterImageDefImp* VexiUtils::getRasterImageDefImp(const DrDbRasterImageDef* definition, const VexiRmCString& id)
{
    if (RasterImageDefImp* found = findDefImp(definition, id))
        return found;
    VexiRasterImageDefImpService* service = VexiRasterImageDefImpService::instance();
    if (!service || !definition)
        return nullptr;
    service->addImpToDef(definition, id);
    return findDefImp(definition, id);
}

VexiImpRasterImage* VexiUtils::getVexiImpRasterImage(const DrDbRasterImage* image)
{
    // The id is compared as text only, so the cast checks the class as well; an implementation of
    // another class under this id answers null, as does a missing one.
    return dynamic_cast<VexiImpRasterImage*>(getRasterImageImp(image, VexiRmCString(VexiImpRasterImage::kImpId)));
}

VexiImpRasterImageDef* VexiUtils::getVexiImpRasterImageDef(const DrDbRasterImageDef* definition)
{
    return dynamic_cast<VexiImpRasterImageDef*>(
        getRasterImageDefImp(definition, VexiRmCString(VexiImpRasterImageDef::kImpId)));
}

// Goes by class and not by id, so it accepts whichever implementation of that class comes first,
// and it never adds one.
VexiPixaRasterImageDefImp* VexiUtils::getVexiImpRasterImageDefChain(const DrDbRasterImageDef* definition)
{
    for (RasterImageDefImp* imp = definition ? definition->imageImp() : nullptr; imp; imp = imp->nextImageImp())
        if (auto* pixa = dynamic_cast<VexiPixaRasterImageDefImp*>(imp))
            return pixa;
    return nullptr;
}

VexiImpRasterImage* VexiUtils::openVexiImpRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    // The getter runs while the object is open in the caller's mode, and it may add the
    // implementation to the chain at that point.
    return openImplementation<DrDbRasterImage, VexiImpRasterImage>(id, mode, openErased, &getVexiImpRasterImage);
}

VexiImpRasterImageDef* VexiUtils::openVexiImpRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode,
                                                            bool openErased)
{
    return openImplementation<DrDbRasterImageDef, VexiImpRasterImageDef>(id, mode, openErased,
                                                                         &getVexiImpRasterImageDef);
}

namespace {

// The definition id of the entity, opened for read and closed again; null when it does not
// open.
DrDbObjectId definitionOf(const DrDbObjectId& imageId)
{
    // An entity that does not open gives a default id, which the callers' next open then has to
    // turn down.
    return hostext::withOpenedForRead<DrDbRasterImage>(imageId, false, DrDbObjectId(),
                                                       [](DrDbRasterImage* image) { return image->imageDefId(); });
}

}  // namespace

bool VexiUtils::pixelColor(const DrDbObjectId& imageId, Pixa::ImagePixel pixel, Pixa::RgbColor& out)
{
    // The entity is already closed again when its definition is opened; the two are not held open
    // together.
    VexiImpRasterImageDef* imp = openVexiImpRasterImageDef(definitionOf(imageId), DrDb::kForRead, false);
    if (!imp)
        return false;
    // The model is asked for only when the definition has an image. It is a pointer got from the
    // open definition, so the colour is worked out before the close below.
    const Pixa::DataModel* model = imp->imageA() ? imp->imageDataModelA() : nullptr;
    const bool answered = model && pixelColor(*model, pixel, out);
    imp->close();
    return answered;
}

bool VexiUtils::getPixelAt(const DrDbObjectId& imageId, const DrGePoint3d& point, Pixa::ImagePixel& out)
{
    DrDbRasterImage* image = openDrDbRasterImage(imageId, DrDb::kForRead, false);
    if (!image)
        return false;
    DrArray<DrGePoint3d> boundary;
    image->getVertices(boundary);
    // The boundary test uses x and y only. An empty boundary counts as outside.
    if (!pointInPolygon(point, boundary)) {
        image->close();
        return false;
    }
    // The definition's id and the transform are copied out first, so the entity can be closed
    // before the slower work on the pixels.
    const DrDbObjectId definitionId = image->imageDefId();
    DrGeMatrix3d pixelToModel;
    image->getPixelToModelTransform(pixelToModel);
    image->close();
    const DrGePoint3d inImage = DrGePoint3d(point).transformBy(pixelToModel.inverse());
    // Rounds to the nearest whole pixel, halves upwards: 2.5 gives 3 and -0.6 gives -1. A plain
    // cast would cut -0.6 + 0.5 to 0 and let a point left of the image pass as column 0.
    const int column = int(std::floor(inImage.x + 0.5));
    const int row = int(std::floor(inImage.y + 0.5));
    // The type in out is input: the caller sets it beforehand. For bitonal only the low byte is
    // cleared, so 0xAB12 becomes 0xAB00, and the definition is not opened.
    if (out.type == Pixa::DataModelAttributes::kBitonal) {
        out.value &= ~uint64_t(0xFF);
        return true;
    }
    VexiImpRasterImageDef* imp = openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false);
    if (!imp)
        return false;
    // Works on a copy that this method owns, so the definition can be closed before any pixel is
    // read.
    std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(1));
    imp->close();
    Pixa::ImageRep* rep = copy ? Pixa::Image::rep(*copy) : nullptr;
    // A point on the boundary's far edges rounds to the pixel beyond the last one.
    if (!rep || column < 0 || row < 0 || column >= rep->size().width || row >= rep->size().height)
        return false;
    // Turns true only after getPixel has returned, so a missing context or an exception from the
    // imaging library leaves the answer false.
    bool read = false;
    Pixa::catchPixa([&] {
        // Declared inside the lambda, the context is destroyed before the image copy it was made
        // from.
        std::unique_ptr<Pixa::ImageContext> context(copy->createContext(Pixa::AccessMode(0), Pixa::ThreadingHint(4)));
        if (context) {
            out = context->getPixel(column, row);
            read = true;
        }
    });
    return read;
}
