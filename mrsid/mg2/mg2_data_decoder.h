#pragma once
// The generation 2 reader's view of its stream: the header, one descriptor per subband,
// and on request a block record with its band blocks (Huffman table, step, code-block
// size and offsets) and the bytes of single code blocks. It knows nothing of wavelets.
//
// Mg2StreamDataDecoder hands records out in file order; Mg2IndexedDataDecoder (in
// mg2_block_grid.h) adds a grid per subband so that a request reads only the records
// that meet it. Every size, count and offset read from the stream is checked against
// the stream's length before it sizes anything.

#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/counted_pointers.h"
#include "mrsid/kit/geometry.h"
#include "mrsid/kit/locks.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg2BlockIterator;
class Mg2DataDecoder;
class Mg2StreamDataDecoder;

class Mg2CodedBlock {
public:
    virtual ~Mg2CodedBlock();
    virtual bool isEmpty() const = 0;
    // The 16 counts of codes of length 1 to 16.
    virtual const uint8_t* getCounts() const = 0;
    virtual const uint8_t* getSymbols() const = 0;
    virtual float getStep() const = 0;
    virtual Dimensions getCodeBlockSize() const = 0;
    virtual uint32_t getCodeBlockCount() const = 0;
    // The code block's bytes from its marker on and the two bytes after them, valid
    // until the decoder's next read.
    virtual const uint8_t* readCodeBlock(uint32_t n) = 0;
};

// One band's share of a block record.
class Mg2BandBlock : public Mg2CodedBlock {
public:
    // Without cached blocks the symbols buffer holds the largest table once and for all.
    Mg2BandBlock(Mg2StreamDataDecoder* owner, bool preallocateSymbols);
    ~Mg2BandBlock() override;

    bool isEmpty() const override { return m_empty; }
    const uint8_t* getCounts() const override { return m_counts.data(); }
    const uint8_t* getSymbols() const override { return m_symbols.data(); }
    float getStep() const override { return m_step; }
    Dimensions getCodeBlockSize() const override { return m_codeBlockSize; }
    uint32_t getCodeBlockCount() const override { return uint32_t(m_offsets.size()); }
    const uint8_t* readCodeBlock(uint32_t n) override;

    uint32_t getSymbolCount() const { return m_symbolCount; }
    uint32_t getCodeBlockOffset(uint32_t n) const { return m_offsets.at(n); }
    // Bytes from the marker to the next structure; readCodeBlock reads two more.
    uint32_t getCodeBlockLength(uint32_t n) const { return m_lengths.at(n); }

private:
    friend class Mg2StreamDataDecoder;

    Mg2StreamDataDecoder* m_owner;
    bool m_empty = true;
    bool m_ownSymbolsSized;
    std::array<uint8_t, 16> m_counts{};
    std::vector<uint8_t> m_symbols;
    uint32_t m_symbolCount = 0;
    float m_step = 0.0f;
    Dimensions m_codeBlockSize;
    std::vector<uint32_t> m_offsets;
    std::vector<uint32_t> m_lengths;
};

// One block record: its rectangle in subband coefficients and a band block per band.
class Mg2BlockSet {
public:
    Mg2BlockSet(Mg2DataDecoder* owner, uint32_t numBands, bool preallocateSymbols);
    ~Mg2BlockSet();

    Mg2DataDecoder* getOwner() const { return m_owner; }
    uint32_t getBlockIndex() const { return m_blockIndex; }
    const Rectangle& getRectangle() const { return m_rectangle; }
    uint32_t getNumBands() const { return uint32_t(m_bands.size()); }
    Mg2BandBlock* getBandBlock(uint32_t band) const { return m_bands.at(band).get(); }
    // Replaces (and deletes) the band's block.
    void setBandBlock(uint32_t band, Mg2BandBlock* block) { m_bands.at(band).reset(block); }

private:
    friend class Mg2StreamDataDecoder;

    Mg2DataDecoder* m_owner;
    uint32_t m_blockIndex = 0;
    Rectangle m_rectangle;
    std::vector<std::unique_ptr<Mg2BandBlock>> m_bands;
};

class Mg2SubbandHeader {
public:
    Mg2SubbandHeader(int32_t ditherX, int32_t ditherY, uint32_t blockCount)
        : m_ditherX(ditherX), m_ditherY(ditherY), m_blockCount(blockCount)
    {
    }
    virtual ~Mg2SubbandHeader();

    int32_t getDitherX() const { return m_ditherX; }
    int32_t getDitherY() const { return m_ditherY; }
    uint32_t getBlockCount() const { return m_blockCount; }

private:
    int32_t m_ditherX;
    int32_t m_ditherY;
    uint32_t m_blockCount;
};

class Mg2SubbandDescriptor : public Mg2SubbandHeader {
public:
    Mg2SubbandDescriptor(uint32_t offset, int32_t ditherX, int32_t ditherY, uint32_t blockCount)
        : Mg2SubbandHeader(ditherX, ditherY, blockCount), m_offset(offset)
    {
    }
    ~Mg2SubbandDescriptor() override;

    uint32_t getOffset() const { return m_offset; }
    // The cached set of record j, or null.
    Mg2BlockSet* getCachedBlockSet(uint32_t j) const;
    // Takes the set; the cache is created on the first store.
    void storeBlockSet(uint32_t j, Mg2BlockSet* set);

private:
    uint32_t m_offset;
    std::vector<std::unique_ptr<Mg2BlockSet>> m_cache;
};

class Mg2DataDecoder {
public:
    Mg2DataDecoder(const Mg2DataDecoder&) = delete;
    Mg2DataDecoder& operator=(const Mg2DataDecoder&) = delete;
    virtual ~Mg2DataDecoder();

    virtual bool isShared() const { return m_shared; }
    virtual void beginAccess() = 0;
    virtual void endAccess() = 0;
    virtual void lock() { m_mutex.lock(); }
    virtual void unlock() { m_mutex.unlock(); }
    // An iterator over the records of subband i that meet the rectangle.
    virtual RefPtr<Mg2BlockIterator> createIterator(uint32_t subband, const Rectangle& rect) = 0;
    virtual Mg2DataDecoder* clone() const = 0;
    virtual bool getDither() const { return m_dither; }

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getNumLevels() const { return m_numLevels; }
    uint32_t getNumBands() const { return m_numBands; }
    // Major, minor and third byte.
    const std::array<uint8_t, 3>& getVersion() const { return m_version; }
    uint32_t getSubbandCount() const { return uint32_t(m_descriptors.size()); }
    // An index past the last subband throws InvalidArgumentException.
    Mg2SubbandDescriptor* getSubbandDescriptor(uint32_t i) const;

protected:
    explicit Mg2DataDecoder(bool dither) : m_dither(dither) {}

    bool m_dither;
    bool m_shared = false;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_numLevels = 0;
    uint32_t m_numBands = 0;
    std::array<uint8_t, 3> m_version{};
    std::unique_ptr<Mg2BlockSet> m_workingSet;
    std::vector<std::unique_ptr<Mg2SubbandDescriptor>> m_descriptors;

private:
    Mutex m_mutex;
};

class Mg2StreamDataDecoder : public Mg2DataDecoder {
public:
    // Takes a counted reference to the stream, which must be open on a name, seekable,
    // and able to reopen and duplicate itself; reads and checks the header.
    Mg2StreamDataDecoder(CompatStream* stream, bool dither, bool keepOpen, bool cacheBlocks,
                         void* reserved = nullptr);
    ~Mg2StreamDataDecoder() override;

    void beginAccess() override;
    void endAccess() override;
    RefPtr<Mg2BlockIterator> createIterator(uint32_t subband, const Rectangle& rect) override;
    Mg2DataDecoder* clone() const override;

    virtual void* getReserved() const { return m_reserved; }
    virtual RefPtr<CompatStream> getStream() const { return m_stream; }
    virtual const char* getStreamName() const { return m_stream->getName(); }
    virtual const char* getStreamProtocol() const { return m_stream->getProtocol(); }
    virtual bool keepOpen() const { return m_keepOpen; }
    virtual bool cacheBlocks() const { return m_cacheBlocks; }

    // Record j of subband i. Without cached blocks this is the one working set, which
    // the next call overwrites; with them the record is read once and kept.
    Mg2BlockSet* getBlockSet(uint32_t subband, uint32_t record);
    // The code-block size of band 0 in the first record of resolution v's subbands.
    Dimensions getBlockSize(int32_t v);
    uint64_t getStreamLength() const { return m_streamLength; }
    // The records of every subband of an image tile it, and the subbands together hold as
    // many coefficients as the image has pixels. Records that cover less leave the declared
    // size without data, which would be decoded row after row of nothing: throws the
    // marker problem then, before anything is decoded. Reads every record's rectangle.
    void requireRecordsCoverTheImage();

protected:
    // Where record j of subband i starts; both must exist.
    uint64_t recordPosition(uint32_t subband, uint32_t record) const;
    // The rectangle of record j, checked as every record's is.
    Rectangle readRecordRectangle(uint32_t subband, uint32_t record);

private:
    friend class Mg2BandBlock;

    void readHeader();
    void readDescriptor(uint32_t i);
    Mg2BlockSet* newWorkingSet();
    void readBlockSet(uint32_t subband, uint32_t record);
    void readBandBlock(Mg2BandBlock& block, uint32_t offset, const Rectangle& rect);
    void computeCodeBlockLengths(uint32_t subband, uint32_t record, const std::vector<int32_t>& bandOffsets);
    uint32_t findDataAfterRecord(uint32_t subband, uint32_t record);
    void setLength(uint32_t& length, uint32_t offset, uint64_t end) const;
    const uint8_t* readBytes(uint32_t offset, uint32_t count);

    // What one read of code-block data takes from the stream at least.
    static constexpr uint64_t kReadAhead = 64 * 1024;

    RefPtr<CompatStream> m_stream;
    // Stream bytes from m_windowStart on, m_windowSize of them valid.
    std::vector<uint8_t> m_readBuffer;
    uint64_t m_windowStart = 0;
    uint64_t m_windowSize = 0;
    bool m_keepOpen;
    bool m_cacheBlocks;
    void* m_reserved;
    uint64_t m_streamLength = 0;
};

}  // namespace Nimbrel
