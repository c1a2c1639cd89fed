#pragma once
// What the GeoTIFF module (formats/geokeys) reads of a directory's GeoTIFF keys through
// libgeotiff, handed to the codec library as plain data. The module is loaded on the
// first file that carries an image-to-model transformation, so that libgeotiff and PROJ
// behind it stay out of every process that never meets one.

#include <cstdint>

typedef struct tiff TIFF;

extern "C" {

struct VexiGeoTiffKeys {
    uint32_t size;            // sizeof(VexiGeoTiffKeys) as the caller knows it
    int32_t transformed;      // image point (0, height) converted to the model: the rest is set
    double insertion[2];      // model coordinates of image point (0, height)
    double corners[4][2];     // of (0, 0), (width, 0), (0, height), (width, height); a
                              // point that cannot be converted stays 0
    int32_t modelType;        // GTModelTypeGeoKey, -1 when the keys have none
    char systemName[256];     // libgeotiff's name of the projected coordinate system, empty
                              // when it has none (cut to the buffer, always terminated)
};

// Fills the keys of the TIFF's current directory; 0 when no key set could be made of it.
typedef int (*VexiReadGeoTiffKeys)(TIFF* tif, VexiGeoTiffKeys* keys);
}

// The module's entry point, looked up by this name.
#define VEXI_READ_GEOTIFF_KEYS "vexiReadGeoTiffKeys"
