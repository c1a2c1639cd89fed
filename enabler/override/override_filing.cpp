// The override's record in drawings, copies, undo and paging. A drawing file keeps the
// names, size, resolution and whether the image is loaded; filers in memory carry the image
// too: a copy gets copies, paging takes the image out and gives it back by address, undo
// keeps a copy in the undo store under a key.
//
// A record is read whole before anything of it is used: one cut short or of other items
// (the host's filers are strict) changes nothing and holds on to nothing it read.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enabler/components/undo_image_store.h"
#include "enabler/override/def_imp_override.h"
#include "enabler/override/definition_record_p.h"
#include "enabler/override/override_p.h"
#include "host/drdb/database.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/qr80/qr80.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

namespace {

// The record this override writes, and the newest one it reads.
constexpr std::int32_t kOverrideClassVersion = 0;
constexpr std::int32_t kNewestDwgVersion = 2;
constexpr std::int32_t kNewestDxfVersion = 0;
// Drawings up to this version filed web names with '/', which this system keeps as '\'.
constexpr int kLastSlashVersion = 21;

bool carriesImage(DrDb::FilerType type) { return type == DrDb::kCopyFiler || type == DrDb::kPageFiler; }

// Where the pixels of the image an undo record keeps lie on its file's: what an edit
// taken back takes back with its picture.
void writeGeoreferenceMap(DrDbDwgFiler* filer, const ImageGeoreference& georeference)
{
    const DrGeMatrix2d& map = georeference.toFilePixels();
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            filer->writeDouble(map.entry[row][column]);
    filer->writeBool(georeference.followsFile());
}

void readGeoreferenceMap(DrDbDwgFiler* filer, DrGeMatrix2d& map, bool& follows)
{
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            filer->readDouble(&map.entry[row][column]);
    filer->readBool(&follows);
}

// The name as a drawing of that version gives it.
std::string nameOfVersion(std::string name, int version)
{
    if (version <= kLastSlashVersion && !name.empty())
        convertUrlSeparators(name.data());
    return name;
}

}  // namespace

struct VexiPixaDefImpImpRasterImageDef::InMemoryRecord {
    // Copies and paging.
    bool opened = false;
    std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
    std::unique_ptr<Pixa::Image> image;
    std::uint16_t organization = 0;
    std::int16_t colorDepth = 0;
    std::unique_ptr<ImageGeoreference> georeference;
    // The file the descriptor was opened on, as it was then.
    enabler::FileIdentity readFrom;
    // Undo.
    std::uint32_t undoKey = 0;
    DrGeMatrix2d toFilePixels;
    bool followsFile = true;
    // All three.
    bool modified = false;
};

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (traced("dwgOutFields"))
        return Drft::eOk;
    self()->assertReadEnabled();
    const DrDb::FilerType type = filer->filerType();
    filer->writeInt32(kOverrideClassVersion);
    Drft::ErrorStatus inMemory = Drft::eOk;
    if (type != DrDb::kFileFiler)
        inMemory = subDwgOutFields(filer);
    enabler::HostDefinitionFields fields;
    fields.size = imageSize_;
    fields.source = enabler::textOf(self()->sourceFileName());
    if (type == DrDb::kUndoFiler)
        fields.active = enabler::textOf(self()->activeFileName());
    fields.loaded = loaded_ != 0;
    fields.units = std::int8_t(self()->resolutionUnits());
    fields.resolution = self()->resolutionMMPerPixel();
    fields.owner = self()->ownerId();
    enabler::writeHostDefinitionFields(filer, self(), fields);
    return inMemory != Drft::eOk ? inMemory : filer->filerStatus();
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::subDwgOutFields(DrDbDwgFiler* filer) const
{
    auto* me = const_cast<VexiPixaDefImpImpRasterImageDef*>(this);
    const DrDb::FilerType type = filer->filerType();
    if (type == DrDb::kUndoFiler) {
        std::uint32_t key = 0;
        if (self()->isLoaded() && enabler::isValidImage(image_.get())) {
            // Every write open of the definition files it here at its first change: an
            // edit's opens mostly find the picture the last one stored.
            key = std::uint32_t(undoStore_->newestKeyHolding(image_.get()));
            if (key == 0) {
                // Key 0 stands for no image: the count passes over it when it wraps.
                key = std::uint32_t(undoCounter_) + 1;
                if (key == 0 || key > 0x7fffffffU)
                    key = 1;
                me->undoCounter_ = std::int32_t(key);
                undoStore_->push(image_.get(), undoCounter_);
            }
        }
        filer->writeUInt32(key);
        filer->writeBool(imageModified_ != 0);
        writeGeoreferenceMap(filer, georeference_);
        return filer->filerStatus();
    }
    if (!carriesImage(type))
        return filer->filerStatus();

    const Pixa::FileReadDescriptor* descriptor = nullptr;
    const Pixa::Image* image = nullptr;
    std::unique_ptr<Pixa::FileReadDescriptor> descriptorCopy;
    std::unique_ptr<Pixa::Image> imageCopy;
    auto georeferenceCopy =
        georeference_.fromFile() ? std::make_unique<ImageGeoreference>(georeference_) : nullptr;
    const bool handOver = type == DrDb::kPageFiler && self()->isLoaded() && enabler::isValidImage(image_.get()) &&
                          self()->imageModified();
    if (handOver) {
        descriptor = readDescriptor_.get();
        image = image_.get();
    } else if (type == DrDb::kCopyFiler) {
        if (readDescriptor_)
            Pixa::catchPixa([&] { descriptorCopy = std::make_unique<Pixa::FileReadDescriptor>(*readDescriptor_); });
        if (image_)
            Pixa::catchPixa([&] { imageCopy = std::make_unique<Pixa::Image>(*image_); });
        descriptor = descriptorCopy.get();
        image = imageCopy.get();
    }
    filer->writeBool(imageOpened_ != 0);
    filer->writeAddress(descriptor);
    filer->writeAddress(image);
    const std::int64_t readFrom[8] = {readFrom_.known,          std::int64_t(readFrom_.device), std::int64_t(readFrom_.inode),
                                      readFrom_.size,           readFrom_.seconds,              readFrom_.nanoseconds,
                                      readFrom_.changedSeconds, readFrom_.changedNanoseconds};
    filer->writeString(readFrom_.path.c_str());
    filer->writeBytes(readFrom, sizeof readFrom);
    filer->writeUInt16(std::uint16_t(recordedOrganization_));
    filer->writeInt16(recordedColorDepth_);
    filer->writeBool(imageModified_ != 0);
    filer->writeAddress(georeferenceCopy.get());
    // What the record names is the reader's once the record stands; a failed write keeps
    // it here.
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    if (handOver) {
        undoStore_->clear();
        me->readDescriptor_.release();
        // The record holds the image now; a display's engine image must not read it
        // through this definition once the record goes.
        if (me->image_)
            qrForgetImage(me->image_.get());
        me->image_.release();
    }
    descriptorCopy.release();
    imageCopy.release();
    georeferenceCopy.release();
    return filer->filerStatus();
}

void VexiPixaDefImpImpRasterImageDef::readInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record) const
{
    const DrDb::FilerType type = filer->filerType();
    if (type == DrDb::kUndoFiler) {
        filer->readUInt32(&record.undoKey);
        filer->readBool(&record.modified);
        readGeoreferenceMap(filer, record.toFilePixels, record.followsFile);
        return;
    }
    if (!carriesImage(type))
        return;
    void* descriptor = nullptr;
    void* image = nullptr;
    filer->readBool(&record.opened);
    // Each object named is the reader's as soon as its address is read, so that a record
    // cut short further on lets it go.
    if (filer->readAddress(&descriptor) == Drft::eOk)
        record.descriptor.reset(static_cast<Pixa::FileReadDescriptor*>(descriptor));
    if (filer->readAddress(&image) == Drft::eOk)
        record.image.reset(static_cast<Pixa::Image*>(image));
    enabler::FilerText path;
    std::int64_t readFrom[8] = {};
    if (filer->readString(&path.text) == Drft::eOk && filer->readBytes(readFrom, sizeof readFrom) == Drft::eOk)
        record.readFrom = {path.text ? path.text : "", readFrom[0] != 0, dev_t(readFrom[1]), ino_t(readFrom[2]),
                           off_t(readFrom[3]),         readFrom[4],      long(readFrom[5]), readFrom[6],
                           long(readFrom[7])};
    filer->readUInt16(&record.organization);
    filer->readInt16(&record.colorDepth);
    filer->readBool(&record.modified);
    void* georeference = nullptr;
    if (filer->readAddress(&georeference) == Drft::eOk)
        record.georeference.reset(static_cast<ImageGeoreference*>(georeference));
}

void VexiPixaDefImpImpRasterImageDef::applyInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record)
{
    const DrDb::FilerType type = filer->filerType();
    if (carriesImage(type)) {
        imageOpened_ = record.opened ? 1 : 0;
        readDescriptor_ = std::move(record.descriptor);
        image_ = std::move(record.image);
        readFrom_ = record.readFrom;
        recordedOrganization_ = DrGiImageOrg(record.organization);
        recordedColorDepth_ = record.colorDepth;
        imageModified_ = record.modified ? 1 : 0;
        georeference_ = record.georeference ? *record.georeference : ImageGeoreference();
        return;
    }
    if (type != DrDb::kUndoFiler)
        return;
    imageModified_ = record.modified ? 1 : 0;
    if (!self()->isLoaded())
        return;
    // Keys are handed out up to 0x7fffffff; a key the store no longer holds was refused
    // before this. Key 0: the definition held no image of its own then, only its file's.
    const int index = record.undoKey <= 0x7fffffffU ? undoStore_->find(std::int32_t(record.undoKey)) : -1;
    const Pixa::Image* stored = undoStore_->image(index);
    if (!stored) {
        image_.reset();
        self()->setImageModified(0);
        loadQrImage();
        return;
    }
    if (!enabler::isValidImage(image_.get()) && loadQrImage() != Drft::eOk)
        return;
    if (!(*image_ == *stored))
        Pixa::catchPixa([&] { *image_ = *stored; });
    georeference_.setToFilePixels(record.toFilePixels, record.followsFile);
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::subDwgInFields(DrDbDwgFiler* filer)
{
    InMemoryRecord record;
    readInMemoryRecord(filer, record);
    if (filer->filerStatus() == Drft::eOk)
        applyInMemoryRecord(filer, record);
    return filer->filerStatus();
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::dwgInFields(DrDbDwgFiler* filer)
{
    if (traced("dwgInFields"))
        return Drft::eOk;
    self()->assertWriteEnabled();
    const DrDb::FilerType type = filer->filerType();
    std::int32_t version = 0;
    if (filer->readInt32(&version) != Drft::eOk)
        return filer->filerStatus();
    if (version > kNewestDwgVersion)
        return Drft::eLaterVersion;

    InMemoryRecord record;
    if (type != DrDb::kFileFiler)
        readInMemoryRecord(filer, record);
    enabler::HostDefinitionFields fields;
    // The owner ends a purge record: it is left to the purge's caller.
    if (enabler::readHostDefinitionFields(filer, fields, false) != Drft::eOk)
        return filer->filerStatus();

    // The image an undo record had is found again by its key. Once the store has let that
    // state go, nothing brings it back (the file's pixels are not it): the undo is refused
    // before anything of the record is taken, and the definition stays as it is.
    if (type == DrDb::kUndoFiler && record.undoKey != 0 && self()->isLoaded() &&
        (record.undoKey > 0x7fffffffU || undoStore_->find(std::int32_t(record.undoKey)) < 0))
        return Drft::eVetoed;
    if (type != DrDb::kFileFiler)
        applyInMemoryRecord(filer, record);
    imageSize_ = fields.size;
    const std::string name = nameOfVersion(fields.source, filer->dwgVersion());
    // Undo puts back a name the definition holds already: set again, it would unload the
    // image the undo record just restored, and the file's pixels would come back instead.
    const char* held = self()->sourceFileName();
    const bool same = type == DrDb::kUndoFiler && held && name == held;
    keepOpenedForLoad_ = fields.loaded && type != DrDb::kUndoFiler;
    const Drft::ErrorStatus named = same ? Drft::eOk : self()->setSourceFileName(name.c_str());
    keepOpenedForLoad_ = false;
    if (type == DrDb::kUndoFiler)
        self()->setActiveFileName(fields.active.c_str());
    loaded_ = fields.loaded ? 1 : 0;
    if (fields.loaded && named == Drft::eOk)
        load();
    self()->setResolutionUnits(DrDbRasterImageDef::Units(fields.units));
    self()->setResolutionMMPerPixel(fields.resolution);
    if (type == DrDb::kWblockCloneFiler)
        self()->setOwnerId(fields.owner);
    return filer->filerStatus();
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (traced("dxfOutFields"))
        return Drft::eOk;
    self()->assertReadEnabled();
    filer->writeString(100, self()->isA()->name());
    filer->writeInt32(90, kOverrideClassVersion);
    filer->writeString(1, drdbNameInFile(filer, self()->database(), self()->sourceFileName()).c_str());
    filer->writePoint2d(10, DrGePoint2d(imageSize_.x, imageSize_.y));
    const DrGeVector2d resolution = self()->resolutionMMPerPixel();
    filer->writePoint2d(11, DrGePoint2d(resolution.x, resolution.y));
    filer->writeBool(280, loaded_ != 0);
    filer->writeInt8(281, std::int8_t(self()->resolutionUnits()));
    return filer->filerStatus();
}

namespace {

// One group of the exchange record, as read.
struct DxfGroup {
    int code;
    std::string text;
    double x = 0, y = 0;
    std::int32_t value = 0;
};

}  // namespace

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::dxfInFields(DrDbDxfFiler* filer)
{
    if (traced("dxfInFields"))
        return Drft::eOk;
    self()->assertWriteEnabled();
    if (!filer->atSubclassData(self()->isA()->name()))
        return filer->filerStatus();

    // The groups up to the units, or up to the first group not of this record, which is
    // left to the caller.
    std::vector<DxfGroup> groups;
    for (bool more = true; more;) {
        resbuf item{};
        if (const Drft::ErrorStatus status = filer->readItem(&item); status != Drft::eOk)
            return status;
        DxfGroup group{item.restype, {}};
        switch (item.restype) {
        case 90:
            if (std::int16_t(item.resval.rlong & 0xffff) > kNewestDxfVersion)
                return Drft::eLaterVersion;
            continue;
        case 1: group.text = item.resval.rstring ? item.resval.rstring : ""; break;
        case 10:
        case 11:
            group.x = item.resval.rpoint[0];
            group.y = item.resval.rpoint[1];
            break;
        // Both are 8-bit values, widened with their sign.
        case 280: group.value = std::int8_t(item.resval.rint); break;
        case 281:
            group.value = std::int8_t(item.resval.rint);
            more = false;
            break;
        default:
            filer->pushBackItem();
            more = false;
            continue;
        }
        groups.push_back(std::move(group));
    }

    for (const DxfGroup& group : groups) {
        switch (group.code) {
        case 1: self()->setSourceFileName(nameOfVersion(group.text, filer->dxfVersion()).c_str()); break;
        case 10: imageSize_ = DrGeVector2d(group.x, group.y); break;
        case 11: self()->setResolutionMMPerPixel(DrGeVector2d(group.x, group.y)); break;
        case 280:
            loaded_ = group.value;
            if (loaded_ != 0)
                load();
            break;
        case 281: self()->setResolutionUnits(DrDbRasterImageDef::Units(group.value)); break;
        default: break;
        }
    }
    return filer->filerStatus();
}
