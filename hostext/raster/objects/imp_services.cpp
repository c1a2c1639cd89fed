/*
 * Keeps a list of ids with the creator functions registered under them, once for raster
 * definitions and once for raster entities, and uses it to put implementations in front of an
 * object's chain or take them out again. Both services forward to one registry template, which a
 * small chain struct fits to the host types. Registering a creator also installs it in the host's
 * manager and hands back the creator it displaced. Work on existing objects finds the id in the
 * list, so it has to run while the creator is still registered. The two reactors at the end
 * correct the module's saved next creators.
 */
#include "hostext/raster/objects/imp_services.h"

#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/chain_p.h"
#include "hostext/raster/objects/imp_raster_image.h"
#include "hostext/raster/objects/imp_raster_image_def.h"

#include <cstring>
#include <new>

// Null until create() runs and again after destroy(), so instance() can answer null and callers
// have to allow for it.
VexiRasterImageDefImpService* VexiRasterImageDefImpService::mpThis = nullptr;
VexiRasterImageImpService* VexiRasterImageImpService::mpThis = nullptr;

namespace {

// What differs between the definition's chain and the entity's.
struct DefinitionChain {
    using Owner = DrDbRasterImageDef;
    using Imp = RasterImageDefImp;
    using Creator = RasterImageDefImpCreator;
    using Manager = RasterImageDefImpCreatorMgr;
    using Ours = VexiImpBaseRasterImageDef;
    // Read by addToExisting for a single id: an unregistered id touches no definition and still
    // answers eOk, where the entity's chain answers eKeyNotFound. addImp does not look at it and
    // answers eInvalidParameter for both.
    static constexpr bool kUnregisteredAddFails = false;
    // Removing all ids from definitions answers eOk whatever the single removals gave; the
    // entity's chain passes on the answer for the last id.
    static constexpr bool kRemoveAllAnswersLast = false;
    static Imp* find(const Owner* owner, const VexiRmCString& id) { return VexiUtils::findDefImp(owner, id); }
    static void announce(Ours* imp, const char* id)
    {
        // Without a reactor manager the deletion simply goes unannounced; the removal does not
        // depend on it.
        if (VexiBaseReactorManager* bus = VexiBaseReactorManager::instance())
            bus->defImpObjectToBeDeleted(imp, id);
    }
};

struct ImageChain {
    using Owner = DrDbRasterImage;
    using Imp = RasterImageImp;
    using Creator = RasterImageImpCreator;
    using Manager = RasterImageImpCreatorMgr;
    using Ours = VexiImpBaseRasterImage;
    static constexpr bool kUnregisteredAddFails = true;
    static constexpr bool kRemoveAllAnswersLast = true;
    static Imp* find(const Owner* owner, const VexiRmCString& id) { return VexiUtils::findImageImp(owner, id); }
    static void announce(Ours* imp, const char* id)
    {
        if (VexiBaseReactorManager* bus = VexiBaseReactorManager::instance())
            bus->imageImpObjectToBeDeleted(imp, id);
    }
};

// Case counts and only the first four characters do: "VEXI" and "VEXI_A" pass, "Vexi_A" and "VEX"
// do not.
bool beginsWithVexi(const VexiRmCString& id) { return std::strncmp(id, "VEXI", 4) == 0; }

// The ids and creators of one service, and what it does with them; the two services
// differ only in the chain and in two answers (Chain::kUnregisteredAddFails,
// Chain::kRemoveAllAnswersLast).
template <class Chain>
class CreatorRegistry {
public:
    using Creator = typename Chain::Creator;
    using Owner = typename Chain::Owner;

    template <class Reactor>
    VexErrorCode addCreateImp(const VexiRmCString& id, Creator creator, Creator& previous, Reactor* reactor)
    {
        // Both refusals come before the first change, so a failed call leaves the lists, the
        // manager and the caller's previous creator as they were.
        if (!beginsWithVexi(id))
            return eInvalidParameter;
        if (m_creators.contains(creator))
            return VexErrorCode(Drft::eDuplicateKey);
        m_ids.append(id);
        m_creators.append(creator);
        // The current creator has to be fetched before the new one is set. With A installed and B
        // being added, previous becomes A and the manager then holds B; the other way round
        // previous would be B itself.
        previous = Chain::Manager::getCreateInstance();
        Chain::Manager::setCreateInstance(creator);
        Chain::Manager::registerReactor(reactor);
        return eOk;
    }

    template <class Reactor>
    VexErrorCode removeCreateImp(Creator creator, Creator previous, Reactor* reactor)
    {
        int index = -1;
        // The position found among the creators serves for the ids too, because both arrays are
        // changed together.
        if (!m_creators.find(creator, index))
            return VexErrorCode(Drft::eKeyNotFound);
        m_ids.removeAt(index);
        m_creators.removeAt(index);
        // The manager is told which creator goes and which one preceded it while the caller's
        // reactor is still registered; only then is the reactor taken out.
        Chain::Manager::createInstanceGoingInvalid(creator, previous);
        Chain::Manager::unregisterReactor(reactor);
        return eOk;
    }

    VexErrorCode addImp(const Owner* owner, const VexiRmCString& id)
    {
        // Only an unregistered id is an error. The answer is eOk also when addInFront leaves the
        // object alone, so it does not prove that an implementation was added.
        const int index = indexOf(id);
        if (index < 0)
            return eInvalidParameter;
        addInFront(owner, id, m_creators[index]);
        return eOk;
    }

    VexErrorCode addToExisting(const VexiSentinel* sentinel, const VexiRmCString& id)
    {
        if (!sentinel)
            return eInvalidParameter;
        const int index = indexOf(id);
        if (index < 0)
            return Chain::kUnregisteredAddFails ? VexErrorCode(Drft::eKeyNotFound) : eOk;
        const DrArray<DrDbObjectId> objects = sentinel->allObjects(Owner::desc(), true);
        // Objects that do not open are passed over, and each one that does is closed before the
        // next is opened.
        for (int i = 0; i < objects.length(); ++i)
            if (auto* owner = hostext::openObjectAs<Owner>(objects[i], DrDb::kForRead, true)) {
                addInFront(owner, id, m_creators[index]);
                owner->close();
            }
        return eOk;
    }

    VexErrorCode addToExisting(const VexiSentinel* sentinel)
    {
        if (!sentinel)
            return eInvalidParameter;
        VexErrorCode result = eOk;
        // The loop walks a copy, so a change to the registered ids during the work does not shift
        // the entries under it. With nothing registered the answer stays eOk.
        const DrArray<VexiRmCString> ids = m_ids;
        for (int i = 0; i < ids.length(); ++i)
            result = addToExisting(sentinel, ids[i]);
        return result;
    }

    VexErrorCode removeFromExisting(const VexiSentinel* sentinel, const VexiRmCString& id)
    {
        if (!sentinel)
            return eInvalidParameter;
        // The id must still be registered although its creator is not called here. Implementations
        // therefore have to be taken from the objects before removeCreateImp drops the id, or the
        // call ends with eKeyNotFound and removes nothing.
        if (indexOf(id) < 0)
            return VexErrorCode(Drft::eKeyNotFound);
        const DrArray<DrDbObjectId> objects = sentinel->allObjects(Owner::desc(), true);
        for (int i = 0; i < objects.length(); ++i) {
            auto* owner = hostext::openObjectAs<Owner>(objects[i], DrDb::kForRead, true);
            if (!owner)
                continue;
            if (typename Chain::Imp* found = Chain::find(owner, id)) {
                // Listeners hear of the deletion while the implementation still exists and is
                // linked. One that is not of the module's own base type is removed without an
                // announcement.
                if (auto* ours = dynamic_cast<typename Chain::Ours*>(found))
                    Chain::announce(ours, id);
                hostext::unlinkAndDelete(found, owner);
            }
            // Closed only after the unlinking, which still works on the owner.
            owner->close();
        }
        return eOk;
    }

    VexErrorCode removeFromExisting(const VexiSentinel* sentinel)
    {
        VexErrorCode result = eOk;
        const DrArray<VexiRmCString> ids = m_ids;
        for (int i = 0; i < ids.length(); ++i)
            result = removeFromExisting(sentinel, ids[i]);
        return Chain::kRemoveAllAnswersLast ? result : eOk;
    }

private:
    // The first match wins. addCreateImp refuses a repeated creator but not a repeated id, so of
    // two creators under one id the earlier one is used.
    int indexOf(const VexiRmCString& id) const
    {
        for (int i = 0; i < m_ids.length(); ++i)
            if (std::strcmp(m_ids[i], id) == 0)
                return i;
        return -1;
    }

    // The creator's implementation in front of the whole chain the object has, unless one
    // with the id is there already or the object has no chain.
    static void addInFront(const Owner* owner, const VexiRmCString& id, Creator creator)
    {
        // Looking for the id first keeps a repeated call from stacking a second implementation of
        // the same id on the object.
        if (!owner || Chain::find(owner, id) || !owner->imageImp())
            return;
        // Callers hold the object as const, opened for read, but the creator and the change of the
        // chain's head need it non-const.
        auto* writable = const_cast<Owner*>(owner);
        typename Chain::Imp* head = owner->imageImp();
        // The creator receives the old head as the one to follow it. For a chain A, B a new N
        // gives N, A, B: A's previous link and the owner's head both become N. If the creator
        // returns null, the chain stays A, B.
        if (typename Chain::Imp* made = creator(writable, nullptr, head)) {
            head->setPrevImageImp(made);
            writable->setImageImp(made);
        }
    }

    // Parallel arrays: m_creators[i] belongs to m_ids[i], so every append or removal has to touch
    // both. Removing index 1 from three entries moves the third to index 1 in each.
    DrArray<VexiRmCString> m_ids{0, 8};
    DrArray<Creator> m_creators{0, 8};
};

// One service's singleton.
template <class Service>
void createOnce(Service*& instance)
{
    // A second create() keeps the existing instance along with what is registered in it.
    if (!instance)
        instance = new Service;
}

// Clearing the pointer lets create() build a fresh instance later. Nothing is uninstalled from the
// host's managers here, so removeCreateImp has to come first.
template <class Service>
void destroyInstance(Service*& instance)
{
    delete instance;
    instance = nullptr;
}

}  // namespace

struct VexiRasterImageDefImpService::Registry : CreatorRegistry<DefinitionChain> {};
struct VexiRasterImageImpService::Registry : CreatorRegistry<ImageChain> {};

// The constructor and destructor are defined here because unique_ptr needs the complete Registry
// to delete it, and the header only declares that type.
VexiRasterImageDefImpService::VexiRasterImageDefImpService() : m_registry(std::make_unique<Registry>()) {}
VexiRasterImageDefImpService::~VexiRasterImageDefImpService() = default;
void VexiRasterImageDefImpService::create() { createOnce(mpThis); }
void VexiRasterImageDefImpService::destroy() { destroyInstance(mpThis); }
VexiRasterImageDefImpService* VexiRasterImageDefImpService::instance() { return mpThis; }

VexErrorCode VexiRasterImageDefImpService::addCreateImp(const VexiRmCString& id, RasterImageDefImpCreator creator,
                                                        RasterImageDefImpCreator& previous,
                                                        RasterImageDefImpCreateInstanceReactor* reactor)
{
    return m_registry->addCreateImp(id, creator, previous, reactor);
}

VexErrorCode VexiRasterImageDefImpService::removeCreateImp(RasterImageDefImpCreator creator,
                                                           RasterImageDefImpCreator previous,
                                                           RasterImageDefImpCreateInstanceReactor* reactor)
{
    return m_registry->removeCreateImp(creator, previous, reactor);
}

VexErrorCode VexiRasterImageDefImpService::addImpToDef(const DrDbRasterImageDef* definition, const VexiRmCString& id)
{
    return m_registry->addImp(definition, id);
}

VexErrorCode VexiRasterImageDefImpService::addImpToDef(const DrDbObjectId& definitionId, const VexiRmCString& id)
{
    // A definition that does not open counts as nothing to do and answers eOk, unlike an entity in
    // the other service.
    return hostext::withOpenedForRead<DrDbRasterImageDef>(
        definitionId, true, eOk, [&](DrDbRasterImageDef* definition) { return addImpToDef(definition, id); });
}

VexErrorCode VexiRasterImageDefImpService::addToExisting(const VexiSentinel* sentinel, const VexiRmCString& id)
{
    return m_registry->addToExisting(sentinel, id);
}

VexErrorCode VexiRasterImageDefImpService::addToExisting(const VexiSentinel* sentinel)
{
    return m_registry->addToExisting(sentinel);
}

VexErrorCode VexiRasterImageDefImpService::removeFromExisting(const VexiSentinel* sentinel, const VexiRmCString& id)
{
    return m_registry->removeFromExisting(sentinel, id);
}

VexErrorCode VexiRasterImageDefImpService::removeFromExisting(const VexiSentinel* sentinel)
{
    return m_registry->removeFromExisting(sentinel);
}

VexiRasterImageImpService::VexiRasterImageImpService() : m_registry(std::make_unique<Registry>()) {}
VexiRasterImageImpService::~VexiRasterImageImpService() = default;
void VexiRasterImageImpService::create() { createOnce(mpThis); }
void VexiRasterImageImpService::destroy() { destroyInstance(mpThis); }
VexiRasterImageImpService* VexiRasterImageImpService::instance() { return mpThis; }

VexErrorCode VexiRasterImageImpService::addCreateImp(const VexiRmCString& id, RasterImageImpCreator creator,
                                                     RasterImageImpCreator& previous,
                                                     RasterImageImpCreateInstanceReactor* reactor)
{
    return m_registry->addCreateImp(id, creator, previous, reactor);
}

VexErrorCode VexiRasterImageImpService::removeCreateImp(RasterImageImpCreator creator, RasterImageImpCreator previous,
                                                        RasterImageImpCreateInstanceReactor* reactor)
{
    return m_registry->removeCreateImp(creator, previous, reactor);
}

VexErrorCode VexiRasterImageImpService::addImpToImage(const DrDbRasterImage* image, const VexiRmCString& id)
{
    return m_registry->addImp(image, id);
}

VexErrorCode VexiRasterImageImpService::addImpToImage(const DrDbObjectId& imageId, const VexiRmCString& id)
{
    return hostext::withOpenedForRead<DrDbRasterImage>(imageId, true, VexErrorCode(Drft::eNullObjectPointer),
                                                       [&](DrDbRasterImage* image) { return addImpToImage(image, id); });
}

VexErrorCode VexiRasterImageImpService::addToExisting(const VexiSentinel* sentinel, const VexiRmCString& id)
{
    return m_registry->addToExisting(sentinel, id);
}

VexErrorCode VexiRasterImageImpService::addToExisting(const VexiSentinel* sentinel)
{
    return m_registry->addToExisting(sentinel);
}

VexErrorCode VexiRasterImageImpService::removeFromExisting(const VexiSentinel* sentinel, const VexiRmCString& id)
{
    return m_registry->removeFromExisting(sentinel, id);
}

VexErrorCode VexiRasterImageImpService::removeFromExisting(const VexiSentinel* sentinel)
{
    return m_registry->removeFromExisting(sentinel);
}

namespace {

// Kept apart from the services: creating or destroying a service does not touch its reactor.
VexiDefCreateImpReactor* g_defReactor = nullptr;
VexiImageCreateImpReactor* g_imageReactor = nullptr;

}  // namespace

void VexiDefCreateImpReactor::CreateInstanceInvalid(RasterImageDefImpCreator going,
                                                    RasterImageDefImpCreator replacement)
{
    // Only a saved creator equal to the one going is replaced. If the module saved A and A goes in
    // favour of B, it now continues with B; if it saved C, nothing changes.
    if (VexiImpRasterImageDef::createNextImpPtr() == going)
        VexiImpRasterImageDef::setCreateNextImpPtr(replacement);
}

void VexiDefCreateImpReactor::create() { createOnce(g_defReactor); }
// Deletes the reactor without unregistering it, so a removeCreateImp call naming it belongs before
// this.
void VexiDefCreateImpReactor::destroy() { destroyInstance(g_defReactor); }

VexiDefCreateImpReactor* VexiDefCreateImpReactor::instance() { return g_defReactor; }

void VexiImageCreateImpReactor::CreateInstanceInvalid(RasterImageImpCreator going, RasterImageImpCreator replacement)
{
    // The same rule for entities, which have a saved next creator of their own.
    if (VexiImpRasterImage::createNextImpPtr() == going)
        VexiImpRasterImage::setCreateNextImpPtr(replacement);
}

void VexiImageCreateImpReactor::create() { createOnce(g_imageReactor); }
void VexiImageCreateImpReactor::destroy() { destroyInstance(g_imageReactor); }

VexiImageCreateImpReactor* VexiImageCreateImpReactor::instance() { return g_imageReactor; }
