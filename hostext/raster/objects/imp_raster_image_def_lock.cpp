// The definition's lock file, taken at every load.
#include "hostext/raster/objects/imp_raster_image_def.h"

#include <strings.h>

void VexiImpRasterImageDef::lockIt(bool notify)
{
    DrDbRasterImageDef* definition = self();
    const char* active = activeFileName();
    VexiFileLock lock(definition ? definition->objectId() : DrDbObjectId(), active ? active : "");
    lock.setLockDirectory(m_lockFileDirectory);
    if (m_lockHandle->isValid() && ::strcasecmp(lock.generateLockFileName(), m_lockHandle->name()) != 0) {
        // The file was renamed since the lock was taken: the old lock goes unless another
        // definition still uses the old file.
        const int users = lock.defsPerFileLock(definition ? definition->objectId() : DrDbObjectId(), *m_lockHandle);
        if (users <= 1)
            lock.unlock(*m_lockHandle);
    }
    lock.lock(m_lockHandle->lockMode(), *m_lockHandle, notify);
}

bool VexiImpRasterImageDef::isKdxLocked()
{
    if (m_lockHandle->isValid())
        return true;
    lockIt(false);
    return m_lockHandle->isValid();
}
