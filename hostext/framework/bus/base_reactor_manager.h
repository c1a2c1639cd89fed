#pragma once
// The module's notification bus: it keeps the registered reactors (the product's modules'
// own; not owned) and delivers each raster event to them all in registration order.
// Question events answer true unless a reactor answered false; every reactor is asked.
// The packets reactors post during an event are kept for its raiser until the next event.
// One per process.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/message_packet.h"

class VEXI_IB_API VexiBaseReactorManager {
public:
    VexiBaseReactorManager();
    VexiBaseReactorManager(const VexiBaseReactorManager&) = delete;
    VexiBaseReactorManager& operator=(const VexiBaseReactorManager&) = delete;
    virtual ~VexiBaseReactorManager();

    static void create();
    static void destroy();
    static VexiBaseReactorManager* instance();

    // Appends the reactor unless it is registered.
    void registerReactor(VexiBaseReactor* reactor);
    // Removes the reactor's entry; one not registered is ignored.
    void unregisterReactor(VexiBaseReactor* reactor);
    // The packets posted during the last event.
    DrArray<VexiMessagePacket> messageInfo() const { return m_packets; }

    void imageDictionaryOpened(DrDbDictionary* dictionary);
    // The object events reach the reactors whose worksWith lists the object's own class
    // (not a class it derives from); the custom image entity and definition also reach
    // those that list the host's image entity or definition class.
    void appendedToSentinel(const VexiSentinel* sentinel, const DrDbObject* object);
    void unappendedFromSentinel(const VexiSentinel* sentinel, const DrDbObject* object);
    void sentinelListChange(const VexiSentinel* sentinel, const DrDbObject* object);
    void defImpObjectToBeDeleted(VexiImpBaseRasterImageDef* implementation, const char* implementationId);
    void imageImpObjectToBeDeleted(VexiImpBaseRasterImage* implementation, const char* implementationId);
    void beginImageInsert(DrDbDatabase* db);
    void endImageInsert(const DrArray<DrDbObjectId>& images, DrDbDatabase* db);
    bool preImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType);
    void beginImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType);
    void endImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType);
    void beginCorrelation(const DrDbObjectId& image);
    void endCorrelation(const DrDbObjectId& image);
    void variableChanged(const char* name);
    void imageFileLockStatus(const char* fileName, const char* lockerName, VexiFileLock::Status status);
    bool preImageSelect(const DrDbObjectId& image);
    // Every reactor is asked about every image, in the order of the images.
    bool preImageSelect(const DrArray<DrDbObjectId>& images, int32_t value, const char* text);
    bool preEntitySelect(DrRxClass* cls, const DrArray<DrDbObjectId>& entities, DrArray<DrDbObjectId>& selection);
    bool beginImageEdit(const char* appName, const DrDbObjectId& image, int32_t editType);
    bool endImageEdit(const DrDbRasterImage* image, const DrDbRasterImageDef* definition, int32_t editType,
                      bool aborted, int32_t newWidth, int32_t newHeight, const DrGeVector2d& offset);
    bool beginDefEdit(const char* appName, const DrDbObjectId& definition, int32_t editType);
    bool endDefEdit(const DrDbRasterImageDef* definition, int32_t editType, bool aborted, int32_t newWidth,
                    int32_t newHeight, const DrGeVector2d& offset);
    void imageSizeChanged(const DrDbRasterImageDef* definition);
    // Each reactor hears of each object under the class filter of the object events; an
    // object that cannot be opened is passed over. The reactors' answers are not used.
    void objectAttributes(const DrArray<DrDbObjectId>& objects, const char* attributeName);

    static VexiBaseReactorManager* mpThis;

private:
    friend class VexiBaseReactor;
    void postMessagePacket(const VexiMessagePacket& packet);
    void resetState();
    template <typename Tell>
    void tell(Tell call);
    template <typename Ask>
    bool ask(Ask question);
    template <typename Tell>
    void tellAboutObject(const DrDbObject* object, Tell call);

    DrArray<VexiBaseReactor*> m_reactors{0, 8};
    DrArray<VexiMessagePacket> m_packets{0, 8};
};
