// Image files on the host's search paths.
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
