// The custom definition's place in its chain, its life and its small operations.
#include "enabler/custom/custom_def_imp.h"

#include <cstring>
#include <new>

#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/override/override_p.h"
#include "enabler/services/imaging_services.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

namespace {

// Places the custom definition's implementation in the definition's chain and answers the host's
// calls on it from a set of bands. Names, resolution, units and state flags are kept in members,
// while sizes, pixels and properties are asked of the bands or, for several bands, of a colour map
// over them. Edits and unloads also invalidate the cached colour maps, which would otherwise show
// old pixels. The chain function must run before the other operations, and it finds its place by
// the identifier below.
constexpr const char* kImpId = "VexiPixaDefImp";

}  // namespace

// Puts a custom implementation at the end of the chain, in place of the first one that carries the
// id, or behind the last when none does. With A, override, B the result is A, custom; with A, B
// and no override it is A, B, custom. Returns null when the allocation fails, with the chain still
// as it was.
RasterImageDefImp* VexiDbRasterImageDefImpConstructor(DrDbRasterImageDef* definition, RasterImageDefImp*,
                                                      RasterImageDefImp* head)
{
    // The walk ends with the chain: a chain without the standard override (the module is
    // not in front of the host) gets the custom implementation at its end instead.
    RasterImageDefImp* found = nullptr;
    // Kept for the case without a match, where the custom implementation is linked behind the last
    // one walked.
    RasterImageDefImp* last = nullptr;
    for (RasterImageDefImp* imp = head; imp; imp = imp->nextImageImp()) {
        last = imp;
        if (std::strcmp(imp->rasterImageDefImpID(), kImpId) == 0) {
            found = imp;
            break;
        }
    }
    // A next is always given, so that the base does not ask the saved creator for one.
    RasterImageDefImp* anchor = found ? found : last;
    auto* custom = new (std::nothrow) VexiCustomRasterImageDefImp(definition, nullptr, anchor ? anchor : head);
    if (!custom)
        return nullptr;
    // The anchor served the constructor alone. The custom implementation ends the chain, and a
    // link kept to a found override would dangle once chainDelete has run below.
    custom->setNextImageImp(nullptr);
    // Read before the override's own back link is cleared further down. It is null when the
    // override headed the chain; the definition itself must then be pointed at the new
    // implementation.
    RasterImageDefImp* previous = found ? found->prevImageImp() : last;
    custom->setPrevImageImp(previous);
    if (previous)
        previous->setNextImageImp(custom);
    else
        definition->setImageImp(custom);
    if (found) {
        // The override left out would keep neighbours that no longer hold it, and a later
        // unlinking would patch the live chain through them: it goes now, with the host's
        // implementations behind it.
        found->setPrevImageImp(nullptr);
        found->chainDelete();
    }
    return custom;
}

// The band set starts empty but is never null, so that the other methods can ask for its count
// without testing the pointer first.
VexiCustomRasterImageDefImp::VexiCustomRasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                         RasterImageDefImp* next)
    : VexiDbRasterImageDefImp(definition, previous, next),
      bands_(std::make_unique<ImageComponentArray>()),
      colorMapReactor_(std::make_unique<ColorMapReactor>(this))
{
}

VexiCustomRasterImageDefImp::~VexiCustomRasterImageDefImp()
{
    // The enabler's unload deletes its implementations under live definitions; a custom
    // definition then stops reaching this one. While the host destroys the definition
    // (and the chain with it) the object is no longer one of the enabler's.
    if (auto* owner = dynamic_cast<VexiDbRasterImageDef*>(self()))
        owner->forgetCustomImp(this);
    bands_.reset();
    colorMapReactor_.reset();
    for (CachedColorMapImp& cached : colorMapImps_)
        releaseColormapImp(cached);
    releaseBandGroups();
    readDescriptor_.reset();
}

// The same id that the chain function searches for, so a custom implementation already in a chain
// would be found and replaced like the standard override.
const char* VexiCustomRasterImageDefImp::rasterImageDefImpID() const { return kImpId; }

// Asks the reactors about an unload or an erase. A result other than 0 is a veto to subErase and
// unload, which both call this before they change anything.
int VexiCustomRasterImageDefImp::notifyOnDeleteImage(DrDbRasterImageDefReactor::DeleteImageEvent event,
                                                     int vetoAllowed) const
{
    // Custom definitions have no engine image to hand out.
    return enabler::tellDeleteImage(self(), event, vetoAllowed, [&](DrRxObject* object) {
        // The kind is tested first because the cast is static: a reactor of another kind must not
        // be called through this type, and it answers 0, which is no objection.
        return object->isKindOf(DrDbRasterImageDefTransReactor::desc())
                   ? static_cast<DrDbRasterImageDefTransReactor*>(object)->onDeleteImage(self(), nullptr, event,
                                                                                         vetoAllowed)
                   : 0;
    });
}

// Marks the cached implementations stale but keeps them in the list, unlike replaceBands, which
// releases them and empties it. Needed whenever the pixels beneath them change or go.
void VexiCustomRasterImageDefImp::invalidateColormapImps()
{
    for (CachedColorMapImp& cached : colorMapImps_)
        cached.imp->invalidate();
}

// Serves both directions: erasing asks for a veto, detaches the file and unloads each band;
// undoing an erase only attaches the file again and loads no pixels here.
Drft::ErrorStatus VexiCustomRasterImageDefImp::subErase(int erasing)
{
    if (erasing && notifyOnDeleteImage(DrDbRasterImageDefReactor::kErase, 1) != 0)
        return Drft::eVetoed;
    // The qualified name calls the host's base version directly, without virtual dispatch. Files
    // and bands are touched only after it succeeds, so a refused erase leaves them alone.
    const Drft::ErrorStatus status = self()->DrDbObject::subErase(erasing != 0);
    if (status != Drft::eOk)
        return status;
    const char* name = self()->sourceFileName();
    if (erasing) {
        enabler::fileDetached(self(), name);
        for (int i = 0; i < bands_->count(); ++i)
            bands_->component(i)->unload();
    } else {
        enabler::fileAttached(self(), name);
    }
    return Drft::eOk;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::subClose()
{
    // Done before the base closes the object, while its modified state can still be asked for.
    if (self()->isModifiedGraphics())
        enabler::updateXrefBlockGraphics(self());
    return self()->DrDbObject::subClose();
}

void VexiCustomRasterImageDefImp::updateEntities() const
{
    self()->assertWriteEnabled();
    enabler::updateXrefBlockGraphics(self());
}

const char* VexiCustomRasterImageDefImp::sourceFileName() const { return sourceFileName_.c_str(); }
const char* VexiCustomRasterImageDefImp::activeFileName() const { return activeFileName_.c_str(); }
Drft::ErrorStatus VexiCustomRasterImageDefImp::embed() { return Drft::eNotImplementedYet; }
int VexiCustomRasterImageDefImp::isEmbedded() const { return 0; }

// Reads no file: the definition counts as loaded when it has at least one band, and the call
// succeeds either way. Callers must ask isLoaded for the outcome.
Drft::ErrorStatus VexiCustomRasterImageDefImp::load()
{
    self()->assertWriteEnabled();
    loaded_ = bands_->count() > 0 ? 1 : 0;
    return Drft::eOk;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::unload(int modifyDatabase)
{
    // The veto comes before write access is asserted and before any pixels go, so a refusal leaves
    // the definition as it was.
    if (notifyOnDeleteImage(DrDbRasterImageDefReactor::kUnload, 1) != 0)
        return Drft::eVetoed;
    self()->assertWriteEnabled(modifyDatabase != 0, true);
    bands_->unload();
    // The colour maps draw on the bands just unloaded, so their cached results go too.
    invalidateColormapImps();
    loaded_ = 0;
    return Drft::eOk;
}

int VexiCustomRasterImageDefImp::isLoaded() const { return loaded_; }

// The size in pixels: 0 by 0 without bands, the first colour map's when there are several bands
// and a record, otherwise the band set's common size. One band with a record still gives the band
// set's size.
DrGeVector2d VexiCustomRasterImageDefImp::size() const
{
    self()->assertReadEnabled();
    if (bands_->count() == 0)
        return DrGeVector2d(0, 0);
    if (bands_->count() > 1 && colorMaps_.length() > 0) {
        // A first record whose implementation cannot be made falls back to the bands' size.
        auto* self = const_cast<VexiCustomRasterImageDefImp*>(this);
        if (ColorMapImp* imp = self->getColormapImp(colorMaps_[0], false)) {
            const Pixa::Size shown = imp->size();
            return DrGeVector2d(shown.width, shown.height);
        }
    }
    const Pixa::Size common = bands_->size();
    return DrGeVector2d(common.width, common.height);
}

DrGiImageOrg VexiCustomRasterImageDefImp::organization() const { return DrGiImageOrg(0); }

int VexiCustomRasterImageDefImp::colorDepth() const
{
    // Only a single band has a depth to report; none or several give 0.
    return bands_->count() == 1 ? bands_->component(0)->dataAttributes().bitsUsed() : 0;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::setResolutionMMPerPixel(const DrGeVector2d& resolution)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // Both axes must pass before either is stored.
    if (!(resolution.x > 0) || !(resolution.y > 0))
        return Drft::eInvalidInput;
    self()->assertWriteEnabled();
    resolution_ = resolution;
    return Drft::eOk;
}

DrGeVector2d VexiCustomRasterImageDefImp::resolutionMMPerPixel() const
{
    self()->assertReadEnabled();
    return resolution_;
}

void VexiCustomRasterImageDefImp::setResolutionUnits(DrDbRasterImageDef::Units units)
{
    self()->assertWriteEnabled();
    resolutionUnits_ = units;
}

DrDbRasterImageDef::Units VexiCustomRasterImageDefImp::resolutionUnits() const
{
    self()->assertReadEnabled();
    return resolutionUnits_;
}

const char* VexiCustomRasterImageDefImp::fileType() const
{
    self()->assertReadEnabled();
    return fileType_.c_str();
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::unloadThumbnail()
{
    self()->assertReadEnabled();
    return Drft::eOk;
}

QrFileDesc* VexiCustomRasterImageDefImp::fileDescCopy() const { return nullptr; }
Drft::ErrorStatus VexiCustomRasterImageDefImp::openImage(QrImg*&) { return Drft::eNotImplementedYet; }
Drft::ErrorStatus VexiCustomRasterImageDefImp::closeImage() { return Drft::eNotImplementedYet; }
Drft::ErrorStatus VexiCustomRasterImageDefImp::setImage(const QrImg*, const QrFileDesc*, int)
{
    return Drft::eNotImplementedYet;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::setUndoStoreSize(unsigned size)
{
    self()->assertWriteEnabled();
    // The band set takes a signed size, so larger requests are capped: 3000000000 becomes
    // 2147483647 instead of turning negative.
    bands_->setUndoStoreSize(int(size > 0x7fffffffU ? 0x7fffffffU : size));
    return Drft::eOk;
}

unsigned VexiCustomRasterImageDefImp::undoStoreSize() const
{
    self()->assertReadEnabled();
    return unsigned(bands_->undoStoreSize());
}

int VexiCustomRasterImageDefImp::imageModified() const { return imageModified_; }

Drft::ErrorStatus VexiCustomRasterImageDefImp::setImageModified(int modified)
{
    // The flag does more than report: when the definition is paged out loaded and modified, the
    // filing code hands the bands over by address.
    imageModified_ = modified;
    if (modified)
        invalidateColormapImps();
    return Drft::eOk;
}

const char* VexiCustomRasterImageDefImp::fileTypeA() const { return fileType(); }

// Returns a new image that the caller owns, or null. Several bands with a valid default colour map
// give a copy of the coloured image; otherwise the first band is copied.
Pixa::Image* VexiCustomRasterImageDefImp::imageCopyA(int) const
{
    self()->assertReadEnabled();
    const int count = bands_->count();
    if (count == 0)
        return nullptr;
    if (count > 1 && defaultColorMap_ >= 0 && defaultColorMap_ < colorMapImps_.length()) {
        auto* self = const_cast<VexiCustomRasterImageDefImp*>(this);
        Pixa::Image* shown = self->colorMapImage(defaultColorMap_);
        Pixa::Image* copy = nullptr;
        // A failed copy leaves the pointer null, since Pixa exceptions stop at this wrapper. There
        // is no fallback to the first band here.
        if (shown)
            Pixa::catchPixa([&] { copy = new Pixa::Image(*shown); });
        return copy;
    }
    return bands_->component(0)->imageCopy();
}

// The caller owns the copy; null means that there is no descriptor or that copying failed.
// imageReadDescriptorA instead lends the member itself, which must not be deleted.
Pixa::FileReadDescriptor* VexiCustomRasterImageDefImp::fileDescCopyA() const
{
    if (!readDescriptor_)
        return nullptr;
    Pixa::FileReadDescriptor* copy = nullptr;
    Pixa::catchPixa([&] { copy = new Pixa::FileReadDescriptor(*readDescriptor_); });
    return copy;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::openImageA(Pixa::Image*& image)
{
    // One open at a time: a second call is refused until closeImageA clears the flag.
    if (imageOpen_)
        return Drft::eWasOpenForWrite;
    self()->assertWriteEnabled();
    // Only a single band can be edited in place. With none or several the call ends here, before
    // the open flag is set.
    if (bands_->count() != 1)
        return Drft::eNotImplementedYet;
    const bool edited = bands_->component(0)->imageEdit(image);
    imageOpen_ = 1;
    self()->setImageModified(1);
    return edited ? Drft::eOk : Drft::eNotImplementedYet;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::closeImageA()
{
    self()->assertWriteEnabled();
    if (!imageOpen_)
        return Drft::eNotOpenedImage;
    imageOpen_ = 0;
    return Drft::eOk;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::setImageA(const Pixa::Image*, const Pixa::FileReadDescriptor*, int)
{
    return Drft::eNotImplementedYet;
}

// Lends the first band's own image, even when several bands are shown through a colour map. Unlike
// imageCopyA it makes no copy, so the caller must not delete the result.
Pixa::Image* VexiCustomRasterImageDefImp::imageA() const
{
    self()->assertReadEnabled();
    if (bands_->count() == 0)
        return nullptr;
    Pixa::Image* image = nullptr;
    Pixa::catchPixa([&] { image = const_cast<Pixa::Image*>(bands_->component(0)->image()); });
    return image;
}

const Pixa::DataModel* VexiCustomRasterImageDefImp::imageDataModelA() const
{
    Pixa::Image* image = imageA();
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    return rep ? rep->dataModel() : nullptr;
}

Pixa::FileReadDescriptor* VexiCustomRasterImageDefImp::imageReadDescriptorA() const
{
    self()->assertReadEnabled();
    return readDescriptor_.get();
}

// Takes the properties from the first band's descriptor, not from readDescriptor_. Null when there
// are no bands, no descriptor, or the iterator cannot be made.
Pixa::FormatCodecPropertySetIterator* VexiCustomRasterImageDefImp::readProperties() const
{
    self()->assertReadEnabled();
    if (bands_->count() == 0)
        return nullptr;
    auto* descriptor = const_cast<Pixa::FileReadDescriptor*>(bands_->component(0)->readDescriptor());
    Pixa::FormatCodecPropertySetIterator* properties = nullptr;
    if (descriptor)
        Pixa::catchPixa([&] { properties = descriptor->newPropertySetIterator(); });
    return properties;
}

void VexiCustomRasterImageDefImp::setPlotMode(int) {}
void VexiCustomRasterImageDefImp::getReferenceName(VexiRmCString& name) const { name = referenceName_; }
bool VexiCustomRasterImageDefImp::isDataFloat() const { return dataIsFloat_; }
const Pixa::ImageFormatCodec* VexiCustomRasterImageDefImp::imageLoadedCodec() const { return loadedCodec_; }

int VexiCustomRasterImageDefImp::hasDefaultOrientation() const { return hasDefaultOrientation_; }

void VexiCustomRasterImageDefImp::setDefaultOrientation(const DrGePoint3d& origin, const DrGeVector3d& u,
                                                        const DrGeVector3d& v)
{
    defaultOrigin_ = origin;
    defaultU_ = u;
    defaultV_ = v;
    hasDefaultOrientation_ = 1;
}

// Returns 0 and leaves the three arguments untouched until an orientation has been set, so callers
// must test the result before using them.
int VexiCustomRasterImageDefImp::getDefaultOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const
{
    if (hasDefaultOrientation_) {
        origin = defaultOrigin_;
        u = defaultU_;
        v = defaultV_;
    }
    return hasDefaultOrientation_;
}

// Finds the definition's key in the working database's image dictionary, or gives an empty name.
// The filing code uses it for a multi-band source that was not found: a first file "maps/b1.tif"
// and key "SITE" give the source name "maps/SITE".
VexiRmCString VexiCustomRasterImageDefImp::dictionaryName() const
{
    DrDbDatabase* working = s_pServices ? s_pServices->workingDatabase() : nullptr;
    const DrDbObjectId dictionaryId = DrDbRasterImageDef::imageDictionary(working);
    DrDbObject* object = nullptr;
    VexiRmCString name;
    if (dictionaryId.isNull() || drdbOpenDrDbObject(object, dictionaryId, DrDb::kForRead) != Drft::eOk)
        return name;
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object)) {
        char* entry = nullptr;
        if (dictionary->nameAt(self()->objectId(), entry) == Drft::eOk && entry) {
            name = entry;
            // The entry text belongs to this method once nameAt returns it, so it is freed after
            // being copied into the name.
            drutDelString(entry);
        }
    }
    // Reached even when the object is no dictionary, because every successful open needs its
    // close.
    object->close();
    return name;
}
