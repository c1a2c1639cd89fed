#pragma once
// The scan-line request the host's display hands a raster image entity, and the answer
// that comes back with the pixels.
#include <cstdint>

#include "host/drdb/gi_image_org.h"
#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"

// Row and column order of scan-line output.
enum DrGiImageOrient : std::int32_t {
    kDrGiXLeftToRightTopFirst = 0,
    kDrGiXLeftToRightBottomFirst = 1,
    kDrGiXRightToLeftTopFirst = 2,
    kDrGiXRightToLeftBottomFirst = 3,
    kDrGiYTopToBottomLeftFirst = 4,
    kDrGiYTopToBottomRightFirst = 5,
    kDrGiYBottomToTopLeftFirst = 6,
    kDrGiYBottomToTopRightFirst = 7,
};


struct DrGiRequestScanLines {
    std::int32_t pixelMinX = 0, pixelMinY = 0, pixelMaxX = 0, pixelMaxY = 0;  // inclusive
    DrGePoint2d regionLowerLeft, regionUpperRight;  // the requested image region
    void* imageId = nullptr;
    DrGiImageOrg organization = kDrGiRGBA;
    DrGiImageOrient orientation = kDrGiXLeftToRightTopFirst;
    std::int16_t paletteBits = 0;
    std::int32_t background = 0;  // colour bytes, or a palette index
    std::int32_t fillIndex = 0;   // the transparent colour or index
    std::int32_t foreground = 0;
    std::int32_t paletteRequest = -1;  // the host palette's identity
    std::uint8_t* palette = nullptr;   // red, green, blue triples
    const char* encodings = nullptr;   // names ended by an empty name, or null
    std::int16_t engineBypass = 0;
    double requestScale = 1.0;
    DrGeMatrix2d requestTransform;     // image pixels to device pixels
    std::int32_t deliveryMode = 0;
    std::int32_t paletteMode = 0;
    void* buffer = nullptr;
    std::int32_t bufferRowBytes = 0;
    std::int32_t bufferRows = 0;
    std::int32_t* contourPoints = nullptr;  // x, y pairs, contour after contour
    std::uint32_t contourCount = 0;
    std::int32_t* contourSizes = nullptr;
};

// Made with new by whoever answers a request, pixelBuffer with new[]; the entity's
// freeScanLines gives both back.
struct DrGiSentScanLines {
    std::uint8_t* pixelBuffer = nullptr;
    std::int32_t rowBytes = 0;
    void* imageId = nullptr;
    std::int16_t cancelled = 0;
    std::int16_t failed = 0;
    std::int32_t encoding = 0;     // the encoder's first value
    std::int32_t bufferBytes = 0;  // bytes of pixelBuffer, or the encoded count
    std::int32_t status = 0;
};
