#pragma once

// Marks what the object enabler exports to the host and to the extension module built on
// it; everything else is hidden.
#define VEXI_ENABLER_API __attribute__((visibility("default")))
