/*
 * Implements image definitions together with their class registration, the drawing's image
 * dictionary, name suggestions and the reactor that refreshes an entity when its definition
 * changes. A definition passes its operations to a chain of implementations obtained from the
 * installed creator in the constructor, and answers with a fixed value when there is no chain.
 * Operations such as loading, renaming the file and reading from a drawing also raise one
 * process-wide counter, by which other code can notice that some definition may have changed.
 * Filing runs the base class first and the chain second in both directions, so data is read back
 * in the order it was written.
 */
#include "host/drpxsobj/raster_image_def.h"

#include <atomic>
#include <cstring>
#include <string>

#include "host/drdb/database.h"
#include "host/drdb/entity.h"
#include "host/drpxsobj/hooks_p.h"
#include "host/drpxsobj/pxs_classes_p.h"

namespace {

// Key of the image dictionary inside the named objects dictionary. Lookup and creation share it;
// with another key, dictionaries in existing drawings would no longer be found.
constexpr const char* kImageDictionary = "DR_IMAGE_DICT";
// One switch for all definition reactors in the process, not one for each reactor.
int g_reactorsEnabled = 1;

DrRxObject* makeDefinition() { return new DrDbRasterImageDef; }
DrRxObject* makeReactor() { return new DrDbRasterImageDefReactor; }

// The base of a file name: without its folders (either separator) and its extension.
std::string baseName(const char* key)
{
    // A null key becomes an empty text here, since building a std::string from null is undefined.
    std::string name = key ? key : "";
    // The folders go before the extension, so that a dot in a folder name is not taken for one:
    // "a.b/plan" gives "plan", not "a".
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Only the last dot counts: "site.v2.tif" gives "site.v2". A name such as ".tif" becomes
    // empty, which suggestName handles.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

}  // namespace

bool drpxs::writeText(const std::string& text, char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return false;
    // The terminator needs a byte too, so "BADFILENAME" with its 11 characters takes a buffer of
    // 12. A text that does not fit is not cut short: the buffer is emptied and false returned, so
    // a partial name is never mistaken for a real one.
    if (text.size() + 1 > length) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

DrRxClass* drpxs::pxsClass(const char* name, const char* parent, DrRxPseudoConstructor constructor,
                           const char* dxfName)
{
    // Looks for a registered class first, so the desc methods can call this every time. The cast
    // also gives null for a missing entry or one of another type, and a class is then made.
    if (auto* found = dynamic_cast<DrRxClass*>(drrxClassDictionary()->at(name)))
        return found;
    return newDrRxClass(name, parent, 0, 0, 0, constructor, dxfName, "PXS");
}

// Reactors.

DrDbRasterImageDefReactor::DrDbRasterImageDefReactor() = default;
DrDbRasterImageDefReactor::~DrDbRasterImageDefReactor() = default;
DrRxClass* DrDbRasterImageDefReactor::isA() const { return desc(); }
DrRxClass* DrDbRasterImageDefReactor::desc()
{
    return drpxs::pxsClass("DrDbRasterImageDefReactor", "DrDbObject", makeReactor, "IMAGEDEF_REACTOR");
}
// Any non-zero value is stored as 1, so isEnabled returns exactly 0 or 1.
void DrDbRasterImageDefReactor::setEnable(int enable) { g_reactorsEnabled = enable ? 1 : 0; }
int DrDbRasterImageDefReactor::isEnabled() { return g_reactorsEnabled; }
// The default answer is 0; derived reactors override it to take part.
int DrDbRasterImageDefReactor::onDeleteImage(const DrDbRasterImageDef*, const QrImg*, DeleteImageEvent, int) { return 0; }
void DrDbRasterImageDefReactor::erased(const DrDbObject*, bool) {}
void DrDbRasterImageDefReactor::modified(const DrDbObject* object)
{
    // A changed definition changes what its image entity shows.
    if (!g_reactorsEnabled || !object)
        return;
    DrDbEntity* entity = nullptr;
    // The reactor's owner is the entity to refresh, opened for write because its graphics are
    // marked as changed. If it cannot be opened, the notification is dropped without an error and
    // there is nothing to close.
    if (drdbOpenDrDbEntity(entity, ownerId(), DrDb::kForWrite) == Drft::eOk) {
        entity->recordGraphicsModified();
        entity->close();
    }
}

DrRxClass* DrDbRasterImageDefTransReactor::isA() const { return desc(); }
DrRxClass* DrDbRasterImageDefTransReactor::desc()
{
    // Registered without a constructor function or a DXF name, unlike the stored reactor above,
    // which passes both.
    return drpxs::pxsClass("DrDbRasterImageDefTransReactor", "DrDbObjectReactor");
}
int DrDbRasterImageDefTransReactor::onDeleteImage(const DrDbRasterImageDef*, const QrImg*,
                                                  DrDbRasterImageDefReactor::DeleteImageEvent, int)
{
    return 0;
}

DrRxClass* DrDbRasterImageDefFileAccessReactor::isA() const { return desc(); }
DrRxClass* DrDbRasterImageDefFileAccessReactor::desc()
{
    return drpxs::pxsClass("DrDbRasterImageDefFileAccessReactor", "DrDbObjectReactor");
}
void DrDbRasterImageDefFileAccessReactor::onAttach(const DrDbRasterImageDef*, const char*) {}
void DrDbRasterImageDefFileAccessReactor::onDetach(const DrDbRasterImageDef*, const char*) {}
// The default leaves the two reference arguments untouched and returns 0, so a caller cannot rely
// on them being set.
int DrDbRasterImageDefFileAccessReactor::onOpen(const DrDbRasterImageDef*, const char*, const char*, int&, char*&)
{
    return 0;
}
void DrDbRasterImageDefFileAccessReactor::onClose(const DrDbRasterImageDef*, const char*) {}
int DrDbRasterImageDefFileAccessReactor::onPathChange(const DrDbRasterImageDef*, const char*, const char*, int&,
                                                      char*&)
{
    return 0;
}

// The definition.

namespace {
// Atomic, so that definitions changed on different threads do not lose counts.
std::atomic<std::uint64_t> g_changes{0};
}

// Counts over all definitions, not this one. Compare it with a value read earlier: an equal count
// means none of the counted operations has run, while a higher one means only that something may
// have changed.
std::uint64_t DrDbRasterImageDef::changeCount() { return g_changes; }

DrDbRasterImageDef::DrDbRasterImageDef()
{
    ++g_changes;
    // The chain is built by the creator installed now, with no neighbours yet; a null result
    // leaves a definition that answers with the fallbacks.
    imp_ = RasterImageDefImpCreatorMgr::getCreateInstance()(this, nullptr, nullptr);
}

DrDbRasterImageDef::~DrDbRasterImageDef()
{
    if (imp_)
        imp_->chainDelete();
}

DrRxClass* DrDbRasterImageDef::isA() const { return desc(); }
DrRxClass* DrDbRasterImageDef::desc()
{
    return drpxs::pxsClass("DrDbRasterImageDef", "DrDbObject", makeDefinition, "IMAGEDEF");
}

DrDbObjectId DrDbRasterImageDef::imageDictionary(DrDbDatabase* db)
{
    DrDbDictionary* named = nullptr;
    // A missing drawing or dictionary gives a null id, the same answer as a drawing without an
    // image dictionary.
    if (!db || db->getNamedObjectsDictionary(named, DrDb::kForRead) != Drft::eOk)
        return {};
    DrDbObjectId id;
    // The status is not needed: the id starts null and callers test that.
    named->getAt(kImageDictionary, id);
    named->close();
    return id;
}

// Can be called repeatedly: an existing dictionary is returned with eOk and nothing is created.
Drft::ErrorStatus DrDbRasterImageDef::createImageDictionary(DrDbDatabase* db, DrDbObjectId& id)
{
    if (!db)
        return Drft::eNoDatabase;
    id = imageDictionary(db);
    if (!id.isNull())
        return Drft::eOk;
    DrDbDictionary* named = nullptr;
    // Opened for write only once the lookup has found nothing and closed its read access; a
    // dictionary still open for read could refuse this.
    Drft::ErrorStatus status = db->getNamedObjectsDictionary(named, DrDb::kForWrite);
    if (status != Drft::eOk)
        return status;
    auto* dictionary = new DrDbDictionary;
    status = named->setAt(kImageDictionary, dictionary, id);
    // Closed before the status is tested, so that both outcomes leave it closed.
    named->close();
    if (status != Drft::eOk) {
        // A dictionary that was not added still belongs to this function and is deleted; one that
        // was added belongs to the drawing and is only closed.
        delete dictionary;
        return status;
    }
    dictionary->close();
    return Drft::eOk;
}

// Suggests a name without reserving it, so add the definition before asking for the next one. A
// null dictionary means no names are taken, and the plain base name is returned.
Drft::ErrorStatus DrDbRasterImageDef::suggestName(const DrDbDictionary* dictionary, const char* key, char* name,
                                                  int length)
{
    if (!name || length <= 0)
        return Drft::eInvalidInput;
    std::string base = baseName(key);
    if (base.empty() || drpxs::takeSuggestNameFault())
        return drpxs::writeText("BADFILENAME", name, size_t(length)) ? Drft::eOk : Drft::eInvalidInput;
    std::string candidate = base;
    // Numbers start at 2, the plain name counting as the first. With "site" and "site_2" present,
    // "maps/site.tif" gives "site_3".
    for (int n = 2; dictionary && dictionary->has(candidate.c_str()); ++n) {
        // Bounds the search: "_1000000" is the last suffix tried before the fixed name is used.
        if (n > 1000000)
            return drpxs::writeText("BADFILENAME", name, size_t(length)) ? Drft::eOk : Drft::eInvalidInput;
        candidate = base + "_" + std::to_string(n);
    }
    return drpxs::writeText(candidate, name, size_t(length)) ? Drft::eOk : Drft::eInvalidInput;
}

// Each operation goes to the first implementation; without a chain it is not offered.
#define CHAIN(call, otherwise) return imp_ ? imp_->call : otherwise

DrGiSentScanLines* DrDbRasterImageDef::makeScanLines(const DrGiRequestScanLines* request,
                                                     const DrGeMatrix2d& pixelToScreen, DrArray<DrGePoint2d>* clip,
                                                     int quick, int transparent, double brightness, double contrast,
                                                     double fade) const
{
    CHAIN(makeScanLines(request, pixelToScreen, clip, quick, transparent, brightness, contrast, fade), nullptr);
}
Drft::ErrorStatus DrDbRasterImageDef::setSourceFileName(const char* name)
{
    // Counted before the call is forwarded, so a refused or failed operation raises the count as
    // well. That costs at most a needless refresh elsewhere, while a change is not missed.
    ++g_changes;
    CHAIN(setSourceFileName(name), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImageDef::setActiveFileName(const char* name)
{
    ++g_changes;
    CHAIN(setActiveFileName(name), Drft::eNotImplementedYet);
}
// Gives null without a chain, whereas the two file name getters give an empty text, so this result
// needs a null check.
const char* DrDbRasterImageDef::searchForActivePath() { CHAIN(searchForActivePath(), nullptr); }
const char* DrDbRasterImageDef::sourceFileName() const { CHAIN(sourceFileName(), ""); }
const char* DrDbRasterImageDef::activeFileName() const { CHAIN(activeFileName(), ""); }
Drft::ErrorStatus DrDbRasterImageDef::embed() { CHAIN(embed(), Drft::eNotImplementedYet); }
int DrDbRasterImageDef::isEmbedded() const { CHAIN(isEmbedded(), 0); }
Drft::ErrorStatus DrDbRasterImageDef::load()
{
    ++g_changes;
    CHAIN(load(), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImageDef::unload(int modify)
{
    ++g_changes;
    CHAIN(unload(modify), Drft::eNotImplementedYet);
}
int DrDbRasterImageDef::isLoaded() const { CHAIN(isLoaded(), 0); }
DrGeVector2d DrDbRasterImageDef::size() const { CHAIN(size(), DrGeVector2d()); }
// The fallback is a valid organization value, so it does not show that an image exists; isLoaded
// does.
DrGiImageOrg DrDbRasterImageDef::organization() const { CHAIN(organization(), kDrGiRGBA); }
int DrDbRasterImageDef::colorDepth() const { CHAIN(colorDepth(), 0); }
Drft::ErrorStatus DrDbRasterImageDef::setResolutionMMPerPixel(const DrGeVector2d& resolution)
{
    CHAIN(setResolutionMMPerPixel(resolution), Drft::eNotImplementedYet);
}
DrGeVector2d DrDbRasterImageDef::resolutionMMPerPixel() const { CHAIN(resolutionMMPerPixel(), DrGeVector2d()); }
void DrDbRasterImageDef::setResolutionUnits(Units units)
{
    if (imp_)
        imp_->setResolutionUnits(units);
}
DrDbRasterImageDef::Units DrDbRasterImageDef::resolutionUnits() const { CHAIN(resolutionUnits(), kNone); }
const char* DrDbRasterImageDef::fileType() const { CHAIN(fileType(), ""); }
int DrDbRasterImageDef::entityCount(int* locked) const { CHAIN(entityCount(locked), 0); }
void DrDbRasterImageDef::updateEntities() const
{
    if (imp_)
        imp_->updateEntities();
}
Drft::ErrorStatus DrDbRasterImageDef::loadThumbnail(std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette,
                                                    int count)
{
    CHAIN(loadThumbnail(width, height, palette, count), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImageDef::unloadThumbnail() { CHAIN(unloadThumbnail(), Drft::eNotImplementedYet); }
void* DrDbRasterImageDef::createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness, std::uint8_t contrast,
                                                std::uint8_t fade)
{
    CHAIN(createThumbnailBitmap(info, brightness, contrast, fade), nullptr);
}
// Null when there is no chain, so test the result before using it.
QrImg* DrDbRasterImageDef::imageCopy(int load) const { CHAIN(imageCopy(load), nullptr); }
QrFileDesc* DrDbRasterImageDef::fileDescCopy() const { CHAIN(fileDescCopy(), nullptr); }
Drft::ErrorStatus DrDbRasterImageDef::openImage(QrImg*& image) { CHAIN(openImage(image), Drft::eNotImplementedYet); }
Drft::ErrorStatus DrDbRasterImageDef::closeImage() { CHAIN(closeImage(), Drft::eNotImplementedYet); }
Drft::ErrorStatus DrDbRasterImageDef::setImage(const QrImg* image, const QrFileDesc* descriptor, int modified)
{
    ++g_changes;
    CHAIN(setImage(image, descriptor, modified), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImageDef::setUndoStoreSize(unsigned size) { CHAIN(setUndoStoreSize(size), Drft::eNotImplementedYet); }
unsigned DrDbRasterImageDef::undoStoreSize() const { CHAIN(undoStoreSize(), 0u); }
int DrDbRasterImageDef::imageModified() const { CHAIN(imageModified(), 0); }
Drft::ErrorStatus DrDbRasterImageDef::setImageModified(int modified)
{
    CHAIN(setImageModified(modified), Drft::eNotImplementedYet);
}

#undef CHAIN

// The counter goes up even if reading then fails, since part of the definition may already have
// been overwritten.
Drft::ErrorStatus DrDbRasterImageDef::dwgInFields(DrDbDwgFiler* filer)
{
    ++g_changes;
    const Drft::ErrorStatus status = DrDbObject::dwgInFields(filer);
    // Stops when the base could not read its fields, because the filer would then not stand where
    // the chain's data begins.
    if (status != Drft::eOk || !imp_)
        return status;
    return imp_->dwgInFields(filer);
}

Drft::ErrorStatus DrDbRasterImageDef::dwgOutFields(DrDbDwgFiler* filer) const
{
    const Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer);
    if (status != Drft::eOk || !imp_)
        return status;
    return imp_->dwgOutFields(filer);
}

// Same order as dxfOutFields: the base's groups, then the chain's.
Drft::ErrorStatus DrDbRasterImageDef::dxfInFields(DrDbDxfFiler* filer)
{
    ++g_changes;
    const Drft::ErrorStatus status = DrDbObject::dxfInFields(filer);
    if (status != Drft::eOk || !imp_)
        return status;
    return imp_->dxfInFields(filer);
}

Drft::ErrorStatus DrDbRasterImageDef::dxfOutFields(DrDbDxfFiler* filer) const
{
    const Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer);
    if (status != Drft::eOk || !imp_)
        return status;
    return imp_->dxfOutFields(filer);
}

// An existing chain takes the call over completely: its answer is returned and the base version is
// not called from here. DrDbObject's version runs here only for a definition without a chain.
Drft::ErrorStatus DrDbRasterImageDef::subErase(bool erasing)
{
    return imp_ ? imp_->subErase(erasing) : DrDbObject::subErase(erasing);
}

// Chosen in the same way as subErase, so an implementation that overrides this is also in charge
// of what the base class would have done.
Drft::ErrorStatus DrDbRasterImageDef::subClose() { return imp_ ? imp_->subClose() : DrDbObject::subClose(); }
