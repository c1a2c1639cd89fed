#pragma once
// Why the enabler could not open or build the file of a standard image definition. The
// host's statuses say that a file did not load (3 for every file the name search found
// but could not open); this says whether it was missing, read by no codec, damaged (in
// the codec's own words) or of no model a display shows.
#include "enabler/export.h"

class DrDbRasterImageDef;

enum VexiPixaLoadFailure : int {
    kVexiPixaNoFailure = 0,  // the file opened and built, or no load was tried
    kVexiPixaFileNotFound = 1,
    kVexiPixaNoCodec = 2,
    kVexiPixaDamaged = 3,
    kVexiPixaNoDisplayModel = 4,
    kVexiPixaAccessRefused = 5,  // a file-access reactor refused the open
    kVexiPixaNoMemory = 6,
    kVexiPixaPagingFailed = 7,  // the imaging library could not write its paging file
    kVexiPixaNoMoreFiles = 8,   // the process could open no more files (its descriptors ran out)
    kVexiPixaFileChanged = 9,   // the file changed on disk under an image with changes of its own
};

// The failure the enabler's implementation of the definition met last, and into message
// (size bytes with the terminating zero) the codec's words for a damaged file, "" when
// it gave none. kVexiPixaNoFailure for a definition the enabler does not serve.
extern "C" VEXI_ENABLER_API int vexiPixaLoadFailure(const DrDbRasterImageDef* definition, char* message, int size);
using VexiPixaLoadFailureFunction = int (*)(const DrDbRasterImageDef*, char*, int);
inline constexpr char kVexiPixaLoadFailureName[] = "vexiPixaLoadFailure";
