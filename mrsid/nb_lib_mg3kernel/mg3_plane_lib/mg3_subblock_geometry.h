#pragma once
// Where one subblock of one subband lies, how large it is, and which of its coefficients
// the encoder coded: for an image reduced to a support region only those that reach the
// region, for any other image all of them.

#include <cstdint>

namespace Nimbrel {

class Mg3ImageInfo;

class Mg3SubblockGeometry {
public:
    // The image information must outlive the geometry.
    Mg3SubblockGeometry(const Mg3ImageInfo& info, uint8_t subband, uint32_t subblock);
    virtual ~Mg3SubblockGeometry();

    // Inclusive ranges in subblock coordinates; an empty range is (1, 0).
    struct Rectangle {
        int32_t x0;
        int32_t x1;
        int32_t y0;
        int32_t y1;
        bool operator==(const Rectangle&) const = default;
    };
    Rectangle codedRectangle() const;

    // The coded range of a band `shift` halvings below an image `extent` samples long,
    // for the support range [first, last]; `high` for a high-pass direction.
    static void bandRange(uint8_t shift, int32_t high, int32_t extent, int32_t first,
                          int32_t last, int32_t& lower, int32_t& upper);

    uint32_t imageWidth;
    uint32_t imageHeight;
    uint8_t levels;
    uint16_t components;
    uint8_t levelsRemoved;
    int32_t supportLeft;
    int32_t supportTop;
    int32_t supportRight;
    int32_t supportBottom;
    uint32_t imageNumber;
    uint8_t subband;
    uint32_t subblock;
    uint16_t subblockSize;
    uint16_t width;
    uint16_t height;
    uint16_t row;
    uint16_t column;
    int32_t subblockMode;
    int32_t subblockSubtype;
};

}  // namespace Nimbrel
