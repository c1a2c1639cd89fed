/*
 * Delivers raster events to the registered reactors and gathers what they answer or post. Nearly
 * every public event is a thin wrapper that passes a lambda to tell, to ask, which combines yes/no
 * answers on top of tell, or to tellAboutObject, which filters by class first. Each event starts
 * by emptying the packet list, so the raiser must read messageInfo before another event is raised.
 * That includes an event raised by a reactor from inside a handler, which discards the packets
 * posted so far.
 */
#include "hostext/framework/bus/base_reactor_manager.h"

#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/replaceable_p.h"
#include "hostext/framework/reactors/client_list_p.h"
#include "hostext/framework/utils/open_object_p.h"

#include <cstring>

VexiBaseReactorManager* VexiBaseReactorManager::mpThis = nullptr;

namespace {

// The host's class that stands for one of the object enabler's custom image classes in a
// reactor's list, or null. The custom classes are told apart by their registered names.
const DrRxClass* hostClassOf(const DrRxClass* cls)
{
    if (std::strcmp(cls->name(), "VexiDbRasterImage") == 0)
        return DrDbRasterImage::desc();
    if (std::strcmp(cls->name(), "VexiDbRasterImageDef") == 0)
        return DrDbRasterImageDef::desc();
    return nullptr;
}

// How often a reactor with these classes hears of an object of the class: once for the
// class itself, once more for the host class a custom class stands for.
int deliveries(const DrArray<DrRxClass*>& classes, const DrRxClass* cls)
{
    // This has to come before hostClassOf, which reads the class's name without a check.
    if (!cls)
        return 0;
    int count = classes.contains(const_cast<DrRxClass*>(cls)) ? 1 : 0;
    if (const DrRxClass* host = hostClassOf(cls); host && classes.contains(const_cast<DrRxClass*>(host)))
        ++count;
    return count;
}

DrArray<DrRxClass*> classesOf(const VexiBaseReactor* reactor)
{
    // The list is asked for anew at each delivery and not cached, so a reactor may change its
    // classes between events.
    DrArray<DrRxClass*> classes(0, 8);
    reactor->worksWith(classes);
    return classes;
}

}  // namespace

VexiBaseReactorManager::VexiBaseReactorManager() = default;
VexiBaseReactorManager::~VexiBaseReactorManager() = default;

void VexiBaseReactorManager::create() { hostext::createDefault(mpThis); }
// The reactors themselves are not deleted, only the list of them; from here until the next create,
// instance() gives null.
void VexiBaseReactorManager::destroy() { hostext::destroyCurrent(mpThis); }
VexiBaseReactorManager* VexiBaseReactorManager::instance() { return mpThis; }

void VexiBaseReactorManager::registerReactor(VexiBaseReactor* reactor)
{
    // Only the pointer is kept, and the reactor base class's destructor does not unregister, so a
    // reactor's owner must call unregisterReactor before deleting it.
    if (reactor)
        hostext::addClient(m_reactors, reactor);
}

void VexiBaseReactorManager::unregisterReactor(VexiBaseReactor* reactor) { m_reactors.remove(reactor); }

// Emptying the list alone would keep its buffer; setting the physical length to 0 gives the memory
// back as well.
void VexiBaseReactorManager::resetState() { m_packets.removeAll().setPhysicalLength(0); }

void VexiBaseReactorManager::postMessagePacket(const VexiMessagePacket& packet)
{
    int at = 0;
    // A packet that compares equal to a posted one is added into that entry, at the index find
    // stored in at; two reactors posting equal packets thus leave one entry.
    if (m_packets.find(packet, at))
        m_packets[at] += packet;
    else
        m_packets.append(packet);
}

// The template members are defined here and not in the header, so they can be used only from this
// source file.
template <typename Tell>
void VexiBaseReactorManager::tell(Tell call)
{
    resetState();
    hostext::tellClients(m_reactors, call);
}

// The answer can only go from true to false: replies of true, false, true give false, and with no
// reactors the result is true. There is no early exit, so reactors after an objection still hear
// the event.
template <typename Ask>
bool VexiBaseReactorManager::ask(Ask question)
{
    bool answer = true;
    tell([&](VexiBaseReactor* reactor) {
        if (!question(reactor))
            answer = false;
    });
    return answer;
}

template <typename Tell>
void VexiBaseReactorManager::tellAboutObject(const DrDbObject* object, Tell call)
{
    const DrRxClass* cls = object ? object->isA() : nullptr;
    tell([&](VexiBaseReactor* reactor) {
        // The number of calls is fixed before the first one, but registration is checked again
        // before each: a reactor that unregisters during its first call, and may be gone by then,
        // must not get the second.
        for (int n = deliveries(classesOf(reactor), cls); n > 0 && m_reactors.contains(reactor); --n)
            call(reactor);
    });
}

void VexiBaseReactorManager::imageDictionaryOpened(DrDbDictionary* dictionary)
{
    tell([&](VexiBaseReactor* reactor) { reactor->imageDictionaryOpened(dictionary); });
}

void VexiBaseReactorManager::appendedToSentinel(const VexiSentinel* sentinel, const DrDbObject* object)
{
    tellAboutObject(object, [&](VexiBaseReactor* reactor) { reactor->appendedToSentinel(sentinel, object); });
}

void VexiBaseReactorManager::unappendedFromSentinel(const VexiSentinel* sentinel, const DrDbObject* object)
{
    tellAboutObject(object, [&](VexiBaseReactor* reactor) { reactor->unappendedFromSentinel(sentinel, object); });
}

void VexiBaseReactorManager::sentinelListChange(const VexiSentinel* sentinel, const DrDbObject* object)
{
    tellAboutObject(object, [&](VexiBaseReactor* reactor) { reactor->sentinelListChange(sentinel, object); });
}

void VexiBaseReactorManager::defImpObjectToBeDeleted(VexiImpBaseRasterImageDef* implementation,
                                                     const char* implementationId)
{
    tell([&](VexiBaseReactor* reactor) { reactor->defImpObjectToBeDeleted(implementation, implementationId); });
}

void VexiBaseReactorManager::imageImpObjectToBeDeleted(VexiImpBaseRasterImage* implementation,
                                                       const char* implementationId)
{
    tell([&](VexiBaseReactor* reactor) { reactor->imageImpObjectToBeDeleted(implementation, implementationId); });
}

void VexiBaseReactorManager::beginImageInsert(DrDbDatabase* db)
{
    tell([&](VexiBaseReactor* reactor) { reactor->beginImageInsert(db); });
}

void VexiBaseReactorManager::endImageInsert(const DrArray<DrDbObjectId>& images, DrDbDatabase* db)
{
    tell([&](VexiBaseReactor* reactor) { reactor->endImageInsert(images, db); });
}

bool VexiBaseReactorManager::preImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType)
{
    return ask([&](VexiBaseReactor* reactor) { return reactor->preImageWrite(definition, saveType); });
}

void VexiBaseReactorManager::beginImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType)
{
    tell([&](VexiBaseReactor* reactor) { reactor->beginImageWrite(definition, saveType); });
}

void VexiBaseReactorManager::endImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType)
{
    tell([&](VexiBaseReactor* reactor) { reactor->endImageWrite(definition, saveType); });
}

void VexiBaseReactorManager::beginCorrelation(const DrDbObjectId& image)
{
    tell([&](VexiBaseReactor* reactor) { reactor->beginCorrelation(image); });
}

void VexiBaseReactorManager::endCorrelation(const DrDbObjectId& image)
{
    tell([&](VexiBaseReactor* reactor) { reactor->endCorrelation(image); });
}

void VexiBaseReactorManager::variableChanged(const char* name)
{
    tell([&](VexiBaseReactor* reactor) { reactor->variableChanged(name); });
}

void VexiBaseReactorManager::imageFileLockStatus(const char* fileName, const char* lockerName,
                                                 VexiFileLock::Status status)
{
    tell([&](VexiBaseReactor* reactor) { reactor->imageFileLockStatus(fileName, lockerName, status); });
}

bool VexiBaseReactorManager::preImageSelect(const DrDbObjectId& image)
{
    // This form carries no value or text of its own, so reactors see 0 and an empty string.
    return ask([&](VexiBaseReactor* reactor) { return reactor->preImageSelect(image, 0, ""); });
}

bool VexiBaseReactorManager::preImageSelect(const DrArray<DrDbObjectId>& images, int32_t value, const char* text)
{
    // The packets are cleared once for the whole batch. Going through ask for each image would
    // clear them every time and leave the raiser only those about the last image.
    resetState();
    bool answer = true;
    // The loop runs over its own copy of the ids, so a reactor that changes the caller's array
    // cannot disturb it. Two images and three reactors make six calls, the first image going to
    // all three before the second.
    const DrArray<DrDbObjectId> ids = images;
    for (const DrDbObjectId& image : ids)
        hostext::tellClients(m_reactors, [&](VexiBaseReactor* reactor) {
            if (!reactor->preImageSelect(image, value, text))
                answer = false;
        });
    return answer;
}

bool VexiBaseReactorManager::preEntitySelect(DrRxClass* cls, const DrArray<DrDbObjectId>& entities,
                                             DrArray<DrDbObjectId>& selection)
{
    // The same selection array goes to each reactor in turn, so a later one sees what earlier ones
    // did to it.
    return ask([&](VexiBaseReactor* reactor) { return reactor->preEntitySelect(cls, entities, selection); });
}

bool VexiBaseReactorManager::beginImageEdit(const char* appName, const DrDbObjectId& image, int32_t editType)
{
    // A reactor that answers true cannot conclude that the edit goes ahead, since another may
    // object before or after it.
    return ask([&](VexiBaseReactor* reactor) { return reactor->beginImageEdit(appName, image, editType); });
}

bool VexiBaseReactorManager::endImageEdit(const DrDbRasterImage* image, const DrDbRasterImageDef* definition,
                                          int32_t editType, bool aborted, int32_t newWidth, int32_t newHeight,
                                          const DrGeVector2d& offset)
{
    return ask([&](VexiBaseReactor* reactor) {
        return reactor->endImageEdit(image, definition, editType, aborted, newWidth, newHeight, offset);
    });
}

bool VexiBaseReactorManager::beginDefEdit(const char* appName, const DrDbObjectId& definition, int32_t editType)
{
    return ask([&](VexiBaseReactor* reactor) { return reactor->beginDefEdit(appName, definition, editType); });
}

bool VexiBaseReactorManager::endDefEdit(const DrDbRasterImageDef* definition, int32_t editType, bool aborted,
                                        int32_t newWidth, int32_t newHeight, const DrGeVector2d& offset)
{
    return ask([&](VexiBaseReactor* reactor) {
        return reactor->endDefEdit(definition, editType, aborted, newWidth, newHeight, offset);
    });
}

void VexiBaseReactorManager::imageSizeChanged(const DrDbRasterImageDef* definition)
{
    tell([&](VexiBaseReactor* reactor) { reactor->imageSizeChanged(definition); });
}

void VexiBaseReactorManager::objectAttributes(const DrArray<DrDbObjectId>& objects, const char* attributeName)
{
    // Copied for the same reason as in preImageSelect, but here the order is reversed: one reactor
    // hears of all its objects before the next reactor is told of any.
    const DrArray<DrDbObjectId> ids = objects;
    tell([&](VexiBaseReactor* reactor) {
        // The reactor's classes are fetched once for all the ids, while each object's class is
        // looked up again for every reactor. A null class counts as no deliveries, which is how an
        // object that cannot be opened drops out.
        const DrArray<DrRxClass*> classes = classesOf(reactor);
        for (const DrDbObjectId& id : ids)
            for (int n = deliveries(classes, hostext::classOfObject(id)); n > 0 && m_reactors.contains(reactor); --n)
                reactor->objectAttributes(id, attributeName);
    });
}
