#pragma once

// Marks what the imaging library exports; everything else is hidden.
#define TEV_IMAGING_API __attribute__((visibility("default")))
