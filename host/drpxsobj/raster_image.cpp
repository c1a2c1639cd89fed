// Image entities, the forwarding base of their implementations and the creator manager.
#include "host/drpxsobj/raster_image.h"

#include <algorithm>
#include <vector>

#include "host/drdb/database.h"
#include "host/drdb/filer.h"
#include "host/drpxsobj/hooks_p.h"
#include "host/drpxsobj/pxs_classes_p.h"

namespace {

// Passed to pxsClass as the class's constructor function. The object it returns already has its
// implementation chain, because the entity's own constructor builds it.
DrRxObject* makeImage() { return new DrDbRasterImage; }
// clipBoundary returns a reference, so its fallback has to outlive the call; a temporary array
// would dangle. The entity and the chain's base class both return this one empty array.
const DrArray<DrGePoint2d> kNoPoints;

}  // namespace

// The creator is asked for at each construction, so installing another one affects only images
// made afterwards; existing images keep the chain they have. The creator receives this object
// while it is still being constructed, so it may store the pointer but should not count on a
// derived class being ready. A null result is kept as it is, and every forwarder below copes with
// it.
DrDbRasterImage::DrDbRasterImage() { imp_ = RasterImageImpCreatorMgr::getCreateInstance()(this, nullptr, nullptr); }
// The entity owns its chain. It releases whatever head is stored at this moment, including one put
// there later through setImageImp. A plain delete of the head would leave the implementations
// behind it allocated, so the whole chain is asked to delete itself.
DrDbRasterImage::~DrDbRasterImage()
{
    if (imp_)
        imp_->chainDelete();
}
DrRxClass* DrDbRasterImage::isA() const { return desc(); }
// Goes through pxsClass, which returns the class already registered under this name if there is
// one, so repeated calls do not register it again.
DrRxClass* DrDbRasterImage::desc() { return drpxs::pxsClass("DrDbRasterImage", "DrDbEntity", makeImage, "IMAGE"); }

// Expands to a complete return statement, so nothing placed after it in a method runs; work such
// as noting a change must come before it. For clipBoundary both branches are const lvalues of the
// same type, so the result stays a reference and no temporary is made.
#define CHAIN(call, otherwise) return imp_ ? imp_->call : otherwise
// Expands to an if without braces, and the caller's semicolon ends it. Use it as the only
// statement of a body: an else written after it would attach to this hidden if.
#define CHAIN_VOID(call) \
    if (imp_)            \
    imp_->call

Drft::ErrorStatus DrDbRasterImage::setImageDefId(DrDbObjectId id)
{
    // Noted before the call is forwarded, so it happens even when the chain refuses the id or
    // there is no chain.
    drdbNoteStructureChange();
    CHAIN(setImageDefId(id), Drft::eNotImplementedYet);
}
DrDbObjectId DrDbRasterImage::imageDefId() const { CHAIN(imageDefId(), DrDbObjectId()); }
void DrDbRasterImage::setReactorId(DrDbObjectId id) { CHAIN_VOID(setReactorId(id)); }
DrDbObjectId DrDbRasterImage::reactorId() const { CHAIN(reactorId(), DrDbObjectId()); }
DrGeVector2d DrDbRasterImage::imageSize(int fromCache) const { CHAIN(imageSize(fromCache), DrGeVector2d()); }
const DrArray<DrGePoint2d>& DrDbRasterImage::clipBoundary() const { CHAIN(clipBoundary(), kNoPoints); }
// Without a chain the answer is kInvalid, which differs from both real boundary types, so callers
// can tell it from a rectangle or a polygon.
DrDbRasterImage::ClipBoundaryType DrDbRasterImage::clipBoundaryType() const { CHAIN(clipBoundaryType(), kInvalid); }
int DrDbRasterImage::isClipped() const { CHAIN(isClipped(), 0); }
// The entity stores no display values itself. Without a chain the three setters report
// eNotImplementedYet and the getters keep giving 50, 50 and 0, so a failed set is visible only in
// the returned status.
Drft::ErrorStatus DrDbRasterImage::setBrightness(std::int8_t v) { CHAIN(setBrightness(v), Drft::eNotImplementedYet); }
std::int8_t DrDbRasterImage::brightness() const { CHAIN(brightness(), 50); }
Drft::ErrorStatus DrDbRasterImage::setContrast(std::int8_t v) { CHAIN(setContrast(v), Drft::eNotImplementedYet); }
std::int8_t DrDbRasterImage::contrast() const { CHAIN(contrast(), 50); }
Drft::ErrorStatus DrDbRasterImage::setFade(std::int8_t v) { CHAIN(setFade(v), Drft::eNotImplementedYet); }
std::int8_t DrDbRasterImage::fade() const { CHAIN(fade(), 0); }
void DrDbRasterImage::setDisplayOpt(ImageDisplayOpt option, int on) { CHAIN_VOID(setDisplayOpt(option, on)); }
int DrDbRasterImage::isSetDisplayOpt(ImageDisplayOpt option) const { CHAIN(isSetDisplayOpt(option), 0); }
int DrDbRasterImage::setOrientation(const DrGePoint3d& o, const DrGeVector3d& u, const DrGeVector3d& v)
{
    CHAIN(setOrientation(o, u, v), 0);
}
// Without a chain the three arguments are left untouched and nothing is reported, so callers
// should initialise them first.
void DrDbRasterImage::getOrientation(DrGePoint3d& o, DrGeVector3d& u, DrGeVector3d& v) const
{
    CHAIN_VOID(getOrientation(o, u, v));
}
DrGeVector2d DrDbRasterImage::scale() const { CHAIN(scale(), DrGeVector2d()); }
Drft::ErrorStatus DrDbRasterImage::setClipBoundaryToWholeImage(DrGeVector2d& size)
{
    CHAIN(setClipBoundaryToWholeImage(size), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::setClipBoundary(ClipBoundaryType type, const DrArray<DrGePoint2d>& points)
{
    CHAIN(setClipBoundary(type, points), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::getVertices(DrArray<DrGePoint3d>& vertices) const
{
    CHAIN(getVertices(vertices), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::getPixelToModelTransform(DrGeMatrix3d& matrix) const
{
    CHAIN(getPixelToModelTransform(matrix), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::getGeomExtents(DrDbExtents& extents) const
{
    CHAIN(getGeomExtents(extents), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::transformBy(const DrGeMatrix3d& transform)
{
    CHAIN(transformBy(transform), Drft::eNotImplementedYet);
}
// When no implementation makes the copy, the pointer argument is not written, so check the status
// before using it.
Drft::ErrorStatus DrDbRasterImage::getTransformedCopy(const DrGeMatrix3d& transform, DrDbEntity*& copy) const
{
    CHAIN(getTransformedCopy(transform, copy), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::explode(DrArray<void*>& entities) const
{
    CHAIN(explode(entities), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::getOsnapPoints(DrDb::OsnapMode mode, int marker, const DrGePoint3d& pick,
                                                  const DrGePoint3d& last, const DrGeMatrix3d& view,
                                                  DrArray<DrGePoint3d>& points, DrArray<int>& ids) const
{
    CHAIN(getOsnapPoints(mode, marker, pick, last, view, points, ids), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::intersectWith(const DrDbEntity* other, DrDb::Intersect type,
                                                 DrArray<DrGePoint3d>& points, int a, int b) const
{
    CHAIN(intersectWith(other, type, points, a, b), Drft::eNotImplementedYet);
}
Drft::ErrorStatus DrDbRasterImage::intersectWith(const DrDbEntity* other, DrDb::Intersect type, const DrGePlane& plane,
                                                 DrArray<DrGePoint3d>& points, int a, int b) const
{
    CHAIN(intersectWith(other, type, plane, points, a, b), Drft::eNotImplementedYet);
}
// Without a chain this returns true although nothing was drawn; a chain whose end is reached gives
// the same answer.
bool DrDbRasterImage::worldDraw(DrGiWorldDraw* draw) { CHAIN(worldDraw(draw), true); }
void DrDbRasterImage::viewportDraw(DrGiViewportDraw* draw) { CHAIN_VOID(viewportDraw(draw)); }
DrGiSentScanLines* DrDbRasterImage::getScanLines(const DrGiRequestScanLines& request) const
{
    CHAIN(getScanLines(request), nullptr);
}
bool DrDbRasterImage::freeScanLines(DrGiSentScanLines* lines) const { CHAIN(freeScanLines(lines), false); }
// The one forwarder here that falls back to the base class instead of a fixed value: an entity
// without a chain still has ids to swap. With a chain, DrDbEntity's version is not called from
// here, so the implementation that answers is responsible for the whole swap.
Drft::ErrorStatus DrDbRasterImage::subSwapIdWith(DrDbObjectId other, bool xdata, bool dictionary)
{
    return imp_ ? imp_->subSwapIdWith(other, xdata, dictionary) : DrDbEntity::subSwapIdWith(other, xdata, dictionary);
}

// The base entity's fields come first and the chain's follow, in the same order as dwgOutFields
// writes them. Changing the order on one side only would make the reader take one part's data for
// the other's.
Drft::ErrorStatus DrDbRasterImage::dwgInFields(DrDbDwgFiler* filer)
{
    const Drft::ErrorStatus status = DrDbEntity::dwgInFields(filer);
    // The condition groups as (failed or no chain): a base failure is returned before the chain
    // touches the filer, and an entity without a chain returns the base's eOk.
    return status != Drft::eOk || !imp_ ? status : imp_->dwgInFields(filer);
}
// Must stay in step with dwgInFields: base first, chain second, and nothing from the chain once
// the base has failed.
Drft::ErrorStatus DrDbRasterImage::dwgOutFields(DrDbDwgFiler* filer) const
{
    const Drft::ErrorStatus status = DrDbEntity::dwgOutFields(filer);
    return status != Drft::eOk || !imp_ ? status : imp_->dwgOutFields(filer);
}
// Follows the same pattern as the DWG pair: the chain reads from where the base class left the
// filer.
Drft::ErrorStatus DrDbRasterImage::dxfInFields(DrDbDxfFiler* filer)
{
    const Drft::ErrorStatus status = DrDbEntity::dxfInFields(filer);
    return status != Drft::eOk || !imp_ ? status : imp_->dxfInFields(filer);
}
// The base's groups are written ahead of the chain's, which is the order dxfInFields expects.
Drft::ErrorStatus DrDbRasterImage::dxfOutFields(DrDbDxfFiler* filer) const
{
    const Drft::ErrorStatus status = DrDbEntity::dxfOutFields(filer);
    return status != Drft::eOk || !imp_ ? status : imp_->dxfOutFields(filer);
}

#undef CHAIN
#undef CHAIN_VOID

// Only records its neighbours; it does not make them point back. Whoever inserts an implementation
// into an existing chain has to update the neighbours with setNextImageImp and setPrevImageImp.
RasterImageImp::RasterImageImp(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
    : self_(image), prev_(previous), next_(next)
{
    // Raises the shared count of live implementations, which the destructor lowers by the same
    // amount.
    drpxs::countImplementation(+1);
}
RasterImageImp::~RasterImageImp() { drpxs::countImplementation(-1); }

// Deletes from this implementation to the tail and leaves the earlier ones alone, so it is meant
// to be called on the head. With A, B and C linked, A deletes itself and calls B, B does the same
// for C, and C stops at null. Every implementation must have been made with new.
void RasterImageImp::chainDelete()
{
    // Copied to a local first, because after delete this the member next_ no longer exists.
    RasterImageImp* next = next_;
    delete this;
    if (next)
        next->chainDelete();
}

// The base class version of each operation: hand the call to the next implementation, or give the
// fixed value at the end of the chain. An override that wants to add to an operation rather than
// replace it can call this base version to pass it on.
#define FORWARD(call, otherwise) return next_ ? next_->call : otherwise
#define FORWARD_VOID(call) \
    if (next_)             \
    next_->call

// Since the base passes this on as well, an implementation that does not override it appears under
// the id of a later one, or as an empty text when none answers.
const char* RasterImageImp::rasterImageImpID() const { FORWARD(rasterImageImpID(), ""); }
// The four filing operations return eOk at the end of the chain, not eNotImplementedYet, so a
// chain with nothing of its own to file does not make the entity's filing fail.
Drft::ErrorStatus RasterImageImp::dwgInFields(DrDbDwgFiler* f) { FORWARD(dwgInFields(f), Drft::eOk); }
Drft::ErrorStatus RasterImageImp::dwgOutFields(DrDbDwgFiler* f) const { FORWARD(dwgOutFields(f), Drft::eOk); }
Drft::ErrorStatus RasterImageImp::dxfInFields(DrDbDxfFiler* f) { FORWARD(dxfInFields(f), Drft::eOk); }
Drft::ErrorStatus RasterImageImp::dxfOutFields(DrDbDxfFiler* f) const { FORWARD(dxfOutFields(f), Drft::eOk); }
// Ends in an error and not in DrDbEntity's swap; the entity uses that one only when it has no
// chain at all.
Drft::ErrorStatus RasterImageImp::subSwapIdWith(DrDbObjectId other, bool xdata, bool dictionary)
{
    FORWARD(subSwapIdWith(other, xdata, dictionary), Drft::eNotImplementedYet);
}
bool RasterImageImp::worldDraw(DrGiWorldDraw* draw) { FORWARD(worldDraw(draw), true); }
void RasterImageImp::viewportDraw(DrGiViewportDraw* draw) { FORWARD_VOID(viewportDraw(draw)); }
void RasterImageImp::list() const { FORWARD_VOID(list()); }
Drft::ErrorStatus RasterImageImp::getOsnapPoints(DrDb::OsnapMode mode, int marker, const DrGePoint3d& pick,
                                                 const DrGePoint3d& last, const DrGeMatrix3d& view,
                                                 DrArray<DrGePoint3d>& points, DrArray<int>& ids) const
{
    FORWARD(getOsnapPoints(mode, marker, pick, last, view, points, ids), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::getGripPoints(DrArray<DrGePoint3d>& points, DrArray<int>& modes,
                                                DrArray<int>& ids) const
{
    FORWARD(getGripPoints(points, modes, ids), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::moveGripPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset)
{
    FORWARD(moveGripPointsAt(indices, offset), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::getStretchPoints(DrArray<DrGePoint3d>& points) const
{
    FORWARD(getStretchPoints(points), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::moveStretchPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset)
{
    FORWARD(moveStretchPointsAt(indices, offset), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::transformBy(const DrGeMatrix3d& m) { FORWARD(transformBy(m), Drft::eNotImplementedYet); }
Drft::ErrorStatus RasterImageImp::getTransformedCopy(const DrGeMatrix3d& m, DrDbEntity*& copy) const
{
    FORWARD(getTransformedCopy(m, copy), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::explode(DrArray<void*>& entities) const
{
    FORWARD(explode(entities), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::getGeomExtents(DrDbExtents& extents) const
{
    FORWARD(getGeomExtents(extents), Drft::eNotImplementedYet);
}
// At the end of the chain count and paths are left unwritten, so they mean something only when the
// status is eOk.
Drft::ErrorStatus RasterImageImp::getSubentPathsAtGsMarker(int type, int marker, const DrGePoint3d& pick,
                                                           const DrGeMatrix3d& view, int& count,
                                                           DrDbFullSubentPath*& paths, int insertCount,
                                                           DrDbObjectId* insertIds) const
{
    FORWARD(getSubentPathsAtGsMarker(type, marker, pick, view, count, paths, insertCount, insertIds),
            Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::getGsMarkersAtSubentPath(const DrDbFullSubentPath& path, DrArray<int>& markers) const
{
    FORWARD(getGsMarkersAtSubentPath(path, markers), Drft::eNotImplementedYet);
}
DrDbEntity* RasterImageImp::subentPtr(const DrDbFullSubentPath& path) const { FORWARD(subentPtr(path), nullptr); }
void RasterImageImp::saveAs(DrGiWorldDraw* draw, DrDb::SaveType type) { FORWARD_VOID(saveAs(draw, type)); }
// The two overloads are forwarded separately, so overriding one does not affect the other. In C++
// overriding only one also hides the other name in the derived class, so an implementation
// normally overrides both.
Drft::ErrorStatus RasterImageImp::intersectWith(const DrDbEntity* other, DrDb::Intersect type, const DrGePlane& plane,
                                                DrArray<DrGePoint3d>& points, int a, int b) const
{
    FORWARD(intersectWith(other, type, plane, points, a, b), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::intersectWith(const DrDbEntity* other, DrDb::Intersect type,
                                                DrArray<DrGePoint3d>& points, int a, int b) const
{
    FORWARD(intersectWith(other, type, points, a, b), Drft::eNotImplementedYet);
}
DrGiSentScanLines* RasterImageImp::getScanLines(const DrGiRequestScanLines& request) const
{
    FORWARD(getScanLines(request), nullptr);
}
bool RasterImageImp::freeScanLines(DrGiSentScanLines* lines) const { FORWARD(freeScanLines(lines), false); }
Drft::ErrorStatus RasterImageImp::setImageDefId(DrDbObjectId id) { FORWARD(setImageDefId(id), Drft::eNotImplementedYet); }
DrDbObjectId RasterImageImp::imageDefId() const { FORWARD(imageDefId(), DrDbObjectId()); }
void RasterImageImp::setReactorId(DrDbObjectId id) { FORWARD_VOID(setReactorId(id)); }
DrDbObjectId RasterImageImp::reactorId() const { FORWARD(reactorId(), DrDbObjectId()); }
DrGeVector2d RasterImageImp::imageSize(int fromCache) const { FORWARD(imageSize(fromCache), DrGeVector2d()); }
// Ends in the same lasting empty array as the entity's version, as a reference must not refer to a
// local.
const DrArray<DrGePoint2d>& RasterImageImp::clipBoundary() const { FORWARD(clipBoundary(), kNoPoints); }
DrDbRasterImage::ClipBoundaryType RasterImageImp::clipBoundaryType() const
{
    FORWARD(clipBoundaryType(), DrDbRasterImage::kInvalid);
}
int RasterImageImp::isClipped() const { FORWARD(isClipped(), 0); }
Drft::ErrorStatus RasterImageImp::setBrightness(std::int8_t v) { FORWARD(setBrightness(v), Drft::eNotImplementedYet); }
std::int8_t RasterImageImp::brightness() const { FORWARD(brightness(), 50); }
Drft::ErrorStatus RasterImageImp::setContrast(std::int8_t v) { FORWARD(setContrast(v), Drft::eNotImplementedYet); }
std::int8_t RasterImageImp::contrast() const { FORWARD(contrast(), 50); }
Drft::ErrorStatus RasterImageImp::setFade(std::int8_t v) { FORWARD(setFade(v), Drft::eNotImplementedYet); }
std::int8_t RasterImageImp::fade() const { FORWARD(fade(), 0); }
void RasterImageImp::setDisplayOpt(DrDbRasterImage::ImageDisplayOpt option, int on) { FORWARD_VOID(setDisplayOpt(option, on)); }
int RasterImageImp::isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt option) const { FORWARD(isSetDisplayOpt(option), 0); }
int RasterImageImp::setOrientation(const DrGePoint3d& o, const DrGeVector3d& u, const DrGeVector3d& v)
{
    FORWARD(setOrientation(o, u, v), 0);
}
// A chain with no answer leaves the arguments as they were, with no status to show it.
void RasterImageImp::getOrientation(DrGePoint3d& o, DrGeVector3d& u, DrGeVector3d& v) const
{
    FORWARD_VOID(getOrientation(o, u, v));
}
DrGeVector2d RasterImageImp::scale() const { FORWARD(scale(), DrGeVector2d()); }
Drft::ErrorStatus RasterImageImp::setClipBoundaryToWholeImage(DrGeVector2d& size)
{
    FORWARD(setClipBoundaryToWholeImage(size), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::setClipBoundary(DrDbRasterImage::ClipBoundaryType type,
                                                  const DrArray<DrGePoint2d>& points)
{
    FORWARD(setClipBoundary(type, points), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::getVertices(DrArray<DrGePoint3d>& vertices) const
{
    FORWARD(getVertices(vertices), Drft::eNotImplementedYet);
}
Drft::ErrorStatus RasterImageImp::getPixelToModelTransform(DrGeMatrix3d& matrix) const
{
    FORWARD(getPixelToModelTransform(matrix), Drft::eNotImplementedYet);
}
// Not forwarded: each implementation answers with the image it was constructed for.
DrDbRasterImage* RasterImageImp::self() const { return self_; }

#undef FORWARD
#undef FORWARD_VOID

RasterImageImpCreateInstanceReactor::~RasterImageImpCreateInstanceReactor() = default;
// Empty so that a reactor that does not override it can still be registered and called.
void RasterImageImpCreateInstanceReactor::CreateInstanceInvalid(RasterImageImpCreator, RasterImageImpCreator) {}

namespace {

// The creator installed for the whole process and those who want to hear about its removal. The
// creator starts as the host's, and each assignment below replaces null with the host's, so the
// entity constructor can call it without a check.
struct ImageCreators {
    RasterImageImpCreator installed = RasterImageImpCreatorMgr::hostCreateInstance;
    // Pointers only, not owned. A reactor must unregister before it is destroyed, or the next
    // round of calls would use a dead object.
    std::vector<RasterImageImpCreateInstanceReactor*> reactors;
};

// Made on the first call, so static initialisers in other source files can install a creator or
// register a reactor whatever order they run in.
ImageCreators& imageCreators()
{
    static ImageCreators creators;
    return creators;
}

}  // namespace

RasterImageImpCreator RasterImageImpCreatorMgr::getCreateInstance() { return imageCreators().installed; }
// Null brings back the host's creator. The reactors are not told; only createInstanceGoingInvalid
// calls them.
void RasterImageImpCreatorMgr::setCreateInstance(RasterImageImpCreator creator)
{
    drpxs::logCreatorEvent("image.setCreateInstance");
    imageCreators().installed = creator ? creator : hostCreateInstance;
}
void RasterImageImpCreatorMgr::registerReactor(RasterImageImpCreateInstanceReactor* reactor)
{
    drpxs::logCreatorEvent("image.registerReactor");
    auto& list = imageCreators().reactors;
    // Null and repeated registrations are dropped, so a reactor is called once per event and a
    // single unregisterReactor removes it completely.
    if (reactor && std::find(list.begin(), list.end(), reactor) == list.end())
        list.push_back(reactor);
}
// An unknown pointer leaves the list unchanged, so calling this twice does no harm.
void RasterImageImpCreatorMgr::unregisterReactor(RasterImageImpCreateInstanceReactor* reactor)
{
    drpxs::logCreatorEvent("image.unregisterReactor");
    auto& list = imageCreators().reactors;
    list.erase(std::remove(list.begin(), list.end(), reactor), list.end());
}
// For a creator about to stop being callable. If A is installed and A goes with no replacement,
// the host's creator is installed; if B goes while A is installed, A stays. In both cases the
// reactors are told.
void RasterImageImpCreatorMgr::createInstanceGoingInvalid(RasterImageImpCreator going, RasterImageImpCreator replacement)
{
    drpxs::logCreatorEvent("image.createInstanceGoingInvalid");
    // Switched before the reactors run, so an image they construct in response already uses the
    // new creator.
    if (imageCreators().installed == going)
        imageCreators().installed = replacement ? replacement : hostCreateInstance;
    // A copy, because a reactor may register or unregister during its call, which would invalidate
    // iterators into the real list. One unregistered during the round may still be called from the
    // copy, so it has to live until the round ends.
    const std::vector<RasterImageImpCreateInstanceReactor*> reactors = imageCreators().reactors;
    // The replacement is passed on as given, so reactors can receive null even though the host's
    // creator has taken its place.
    for (RasterImageImpCreateInstanceReactor* reactor : reactors)
        reactor->CreateInstanceInvalid(going, replacement);
}
