#pragma once
// A typed view of sample memory that walks it row by row and pixel by pixel: rows are
// rowBytes apart, pixels one step apart (all samples of a pixel when interleaved, one
// sample when band-sequential). One variant per sample type: uint8_t, uint16_t, float.

#include "mrsid/kit/geometry.h"
#include "mrsid/kit/pixel.h"
#include "mrsid/kit/pixel_properties.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Nimbrel {

namespace detail {
// Cursors may stand one step before the first sample or after the last, so positions
// are moved as addresses rather than through pointer arithmetic.
template <typename T>
T* offsetBytes(T* pointer, int64_t bytes)
{
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(pointer) + uintptr_t(bytes));
}
}  // namespace detail

template <typename T>
class RasterView {
public:
    class PixelCursor {
    public:
        PixelCursor(T* pointer, int32_t step) : m_pointer(pointer), m_step(step) {}
        PixelCursor& operator++()
        {
            m_pointer = detail::offsetBytes(m_pointer, int64_t(m_step) * int64_t(sizeof(T)));
            return *this;
        }
        bool operator==(const PixelCursor& other) const { return m_pointer == other.m_pointer; }
        T& operator[](int32_t sample) const { return m_pointer[sample]; }
        T* get() const { return m_pointer; }

    private:
        T* m_pointer;
        int32_t m_step;
    };

    class RowCursor {
    public:
        RowCursor(T* start, int32_t rowBytes, int32_t width, int32_t step)
            : m_start(start), m_rowBytes(rowBytes), m_width(width), m_step(step)
        {
        }
        RowCursor& operator++()
        {
            m_start = detail::offsetBytes(m_start, m_rowBytes);
            return *this;
        }
        bool operator==(const RowCursor& other) const { return m_start == other.m_start; }

        PixelCursor begin() const { return at(0); }
        PixelCursor end() const { return at(int64_t(m_width) * m_step); }
        PixelCursor rbegin() const { return at((int64_t(m_width) - 1) * m_step); }
        PixelCursor rend() const { return at(-int64_t(m_step)); }
        T* get() const { return m_start; }

    private:
        PixelCursor at(int64_t samples) const
        {
            return {detail::offsetBytes(m_start, samples * int64_t(sizeof(T))), m_step};
        }

        T* m_start;
        int32_t m_rowBytes;
        int32_t m_width;
        int32_t m_step;
    };

    RasterView(T* data, const Dimensions& size, int32_t rowBytes,
               const PixelProperties& properties)
        : m_data(data), m_size(size), m_properties(properties), m_rowBytes(rowBytes)
    {
    }
    virtual ~RasterView() = default;

    RowCursor rowsBegin() const { return rowAt(0); }
    RowCursor rowsEnd() const { return rowAt(int64_t(m_size.getHeight()) * m_rowBytes); }
    // Row offsets of the last row and of the one before the first, in whole samples.
    RowCursor rowsRBegin() const
    {
        return rowAt(wholeSamples((int64_t(m_size.getHeight()) - 1) * m_rowBytes));
    }
    RowCursor rowsREnd() const { return rowAt(wholeSamples(-int64_t(m_rowBytes))); }

    int32_t getPixelStep() const { return m_properties.getPixelStep(); }
    const PixelProperties& getProperties() const { return m_properties; }

    // Every pixel takes the pixel's colour-space samples at the view's band-map
    // positions. A pixel without samples changes nothing.
    void fill(const Pixel& pixel)
    {
        if (!pixel.getSamples())
            return;
        const int32_t count = std::max(m_properties.getColorSpace().getNumSamples(), 0);
        std::vector<T> samples(static_cast<std::size_t>(count));
        std::memcpy(samples.data(), pixel.getSamples(),
                    std::min(samples.size() * sizeof(T), std::size_t(pixel.byteCount())));
        const int32_t* bandMap = m_properties.getBandMap();
        for (RowCursor row = rowsBegin(); row != rowsEnd(); ++row)
            for (PixelCursor at = row.begin(); at != row.end(); ++at)
                for (int32_t i = 0; i < count; ++i)
                    at[bandMap[i]] = samples[std::size_t(i)];
    }

private:
    static int64_t wholeSamples(int64_t bytes)
    {
        return bytes / int64_t(sizeof(T)) * int64_t(sizeof(T));
    }
    RowCursor rowAt(int64_t bytes) const
    {
        return {detail::offsetBytes(m_data, bytes), m_rowBytes, m_size.getWidth(),
                getPixelStep()};
    }

    T* m_data;
    Dimensions m_size;
    PixelProperties m_properties;
    int32_t m_rowBytes;
};

}  // namespace Nimbrel
