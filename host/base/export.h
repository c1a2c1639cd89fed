#pragma once
// Symbols are hidden by default; each host library marks its interface with its own macro.

#define DR_HOST_VISIBLE __attribute__((visibility("default")))

// Geometry library DrGe16.
#define DRGE_API DR_HOST_VISIBLE

// Drawing database and runtime library drdb16.
#define DRDB_API DR_HOST_VISIBLE
