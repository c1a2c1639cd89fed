#pragma once
// Blending of RGBA pixels (bytes red, green, blue, alpha) into an image at a level of
// 0..255. Each colour byte becomes min(255, S[source] + D[destination]) through two
// weight tables built once from the level, so no pixel costs a multiplication; the
// destination's alpha never changes. The transparent forms skip source pixels of alpha
// 0: alpha selects, it does not weight.

#include "imaging/core/kernels/pixel_kernels.h"

#include <cstdint>

struct RgbaBlendWeights {
    // Levels outside 0..255 are clamped: 300 blends like 255, -10 like 0.
    explicit RgbaBlendWeights(int level);

    uint8_t source[256];
    uint8_t destination[256];
};

class RgbaBlendRowSplitter : public Pixa::RowSplitter {
public:
    RgbaBlendRowSplitter(int lineOrder, int level);
    void setSource(const void* row, int width) override;
    void setDestinationLine(int pixelsPerLine, int column) override;
    void split(void* destination, int destinationStart, int sourceStart, int count) override;

protected:
    template <bool skipClear>
    void blendSplit(void* destination, int destinationStart, int sourceStart, int count) const;

    RgbaBlendWeights m_weights;
    int m_lineOrder;
    const uint8_t* m_row = nullptr;
    int m_width = 0;
};

class RgbaTransparentBlendRowSplitter final : public RgbaBlendRowSplitter {
public:
    RgbaTransparentBlendRowSplitter(int lineOrder, int level, const Pixa::ImagePixel& key);
    void split(void* destination, int destinationStart, int sourceStart, int count) override;
};

class RgbaBlender : public Pixa::PixelCopier {
public:
    explicit RgbaBlender(int level);
    void copy(void* destination, int destinationStart, const void* source, int sourceStart,
              int count) override;
    // Blends one colour (the low 32 bits of value) into count pixels.
    void fill(void* destination, int start, const Pixa::ImagePixel& value, int count) override;

protected:
    RgbaBlendWeights m_weights;
};

class RgbaTransparentBlender final : public RgbaBlender {
public:
    RgbaTransparentBlender(int level, const Pixa::ImagePixel& key);
    void copy(void* destination, int destinationStart, const void* source, int sourceStart,
              int count) override;
};
