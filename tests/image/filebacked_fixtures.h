#pragma once
// What the tests of images over files share: the pixels another program decoded from a
// fixture, cut into the tiles the library should hold, and a paging system that passes
// everything on to another while it counts what it is asked.

#include "imaging/core/paging/paging_system.h"
#include "tests/support/fixture_files.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace PixaTest {

// 8-bit pixels as raw bytes (gray, or RGB that the library widens to red, green, blue,
// 255), in the library's layout.
struct Raster {
    int width = 0;
    int height = 0;
    int pixelBytes = 1;  // 1 gray, 4 RGB
    Bytes pixels;        // width x pixelBytes bytes a row, packed

    // raw holds samples samples a pixel, as ImageMagick writes gray: and rgb: files.
    static Raster fromRaw(const Bytes& raw, int width, int height, int samples)
    {
        Raster r{width, height, samples == 1 ? 1 : 4, {}};
        r.pixels.resize(size_t(width) * size_t(height) * size_t(r.pixelBytes));
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
            if (samples == 1) {
                r.pixels[i] = raw.at(i);
                continue;
            }
            std::memcpy(&r.pixels[4 * i], &raw.at(3 * i), 3);
            r.pixels[4 * i + 3] = 255;
        }
        return r;
    }

    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(pixelBytes)]; }

    // Packed bytes of the region's row y, columns x .. x + count - 1.
    Bytes row(int x, int y, int count) const { return Bytes(at(x, y), at(x, y) + count * pixelBytes); }

    // The tile as the file-backed pages hold it: rows of rowBytes, zero bytes outside the
    // image.
    Bytes tile(int tileRow, int tileColumn, int edge, int rowBytes) const
    {
        Bytes out(size_t(rowBytes) * size_t(edge), 0);
        for (int y = 0; y < edge && tileRow * edge + y < height; ++y) {
            const int x0 = tileColumn * edge;
            const int count = std::min(edge, width - x0);
            if (count > 0)
                std::memcpy(&out[size_t(y) * size_t(rowBytes)], at(x0, tileRow * edge + y), size_t(count * pixelBytes));
        }
        return out;
    }
};

// Forwards to inner, counting the transfers and tracking which pages are in use; refuses
// allocations when told to.
class CountingPagingSystem : public Pixa::PagingSystemInterface {
public:
    explicit CountingPagingSystem(Pixa::PagingSystemInterface* inner) : m_inner(inner) {}

    bool isWritable(const Pixa::PageHandle& handle) override { return m_inner->isWritable(handle); }
    Pixa::PageHandle invalidHandle() override { return m_inner->invalidHandle(); }
    bool isInvalidHandle(const Pixa::PageHandle& handle) override { return m_inner->isInvalidHandle(handle); }
    Pixa::PageHandle allocate(int rows, int columns, int pageBytes) override
    {
        return refuseAllocations ? m_inner->invalidHandle() : m_inner->allocate(rows, columns, pageBytes);
    }
    Pixa::PageNumber pageOf(const Pixa::PageHandle& handle, int tileRow, int tileColumn) override
    {
        const Pixa::PageNumber page = m_inner->pageOf(handle, tileRow, tileColumn);
        std::lock_guard guard(m_lock);
        m_inUse.insert({handle, page});
        return page;
    }
    void releasePage(const Pixa::PageHandle& handle, const Pixa::PageNumber& page) override
    {
        {
            std::lock_guard guard(m_lock);
            m_inUse.erase({handle, page});
        }
        m_inner->releasePage(handle, page);
    }
    void readPage(const Pixa::PageHandle& handle, const Pixa::PageNumber& page, unsigned char* buffer) override
    {
        readPages(handle, 1, &page, buffer);
    }
    void readPages(const Pixa::PageHandle& handle, int count, const Pixa::PageNumber* pages,
                   unsigned char* buffer) override
    {
        tally(reads, tilesReadBack, count);
        m_inner->readPages(handle, count, pages, buffer);
    }
    void writePage(const Pixa::PageHandle& handle, const Pixa::PageNumber& page, const unsigned char* buffer) override
    {
        writePages(handle, &page, 1, buffer);
    }
    void writePages(const Pixa::PageHandle& handle, const Pixa::PageNumber* pages, int count,
                    const unsigned char* buffer) override
    {
        tally(writes, tilesWritten, count);
        m_inner->writePages(handle, pages, count, buffer);
    }

    size_t pagesInUse() const
    {
        std::lock_guard guard(m_lock);
        return m_inUse.size();
    }

    bool refuseAllocations = false;
    int reads = 0;  // requests
    int writes = 0;
    int tilesReadBack = 0;
    int tilesWritten = 0;

private:
    void tally(int& requests, int& tiles, int count)
    {
        std::lock_guard guard(m_lock);
        ++requests;
        tiles += count;
    }

    Pixa::PagingSystemInterface* m_inner;
    mutable std::mutex m_lock;
    std::set<std::pair<Pixa::PageHandle, Pixa::PageNumber>> m_inUse;
};

}  // namespace PixaTest
