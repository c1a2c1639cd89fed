#pragma once
// The kernels for one-bit pixels. One-bit kernels have no key: in a transparent one a
// source 0 is transparent and a 1 is drawn, so a transparent copy ORs the source in.

#include "imaging/core/kernels/pixel_kernels.h"

#include <cstddef>
#include <cstdint>

// An image row into the output row, from its start or, mirrored, from its end backwards.
template <bool mirrored>
class OneBitRowStitcher final : public Pixa::RowStitcher {
public:
    void setSourceLine(int bytesPerLine, int line) override;
    void setDestination(void* row, int start, int count) override;
    void stitch(const void* source, int start, int count) override;

private:
    uint8_t* m_row = nullptr;
    int64_t m_position = 0;  // the next pixel written (mirrored: the last one)
    std::ptrdiff_t m_lineOffset = 0;  // bytes
};
using OneBitLeftRightRowStitcher = OneBitRowStitcher<false>;
using OneBitRightLeftRowStitcher = OneBitRowStitcher<true>;

// One bit has no pair extraction: neighbouring columns share their bytes anyway.
class OneBitColumnRowStitcher final : public Pixa::RowStitcher {
public:
    explicit OneBitColumnRowStitcher(int lineOrder) : m_lineOrder(lineOrder) {}
    void setSourceLine(int bytesPerLine, int column) override;
    void setDestination(void* row, int start, int count) override;
    void stitch(const void* source, int line, int count) override;

private:
    int m_lineOrder;
    uint8_t* m_row = nullptr;
    int m_stride = 0;  // bytes
    int m_columnByte = 0;
    uint8_t m_columnMask = 0x80;
    int64_t m_position = 0;
};

class OneBitRowSplitter : public Pixa::RowSplitter {
public:
    explicit OneBitRowSplitter(int lineOrder) : m_lineOrder(lineOrder) {}
    void setSource(const void* row, int width) override;
    void setDestinationLine(int pixelsPerLine, int column) override;
    void split(void* destination, int destinationStart, int sourceStart, int count) override;

protected:
    int m_lineOrder;
    const uint8_t* m_row = nullptr;
    int m_width = 0;
};

class OneBitTransparentRowSplitter final : public OneBitRowSplitter {
public:
    using OneBitRowSplitter::OneBitRowSplitter;
    void split(void* destination, int destinationStart, int sourceStart, int count) override;
};

class OneBitColumnRowSplitter : public Pixa::RowSplitter {
public:
    explicit OneBitColumnRowSplitter(int lineOrder) : m_lineOrder(lineOrder) {}
    void setSource(const void* row, int width) override;
    void setDestinationLine(int pixelsPerLine, int column) override;
    void split(void* destination, int line, int sourceStart, int count) override;

protected:
    template <bool onesOnly>
    void splitDown(void* destination, int line, int sourceStart, int count) const;

    int m_lineOrder;
    const uint8_t* m_row = nullptr;
    int m_width = 0;
    int m_columnByte = 0;
    uint8_t m_columnMask = 0x80;
    int m_stride = 0;  // bytes
};

class OneBitTransparentColumnRowSplitter final : public OneBitColumnRowSplitter {
public:
    using OneBitColumnRowSplitter::OneBitColumnRowSplitter;
    void split(void* destination, int line, int sourceStart, int count) override;
};

class OneBitPixelCopier : public Pixa::PixelCopier {
public:
    void copy(void* destination, int destinationStart, const void* source, int sourceStart,
              int count) override;
    void fill(void* destination, int start, const Pixa::ImagePixel& value, int count) override;
};

class OneBitTransparentPixelCopier final : public OneBitPixelCopier {
public:
    void copy(void* destination, int destinationStart, const void* source, int sourceStart,
              int count) override;
};

class OneBitColumnPixelCopier final : public Pixa::PixelColumnCopier {
public:
    explicit OneBitColumnPixelCopier(int lineOrder) : m_lineOrder(lineOrder) {}
    void setColumn(int strideBytes, int column) override;
    void copy(void* destination, int line, const void* source, int sourceStart, int count) override;

private:
    int m_columnByte = 0;
    uint8_t m_columnMask = 0x80;
    int m_stride = 0;  // bytes
    int m_lineOrder;
};
