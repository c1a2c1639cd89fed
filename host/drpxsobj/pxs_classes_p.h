#pragma once
// The runtime classes of the raster objects, registered under the application "PXS" on
// first use.
#include <cstddef>
#include <string>

#include "host/drdb/dictionary.h"
#include "host/drdb/rx_object.h"

namespace drpxs {

DrRxClass* pxsClass(const char* name, const char* parent, DrRxPseudoConstructor constructor = nullptr,
                    const char* dxfName = nullptr);

// Copies the text with its terminator when it fits the caller's buffer of length bytes;
// otherwise leaves an empty text there and answers false.
bool writeText(const std::string& text, char* buffer, size_t length);

// Whether an image definition brought from another drawing is the image that the
// definition of its name in the destination's image dictionary is (drdbAddEntryMatchTest).
DrDbEntryMatch sameImage(const DrDbObject& brought, const DrDbObject& there);

}  // namespace drpxs
