#pragma once
// A client of the module's notification bus: the product's modules derive from it and
// register with the bus's manager to hear the raster events the module and other modules
// raise. Question events answer whether the thing may go ahead (true unless a subclass
// objects); while handling an event a reactor may post message packets for the raiser.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/raster/objects/file_lock.h"
#include "hostext/framework/vexi/vexi.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

#include <cstdint>

class DrDbDatabase;
class DrDbDictionary;
class DrDbObject;
class DrDbRasterImage;
class DrDbRasterImageDef;
class DrGeVector2d;
class DrRxClass;
class VexiImpBaseRasterImage;
class VexiImpBaseRasterImageDef;
class VexiMessagePacket;
class VexiSentinel;

class VEXI_IB_API VexiBaseReactor {
public:
    VexiBaseReactor();
    virtual ~VexiBaseReactor();

    virtual void imageDictionaryOpened(DrDbDictionary* dictionary);
    virtual void appendedToSentinel(const VexiSentinel* sentinel, const DrDbObject* object);
    virtual void unappendedFromSentinel(const VexiSentinel* sentinel, const DrDbObject* object);
    virtual void sentinelListChange(const VexiSentinel* sentinel, const DrDbObject* object);
    virtual void defImpObjectToBeDeleted(VexiImpBaseRasterImageDef* implementation, const char* implementationId);
    virtual void imageImpObjectToBeDeleted(VexiImpBaseRasterImage* implementation, const char* implementationId);
    virtual void beginImageInsert(DrDbDatabase* db);
    virtual void endImageInsert(const DrArray<DrDbObjectId>& images, DrDbDatabase* db);
    virtual bool preImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType);
    virtual void beginImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType);
    virtual void endImageWrite(DrDbRasterImageDef* definition, Vexi::ImageSaveType saveType);
    virtual void beginCorrelation(const DrDbObjectId& image);
    virtual void endCorrelation(const DrDbObjectId& image);
    virtual void variableChanged(const char* name);
    virtual void imageFileLockStatus(const char* fileName, const char* lockerName, VexiFileLock::Status status);
    virtual bool preImageSelect(const DrDbObjectId& image, int32_t value, const char* text);
    virtual bool preEntitySelect(DrRxClass* cls, const DrArray<DrDbObjectId>& entities,
                                 DrArray<DrDbObjectId>& selection);
    virtual bool beginImageEdit(const char* appName, const DrDbObjectId& image, int32_t editType);
    virtual bool endImageEdit(const DrDbRasterImage* image, const DrDbRasterImageDef* definition, int32_t editType,
                              bool aborted, int32_t newWidth, int32_t newHeight, const DrGeVector2d& offset);
    virtual bool beginDefEdit(const char* appName, const DrDbObjectId& definition, int32_t editType);
    virtual bool endDefEdit(const DrDbRasterImageDef* definition, int32_t editType, bool aborted, int32_t newWidth,
                            int32_t newHeight, const DrGeVector2d& offset);
    virtual void imageSizeChanged(const DrDbRasterImageDef* definition);
    virtual int32_t objectAttributes(const DrDbObjectId& object, const char* attributeName);
    // The classes whose objects the reactor hears of in the object events; none here.
    virtual void worksWith(DrArray<DrRxClass*>& classes) const;

protected:
    // Posts the packet for the raiser of the event being delivered, merged into a posted
    // packet about the same object; 0.
    VexErrorCode putMessagePacket(const VexiMessagePacket& packet);

    // Kept for the product's modules that were built against them; nothing here uses them.
    int m_reserved = 1;
    VexiRmCString m_reservedName;
    VexiRmCString m_reservedText;
};
