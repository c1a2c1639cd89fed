#pragma once
// The module's shared operations on raster images and their drawing objects: opening them
// by id with a class check, among others. One instance per process, made at the module's
// start and destroyed at its unload; the instance holds no state.
#include "host/drdb/object.h"
#include "hostext/export.h"

class DrDbEntity;
class DrDbRasterImage;
class DrDbRasterImageDef;

class VEXI_IB_API VexiUtils {
public:
    VexiUtils() = default;
    VexiUtils(const VexiUtils&) = delete;
    VexiUtils& operator=(const VexiUtils&) = delete;
    virtual ~VexiUtils();

    // Makes the instance unless there is one.
    static void create();
    // The instance; null before create and after destroy.
    static VexiUtils* instance();
    static void destroy();

    // The object open in the mode, erased ones only when allowed; null when it cannot be
    // opened or is not of the class the name gives (a raster image or image definition, or
    // a class derived from it), with nothing left open. The caller closes what it gets.
    DrDbEntity* openDrDbEntity(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    DrDbObject* openDrDbObject(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    DrDbRasterImage* openDrDbRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    DrDbRasterImageDef* openDrDbRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);

    static VexiUtils* mpThis;
};
