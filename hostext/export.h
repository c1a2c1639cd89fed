#pragma once

// Marks the host extension module's exported class interface, which the host and the
// product's other modules call; everything else is hidden.
#define VEXI_IB_API __attribute__((visibility("default")))
