#pragma once
// The display's request for an image's pixels and the answer that carries them: the
// display fills a request for a device rectangle, the entity answers with rows made by
// whoever implements its definition, and the display gives the answer back to the entity.
#include <cstdint>

#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"

// Row and column order of the rows asked for.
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
    // The device pixels asked for, both corners inclusive.
    std::int32_t pixelMinX = 0, pixelMinY = 0, pixelMaxX = 0, pixelMaxY = 0;
    // The drawing-space corners of the region those pixels show.
    DrGePoint2d regionLowerLeft, regionUpperRight;
    void* imageId = nullptr;
    // Pixel organisation: 0 bitonal, 1 palette, 3-6 32-bit colour orders, 7-8 24-bit ones.
    std::int32_t organization = 3;
    DrGiImageOrient orientation = kDrGiXLeftToRightTopFirst;
    std::int16_t paletteBits = 0;
    // Colours as red, green, blue bytes, or palette indices for palette output.
    std::uint32_t background = 0;
    std::uint32_t fillIndex = 0;  // the transparent colour or index
    std::uint32_t foreground = 0;
    std::int32_t paletteRequest = -1;
    std::uint8_t* palette = nullptr;  // red, green, blue triples
    const char* const* encodings = nullptr;  // names ended by an empty one, or null
    std::int16_t engineBypass = 0;
    double requestScale = 1.0;
    // Image pixels to the request's device pixels.
    DrGeMatrix2d requestTransform;
    std::int32_t deliveryMode = 0;
    std::int32_t paletteMode = 0;
    void* buffer = nullptr;
    std::int32_t bufferRowBytes = 0;
    std::int32_t bufferRows = 0;
    const std::int32_t* contourPoints = nullptr;  // x, y pairs, contour after contour
    std::uint32_t contourCount = 0;
    const std::int32_t* contourSizes = nullptr;
};

// Allocated with new by whoever answers and handed back to the entity, which frees the
// rows with delete[] and the answer with delete.
struct DrGiSentScanLines {
    std::uint8_t* pixelBuffer = nullptr;
    std::int32_t rowBytes = 0;
    void* imageId = nullptr;
    std::int16_t cancelled = 0;
    std::int16_t failed = 0;
    std::uint32_t encodingValue = 0;
    std::uint32_t bufferBytes = 0;
    std::int32_t status = 0;
};
