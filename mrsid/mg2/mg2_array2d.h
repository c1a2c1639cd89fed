#pragma once
// Planes of 32-bit samples, one per band, as the generation 2 decoder holds wavelet
// coefficients and synthesised samples. Planes move between arrays instead of being
// copied: a one-plane array can take a plane out of another and put it back. Integer
// and float arrays share the storage kind, so decoded integers become float samples in
// place (fromIntegers).

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/mg2/mg2_plane_recycler.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace Nimbrel {

namespace Mg2Array2DStatus {
constexpr uint32_t kCtor3 = makeStatus(1, 318);          // [4][2320]
constexpr uint32_t kSetBand = makeStatus(1, 319);        // [4][2321]
constexpr uint32_t kInsertBounds = makeStatus(1, 324);   // [4][2326]
constexpr uint32_t kInsertPlanes = makeStatus(1, 325);   // [4][2327]
constexpr uint32_t kBsqIterator = makeStatus(1, 326);    // [4][2328]
}  // namespace Mg2Array2DStatus

template <typename T>
class Array2D {
    static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);

public:
    // Storage for a plane this array may own and free.
    static T* newPlane(std::size_t elements)
    {
        if (Mg2PlaneRecycler* recycler = Mg2PlaneRecycler::active())
            if (void* block = recycler->take(elements * sizeof(T)))
                return static_cast<T*>(block);
        return static_cast<T*>(::operator new(elements * sizeof(T)));
    }
    // elements: what the plane was made with.
    static void freePlane(T* plane, std::size_t elements)
    {
        Mg2PlaneRecycler* recycler = Mg2PlaneRecycler::active();
        if (!recycler || !recycler->keep(plane, elements * sizeof(T)))
            ::operator delete(plane);
    }

    // Given planes (from newPlane when owned) are taken with the ownership flag; without
    // them the array has no planes until allocate.
    Array2D(T** planes, int32_t width, int32_t height, int32_t numPlanes, int32_t rowStride = 0, bool owns = true)
        : m_numPlanes(numPlanes), m_rowStride(rowStride > 0 ? rowStride : width), m_width(width), m_height(height)
    {
        if (planes) {
            m_planes.assign(planes, planes + numPlanes);
            m_owns.assign(std::size_t(numPlanes), owns);
        }
    }
    // A one-plane array that takes plane i out of other.
    Array2D(Array2D& other, int32_t i)
        : m_numPlanes(1), m_rowStride(other.m_rowStride), m_width(other.m_width), m_height(other.m_height)
    {
        if (i < 0 || i >= other.m_numPlanes)
            throw Exception(Mg2Array2DStatus::kCtor3);
        m_planes.assign(1, nullptr);
        m_owns.assign(1, false);
        if (!other.m_planes.empty()) {
            m_planes[0] = other.m_planes[i];
            m_owns[0] = other.m_owns[i];
            other.m_planes[i] = nullptr;
            other.m_owns[i] = false;
        }
    }
    Array2D(Array2D&& other) noexcept
        : m_planes(std::move(other.m_planes)), m_owns(std::move(other.m_owns)), m_numPlanes(other.m_numPlanes),
          m_rowStride(other.m_rowStride), m_width(other.m_width), m_height(other.m_height)
    {
        other.m_planes.clear();
        other.m_owns.clear();
    }
    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;
    virtual ~Array2D() { release(); }

    // The planes of an integer array, each sample turned into a float by convert, in
    // the same storage.
    template <typename U, typename Convert>
    static Array2D fromOther(Array2D<U>&& other, Convert convert)
    {
        Array2D result(nullptr, other.getWidth(), other.getHeight(), other.getNumPlanes(), other.getRowStride());
        result.m_planes.assign(std::size_t(other.getNumPlanes()), nullptr);
        result.m_owns.assign(std::size_t(other.getNumPlanes()), false);
        for (int32_t k = 0; k < other.getNumPlanes(); ++k) {
            U* plane = other.releasePlane(k, result.m_owns[k]);
            if (!plane)
                continue;
            const std::size_t count = std::size_t(other.getHeight()) * other.getRowStride();
            for (std::size_t n = 0; n < count; ++n) {
                const U value = plane[n];
                ::new (static_cast<void*>(&plane[n])) T(convert(value));
            }
            result.m_planes[k] = std::launder(reinterpret_cast<T*>(plane));
        }
        return result;
    }

    void allocate()
    {
        if (!m_planes.empty() && m_planes[0])
            return;
        release();
        m_planes.assign(std::size_t(m_numPlanes), nullptr);
        m_owns.assign(std::size_t(m_numPlanes), true);
        for (auto& plane : m_planes)
            plane = newPlane(elements());
    }

    // Moves a's only plane into plane i; a is left without it.
    void set_band(Array2D& a, int32_t i)
    {
        if (a.m_numPlanes != 1 || i < 0 || i >= m_numPlanes || a.m_height != m_height || a.m_width != m_width ||
            a.m_rowStride != m_rowStride)
            throw Exception(Mg2Array2DStatus::kSetBand);
        if (m_planes.empty()) {
            m_planes.assign(std::size_t(m_numPlanes), nullptr);
            m_owns.assign(std::size_t(m_numPlanes), false);
        }
        if (m_owns[i])
            freePlane(m_planes[i], elements());
        m_planes[i] = a.m_planes.empty() ? nullptr : a.m_planes[0];
        m_owns[i] = !a.m_owns.empty() && a.m_owns[0];
        if (!a.m_planes.empty()) {
            a.m_planes[0] = nullptr;
            a.m_owns[0] = false;
        }
    }

    // Copies every plane of source here with its top-left at (x, y), then frees
    // source's planes.
    void insert(Array2D& source, int32_t x, int32_t y)
    {
        if (x < 0 || y < 0 || int64_t(source.m_width) + x > m_width || int64_t(source.m_height) + y > m_height)
            throw Exception(Mg2Array2DStatus::kInsertBounds);
        if (source.m_numPlanes != m_numPlanes)
            throw Exception(Mg2Array2DStatus::kInsertPlanes);
        allocate();
        for (int32_t k = 0; k < m_numPlanes; ++k) {
            const T* from = source.plane(k);
            if (!from)
                continue;
            for (int32_t r = 0; r < source.m_height; ++r)
                std::memcpy(row(k, y + r) + x, from + std::size_t(r) * source.m_rowStride,
                            std::size_t(source.m_width) * sizeof(T));
        }
        source.release();
    }

    void zero()
    {
        for (T* plane : m_planes)
            if (plane)
                std::memset(static_cast<void*>(plane), 0, elements() * sizeof(T));
    }

    int32_t getNumPlanes() const { return m_numPlanes; }
    int32_t getRowStride() const { return m_rowStride; }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    // Null until allocated.
    T* plane(int32_t k) const { return k >= 0 && std::size_t(k) < m_planes.size() ? m_planes[k] : nullptr; }
    T* row(int32_t k, int32_t r) const { return plane(k) + std::size_t(r) * m_rowStride; }

    // Plane 0 in raster order, then plane 1, and so on.
    class BSQIterator {
    public:
        explicit BSQIterator(Array2D& array, int32_t column = 0, int32_t row = 0)
            : m_array(array), m_column(array.m_width ? column % array.m_width : 0),
              m_row(array.m_height ? row % array.m_height : 0)
        {
        }
        // Moves a fresh iterator to element n of plane 0.
        BSQIterator& operator+=(int32_t n)
        {
            if (m_moved || m_array.m_width <= 0)
                throw Exception(Mg2Array2DStatus::kBsqIterator);
            m_row = n / m_array.m_width;
            m_column = n % m_array.m_width;
            m_moved = true;
            return *this;
        }
        BSQIterator& operator++()
        {
            m_moved = true;
            if (++m_column == m_array.m_width) {
                m_column = 0;
                if (++m_row == m_array.m_height) {
                    m_row = 0;
                    ++m_plane;
                }
            }
            return *this;
        }
        bool atEnd() const { return m_plane >= m_array.m_numPlanes; }
        T& operator*() const { return m_array.row(m_plane, m_row)[m_column]; }
        // Where the iterator stands in its plane, for copies of whole rows.
        T* address() const { return &**this; }

    private:
        Array2D& m_array;
        int32_t m_plane = 0;
        int32_t m_column;
        int32_t m_row;
        bool m_moved = false;
    };

    // Element 0 of every plane, then element 1 of every plane, and so on.
    class BIPIterator {
    public:
        explicit BIPIterator(Array2D& array) : m_array(array) {}
        BIPIterator& operator++()
        {
            if (++m_plane == m_array.m_numPlanes) {
                m_plane = 0;
                if (++m_column == m_array.m_width) {
                    m_column = 0;
                    ++m_row;
                }
            }
            return *this;
        }
        bool atEnd() const { return m_row >= m_array.m_height || m_array.m_numPlanes == 0; }
        T& operator*() const { return m_array.row(m_plane, m_row)[m_column]; }

    private:
        Array2D& m_array;
        int32_t m_plane = 0;
        int32_t m_column = 0;
        int32_t m_row = 0;
    };

    // Hands plane k over, with whether it was owned; the array keeps a null in its place.
    T* releasePlane(int32_t k, uint8_t& owned)
    {
        if (k < 0 || std::size_t(k) >= m_planes.size()) {
            owned = false;
            return nullptr;
        }
        T* plane = m_planes[k];
        owned = m_owns[k];
        m_planes[k] = nullptr;
        m_owns[k] = false;
        return plane;
    }

protected:
    std::size_t elements() const { return std::size_t(m_height) * std::size_t(m_rowStride); }
    void release()
    {
        for (std::size_t k = 0; k < m_planes.size(); ++k)
            if (m_owns[k])
                freePlane(m_planes[k], elements());
        m_planes.clear();
        m_owns.clear();
    }
    void setShape(int32_t width, int32_t height)
    {
        release();
        m_width = width;
        m_height = height;
        m_rowStride = width;
    }

private:
    template <typename U>
    friend class Array2D;

    std::vector<T*> m_planes;
    std::vector<uint8_t> m_owns;
    int32_t m_numPlanes;
    int32_t m_rowStride;
    int32_t m_width;
    int32_t m_height;
};

}  // namespace Nimbrel
