#pragma once

// Marks what the codec library exports; everything else is hidden.
#define TEV_FORMATS_API __attribute__((visibility("default")))
