// The forwarding base of definition implementations and the creator manager.
#include <algorithm>
#include <vector>

#include "host/drpxsobj/hooks_p.h"
#include "host/drpxsobj/raster_image_def.h"
#include "host/qr80/qr80.h"

// Stores its neighbours but does not change them: whoever creates an implementation must also make
// the previous one point to it, as hostCreateInstance does with setNextImageImp. The live count
// raised here is lowered by the destructor.
RasterImageDefImp::RasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                     RasterImageDefImp* next)
    : self_(definition), prev_(previous), next_(next)
{
    drpxs::countImplementation(+1);
}

RasterImageDefImp::~RasterImageDefImp() { drpxs::countImplementation(-1); }

// Deletes this implementation and those after it, so it has to be called on the head to free a
// whole chain. Implementations before this one are not touched and would keep a dangling next
// pointer. Each must have been made with new.
void RasterImageDefImp::chainDelete()
{
    // Read before the delete, since next_ is gone with the object.
    RasterImageDefImp* next = next_;
    delete this;
    if (next)
        next->chainDelete();
}

// Each operation goes to the next implementation; without one it answers "not offered".
#define FORWARD(call, otherwise) return next_ ? next_->call : otherwise

// An implementation that does not override this reports the ID of the one behind it; with the
// host's at the tail that is "PXS".
const char* RasterImageDefImp::rasterImageDefImpID() const { FORWARD(rasterImageDefImpID(), ""); }
// Erasing, closing and filing answer eOk at the end of a chain, because having nothing to add is
// no failure. The operations further down that someone has to carry out answer eNotImplementedYet
// instead.
Drft::ErrorStatus RasterImageDefImp::subErase(int erasing) { FORWARD(subErase(erasing), Drft::eOk); }
Drft::ErrorStatus RasterImageDefImp::subClose() { FORWARD(subClose(), Drft::eOk); }
Drft::ErrorStatus RasterImageDefImp::dwgInFields(DrDbDwgFiler* filer) { FORWARD(dwgInFields(filer), Drft::eOk); }
Drft::ErrorStatus RasterImageDefImp::dwgOutFields(DrDbDwgFiler* filer) const { FORWARD(dwgOutFields(filer), Drft::eOk); }
Drft::ErrorStatus RasterImageDefImp::dxfInFields(DrDbDxfFiler* filer) { FORWARD(dxfInFields(filer), Drft::eOk); }
Drft::ErrorStatus RasterImageDefImp::dxfOutFields(DrDbDxfFiler* filer) const { FORWARD(dxfOutFields(filer), Drft::eOk); }
// A null result means that no implementation in the chain offers scan lines.
DrGiSentScanLines* RasterImageDefImp::makeScanLines(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                                    DrArray<DrGePoint2d>* clip, int quick, int transparent,
                                                    double brightness, double contrast, double fade) const
{
    FORWARD(makeScanLines(request, pixelToScreen, clip, quick, transparent, brightness, contrast, fade), nullptr);
}
Drft::ErrorStatus RasterImageDefImp::setSourceFileName(const char* name)
{
    FORWARD(setSourceFileName(name), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageDefImp::setActiveFileName(const char* name)
{
    FORWARD(setActiveFileName(name), Drft::eNotImplementedYet);
}
// Null here says that no path was found, while the two name getters below answer an empty string,
// so their results can be used as text without a test.
const char* RasterImageDefImp::searchForActivePath() { FORWARD(searchForActivePath(), nullptr); }
const char* RasterImageDefImp::sourceFileName() const { FORWARD(sourceFileName(), ""); }
const char* RasterImageDefImp::activeFileName() const { FORWARD(activeFileName(), ""); }
Drft::ErrorStatus RasterImageDefImp::embed() { FORWARD(embed(), Drft::eNotImplementedYet); }
int RasterImageDefImp::isEmbedded() const { FORWARD(isEmbedded(), 0); }
Drft::ErrorStatus RasterImageDefImp::load() { FORWARD(load(), Drft::eNotImplementedYet); }
Drft::ErrorStatus RasterImageDefImp::unload(int modify) { FORWARD(unload(modify), Drft::eNotImplementedYet); }
int RasterImageDefImp::isLoaded() const { FORWARD(isLoaded(), 0); }
DrGeVector2d RasterImageDefImp::size() const { FORWARD(size(), DrGeVector2d()); }
DrGiImageOrg RasterImageDefImp::organization() const { FORWARD(organization(), kDrGiRGBA); }
int RasterImageDefImp::colorDepth() const { FORWARD(colorDepth(), 0); }
Drft::ErrorStatus RasterImageDefImp::setResolutionMMPerPixel(const DrGeVector2d& resolution)
{
    FORWARD(setResolutionMMPerPixel(resolution), Drft::eNotImplementedYet);
}
DrGeVector2d RasterImageDefImp::resolutionMMPerPixel() const { FORWARD(resolutionMMPerPixel(), DrGeVector2d()); }
// Written out because the macro needs a value for the case without a next implementation, and a
// void call has none.
void RasterImageDefImp::setResolutionUnits(DrDbRasterImageDef::Units units)
{
    if (next_)
        next_->setResolutionUnits(units);
}
DrDbRasterImageDef::Units RasterImageDefImp::resolutionUnits() const { FORWARD(resolutionUnits(), DrDbRasterImageDef::kNone); }
const char* RasterImageDefImp::fileType() const { FORWARD(fileType(), ""); }
int RasterImageDefImp::entityCount(int* locked) const { FORWARD(entityCount(locked), 0); }
void RasterImageDefImp::updateEntities() const
{
    if (next_)
        next_->updateEntities();
}
Drft::ErrorStatus RasterImageDefImp::loadThumbnail(std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette,
                                                   int paletteCount)
{
    FORWARD(loadThumbnail(width, height, palette, paletteCount), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageDefImp::unloadThumbnail() { FORWARD(unloadThumbnail(), Drft::eNotImplementedYet); }
void* RasterImageDefImp::createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness, std::uint8_t contrast,
                                               std::uint8_t fade)
{
    FORWARD(createThumbnailBitmap(info, brightness, contrast, fade), nullptr);
}
QrImg* RasterImageDefImp::imageCopy(int load) const { FORWARD(imageCopy(load), nullptr); }
QrFileDesc* RasterImageDefImp::fileDescCopy() const { FORWARD(fileDescCopy(), nullptr); }
Drft::ErrorStatus RasterImageDefImp::openImage(QrImg*& image) { FORWARD(openImage(image), Drft::eNotImplementedYet); }
Drft::ErrorStatus RasterImageDefImp::closeImage() { FORWARD(closeImage(), Drft::eNotImplementedYet); }
Drft::ErrorStatus RasterImageDefImp::setImage(const QrImg* image, const QrFileDesc* descriptor, int modified)
{
    FORWARD(setImage(image, descriptor, modified), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageDefImp::setUndoStoreSize(unsigned size) { FORWARD(setUndoStoreSize(size), Drft::eNotImplementedYet); }
// The unsigned literal keeps both branches of the conditional the same type.
unsigned RasterImageDefImp::undoStoreSize() const { FORWARD(undoStoreSize(), 0u); }
int RasterImageDefImp::imageModified() const { FORWARD(imageModified(), 0); }
Drft::ErrorStatus RasterImageDefImp::setImageModified(int modified)
{
    FORWARD(setImageModified(modified), Drft::eNotImplementedYet);
}

#undef FORWARD

DrDbRasterImageDefReactorFactory::~DrDbRasterImageDefReactorFactory() = default;
// Makes a new reactor on each call; the factory keeps no pointer to it.
DrDbRasterImageDefReactor* DrDbRasterImageDefReactorFactory::createReactor() const
{
    return new DrDbRasterImageDefReactor;
}

// One factory serves all callers and lives until the program ends, so the pointer must not be
// deleted.
DrDbRasterImageDefReactorFactory* RasterImageDefImp::getCreateReactor()
{
    static DrDbRasterImageDefReactorFactory factory;
    return &factory;
}

RasterImageDefImp::ImagingServices::~ImagingServices() = default;

namespace {

// One function for the whole process, null until somebody sets it.
RasterImageDefImp::ImagingServices::ProgressFunction g_progress = nullptr;

}  // namespace

// Hands back the function it replaces, so that a caller can put it back when done. Null is
// accepted and clears it.
RasterImageDefImp::ImagingServices::ProgressFunction
RasterImageDefImp::ImagingServices::setProgressFunction(ProgressFunction function)
{
    ProgressFunction previous = g_progress;
    g_progress = function;
    return previous;
}

// Asking uses up one pending interrupt: with two pending, three calls answer 1, 1 and 0.
int RasterImageDefImp::ImagingServices::userInterrupted() { return drpxs::takeUserInterrupt(); }

RasterImageDefImp::ImagingServices* RasterImageDefImp::getImagingServices()
{
    static ImagingServices services;
    return &services;
}

RasterImageDefImpCreateInstanceReactor::~RasterImageDefImpCreateInstanceReactor() = default;
// The base ignores the notice, so a reactor that does not care need not override it.
void RasterImageDefImpCreateInstanceReactor::CreateInstanceInvalid(RasterImageDefImpCreator, RasterImageDefImpCreator) {}

namespace {

// installed is not null at any time: it starts as the host's creator, and both functions that
// change it put the host's creator in place of null.
struct DefCreators {
    RasterImageDefImpCreator installed = RasterImageDefImpCreatorMgr::hostCreateInstance;
    // The list does not own its reactors. One that is destroyed must be unregistered first, or the
    // next notice goes to a dead object.
    std::vector<RasterImageDefImpCreateInstanceReactor*> reactors;
};

DefCreators& defCreators()
{
    // Built on the first call, so a module that registers while its own globals are being set up
    // still finds it ready.
    static DefCreators creators;
    return creators;
}

}  // namespace

RasterImageDefImpCreator RasterImageDefImpCreatorMgr::getCreateInstance() { return defCreators().installed; }

void RasterImageDefImpCreatorMgr::setCreateInstance(RasterImageDefImpCreator creator)
{
    drpxs::logCreatorEvent("def.setCreateInstance");
    defCreators().installed = creator ? creator : hostCreateInstance;
}

void RasterImageDefImpCreatorMgr::registerReactor(RasterImageDefImpCreateInstanceReactor* reactor)
{
    drpxs::logCreatorEvent("def.registerReactor");
    auto& list = defCreators().reactors;
    // Null and repeated registrations are dropped, so each reactor hears a notice once and a
    // single unregisterReactor is enough.
    if (reactor && std::find(list.begin(), list.end(), reactor) == list.end())
        list.push_back(reactor);
}

void RasterImageDefImpCreatorMgr::unregisterReactor(RasterImageDefImpCreateInstanceReactor* reactor)
{
    drpxs::logCreatorEvent("def.unregisterReactor");
    auto& list = defCreators().reactors;
    // A pointer that was not registered leaves the list as it was.
    list.erase(std::remove(list.begin(), list.end(), reactor), list.end());
}

void RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(RasterImageDefImpCreator going,
                                                             RasterImageDefImpCreator replacement)
{
    drpxs::logCreatorEvent("def.createInstanceGoingInvalid");
    // The creator is exchanged only while the departing one is still installed. If A was
    // installed, then B, and A goes, B stays in place.
    if (defCreators().installed == going)
        defCreators().installed = replacement ? replacement : hostCreateInstance;
    // Over a snapshot: a reactor may unregister itself when told.
    const std::vector<RasterImageDefImpCreateInstanceReactor*> reactors = defCreators().reactors;
    // Reactors are told even when the departing creator was not the installed one, because they
    // may hold it in a chain of their own. They get the replacement as passed in, which can be
    // null although the host's creator was installed.
    for (RasterImageDefImpCreateInstanceReactor* reactor : reactors)
        reactor->CreateInstanceInvalid(going, replacement);
}
