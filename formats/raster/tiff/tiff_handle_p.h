#pragma once
// Every TIFF the codec opens goes through here: libtiff with the GeoTIFF tags registered
// (as libgeotiff's XTIFFOpen registers them) and with this handle's own error and warning handlers,
// which stay silent. libtiff's complaints about a file mean nothing to the host; failures
// show in the results of the calls, and nothing changes libtiff's process-wide handlers,
// which other users of libtiff in the process may rely on.

#include "imaging/core/values/file_specifier.h"

#include <memory>
#include <string>

typedef struct tiff TIFF;

namespace PixaFormats {

struct TiffCloser {
    void operator()(TIFF* tif) const;
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// An existing file for reading, positioned on its first directory; null on failure.
TiffHandle openTiff(const std::string& path);
// The same without the GeoTIFF tags, so that they read as unknown (private) tags.
TiffHandle openPlainTiff(const std::string& path);
// A reading handle positioned on a directory, YCbCr JPEG data set to decode to RGB;
// null when the specifier names no real file, or the file or that directory cannot be
// read.
TiffHandle openTiffDirectory(const Pixa::FileSpecifier& file, int directory);
// The same from a handle of openTiff on that file: the file is not opened again.
TiffHandle openTiffDirectory(TiffHandle open, const Pixa::FileSpecifier& file, int directory);
// The same, counting into errors every error libtiff meets on the handle (still silently):
// some decoders (the fax codings) report a damaged strip that way alone, and go on.
TiffHandle openTiffDirectory(const Pixa::FileSpecifier& file, int directory, int& errors);
// The memory a handle of openTiffDirectory holds for reading the file (a block of it); 0
// for other handles. A directory of large strips is read in place from a mapping of the
// file instead, whose pages stay resident until they are let go.
size_t readBufferBytes(TIFF* tif);
// Lets go of the mapped pages a handle of openTiffDirectory has read so far (they are read
// again from the file if needed); nothing for handles that read without a mapping.
void releaseReadPages(TIFF* tif);
// Whether a handle reading in place met the end of a file shrunk under it, reading zeros
// for the bytes that had gone.
bool readBytesLost(TIFF* tif);
// A new TIFF written through a descriptor open for reading and writing, its writes
// gathered into large blocks; the handle owns the descriptor from then on (also when the
// open fails).
TiffHandle writeTiff(int descriptor, const std::string& name);
// Sends what a TIFF of writeTiff has gathered to its file; false when the file refused it
// (or the handle is not one of writeTiff's).
bool flushWrittenTiff(TIFF* tif);
// The same for changing a TIFF written before (directories unlinked, say).
TiffHandle updateTiff(int descriptor, const std::string& name);

}  // namespace PixaFormats
