// Opening and loading the definition's file: load only opens a read descriptor; the
// tiled image over it is made when somebody first asks for pixels, and then takes the
// transparency the file carries.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "enabler/override/def_imp_override.h"
#include "enabler/override/file_names_p.h"
#include "enabler/override/load_failure.h"
#include "enabler/override/override_p.h"
#include "enabler/override/scan_lines_p.h"
#include "enabler/components/bit_remap.h"
#include "enabler/components/image_component.h"
#include "enabler/components/image_loading.h"
#include "enabler/components/undo_image_store.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/pxs_utils.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/display_filters.h"

namespace {

// Integer samples wider than 8 bits (16-bit gray scans, integer elevations) show as gray
// through the reduction the custom definitions' bands use: the top 8 of their used bits.
// Floating-point samples have no such reduction and are left as they are.
void remapWideSamples(Pixa::Image& image, const Pixa::FileReadDescriptor& descriptor)
{
    ImageDataAttributes attributes;
    attributes.set(&descriptor);
    if (attributes.bitsUsed() <= 8 || attributes.sampleFormat() != 0 ||
        attributes.dataModelType() != Pixa::DataModelAttributes::kGeneric)
        return;
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (rep && rep->dataModel())
        Pixa::catchPixa([&] { rep->setDataModel(BitRemapDm(rep->dataModel(), BitRemapDm::kHighBits)); });
}

// The image could not be built from the file.
constexpr Drft::ErrorStatus kImageNotBuilt = Drft::ErrorStatus(364);

std::unique_ptr<Pixa::DataModel> cloneModel(const Pixa::Image& image)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    return std::unique_ptr<Pixa::DataModel>(rep && rep->dataModel() ? rep->dataModel()->clone() : nullptr);
}

// Gives the image a changed copy of its colour model.
template <class Model, class Change>
void changeModel(Pixa::Image& image, Change change)
{
    std::unique_ptr<Pixa::DataModel> model = cloneModel(image);
    auto* typed = dynamic_cast<Model*>(model.get());
    if (!typed)
        return;
    change(*typed);
    Pixa::catchPixa([&] { Pixa::Image::rep(image)->setDataModel(*typed); });
}

// Key colours come with alpha 0 and palette entries with their own alpha: an entry is
// keyed by its red, green and blue, else no opaque entry could ever be.
bool sameColour(const Pixa::RgbColor& entry, const Pixa::RgbColor& key)
{
    return entry.red == key.red && entry.green == key.green && entry.blue == key.blue;
}

std::uint8_t grayOf(const Pixa::RgbColor& c)
{
    return std::uint8_t(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue + 0.5);
}

// A file's change time as the user's clock shows it.
std::string timeText(std::int64_t seconds)
{
    const std::time_t at = std::time_t(seconds);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&at, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Whether some of the image's pixels are still read from its file.
bool pixelsInFile(const Pixa::Image* image)
{
    const auto* tiled = image ? dynamic_cast<const Pixa::TiledImage*>(Pixa::Image::rep(*image)) : nullptr;
    return tiled && tiled->tilesInFile();
}

}  // namespace

bool enabler::isValidImage(const Pixa::Image* image)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    return rep && rep->isValid();
}

void enabler::applyBitonalTransparency(Pixa::Image* image)
{
    if (!isValidImage(image) || Pixa::Image::rep(*image)->dataModel()->dataModelType() != Pixa::DataModel::kBitonalModel)
        return;
    changeModel<Pixa::RgbGrayModel>(*image, [](Pixa::RgbGrayModel& model) {
        model.setAlpha(0, 0);
        model.setAlpha(1, 255);
    });
}

int VexiPixaDefImpImpRasterImageDef::isLoadedIeImage() const { return enabler::isValidImage(image_.get()) ? 1 : 0; }

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::load()
{
    traced("load");
    const char* activeText = self()->activeFileName();
    const std::string active = activeText ? activeText : "";
    if (self()->isLoaded() && ((isLoadedIeImage() && active.empty()) || readDescriptor_))
        return Drft::eOk;

    // A remote file is read from the local copy the host makes of it.
    bool remote = false;
    char local[260] = "";
    const std::string* remoteName = nullptr;
    if (active.empty() && enabler::isUrl(sourceName_))
        remoteName = &sourceName_;
    else if (enabler::isUrl(active))
        remoteName = &active;
    if (remoteName && enabler::fitsPathBuffer(remoteName->c_str()))
        remote = enabler::isLocalCopy(PXSUtils::TransferFile(remoteName->c_str(), local));

    bool searched = false;
    std::string name = local;
    if (!remote) {
        const char* source = self()->sourceFileName();
        if (active.empty() && source && *source) {
            self()->searchForActivePath();
            searched = true;
        }
        name = activeName_;
    }
    const Drft::ErrorStatus opened = openImageFile(name.c_str());
    if (opened != Drft::eOk)
        return opened;
    if (searched || remote)
        recordImageFileAttributes();
    self()->assertWriteEnabled();
    loaded_ = 1;
    return Drft::eOk;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::unload(int modifyDatabase)
{
    traced("unload");
    if (notifyOnDeleteImage(DrDbRasterImageDefReactor::kUnload, 1) != 0)
        return Drft::eVetoed;
    self()->assertWriteEnabled(modifyDatabase != 0, true);
    if (readDescriptor_)
        notifyOnClose(self()->sourceFileName());
    readDescriptor_.reset();
    image_.reset();
    georeference_ = ImageGeoreference();
    self()->setImageModified(0);
    loaded_ = 0;
    undoStore_->clear();
    return Drft::eOk;
}

int VexiPixaDefImpImpRasterImageDef::isLoaded() const
{
    traced("isLoaded");
    self()->assertReadEnabled();
    return loaded_ && (isLoadedIeImage() || readDescriptor_) ? 1 : 0;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::failedLoad(Drft::ErrorStatus status, int failure,
                                                             std::string message)
{
    // A file that could not be opened for want of descriptors reads as one that is not
    // there, that no codec knows or that is damaged: the load says what ran out instead.
    if (failure != kVexiPixaNoFailure && enabler::descriptorsRunOut()) {
        failure = kVexiPixaNoMoreFiles;
        message.clear();
    }
    loadFailure_ = failure;
    loadFailureMessage_ = std::move(message);
    return status;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::openImageFile(const char* name)
{
    int found = 0;
    std::string replacement;
    if (notifyOnOpen(self()->sourceFileName(), name, found, replacement) != 0)
        return failedLoad(Drft::eFileAccessRefused, kVexiPixaAccessRefused);
    const std::string path = found && !replacement.empty() ? replacement : std::string(name ? name : "");
    readDescriptor_.reset();
    if (path.empty() || !enabler::fitsPathBuffer(path.c_str()))
        return failedLoad(Drft::eFileAccessRefused, kVexiPixaFileNotFound);
    const Pixa::FileSpecifier file = enabler::fileSpecifierOf(path.c_str());
    // A file its codec knows for damaged is told apart from one no codec reads.
    Pixa::ImageFormatCodec* codec = nullptr;
    const int identified = enabler::identifyImage(file, codec);
    if (identified != Pixa::ImageFormatCodec::kIdentified && identified != Pixa::ImageFormatCodec::kDamaged)
        return failedLoad(Drft::eFileAccessRefused, kVexiPixaNoCodec);
    std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
    bool usable = false;
    // Looked at before the open: a file put under the name meanwhile is then told apart.
    const enabler::FileIdentity opened = enabler::FileIdentity::recordOf(enabler::pathOf(file));
    try {
        // A file that passes the codec's test may still fail when its frame is opened: a
        // codec reads it, but it is damaged, and its image cannot be built. The open of a
        // file the test found damaged is tried too, for the codec's words on it.
        errno = 0;
        Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
            // The codec that answered reads the file: it is not looked for, nor asked, again.
            descriptor = std::make_unique<Pixa::FileReadDescriptor>(file, codec, identified);
            usable = descriptor->dataModel() != nullptr;
        });
        if (failure || identified == Pixa::ImageFormatCodec::kDamaged)
            return failedLoad(kImageNotBuilt, failure ? enabler::loadFailureOf(failure.get()) : kVexiPixaDamaged,
                              failure ? failure->getMessage().c_str() : "");
    } catch (const std::bad_alloc&) {
        return failedLoad(Drft::eOutOfMemory, kVexiPixaNoMemory);
    }
    // Samples wider than 8 bits come in the generic model; they are read as they are
    // (organization and colorDepth report them), so only a frame without any layout is
    // refused.
    // A frame whose layout could not be made for want of memory says only that it has none.
    if (!usable && errno == ENOMEM)
        return failedLoad(Drft::eOutOfMemory, kVexiPixaNoMemory);
    if (!usable)
        return failedLoad(Drft::eFileAccessRefused, kVexiPixaNoDisplayModel);
    readDescriptor_ = std::move(descriptor);
    openedFile(opened);
    return failedLoad(Drft::eOk, kVexiPixaNoFailure);
}

void VexiPixaDefImpImpRasterImageDef::rememberDescriptorsFile()
{
    Pixa::FileSpecifier file;
    if (readDescriptor_)
        readDescriptor_->getFileSpecifier(file);
    readFrom_ = enabler::FileIdentity::recordOf(enabler::pathOf(file));
}

bool VexiPixaDefImpImpRasterImageDef::readsCurrentFile()
{
    if (!readDescriptor_ || !readFrom_.known)
        return true;
    Pixa::FileSpecifier file;
    readDescriptor_->getFileSpecifier(file);
    const std::string path = enabler::pathOf(file);
    // Given another file by name since, the definition holds what it held for that file.
    if (path != readFrom_.path) {
        rememberDescriptorsFile();
        return true;
    }
    const enabler::FileIdentity now = enabler::FileIdentity::of(path);
    if (now == readFrom_)
        return true;
    if (imageOpened_ || imageModified_) {
        if (pixelsOfFirstFile())
            return true;
        failedLoad(Drft::eOk, kVexiPixaFileChanged);
        return false;
    }
    // Gone from its name: what it read is still shown, and saved anew by a SAVEAS.
    if (!now.known && pixelsOfFirstFile())
        return true;
    readFrom_ = {};
    closeImageFile();
    image_.reset();
    openImageFile(path.c_str());
    return true;
}

// An image read whole holds no descriptor of its file, once the file was asked what it
// tells besides the pixels: what the descriptor is asked later reopens it on demand.
void VexiPixaDefImpImpRasterImageDef::releaseFileOfWholeImage()
{
    if (readDescriptor_ && isLoadedIeImage() && !pixelsInFile(image_.get()))
        readDescriptor_->imp()->releaseFile();
}

bool VexiPixaDefImpImpRasterImageDef::pixelsOfFirstFile(std::string* what) const
{
    if (isLoadedIeImage() && !pixelsInFile(image_.get()))
        return true;
    const std::shared_ptr<Pixa::KeptFile>* kept = readDescriptor_ ? &readDescriptor_->imp()->keptFile() : nullptr;
    if (kept && *kept && (*kept)->unchanged())
        return true;
    if (what) {
        const std::string path = kept && *kept ? (*kept)->path() : readFrom_.path;
        const enabler::FileIdentity now = enabler::FileIdentity::of(path);
        if (!now.known)
            *what = path + " is no longer there";
        else
            *what = path + (now.device != readFrom_.device || now.inode != readFrom_.inode
                                ? " is another file since "
                                : " was changed in place since ") +
                    timeText(now.changedSeconds);
    }
    return false;
}

void VexiPixaDefImpImpRasterImageDef::closeImageFile()
{
    if (!readDescriptor_)
        return;
    notifyOnClose(self()->sourceFileName());
    readDescriptor_.reset();
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::loadQrImage()
{
    if (!loaded_ || !readDescriptor_)
        return Drft::eInvalidInput;
    image_.reset();
    loaded_ = 1;
    self()->setImageModified(0);
    Pixa::Image* made = nullptr;
    Drft::ErrorStatus status = Drft::eOk;
    // Failures other than the construction failures the helper maps are a damaged file
    // too: the image cannot be built.
    Pixa::PixaExceptionPtr failure;
    try {
        failure = Pixa::catchPixa([&] { status = makeImageFromDescriptor(readDescriptor_.get(), &made); });
    } catch (const std::bad_alloc&) {
        status = Drft::eOutOfMemory;
    }
    if (failure || status != Drft::eOk || !made) {
        delete made;
        if (status == Drft::eOutOfMemory)
            return failedLoad(status, kVexiPixaNoMemory);
        // The codec refused the file: it is not loaded, and what its header declares is
        // no size of an image (a frame drawn at it would stand for pixels nobody has).
        closeImageFile();
        loaded_ = 0;
        imageSize_ = DrGeVector2d(0, 0);
        return failedLoad(failure ? kImageNotBuilt : status != Drft::eOk ? status : Drft::eInvalidInput,
                          failure ? enabler::loadFailureOf(failure.get()) : kVexiPixaDamaged,
                          failure ? failure->getMessage().c_str() : "");
    }
    image_.reset(made);
    georeference_ = ImageGeoreference::ofFile(*readDescriptor_);
    remapWideSamples(*image_, *readDescriptor_);
    applyFileTransparency();
    releaseFileOfWholeImage();
    return failedLoad(Drft::eOk, kVexiPixaNoFailure);
}

void VexiPixaDefImpImpRasterImageDef::applyFileTransparency()
{
    const int modelType = Pixa::Image::rep(*image_)->dataModel()->dataModelType();
    if (modelType == Pixa::DataModel::kBitonalModel) {
        enabler::applyBitonalTransparency(image_.get());
        return;
    }
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property;
    Pixa::catchPixa([&] { property.reset(readDescriptor_->getProperty(6)); });
    const auto* transparency = dynamic_cast<const Pixa::FormatCodecTransparency*>(property.get());
    if (!transparency)
        return;
    const int kind = transparency->getKind();
    unsigned char alphas[Pixa::FormatCodecTransparency::kAlphaEntries];
    std::fill(std::begin(alphas), std::end(alphas), 255);
    std::vector<Pixa::RgbColor> keys;
    if (kind == Pixa::FormatCodecTransparency::kKeyColors) {
        keys.resize(size_t(std::max(transparency->getNumEntries(), 0)));
        if (keys.empty() || !transparency->getKeyColors(keys.data()))
            return;
    }
    if (modelType == Pixa::DataModel::kPaletteModel && kind == Pixa::FormatCodecTransparency::kPaletteAlphas) {
        transparency->getPaletteAlphas(alphas);
        changeModel<Pixa::RgbPaletteModel>(*image_, [&](Pixa::RgbPaletteModel& palette) {
            for (int i = 0; i < std::min(palette.numEntries(), 256); ++i)
                palette.setAlpha(std::uint8_t(i), alphas[i]);
        });
    } else if (modelType == Pixa::DataModel::kPaletteModel && kind == Pixa::FormatCodecTransparency::kKeyColors) {
        changeModel<Pixa::RgbPaletteModel>(*image_, [&](Pixa::RgbPaletteModel& palette) {
            const int count = std::min(palette.numEntries(), 256);
            Pixa::RgbColor entries[256];
            palette.getEntries(0, count, entries);
            for (int i = 0; i < count; ++i)
                for (const Pixa::RgbColor& key : keys)
                    if (sameColour(entries[i], key))
                        palette.setAlpha(std::uint8_t(i), 0);
        });
    } else if (modelType == Pixa::DataModel::kGrayModel && kind == Pixa::FormatCodecTransparency::kGrayAlphas) {
        transparency->getGrayAlphas(alphas);
        changeModel<Pixa::RgbGrayModel>(*image_, [&](Pixa::RgbGrayModel& gray) {
            for (int level = 0; level < 256; ++level)
                gray.setAlpha(std::uint8_t(level), alphas[level]);
        });
    } else if (modelType == Pixa::DataModel::kGrayModel && kind == Pixa::FormatCodecTransparency::kKeyColors) {
        changeModel<Pixa::RgbGrayModel>(*image_, [&](Pixa::RgbGrayModel& gray) {
            for (const Pixa::RgbColor& key : keys)
                gray.setAlpha(grayOf(key), 0);
        });
    } else if (modelType == Pixa::DataModel::kRgbModel && kind == Pixa::FormatCodecTransparency::kKeyColors) {
        Pixa::catchPixa([&] {
            Pixa::ImageRep* rep = Pixa::Image::rep(*image_);
            auto* keyed = new PixaFilters::RgbaTransparency(rep->read(rep->size(), Pixa::Offset()), int(keys.size()),
                                                            keys.data());
            image_->paste(keyed, Pixa::Offset(), false);
        });
    }
}

Pixa::Image* VexiPixaDefImpImpRasterImageDef::imageCopyA(int load) const
{
    if (traced("imageCopyA"))
        return nullptr;
    self()->assertReadEnabled();
    auto* self = const_cast<VexiPixaDefImpImpRasterImageDef*>(this);
    self->readsCurrentFile();
    const bool reported = this->self()->isLoaded() != 0;
    if (!(reported && isLoadedIeImage())) {
        if (!load && !reported)
            return nullptr;
        if (self->loadQrImage() != Drft::eOk)
            return nullptr;
    }
    Pixa::Image* copy = nullptr;
    if (Pixa::catchPixa([&] { copy = new Pixa::Image(*image_); }))
        return nullptr;
    return copy;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::openImageA(Pixa::Image*& image)
{
    if (traced("openImageA"))
        return Drft::eOk;
    if (imageOpened_)
        return Drft::eWasOpenForWrite;
    self()->assertWriteEnabled();
    readsCurrentFile();
    if (!self()->isLoaded())
        return Drft::eNotApplicable;
    if (!isLoadedIeImage())
        if (const Drft::ErrorStatus status = loadQrImage(); status != Drft::eOk)
            return status;
    image = image_.get();
    imageOpened_ = 1;
    self()->setImageModified(1);
    return Drft::eOk;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::closeImageA()
{
    if (traced("closeImageA"))
        return Drft::eOk;
    self()->assertWriteEnabled();
    if (!imageOpened_)
        return Drft::eNotOpenedImage;
    imageOpened_ = 0;
    return Drft::eOk;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::setImageA(const Pixa::Image* image,
                                                             const Pixa::FileReadDescriptor* descriptor, int modified)
{
    if (traced("setImageA"))
        return Drft::eOk;
    self()->assertWriteEnabled(modified != 0, true);
    if (self()->isLoaded())
        return Drft::eAlreadyLoaded;
    const bool withImage = enabler::isValidImage(image);
    if (!withImage && !descriptor)
        return Drft::eInvalidInput;
    self()->assertWriteEnabled(modified != 0, true);
    loaded_ = 0;
    if (withImage) {
        std::unique_ptr<Pixa::Image> copy;
        if (Pixa::catchPixa([&] { copy = std::make_unique<Pixa::Image>(*image); }))
            return Drft::eOutOfMemory;
        image_ = std::move(copy);
        // An image handed in is no file's: where its pixels lie is not known.
        georeference_ = ImageGeoreference();
        enabler::applyBitonalTransparency(image_.get());
        loaded_ = 1;
    }
    if (descriptor) {
        std::unique_ptr<Pixa::FileReadDescriptor> copy;
        if (Pixa::catchPixa([&] { copy = std::make_unique<Pixa::FileReadDescriptor>(*descriptor); }))
            return Drft::eInvalidInput;
        readDescriptor_ = std::move(copy);
        Pixa::FileSpecifier file;
        readDescriptor_->getFileSpecifier(file);
        activeName_ = enabler::pathOf(file);
        rememberDescriptorsFile();
        if (sourceName_.empty())
            sourceName_ = activeName_;
        if (!withImage && !image_)
            Pixa::catchPixa([&] {
                image_ = std::make_unique<Pixa::Image>(*readDescriptor_, Pixa::DataModelAttributes::kTileDefault);
                georeference_ = ImageGeoreference::ofFile(*readDescriptor_);
            });
        releaseFileOfWholeImage();
        loaded_ = 1;
    } else {
        sourceName_.clear();
        activeName_.clear();
    }
    recordImageFileAttributes();
    if (modified)
        self()->setImageModified(1);
    return Drft::eOk;
}

Pixa::FileReadDescriptor* VexiPixaDefImpImpRasterImageDef::fileDescCopyA() const
{
    if (traced("fileDescCopyA"))
        return nullptr;
    self()->assertReadEnabled();
    const Pixa::FileReadDescriptor* source = readDescriptor_ ? readDescriptor_.get() : imageReadDescriptorA();
    if (!source)
        return nullptr;
    Pixa::FileReadDescriptor* copy = nullptr;
    if (Pixa::catchPixa([&] { copy = new Pixa::FileReadDescriptor(*source); }))
        return nullptr;
    return copy;
}

DrGeVector2d VexiPixaDefImpImpRasterImageDef::size() const
{
    traced("size");
    self()->assertReadEnabled();
    // A display asks the size first: a file of another size put under the name is drawn
    // at its own.
    const_cast<VexiPixaDefImpImpRasterImageDef*>(this)->readsCurrentFile();
    if (isLoadedIeImage()) {
        const Pixa::Size size = Pixa::Image::rep(*image_)->size();
        return {double(size.width), double(size.height)};
    }
    if (readDescriptor_) {
        Pixa::Size size;
        if (!Pixa::catchPixa([&] { size = readDescriptor_->getOrientedSize(); }))
            return {double(size.width), double(size.height)};
    }
    return imageSize_;
}

namespace {

// The data model of the image, else of the descriptor; null with neither.
const Pixa::DataModel* modelOf(const Pixa::Image* image, Pixa::FileReadDescriptor* descriptor)
{
    if (enabler::isValidImage(image))
        return Pixa::Image::rep(*image)->dataModel();
    const Pixa::DataModel* model = nullptr;
    if (descriptor)
        Pixa::catchPixa([&] { model = descriptor->dataModel(); });
    return model;
}

}  // namespace

DrGiImageOrg VexiPixaDefImpImpRasterImageDef::organization() const
{
    traced("organization");
    self()->assertReadEnabled();
    const Pixa::DataModel* model = modelOf(image_.get(), readDescriptor_.get());
    if (!model)
        return recordedOrganization_;
    switch (model->dataModelType()) {
    case Pixa::DataModel::kBitonalModel: return kDrGiBitonal;
    case Pixa::DataModel::kPaletteModel: return kDrGiPalette;
    case Pixa::DataModel::kGrayModel: return kDrGiGray;
    case Pixa::DataModel::kRgbModel: return kDrGiRGBA;
    case Pixa::DataModel::kGeneric: {
        const int depth = self()->colorDepth();
        return depth == 16 || depth == 32 ? kDrGiGray : kDrGiRGBA;
    }
    default: return kDrGiRGBA;
    }
}

int VexiPixaDefImpImpRasterImageDef::colorDepth() const
{
    traced("colorDepth");
    self()->assertReadEnabled();
    const Pixa::DataModel* model = modelOf(image_.get(), readDescriptor_.get());
    if (!model)
        return recordedColorDepth_;
    switch (model->basicPixelType()) {
    case Pixa::DataModel::kOneBit: return 1;
    case Pixa::DataModel::kEightBit: return 8;
    case Pixa::DataModel::kSixteenBit: return 16;
    case Pixa::DataModel::kThirtyTwoBit: return 32;
    case Pixa::DataModel::kSixtyFourBit: return 64;
    default: return 32;
    }
}

int vexiPixaLoadFailure(const DrDbRasterImageDef* definition, char* message, int size)
{
    if (message && size > 0)
        *message = '\0';
    for (RasterImageDefImp* imp = definition ? definition->imageImp() : nullptr; imp; imp = imp->nextImageImp())
        if (const auto* own = dynamic_cast<const VexiPixaDefImpImpRasterImageDef*>(imp)) {
            std::string words;
            const int failure = own->loadFailure(words);
            if (message && size > 0) {
                const size_t kept = std::min(words.size(), size_t(size) - 1);
                std::memcpy(message, words.data(), kept);
                message[kept] = '\0';
            }
            return failure;
        }
    return kVexiPixaNoFailure;
}
