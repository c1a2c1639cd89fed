// Image files on the host's search paths, and images embedded in drawing objects.
#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/dictionary.h"

#include <memory>

bool VexiUtils::findRasterFile(VexiRmCString& name)
{
    // A definition of no drawing asks the host for the file as an attach would.
    auto probe = std::make_unique<DrDbRasterImageDef>();
    if (probe->setSourceFileName(name) != Drft::eOk)
        return false;
    const char* found = probe->activeFileName();
    if (!found || !*found)
        return false;
    name = found;
    return true;
}

bool VexiUtils::getEmbeddedId(const DrDbObjectId& object, DrDbObjectId& out)
{
    DrDbObject* opened = nullptr;
    if (drdbOpenDrDbObject(opened, object, DrDb::kForRead) != Drft::eOk)
        return false;
    const DrDbObjectId extension = opened->extensionDictionary();
    opened->close();
    if (extension.isNull())
        return false;
    DrDbObject* dictionary = nullptr;
    if (drdbOpenDrDbObject(dictionary, extension, DrDb::kForWrite) != Drft::eOk)
        return false;
    bool found = false;
    if (auto* entries = dynamic_cast<DrDbDictionary*>(dictionary))
        found = entries->getAt("VEXI_EMBED_IMAGE", out) == Drft::eOk;
    dictionary->close();
    return found;
}
