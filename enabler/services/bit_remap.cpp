// Reduction of samples wider than 8 bits to 8-bit gray or RGB for display.
#include "enabler/export.h"
