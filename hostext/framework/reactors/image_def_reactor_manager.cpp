/*
 * Passes the notifications of raster image definitions on to registered clients, by two routes.
 * Object notifications take the inherited fan-out, while the question whether an image may go is
 * put to the clients one by one through askClientsUntil. Both routes first look at passesOn(),
 * which reads m_enabled. The id forms of attach and detach open the definition and leave the work
 * to the pointer forms.
 */
#include "hostext/framework/reactors/image_def_reactor_manager.h"

#include "hostext/framework/app/replaceable_p.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/reactors/object_reactor_fan_out_p.h"
#include "hostext/framework/utils/open_object_p.h"

template class hostext::ObjectReactorFanOut<VexiImageDefReactorManager, VexiImpRasterImageDefTransReactor,
                                            VexiImpRasterImageDefTransReactor>;

VexiImageDefReactorManager* VexiImageDefReactorManager::mpThis = nullptr;

namespace {

// The host's status number carried over into VexErrorCode, the type that attach and detach return
// here.
constexpr VexErrorCode kNotOpened = static_cast<VexErrorCode>(Drft::eNullObjectPointer);

}  // namespace

VEXI_DEFINE_RX_MEMBERS(VexiImageDefReactorManager, "VexiImpRasterImageDefTransReactor")

VexiImageDefReactorManager::VexiImageDefReactorManager() = default;
VexiImageDefReactorManager::~VexiImageDefReactorManager() = default;

int VexiImageDefReactorManager::onDeleteImage(const DrDbRasterImageDef*, const QrImg*,
                                              DrDbRasterImageDefReactor::DeleteImageEvent, int)
{
    return 0;
}

int VexiImageDefReactorManager::onDeleteImage(const DrDbRasterImageDef* definition, Pixa::Image* image,
                                              DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed)
{
    // Tested here because this override does not go through tell(), which makes the same test for
    // the object notifications.
    if (!passesOn())
        return 0;
    // The bool result becomes the int answer: clients answering 0, 5 and 1 give 1, and the third
    // is not asked.
    return hostext::askClientsUntil(m_clients, [&](VexiImpRasterImageDefTransReactor* client) {
        return client->onDeleteImage(definition, image, event, vetoAllowed) != 0;
    });
}

void VexiImageDefReactorManager::registerReactor(VexiImpRasterImageDefTransReactor* client)
{
    // A null takes up one entry at most, since addClient refuses duplicates, and both client walks
    // skip it.
    hostext::addClient(m_clients, client);
}

void VexiImageDefReactorManager::unregisterReactor(VexiImpRasterImageDefTransReactor* client)
{
    m_clients.remove(client);
}

VexErrorCode VexiImageDefReactorManager::attach(DrDbRasterImageDef* definition)
{
    if (!definition)
        return kNotOpened;
    definition->addReactor(this);
    return eOk;
}

// Unlike attach, this does not report a null definition, so the result does not tell whether
// anything was removed.
VexErrorCode VexiImageDefReactorManager::detach(DrDbRasterImageDef* definition)
{
    if (definition)
        definition->removeReactor(this);
    return eOk;
}

VexErrorCode VexiImageDefReactorManager::attach(const DrDbObjectId& definitionId)
{
    // The lambda's pointer argument selects the pointer overload, so this does not call itself
    // again.
    return hostext::withOpenedForRead<DrDbRasterImageDef>(
        definitionId, true, kNotOpened, [&](DrDbRasterImageDef* definition) { return attach(definition); });
}

VexErrorCode VexiImageDefReactorManager::detach(const DrDbObjectId& definitionId)
{
    return hostext::withOpenedForRead<DrDbRasterImageDef>(
        definitionId, true, kNotOpened, [&](DrDbRasterImageDef* definition) { return detach(definition); });
}

// Any non-zero value switches on, and isEnabled() gives back the very number stored. Attachments
// and registrations stay as they are, so switching on again needs no new set-up. A delivery
// already under way runs to its end, because passesOn() is read once before the walk.
VexErrorCode VexiImageDefReactorManager::setIsEnabled(int enabled)
{
    m_enabled = enabled;
    return eOk;
}

void VexiImageDefReactorManager::create() { hostext::createDefault(mpThis); }
void VexiImageDefReactorManager::destroy() { hostext::destroyCurrent(mpThis); }
VexiImageDefReactorManager* VexiImageDefReactorManager::instance() { return mpThis; }
