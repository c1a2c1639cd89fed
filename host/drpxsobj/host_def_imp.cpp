// The host's own implementation of definitions, at the tail of every chain: it opens the
// file through the raster engine, reports what the file holds and files the host's record.
#include <memory>
#include <string>

#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image_def.h"
#include "host/qr80/qr80.h"

namespace {

// The record's class version, and the newest each reader takes.
constexpr std::int32_t kClassVersion = 0;
// Both readers test for a version above the newest, so a version 1 record is read from a drawing
// file but answers eLaterVersion from exchange text.
constexpr std::int32_t kNewestDwgVersion = 2;
constexpr std::int32_t kNewestDxfVersion = 0;
// What the host's file search is told it looks for: an image.
constexpr int kImageFileHint = 4;

// Tells the transient file-access reactors of the definition's image dictionary.
template <typename Call>
int tellFileAccessReactors(const DrDbRasterImageDef* definition, Call call)
{
    // Without an image dictionary, or when it cannot be opened, there is nobody to ask and the
    // answer is 0, which callers take as consent.
    DrDbObject* object = nullptr;
    const DrDbObjectId dictionary = DrDbRasterImageDef::imageDictionary(definition->database());
    if (dictionary.isNull() || drdbOpenDrDbObject(object, dictionary, DrDb::kForRead) != Drft::eOk)
        return 0;
    // A copy, so that a reactor that adds or removes itself while being called does not disturb
    // the loop.
    const DrArray<void*> reactors = *object->reactors();
    int answer = 0;
    for (void* entry : reactors) {
        // A persistent entry stands for an object ID and not for a pointer, so it must be passed
        // over before the cast below.
        if (drdbIsPersistentReactor(entry))
            continue;
        auto* reactor = static_cast<DrRxObject*>(entry);
        // The first answer other than 0 ends the round and is returned. Callers that merely
        // announce something return 0 from their call, so that every file-access reactor hears it.
        if (reactor->isKindOf(DrDbRasterImageDefFileAccessReactor::desc()) &&
            (answer = call(static_cast<DrDbRasterImageDefFileAccessReactor*>(reactor))) != 0)
            break;
    }
    object->close();
    return answer;
}

// Three members carry the state. loaded_ is the flag filed with the drawing, file_ the open file
// and image_ the pixels, read from the file when first asked for. After a drawing is read loaded_
// can be 1 with no file open, so isLoaded and load look at both. Names and sizes outlive the file,
// so an unloaded definition can still be described and saved.
class HostRasterImageDefImp : public RasterImageDefImp {
public:
    using RasterImageDefImp::RasterImageDefImp;

    const char* rasterImageDefImpID() const override { return "PXS"; }

    Drft::ErrorStatus subErase(int erasing) override
    {
        // The veto is asked for before anything changes, so a refused erase leaves the definition
        // as it was. Bringing it back is not put to the reactors.
        if (erasing && notifyOnDeleteImage(DrDbRasterImageDefReactor::kErase, 1) != 0)
            return Drft::eVetoed;
        // Named with its class, the call runs DrDbObject's own version and is not dispatched to an
        // override.
        const Drft::ErrorStatus status = self()->DrDbObject::subErase(erasing);
        if (status != Drft::eOk)
            return status;
        if (erasing) {
            tellFileAccessReactors(self(), [&](DrDbRasterImageDefFileAccessReactor* r) {
                r->onDetach(self(), source_.c_str());
                return 0;
            });
            // The pixels and the file are let go, but loaded_ keeps its value: it tells a later
            // unerase whether the image has to be opened again.
            image_ = QrImg();
            file_.reset();
        } else if (loaded_) {
            tellFileAccessReactors(self(), [&](DrDbRasterImageDefFileAccessReactor* r) {
                r->onAttach(self(), source_.c_str());
                return 0;
            });
            // Cleared first, so that the definition counts as unloaded if the file no longer
            // opens. The result of load is not passed on: the unerase itself has succeeded.
            loaded_ = 0;
            load();
        }
        return Drft::eOk;
    }

    Drft::ErrorStatus subClose() override { return self()->DrDbObject::subClose(); }

    // Drawing files and exchange text carry the record the enabler's definition override
    // files in the host's place, so that a drawing saved with the enabler loaded opens
    // without it, and the other way round. The host's in-memory records, which only this
    // implementation reads back, leave out the override's extension, the undo record's
    // active name and the clone's owner: the host keeps no image and sets neither from them.
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override
    {
        std::int32_t version = 0;
        if (filer->readInt32(&version) != Drft::eOk)
            return filer->filerStatus();
        // Tested before the other fields are read, because a later version may lay them out
        // differently.
        if (version > kNewestDwgVersion)
            return Drft::eLaterVersion;
        DrGeVector2d size, resolution;
        // The filer allocates the string and this function frees it; null stands for no name and
        // becomes an empty string.
        char* source = nullptr;
        bool loaded = false;
        std::int8_t units = 0;
        filer->readVector2d(&size);
        filer->readString(&source);
        filer->readBool(&loaded);
        filer->readInt8(&units);
        filer->readVector2d(&resolution);
        const std::string name = source ? source : "";
        drutDelString(source);
        // One test covers all the reads above. The members are set after it, so a record cut short
        // does not leave the definition half read.
        if (filer->filerStatus() != Drft::eOk)
            return filer->filerStatus();
        size_ = size;
        source_ = name;
        loaded_ = loaded ? 1 : 0;
        // Units outside 0 to 20 become kNone, so a damaged byte such as -1 or 21 does not turn
        // into an enum value.
        units_ = units >= 0 && units <= 20 ? DrDbRasterImageDef::Units(units) : DrDbRasterImageDef::kNone;
        resolution_ = resolution;
        return Drft::eOk;
    }

    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override
    {
        // The order of the fields must match dwgInFields: version, size, source name, loaded flag,
        // units, resolution.
        filer->writeInt32(kClassVersion);
        // size() and not size_, so that the open file's dimensions are saved when there is one.
        filer->writeVector2d(size());
        filer->writeString(drdbNameInFile(filer, self()->database(), source_.c_str()).c_str());
        // The flag is saved and not isLoaded(), so a definition whose file was not opened in this
        // session keeps its state through a save.
        filer->writeBool(loaded_ != 0);
        filer->writeInt8(std::int8_t(units_));
        filer->writeVector2d(resolution_);
        return filer->filerStatus();
    }

    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override
    {
        // A stream in good order that is not at this class's data is still an error, so
        // eFilerError stands in for the filer's eOk.
        if (!filer->atSubclassData(self()->isA()->name()))
            return filer->filerStatus() != Drft::eOk ? filer->filerStatus() : Drft::eFilerError;
        // The record ends with the units, or with the object's items: reading past them
        // would be damage.
        resbuf item{};
        // Items are taken in whatever order they come, until the units or an unknown group ends
        // the record.
        while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
            switch (item.restype) {
            case 90:
                // Only the low 16 bits carry the version: 0x00010000 counts as 0 and is read,
                // 0x00010001 counts as 1 and is refused.
                if (std::int16_t(item.resval.rlong & 0xffff) > kNewestDxfVersion)
                    return Drft::eLaterVersion;
                break;
            case 1: source_ = item.resval.rstring ? item.resval.rstring : ""; break;
            case 10: size_ = {item.resval.rpoint[0], item.resval.rpoint[1]}; break;
            case 11: resolution_ = {item.resval.rpoint[0], item.resval.rpoint[1]}; break;
            case 280: loaded_ = std::int8_t(item.resval.rint) != 0; break;
            case 281: {
                const std::int8_t units = std::int8_t(item.resval.rint);
                units_ = units >= 0 && units <= 20 ? DrDbRasterImageDef::Units(units) : DrDbRasterImageDef::kNone;
                return filer->filerStatus();
            }
            // A group not known here belongs to whatever follows, so it is put back for the next
            // reader. A record without units therefore ends well too.
            default: filer->pushBackItem(); return Drft::eOk;
            }
        }
        return filer->filerStatus();
    }

    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override
    {
        filer->writeString(100, self()->isA()->name());
        filer->writeInt32(90, kClassVersion);
        filer->writeString(1, drdbNameInFile(filer, self()->database(), source_.c_str()).c_str());
        filer->writePoint2d(10, DrGePoint2d(size().x, size().y));
        filer->writePoint2d(11, DrGePoint2d(resolution_.x, resolution_.y));
        filer->writeBool(280, loaded_ != 0);
        // The units must stay last, since dxfInFields stops reading at group 281.
        filer->writeInt8(281, std::int8_t(units_));
        return filer->filerStatus();
    }

    // The host draws no pixels of its own.
    DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines*, const DrGeMatrix2d&, DrArray<DrGePoint2d>*, int, int,
                                     double, double, double) const override
    {
        return nullptr;
    }

    Drft::ErrorStatus setSourceFileName(const char* name) override
    {
        self()->assertWriteEnabled();
        const std::string old = source_;
        // Set before the reactors are asked, because askFileAccess may replace source_ with the
        // path a reactor hands back. On refusal the old name is restored.
        source_ = name ? name : "";
        if (!old.empty() && old != source_ && askFileAccess(false, old, source_) != 0) {
            source_ = old;
            return Drft::eFileAccessRefused;
        }
        // The active name came from the old source; cleared, it is searched for again on the next
        // load.
        active_.clear();
        return Drft::eOk;
    }

    Drft::ErrorStatus setActiveFileName(const char* name) override
    {
        self()->assertWriteEnabled();
        active_ = name ? name : "";
        return Drft::eOk;
    }

    // The host's file search finds a relative name from the drawing's folder first.
    const char* searchForActivePath() override
    {
        // The search runs once and its result is kept until one of the name setters changes it. A
        // file that is not found leaves the source name itself as the active one.
        if (active_.empty() && !source_.empty()) {
            char found[260] = "";
            active_ = s_pServices && s_pServices->findFile(found, sizeof found, source_.c_str(), self()->database(),
                                                           kImageFileHint) == Drft::eOk
                          ? found
                          : source_;
        }
        return active_.empty() ? nullptr : active_.c_str();
    }

    const char* sourceFileName() const override
    {
        // The pointer belongs to the definition and holds until the name is next changed.
        self()->assertReadEnabled();
        return source_.c_str();
    }
    const char* activeFileName() const override
    {
        self()->assertReadEnabled();
        return active_.c_str();
    }
    Drft::ErrorStatus embed() override { return Drft::eNotImplementedYet; }
    int isEmbedded() const override { return 0; }

    // Works in steps: find the path, have it transferred, ask the reactors, open the file, and
    // then change the members. A failure in any step leaves file_, size_, resolution_ and loaded_
    // as they were, though the active name may have been filled in by the search.
    Drft::ErrorStatus load() override
    {
        // The flag alone is not enough: after a drawing is read it can be set while no file has
        // been opened.
        if (loaded_ && file_)
            return Drft::eOk;
        searchForActivePath();
        const std::string wanted = active_;
        if (wanted.empty())
            return Drft::eInvalidInput;
        char local[260] = "";
        const int transfer = PXSUtils::TransferFile(wanted.c_str(), local);
        if (transfer != 20000)
            return Drft::eFileAccessRefused;
        std::string name = local;
        // name goes in by reference, so a reactor can have another file opened in place of the
        // transferred one.
        if (askFileAccess(true, source_, name) != 0)
            return Drft::eFileAccessRefused;
        // The pointer owns the descriptor, so one that proves invalid is freed on the way out.
        std::unique_ptr<QrFileDesc> file(qrFileDescConstructor2(name.c_str(), 0, 0));
        if (!file || !file->isValid())
            return Drft::eFileAccessRefused;
        self()->assertWriteEnabled();
        file_ = std::move(file);
        // Pixels kept from an earlier file would no longer match; the next imageCopy reads them
        // anew.
        image_ = QrImg();
        // From here the active name is the file really opened, be it the local copy or a reactor's
        // replacement.
        active_ = name;
        size_ = {double(file_->size().width), double(file_->size().height)};
        recordResolution();
        loaded_ = 1;
        return Drft::eOk;
    }

    Drft::ErrorStatus unload(int modifyDatabase) override
    {
        // Asked first, while the file and the pixels are still there for the reactors to look at.
        if (notifyOnDeleteImage(DrDbRasterImageDefReactor::kUnload, 1) != 0)
            return Drft::eVetoed;
        self()->assertWriteEnabled(modifyDatabase != 0, true);
        // The close is announced only when a file was open, and before it is released. size_ is
        // not reset below, so the definition still knows its dimensions once unloaded.
        if (file_)
            tellFileAccessReactors(self(), [&](DrDbRasterImageDefFileAccessReactor* r) {
                r->onClose(self(), source_.c_str());
                return 0;
            });
        file_.reset();
        image_ = QrImg();
        loaded_ = 0;
        modified_ = 0;
        return Drft::eOk;
    }

    int isLoaded() const override { return loaded_ && file_ ? 1 : 0; }

    DrGeVector2d size() const override
    {
        // The open file's dimensions come first; size_ holds those last loaded, filed or set.
        if (file_)
            return {double(file_->size().width), double(file_->size().height)};
        return size_;
    }

    DrGiImageOrg organization() const override
    {
        // With no file open the organization is RGBA, and colorDepth answers 32 to match it.
        if (!file_)
            return organization_;
        switch (file_->pixTyp()) {
        case qrPixTyp1: return kDrGiBitonal;
        // One channel of samples is a palette image if its colours are indexed, else gray.
        case qrPixTyp8: return file_->colorSpace().isIndexed() ? kDrGiPalette : kDrGiGray;
        default: return kDrGiRGBA;
        }
    }

    int colorDepth() const override
    {
        if (!file_)
            return depth_;
        // More than 8 bits per sample doubles the depth: a one-channel file of 16-bit samples
        // reports 16, an RGBA one 64 and not 32.
        const bool wide = file_->bitsPerSample() > 8;
        switch (file_->pixTyp()) {
        case qrPixTyp1: return 1;
        case qrPixTyp8: return wide ? 16 : 8;
        default: return wide ? 64 : 32;
        }
    }

    Drft::ErrorStatus setResolutionMMPerPixel(const DrGeVector2d& resolution) override
    {
        // Zero and negative values are refused before the write check, so a bad call does not
        // touch the object.
        if (resolution.x <= 0 || resolution.y <= 0)
            return Drft::eInvalidInput;
        self()->assertWriteEnabled();
        resolution_ = resolution;
        return Drft::eOk;
    }
    DrGeVector2d resolutionMMPerPixel() const override { return resolution_; }
    void setResolutionUnits(DrDbRasterImageDef::Units units) override
    {
        self()->assertWriteEnabled();
        units_ = units;
    }
    DrDbRasterImageDef::Units resolutionUnits() const override { return units_; }
    const char* fileType() const override { return file_ ? file_->typeName() : ""; }

    // Image entities that show the definition, through its definition reactors; entities
    // and blocks erased, and reactors erased or gone, are not counted.
    int entityCount(int* activeInLockedLayer) const override
    {
        if (activeInLockedLayer)
            *activeInLockedLayer = 0;
        bool error = false;
        int count = 0;
        const DrArray<void*> reactors = *self()->reactors();
        for (void* entry : reactors) {
            // Transient reactors are no database objects and so lead to no entity.
            if (!drdbIsPersistentReactor(entry))
                continue;
            DrDbObject* reactor = nullptr;
            const Drft::ErrorStatus status =
                drdbOpenDrDbObject(reactor, drdbPersistentReactorObjectId(entry), DrDb::kForNotify);
            if (status != Drft::eOk) {
                // An erased or vanished reactor is normal and is just not counted. Any other
                // failure makes the total unknown: the loop goes on, but the answer is -1.
                error = error || (status != Drft::eWasErased && status != Drft::eObjectGone);
                continue;
            }
            if (reactor->isKindOf(DrDbRasterImageDefReactor::desc())) {
                DrDbEntity* entity = nullptr;
                // The entity is reached as the owner of its reactor. Three reactors, one of them
                // erased and two owned by live entities, give 2.
                if (drdbOpenDrDbEntity(entity, reactor->ownerId(), DrDb::kForNotify) == Drft::eOk) {
                    if (!entity->ownerId().isErased() && !entity->isErased())
                        ++count;
                    entity->close();
                }
            }
            reactor->close();
        }
        return error ? -1 : count;
    }

    void updateEntities() const override {}

    // Asked to load an unloaded definition, the copy comes from the file; the definition
    // itself loads only when it is open for write.
    QrImg* imageCopy(int loadIt) const override
    {
        if (!file_) {
            if (!loadIt)
                return nullptr;
            // load changes members and needs write access, so a definition open for less gets its
            // picture through a temporary descriptor. Nothing of that is kept, and the next call
            // opens the file again.
            if (!self()->isWriteEnabled()) {
                char local[260] = "";
                const std::string& name = active_.empty() ? source_ : active_;
                if (name.empty() || PXSUtils::TransferFile(name.c_str(), local) != 20000)
                    return nullptr;
                std::unique_ptr<QrFileDesc> file(qrFileDescConstructor2(local, 0, 0));
                return file && file->isValid() ? file->image() : nullptr;
            }
            // The cast is sound because the definition was found to be open for write.
            if (const_cast<HostRasterImageDefImp*>(this)->load() != Drft::eOk)
                return nullptr;
        }
        // The pixels are read from the file on the first request and kept for later ones.
        if (image_.isNull()) {
            if (!file_)
                return nullptr;
            std::unique_ptr<QrImg> image(file_->image());
            if (!image)
                return nullptr;
            image_ = *image;
        }
        // Each caller gets an object of its own and has to delete it.
        return new QrImg(image_);
    }

    QrFileDesc* fileDescCopy() const override
    {
        // Opens the same path a second time, so the caller owns the result and can delete it
        // without closing file_.
        return file_ ? qrFileDescConstructor2(file_->path(), 0, 0) : nullptr;
    }

    Drft::ErrorStatus openImage(QrImg*& image) override
    {
        // What is handed out is a copy that the caller owns, so nothing stays open and closeImage
        // has nothing to release.
        image = imageCopy(1);
        return image ? Drft::eOk : Drft::eNotApplicable;
    }
    Drft::ErrorStatus closeImage() override { return Drft::eOk; }

    Drft::ErrorStatus setImage(const QrImg* image, const QrFileDesc* descriptor, int modified) override
    {
        if (!image || image->isNull())
            return Drft::eInvalidInput;
        self()->assertWriteEnabled();
        image_ = *image;
        // The caller keeps its descriptor; the definition opens its own from the same path.
        // Without one, the file already open stays.
        if (descriptor)
            file_.reset(qrFileDescConstructor2(descriptor->path(), 0, 0));
        size_ = {double(image->size().width), double(image->size().height)};
        modified_ = modified;
        return Drft::eOk;
    }

    Drft::ErrorStatus setUndoStoreSize(unsigned size) override
    {
        undoSize_ = size;
        return Drft::eOk;
    }
    unsigned undoStoreSize() const override { return undoSize_; }
    int imageModified() const override { return modified_; }
    Drft::ErrorStatus setImageModified(int modified) override
    {
        modified_ = modified;
        return Drft::eOk;
    }

private:
    // Definition reactors (persistent, when enabled) and transient definition reactors
    // hear that the image goes; with veto allowed the first refusal is the answer.
    int notifyOnDeleteImage(DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed) const
    {
        const DrArray<void*> reactors = *self()->reactors();
        for (void* entry : reactors) {
            int answer = 0;
            if (drdbIsPersistentReactor(entry)) {
                DrDbObject* object = nullptr;
                if (drdbOpenDrDbObject(object, drdbPersistentReactorObjectId(entry), DrDb::kForNotify) != Drft::eOk)
                    continue;
                // Persistent reactors can be switched off for the whole class; a reactor then has
                // no say, but is still closed below.
                if (object->isKindOf(DrDbRasterImageDefReactor::desc()) && DrDbRasterImageDefReactor::isEnabled())
                    answer = static_cast<DrDbRasterImageDefReactor*>(object)->onDeleteImage(
                        self(), image_.isNull() ? nullptr : &image_, event, vetoAllowed);
                // Closed before the answer is looked at, so that a veto does not leave the reactor
                // open.
                object->close();
            } else if (static_cast<DrRxObject*>(entry)->isKindOf(DrDbRasterImageDefTransReactor::desc())) {
                answer = static_cast<DrDbRasterImageDefTransReactor*>(entry)->onDeleteImage(
                    self(), image_.isNull() ? nullptr : &image_, event, vetoAllowed);
            }
            // Where a veto is allowed, the reactors after the first refusal are not told. Where it
            // is not, every reactor that can be opened hears the event and the result is 0.
            if (vetoAllowed && answer != 0)
                return answer;
        }
        return 0;
    }

    // Asks the file-access reactors about an open (or a path change) of path; a path a
    // reactor hands back takes its place. The first refusal is the answer.
    int askFileAccess(bool opening, const std::string& source, std::string& path) const
    {
        int replace = 0;
        char* replacement = nullptr;
        const int answer = tellFileAccessReactors(self(), [&](DrDbRasterImageDefFileAccessReactor* r) {
            return opening ? r->onOpen(self(), source.c_str(), path.c_str(), replace, replacement)
                           : r->onPathChange(self(), source.c_str(), path.c_str(), replace, replacement);
        });
        // A replacement counts only with the flag set as well. It is copied into path after the
        // round, so each reactor is asked about the path first given.
        if (replace && replacement)
            path = replacement;
        // The string comes from the reactor and is freed here, whether it was used or not.
        drutDelString(replacement);
        return answer;
    }

    // Millimetres per pixel from the file's resolution, in the file's unit.
    void recordResolution()
    {
        // A file without a usable resolution leaves the recorded one alone, which also avoids
        // dividing by zero.
        const double x = file_->xResolution(), y = file_->yResolution();
        if (x <= 0 || y <= 0)
            return;
        // Dots per unit are turned into millimetres per dot: 254 per inch gives 25.4 / 254 = 0.1,
        // and 100 per centimetre gives 10 / 100 = 0.1. With any other unit the recorded values
        // stay.
        if (file_->resolutionUnit() == 2) {
            resolution_ = {25.4 / x, 25.4 / y};
            units_ = DrDbRasterImageDef::kInch;
        } else if (file_->resolutionUnit() == 3) {
            resolution_ = {10.0 / x, 10.0 / y};
            units_ = DrDbRasterImageDef::kCentimeter;
        }
    }

    std::string source_, active_;
    DrGeVector2d size_;
    DrGeVector2d resolution_;
    DrDbRasterImageDef::Units units_ = DrDbRasterImageDef::kNone;
    int loaded_ = 0;
    int modified_ = 0;
    unsigned undoSize_ = 10;
    DrGiImageOrg organization_ = kDrGiRGBA;
    int depth_ = 32;
    std::unique_ptr<QrFileDesc> file_;
    // Mutable, because imageCopy is const and yet fills it on first use.
    mutable QrImg image_;
};

}  // namespace

RasterImageDefImp* RasterImageDefImpCreatorMgr::hostCreateInstance(DrDbRasterImageDef* definition,
                                                                   RasterImageDefImp* previous, RasterImageDefImp* next)
{
    // Running out of memory gives null instead of an exception, so callers must test the result.
    auto* imp = new (std::nothrow) HostRasterImageDefImp(definition, previous, next);
    // The constructor stored both neighbours; this makes the previous one forward to the new
    // implementation. Without a previous one it becomes the head, and the caller has to keep the
    // pointer.
    if (imp && previous)
        previous->setNextImageImp(imp);
    return imp;
}
