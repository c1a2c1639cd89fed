#pragma once
// The ECW decoding library as the ECW codec calls it: open a view on a file, read its
// information record, select bands, a region and an output size, and read the output
// lines one by one.
//
// This is a stand-in, not an ECW decoder: it reads only a test container of our own,
// which the tests write. Any other file, an ECW file among them, fails to open.
//
// The test container, little-endian:
//   offset  0  8 bytes  magic "NCSTEST1"
//   offset  8  u32      width (columns), at least 1
//   offset 12  u32      height (rows), at least 1
//   offset 16  u16      band count, at least 1
//   offset 18  u16      cell-size units: 1 metres, 2 degrees, 3 feet, anything else unknown
//   offset 20  f64      cell increment in x (world units per column)
//   offset 28  f64      cell increment in y (world units per row; negative when y grows up)
//   offset 36  f64      world x of the upper-left corner
//   offset 44  f64      world y of the upper-left corner
//   offset 52  rows, top to bottom, each band-interleaved by line: for every band in
//              turn its width samples of 8 bits. The file must hold them all; bytes
//              after the last row are ignored.
//
// A view reads the file as its lines are asked for, so rows cut off after the open fail
// the line reads that need them. Calls are not thread-safe for one view.

#include <cstdint>

#include "host/base/export.h"

extern "C" {

// The library's results: 0 is success. Test hooks may make a call fail with any other
// value.
enum NCSError : int32_t {
    NCS_SUCCESS = 0,
    // No regular file at the path, or it cannot be opened.
    NCS_FILE_OPEN_FAILED = 1,
    // Not a test container, or a header whose sizes the file cannot back.
    NCS_FILE_INVALID = 2,
    // The file ended before a line the view needs (it was cut after the open).
    NCS_FILE_IO_ERROR = 3,
    // A null view or pointer, bands, region or output size out of range, a line read
    // before a view was selected or after its last line, or RGB lines of other than
    // three bands.
    NCS_INVALID_PARAMETER = 4,
};

// The information record of an open view; the library owns it, and it stays valid
// while the view is open.
struct NCSFileInfo {
    uint32_t width;
    uint32_t height;
    uint16_t bands;
    uint16_t cellSizeUnits;
    double cellIncrementX;
    double cellIncrementY;
    double originX;
    double originY;
};

// An open view on one file: its record, the bands, region and size selected, and the
// next output line.
struct NCSFileView;

// Called when a progressive view has new lines to show; the stand-in never calls it.
typedef void (*NCSRefreshCallback)(NCSFileView* view);

// Opens a view on the container at path (a native path). On failure *view is null and
// nothing stays open. Reads the magic first, and nothing more of a file that lacks it.
NCSECW_API NCSError NCScbmOpenFileView(const char* path, NCSFileView** view, NCSRefreshCallback refresh);

// Closes the view (a null view closes quietly, with success). freeCachedFile is accepted
// for the caller's sake: the stand-in caches nothing. An injected failure still closes.
NCSECW_API NCSError NCScbmCloseFileViewEx(NCSFileView* view, int freeCachedFile);

// Hands out the view's information record.
NCSECW_API NCSError NCScbmGetViewFileInfo(NCSFileView* view, NCSFileInfo** info);

// Selects bands (each index below the band count, bandCount at least 1) and the region
// from (firstColumn, firstRow) to (lastColumn, lastRow), inclusive, resampled by nearest
// pixel to width x height, which may not exceed the region: each output pixel takes the
// source pixel under its centre, the upper or left one when the centre falls on the edge
// between two. The next line read is the first output line. A refused selection leaves
// no lines to read.
NCSECW_API NCSError NCScbmSetFileView(NCSFileView* view, uint32_t bandCount, const uint32_t* bandList,
                                      uint32_t firstColumn, uint32_t firstRow, uint32_t lastColumn,
                                      uint32_t lastRow, uint32_t width, uint32_t height);

// The next output line, band by band: lines[i] receives width bytes of the i-th
// selected band.
NCSECW_API NCSError NCScbmReadViewLineBIL(NCSFileView* view, uint8_t** lines);

// The next output line of the three selected bands as red, green, blue triplets: rgb
// receives 3 x width bytes.
NCSECW_API NCSError NCScbmReadViewLineRGB(NCSFileView* view, uint8_t* rgb);

}  // extern "C"
