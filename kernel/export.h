#pragma once

// Marks what the drawing and editing kernel exports; everything else is hidden.
#define VEXI_KERNEL_API __attribute__((visibility("default")))
