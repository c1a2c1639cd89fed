/*
 * Holds the process-wide csRep and qrRep, made on first entry and deleted at the last release,
 * with the callbacks set on them.
 */
#include "host/qr80/qr80.h"

CsSystem* csRep = nullptr;
QrMain* qrRep = nullptr;

int csInit()
{
    if (!csRep)
        csRep = new CsSystem;
    return 0;
}

void csExit()
{
    delete csRep;
    csRep = nullptr;
}

// The last release deletes this object through csExit, so no member may be touched after it.
void CsSystem::release()
{
    if (--references_ <= 0)
        csExit();
}

CsSystem::ColourCallback CsSystem::setColourCallback(ColourCallback callback)
{
    ColourCallback previous = callback_;
    callback_ = callback;
    return previous;
}

int qrEnter(std::int32_t memory, std::int32_t, std::int32_t)
{
    if (memory < 1)
        return 3;
    if (qrRep) {
        qrRep->addRef();
    } else {
        qrRep = new QrMain;
    }
    // Each successful entry overwrites this: 10, then 5, leaves 5.
    qrRep->memory_ = memory;
    return 0;
}

void QrMain::release()
{
    if (--references_ <= 0) {
        delete qrRep;
        qrRep = nullptr;
    }
}

QrMain::ProgressCallback QrMain::setProgressCallback(ProgressCallback callback)
{
    ProgressCallback previous = progress_;
    progress_ = callback;
    return previous;
}

void QrMain::setCheckpointFile(const char* name, std::int32_t size, std::int32_t)
{
    checkpoint_ = name ? name : "";
    checkpointSize_ = size;
}

int QrMain::reportProgress(int remainingPercent) const
{
    // Without a callback the answer is 0, which ProgressRun::report takes as leave to go on.
    return progress_ ? progress_(remainingPercent) : 0;
}
