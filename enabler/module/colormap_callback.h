#pragma once
// Told after a colour map changed: every custom image entity of the working drawing is
// marked for drawing again, so the new colours show.
#include "enabler/export.h"

class VEXI_ENABLER_API VexiColormapCallBack {
public:
    VexiColormapCallBack();
    virtual ~VexiColormapCallBack();
    // The answer carries no meaning.
    virtual int processRequest();
};
