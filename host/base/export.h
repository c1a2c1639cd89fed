#pragma once
// Symbols are hidden by default; each host library marks its interface with its own macro.

#define DR_HOST_VISIBLE __attribute__((visibility("default")))

// Geometry library DrGe16.
#define DRGE_API DR_HOST_VISIBLE

// Drawing database and runtime library drdb16.
#define DRDB_API DR_HOST_VISIBLE

// Raster objects library drpxsobj16.
#define DRPXS_API DR_HOST_VISIBLE

// Raster engine QR80.
#define QR80_API DR_HOST_VISIBLE

// ECW decoding library stand-in NCSEcw.
#define NCSECW_API DR_HOST_VISIBLE
