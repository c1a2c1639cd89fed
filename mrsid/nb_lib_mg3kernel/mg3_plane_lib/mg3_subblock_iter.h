#pragma once
// The orders in which a Planeset stores the subblocks of an image: subband by subband
// from the coarsest ("sbcp") or from the finest ("nopipe"), or pipelined, where the rows
// of every level follow each other in the order a synthesis consumes them.

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_key.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3ImageInfo;

class Mg3SubblockIterator {
public:
    Mg3SubblockIterator() = default;
    Mg3SubblockIterator(const Mg3SubblockIterator&) = delete;
    Mg3SubblockIterator& operator=(const Mg3SubblockIterator&) = delete;
    virtual ~Mg3SubblockIterator();

    // The image must outlive the iterator; false when the order cannot walk it.
    virtual bool init(const Mg3ImageInfo& info) = 0;
    // The first subblock (component and plane 0), or the end for an image without any.
    virtual void reset() = 0;
    // The new subblock number, or -1 once the walk passed the last subblock.
    virtual int64_t advance(uint64_t count) = 0;

    const Mg3PlaneKey& key() const { return m_key; }

protected:
    void setSubblock(uint8_t subband, uint32_t subblock)
    {
        m_key.subband = subband;
        m_key.subblock = subblock;
        m_key.component = 0;
        m_key.plane = 0;
    }
    void setEnd() { m_key = Mg3PlaneKey::end(); }

private:
    Mg3PlaneKey m_key;
};

// Subbands one after the other, each in raster order. Subbands without subblocks (the
// high-pass bands of an image one sample wide or high) are passed over.
class Mg3BandOrderIterator : public Mg3SubblockIterator {
public:
    explicit Mg3BandOrderIterator(bool finestFirst) : m_finestFirst(finestFirst) {}

    bool init(const Mg3ImageInfo& info) override;
    void reset() override;
    int64_t advance(uint64_t count) override;

private:
    uint32_t blocksIn(uint32_t subband) const;
    // From the subband in walking order, the first one that holds subblocks.
    void settle(int32_t subband, uint64_t subblock);

    bool m_finestFirst;
    const Mg3ImageInfo* m_info = nullptr;
    uint8_t m_numSubbands = 0;
};

// The pipelined order of 5-3 images: complete subblock rows interleaved level by level so
// that each finer level leads the coarser one, then every partial bottom row.
class Mg3PipelineOrderMap {
public:
    struct Place {
        uint8_t subband;
        uint32_t row;
        uint32_t column;
    };

    Mg3PipelineOrderMap(uint16_t subblockSize, uint8_t levels, uint32_t height, uint32_t width);
    Mg3PipelineOrderMap(const Mg3PipelineOrderMap&) = delete;
    Mg3PipelineOrderMap& operator=(const Mg3PipelineOrderMap&) = delete;
    virtual ~Mg3PipelineOrderMap();

    virtual uint64_t positionOf(uint32_t subband, uint32_t row, uint32_t column) const;
    // False for a position beyond the last subblock.
    virtual bool keyAt(uint64_t position, Place& place) const;

    // Subblocks of the image; a band without samples has none.
    uint64_t count() const { return m_count; }

private:
    uint64_t fullRowPosition(uint32_t subband, uint32_t row) const;

    uint32_t m_size;
    uint32_t m_levels;
    std::vector<uint64_t> m_rows;
    std::vector<uint64_t> m_across;
    std::vector<uint64_t> m_fullRows;
    std::vector<uint64_t> m_rowWidth;
    std::vector<uint64_t> m_partialStart;
    uint64_t m_fullCount = 0;
    uint64_t m_count = 0;
    // The last row found, for walks that ask for consecutive positions.
    mutable Place m_lastRow{0, 0, 0};
    mutable uint64_t m_lastRowStart = UINT64_MAX;
};

class Mg3PipelinedIterator : public Mg3SubblockIterator {
public:
    // Throws UnimplementedException for 9-7 kernels; false for a kernel type without an
    // order (no walk can follow it).
    bool init(const Mg3ImageInfo& info) override;
    void reset() override;
    int64_t advance(uint64_t count) override;

private:
    void settle();

    const Mg3ImageInfo* m_info = nullptr;
    uint64_t m_position = 0;
    std::unique_ptr<Mg3PipelineOrderMap> m_map;
};

// A new iterator for orders 5 ("sbcp"), 2 ("nopipe") and 1 (pipelined); null otherwise.
std::unique_ptr<Mg3SubblockIterator> makeSubblockIterator(Mg3PipelineOrder order);

}  // namespace Nimbrel
