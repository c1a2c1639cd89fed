#pragma once
// The module's creators in the host's creator managers: which it installed under which
// implementation id, their removal at shutdown, and its implementations added to or taken
// from objects already in open drawings. One service for definitions, one for entities.
#include "enabler/module/application.h"
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/export.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

#include <memory>

class VexiSentinel;

class VEXI_IB_API VexiRasterImageDefImpService {
public:
    static void create();
    static void destroy();
    static VexiRasterImageDefImpService* instance();

    // -2 for an id that does not begin "VEXI", 23 for a creator registered already.
    VexErrorCode addCreateImp(const VexiRmCString& id, RasterImageDefImpCreator creator,
                              RasterImageDefImpCreator& previous, RasterImageDefImpCreateInstanceReactor* reactor);
    // 22 for a creator not registered.
    VexErrorCode removeCreateImp(RasterImageDefImpCreator creator, RasterImageDefImpCreator previous,
                                 RasterImageDefImpCreateInstanceReactor* reactor);
    // The id's implementation in front of the definition's chain unless it is there; -2
    // for an id not registered.
    VexErrorCode addImpToDef(const DrDbRasterImageDef* definition, const VexiRmCString& id);
    VexErrorCode addImpToDef(const DrDbObjectId& definitionId, const VexiRmCString& id);
    VexErrorCode addToExisting(const VexiSentinel* sentinel, const VexiRmCString& id);
    VexErrorCode addToExisting(const VexiSentinel* sentinel);
    VexErrorCode removeFromExisting(const VexiSentinel* sentinel, const VexiRmCString& id);
    VexErrorCode removeFromExisting(const VexiSentinel* sentinel);

    static VexiRasterImageDefImpService* mpThis;

    VexiRasterImageDefImpService();
    ~VexiRasterImageDefImpService();

private:
    // The ids and their creators, kept by the registry the two services share.
    struct Registry;
    std::unique_ptr<Registry> m_registry;
};

class VEXI_IB_API VexiRasterImageImpService {
public:
    static void create();
    static void destroy();
    static VexiRasterImageImpService* instance();

    VexErrorCode addCreateImp(const VexiRmCString& id, RasterImageImpCreator creator, RasterImageImpCreator& previous,
                              RasterImageImpCreateInstanceReactor* reactor);
    VexErrorCode removeCreateImp(RasterImageImpCreator creator, RasterImageImpCreator previous,
                                 RasterImageImpCreateInstanceReactor* reactor);
    VexErrorCode addImpToImage(const DrDbRasterImage* image, const VexiRmCString& id);
    // 15 when the entity does not open.
    VexErrorCode addImpToImage(const DrDbObjectId& imageId, const VexiRmCString& id);
    VexErrorCode addToExisting(const VexiSentinel* sentinel, const VexiRmCString& id);
    VexErrorCode addToExisting(const VexiSentinel* sentinel);
    VexErrorCode removeFromExisting(const VexiSentinel* sentinel, const VexiRmCString& id);
    VexErrorCode removeFromExisting(const VexiSentinel* sentinel);

    static VexiRasterImageImpService* mpThis;

    VexiRasterImageImpService();
    ~VexiRasterImageImpService();

private:
    struct Registry;
    std::unique_ptr<Registry> m_registry;
};

// Keep the module's saved next creators valid when the creator they name goes away (a
// module that installed its creator before this one unloads first).
class VEXI_IB_API VexiDefCreateImpReactor : public VexiPixaDefImpDefImpCreateInstanceReactor {
public:
    void CreateInstanceInvalid(RasterImageDefImpCreator going, RasterImageDefImpCreator replacement) override;

    static void create();
    static void destroy();
    static VexiDefCreateImpReactor* instance();
};

class VEXI_IB_API VexiImageCreateImpReactor : public RasterImageImpCreateInstanceReactor {
public:
    void CreateInstanceInvalid(RasterImageImpCreator going, RasterImageImpCreator replacement) override;

    static void create();
    static void destroy();
    static VexiImageCreateImpReactor* instance();
};
