#pragma once
// What the system asks of the host application, the product's main module outside this
// system: sentinels, the deferred queue, drawing lists, saving split images, unit defaults,
// number formatting. One replaceable object per process; the defaults installed here
// answer as if no such application were present.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/framework/vexi/vexi.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

#include <cstdint>

class DrDbBlockTableRecord;
class DrDbDatabase;
class DrDbExtents;
class DrRxClass;
class VexiImageEditService;
class VexiImageWriteInfo;
class VexiQueue;
class VexiSentinel;
namespace Pixa {
class Image;
}

class VEXI_IB_API VexiHostApplicationServices {
public:
    VexiHostApplicationServices() = default;
    VexiHostApplicationServices(const VexiHostApplicationServices&) = delete;
    VexiHostApplicationServices& operator=(const VexiHostApplicationServices&) = delete;

    virtual VexErrorCode prepareForEdit(VexiImageEditService& service, Pixa::Image*& image);
    virtual bool isCommandAllowed(bool transparent);
    virtual VexErrorCode getDatabaseArray(DrArray<DrDbDatabase*>& databases);
    virtual VexErrorCode getSentinelArray(DrArray<VexiSentinel*>& sentinels);
    virtual VexiSentinel* getSentinel(const DrDbDatabase* database);
    virtual VexiSentinel* currentSentinel();
    virtual VexiQueue* queue();
    virtual VexErrorCode updateScreen(const DrDbExtents& extents);
    virtual bool scanDatabase(DrDbDatabase* database, uint32_t flags, DrRxClass* cls, DrArray<DrDbObjectId>& ids,
                              bool erased);
    virtual void scanBlockTable(DrDbBlockTableRecord* record, DrRxClass* cls, DrArray<DrDbObjectId>& ids,
                                DrDbObjectId skip, bool erased);
    virtual void scanBlockTable(DrDbBlockTableRecord* record, DrRxClass* cls, DrArray<DrDbObjectId>& ids,
                                bool erased);
    virtual void scanSymbolTables(DrDbDatabase* database, DrRxClass* cls, DrArray<DrDbObjectId>& ids, bool erased);
    virtual void traverseDictionaryFor(DrRxClass* cls, DrDbObjectId dictionaryId, DrArray<DrDbObjectId>& ids);
    virtual VexErrorCode getSaveFilePath(DrDbObjectId definitionId, VexiRmCString& folder, VexiRmCString& fileName,
                                         bool ask);
    virtual VexErrorCode getSaveInfo(DrDbObjectId definitionId, VexiImageWriteInfo& info);
    virtual VexErrorCode save(DrDbObjectId definitionId, const VexiRmCString& fileName, const VexiRmCString& format,
                              Vexi::DataOrganization organization, const VexiRmCString& encoding);
    // The host's raster-image unit code for drawings that name none.
    virtual int defaultUnits();
    // "%lf" of the angle in degrees, and of the value; mode and precision are for
    // replacements that follow the host's unit settings. Both answer the string's text.
    virtual const char* angleToStr(double radians, VexiRmCString& text, int mode, int precision);
    virtual const char* doubleToStr(double value, VexiRmCString& text, int mode, int precision);
    // Two operations the host application offers without a published meaning; the
    // defaults answer 1 and do nothing.
    virtual int unpublishedQuery(int32_t a, int32_t b, int32_t c, int32_t d);
    virtual void unpublishedNotice();
    // The destructor's place is the last of the interface's operations.
    virtual ~VexiHostApplicationServices();

    // The current object; null before create.
    static VexiHostApplicationServices* service();
    // Makes the default object unless there is one.
    static void create();
    static void destroy();
    // Deletes the current object and installs the given one (a fresh default for null),
    // which the singleton then owns; 0.
    static VexErrorCode setService(VexiHostApplicationServices* services);

    static VexiHostApplicationServices* mpThis;
};
