// The override's construction (including the take-over of a definition that had its file
// and image before the enabler came), destruction, tracing, the simple accessors, erase
// and close.
#include <cstring>
#include <new>

#include "enabler/bridge/row_bridges.h"
#include "enabler/override/def_imp_override.h"
#include "enabler/override/dib_image.h"
#include "enabler/override/file_names_p.h"
#include "enabler/override/override_p.h"
#include "enabler/services/imaging_services.h"
#include "enabler/components/undo_image_store.h"
#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/services.h"
#include "host/drdb/xref_graph.h"
#include "host/qr80/qr80.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/nearest_color_providers.h"

VexiPixaDefImpPropertySetIterator::VexiPixaDefImpPropertySetIterator() = default;
VexiPixaDefImpPropertySetIterator::VexiPixaDefImpPropertySetIterator(const Pixa::FormatCodecPropertySetIterator& other)
    : Pixa::FormatCodecPropertySetIterator(other)
{
}
VexiPixaDefImpPropertySetIterator::~VexiPixaDefImpPropertySetIterator() = default;

VexiPixaDefImpImpRasterImageDef::VexiPixaDefImpImpRasterImageDef(DrDbRasterImageDef* definition,
                                                                 RasterImageDefImp* previous, RasterImageDefImp* next)
    : VexiPixaRasterImageDefImp(definition, previous, next), undoStore_(std::make_unique<UndoImageStore>(10))
{
    // A new definition gets its names later, through filing or the name setters.
    if (next)
        takeOver(next);
}

void VexiPixaDefImpImpRasterImageDef::takeOver(RasterImageDefImp* next)
{
    const char* source = next->sourceFileName();
    const char* active = next->activeFileName();
    sourceName_ = source ? source : "";
    activeName_ = active ? active : "";
    if (!activeName_.empty()) {
        const Pixa::FileSpecifier file = enabler::fileSpecifierOf(activeName_.c_str());
        if (!enabler::fitsPathBuffer(activeName_.c_str()) || !enabler::isReadableImage(file))
            return;
        openedFile(enabler::FileIdentity::recordOf(enabler::pathOf(file)));
        if (Pixa::catchPixa([&] { readDescriptor_ = std::make_unique<Pixa::FileReadDescriptor>(file); }))
            return;
        takeoverImageFileAttributes();
        if (!next->isLoaded())
            return;
        if (Pixa::catchPixa([&] {
                image_ = std::make_unique<Pixa::Image>(*readDescriptor_, Pixa::DataModelAttributes::kTileDefault);
            }))
            return;
        georeference_ = ImageGeoreference::ofFile(*readDescriptor_);
        loaded_ = 1;
        enabler::applyBitonalTransparency(image_.get());
        releaseFileOfWholeImage();
        // The implementation taken over no longer needs its own engine image: it is told
        // to drop it directly, since through the definition the call would reach this
        // implementation once it stands in the chain.
        const Drft::ErrorStatus upgraded = self()->upgradeOpen();
        if (upgraded == Drft::eOk || upgraded == Drft::eWasOpenForWrite) {
            next->unload(0);
            if (upgraded == Drft::eOk)
                self()->downgradeOpen();
        }
        return;
    }
    if (!next->isLoaded())
        return;
    std::unique_ptr<QrImg> engineImage(next->imageCopy(1));
    if (!engineImage || engineImage->isNull())
        return;
    auto* rows = new (std::nothrow) QrToPixa(engineImage->reader(qrSizeFull, qrOffsetOrigin));
    if (!rows)
        return;
    if (!rows->isValid()) {
        delete rows;
        return;
    }
    // The image takes the rows over, also when it fails.
    if (Pixa::catchPixa([&] { image_ = std::make_unique<Pixa::Image>(rows, Pixa::DataModelAttributes::kTileDefault); }))
        image_.reset();
    if (!image_)
        return;
    enabler::applyBitonalTransparency(image_.get());
    takeoverImageFileAttributes();
}

VexiPixaDefImpImpRasterImageDef::~VexiPixaDefImpImpRasterImageDef()
{
    properties_.reset();
    readDescriptor_.reset();
    image_.reset();
    undoStore_.reset();
    thumbnailColourMap_.reset();
    thumbnailBitmap_.reset();
    thumbnailImage_.reset();
    qrImage_.reset();
}

bool VexiPixaDefImpImpRasterImageDef::traced(const char* operation)
{
    if (!drrxServiceIsRegistered("PXSIMPTESTER"))
        return false;
    drutPrintf("%s::%s,", "VexiPixaDefImp", operation);
    return true;
}

const char* VexiPixaDefImpImpRasterImageDef::rasterImageDefImpID() const { return "VexiPixaDefImp"; }

const char* VexiPixaDefImpImpRasterImageDef::sourceFileName() const
{
    traced("sourceFileName");
    self()->assertReadEnabled();
    return sourceName_.c_str();
}

const char* VexiPixaDefImpImpRasterImageDef::activeFileName() const
{
    traced("activeFilename");
    self()->assertReadEnabled();
    return activeName_.c_str();
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::embed()
{
    traced("embed");
    return Drft::eNotImplementedYet;
}

int VexiPixaDefImpImpRasterImageDef::isEmbedded() const
{
    traced("isEmbedded");
    return 0;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::unloadThumbnail()
{
    traced("unloadThumbnail");
    return Drft::eOk;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::setImageModified(int modified)
{
    traced("setImageModified");
    imageModified_ = modified;
    return Drft::eOk;
}

int VexiPixaDefImpImpRasterImageDef::imageModified() const
{
    traced("imageModified");
    return imageModified_;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::setUndoStoreSize(unsigned size)
{
    traced("setUndoStore");
    self()->assertWriteEnabled(true, false);
    undoStore_->resize(int(size > 0x7fffffffU ? 0x7fffffffU : size));
    return Drft::eOk;
}

unsigned VexiPixaDefImpImpRasterImageDef::undoStoreSize() const
{
    traced("undoStoreSize");
    self()->assertReadEnabled();
    return unsigned(undoStore_->capacity());
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::setResolutionMMPerPixel(const DrGeVector2d& resolution)
{
    traced("setResolutionMMPerPixel");
    if (!(resolution.x > 0) || !(resolution.y > 0))
        return Drft::eInvalidInput;
    self()->assertWriteEnabled();
    resolutionMMPerPixel_ = resolution;
    return Drft::eOk;
}

DrGeVector2d VexiPixaDefImpImpRasterImageDef::resolutionMMPerPixel() const
{
    traced("resolutionMMPerPixel");
    self()->assertReadEnabled();
    return resolutionMMPerPixel_;
}

void VexiPixaDefImpImpRasterImageDef::setResolutionUnits(DrDbRasterImageDef::Units units)
{
    traced("setResolutionUnits");
    self()->assertWriteEnabled();
    resolutionUnits_ = units;
}

DrDbRasterImageDef::Units VexiPixaDefImpImpRasterImageDef::resolutionUnits() const
{
    traced("resolutionUnits");
    self()->assertReadEnabled();
    return resolutionUnits_;
}

const char* VexiPixaDefImpImpRasterImageDef::fileType() const
{
    traced("fileType");
    self()->assertReadEnabled();
    return fileTypeCode_;
}

const char* VexiPixaDefImpImpRasterImageDef::fileTypeA() const { return fileType(); }

Pixa::Image* VexiPixaDefImpImpRasterImageDef::imageA() const { return image_.get(); }

const Pixa::DataModel* VexiPixaDefImpImpRasterImageDef::imageDataModelA() const
{
    Pixa::ImageRep* rep = image_ ? Pixa::Image::rep(*image_) : nullptr;
    return rep ? rep->dataModel() : nullptr;
}

Pixa::FileReadDescriptor* VexiPixaDefImpImpRasterImageDef::imageReadDescriptorA() const
{
    Pixa::ImageRep* rep = image_ ? Pixa::Image::rep(*image_) : nullptr;
    return rep ? rep->readDescriptor() : nullptr;
}

void VexiPixaDefImpImpRasterImageDef::setPlotMode(int mode) { plotMode_ = mode; }

bool VexiPixaDefImpImpRasterImageDef::isDataFloat() const { return false; }

const Pixa::ImageFormatCodec* VexiPixaDefImpImpRasterImageDef::imageLoadedCodec() const { return loadedCodec_; }

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::subErase(int erasing)
{
    traced("subErase");
    if (erasing && notifyOnDeleteImage(DrDbRasterImageDefReactor::kErase, 1) != 0)
        return Drft::eVetoed;
    const Drft::ErrorStatus status = self()->DrDbObject::subErase(erasing != 0);
    if (status != Drft::eOk)
        return status;
    if (erasing) {
        notifyOnDetach(self()->sourceFileName());
        closeImageFile();
        image_.reset();
        undoStore_->clear();
    } else if (loaded_) {
        notifyOnAttach(self()->sourceFileName());
        if (self()->load() != Drft::eOk)
            loaded_ = 0;
    }
    return Drft::eOk;
}

namespace {

// Marks the references of every drawing that refers, directly or through others, to a
// changed one, so that their graphics are brought up to date.
void updateBlockGraphics(const DrDbXrefGraphNode* node)
{
    if (!node)
        return;
    if (node->statusFlags() & DrDbXrefGraphNode::kXrefChanged)
        if (ImagingServices* hub = VexiPixaRasterImageDefImp::imagingServices())
            hub->rx_updateBlockReferences(node->btrId());
    for (int i = 0; i < node->numIn(); ++i)
        updateBlockGraphics(node->in(i));
}

}  // namespace

void enabler::updateXrefBlockGraphics(const DrDbRasterImageDef* definition)
{
    DrDbDatabase* working = s_pServices ? s_pServices->workingDatabase() : nullptr;
    DrDbDatabase* own = definition->database();
    if (own == working)
        return;
    DrHostInternals* internals = s_pServices ? s_pServices->internalServices() : nullptr;
    DrDbXrefGraph graph;
    if (internals && internals->fillXrefGraph(graph, working) == Drft::eOk)
        updateBlockGraphics(graph.xrefNode(own));
}

void VexiPixaDefImpImpRasterImageDef::updateBlockGraphicsOfXrefs() const { enabler::updateXrefBlockGraphics(self()); }

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::subClose()
{
    traced("subClose");
    if (self()->isModifiedGraphics())
        updateBlockGraphicsOfXrefs();
    return self()->DrDbObject::subClose();
}

void VexiPixaDefImpImpRasterImageDef::updateEntities() const
{
    traced("updateEntities");
    self()->assertWriteEnabled();
    updateBlockGraphicsOfXrefs();
}
