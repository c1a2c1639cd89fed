#pragma once
// The runtime classes of the raster objects, registered under the application "PXS" on
// first use.
#include "host/drdb/rx_object.h"

namespace drpxs {

DrRxClass* pxsClass(const char* name, const char* parent, DrRxPseudoConstructor constructor = nullptr,
                    const char* dxfName = nullptr);

}  // namespace drpxs
