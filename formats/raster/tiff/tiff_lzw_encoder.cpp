#include "formats/raster/tiff/tiff_lzw_encoder_p.h"

#include <algorithm>
#include <cstring>

namespace PixaFormats {
namespace {

constexpr int kMinBits = 9;
constexpr int kMaxBits = 12;
constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kLastCode = (1u << kMaxBits) - 1;
// Input bytes between two looks at the compression ratio.
constexpr uint64_t kCheckGap = 10000;

// At most 4094 strings in 16384 slots: searches rarely go past their first slot.
constexpr int kSlotBits = 14;
constexpr uint32_t kSlotCount = 1u << kSlotBits;
constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr int kCodeBits = 12;
constexpr uint32_t kCodeMask = (1u << kCodeBits) - 1;

constexpr uint32_t maxCode(int bits)
{
    return (1u << bits) - 1;
}

inline uint32_t slotOf(uint32_t key)
{
    return (key * 0x9E3779B1u) >> (32 - kSlotBits);
}

// Codes go out most significant bit first. Every put stores the eight bytes ahead of the
// output position (the buffer has room past its end for that) and moves on by the whole
// bytes completed, so that a put of no bits costs no branch.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : m_out(out) {}

    void put(uint32_t code, uint32_t bits)
    {
        m_pending = (m_pending << bits) | (code & ((1u << bits) - 1));
        m_count += bits;
        const uint64_t aligned = (m_pending << (63 - m_count)) << 1;
        const uint64_t bigEndian = __builtin_bswap64(aligned);
        std::memcpy(m_out, &bigEndian, sizeof bigEndian);
        m_out += m_count >> 3;
        m_count &= 7;
        m_written += bits;
    }
    uint8_t* finish()
    {
        if (m_count > 0)
            *m_out++ = uint8_t(m_pending << (8 - m_count));
        return m_out;
    }
    uint64_t bitsWritten() const { return m_written; }
    void restartCount() { m_written = 0; }

private:
    uint8_t* m_out;
    uint64_t m_pending = 0;
    uint32_t m_count = 0;
    uint64_t m_written = 0;
};

// The ratio of bytes in to bits out, in 1/256ths, as libtiff figures it.
uint64_t ratioOf(uint64_t bytesIn, uint64_t bitsOut)
{
    if (bytesIn > 0x007fffff) {
        const uint64_t scaled = bitsOut >> 8;
        return scaled == 0 ? 0x7fffffff : bytesIn / scaled;
    }
    return bitsOut == 0 ? 0x7fffffff : (bytesIn << 8) / bitsOut;
}

}  // namespace

TiffLzwEncoder::TiffLzwEncoder() : m_slots(std::make_unique<uint32_t[]>(kSlotCount)) {}

TiffLzwEncoder::~TiffLzwEncoder() = default;

void TiffLzwEncoder::clearTable()
{
    std::fill(m_slots.get(), m_slots.get() + kSlotCount, kEmpty);
}

void TiffLzwEncoder::encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    // At worst every byte becomes a 12-bit code; then the clear codes, the end code and the
    // bit writer's eight bytes of room.
    out.resize(size + size / 2 + size / 256 + 32);
    BitWriter bits(out.data());
    clearTable();
    uint32_t width = kMinBits;
    uint32_t limit = maxCode(kMinBits);
    uint32_t next = kFirstFree;
    uint64_t checkpoint = kCheckGap;
    uint64_t ratio = 0;
    uint64_t bytesIn = 0;
    // The first code past the width, or the code that fills the table.
    uint32_t edge = limit + 1;

    auto reset = [&] {
        clearTable();
        ratio = 0;
        bytesIn = 0;
        bits.restartCount();
        next = kFirstFree;
        bits.put(kClear, width);
        width = kMinBits;
        limit = maxCode(kMinBits);
    };

    if (size == 0) {
        bits.put(kEnd, width);
        out.resize(size_t(bits.finish() - out.data()));
        return;
    }
    bits.put(kClear, width);
    uint32_t prefix = data[0];
    bytesIn = 1;
    uint32_t* const slots = m_slots.get();
    for (size_t i = 1; i < size; ++i) {
        const uint32_t byte = data[i];
        ++bytesIn;
        const uint32_t key = (prefix << 8) | byte;
        uint32_t at = slotOf(key);
        uint32_t slot = slots[at];
        // Another string in the slot: the next slots, until this one or an empty one.
        while (slot != kEmpty && (slot >> kCodeBits) != key) {
            at = (at + 1) & (kSlotCount - 1);
            slot = slots[at];
        }
        const bool known = slot != kEmpty;
        // A known string grows by the byte; a new one puts out its prefix's code, takes the
        // next free code and starts again from the byte.
        bits.put(prefix, known ? 0 : width);
        slots[at] = known ? slot : (key << kCodeBits) | next;
        prefix = known ? (slot & kCodeMask) : byte;
        next += known ? 0 : 1;
        // Rare, and tested without a branch on whether the string was known.
        if (!((!known) & ((next >= edge) | (bytesIn >= checkpoint))))
            continue;
        if (next == kLastCode - 1) {
            reset();
        } else if (next > limit) {
            ++width;
            limit = maxCode(int(width));
        } else if (bytesIn >= checkpoint) {
            checkpoint = bytesIn + kCheckGap;
            const uint64_t now = ratioOf(bytesIn, bits.bitsWritten());
            if (now <= ratio)
                reset();
            else
                ratio = now;
        }
        edge = std::min(limit + 1, kLastCode - 1);
    }
    // The last prefix, then the end code at the width a reader has reached by then.
    bits.put(prefix, width);
    ++next;
    if (next == kLastCode - 1) {
        bits.put(kClear, width);
        width = kMinBits;
    } else if (next > limit) {
        ++width;
    }
    bits.put(kEnd, width);
    out.resize(size_t(bits.finish() - out.data()));
}

}  // namespace PixaFormats
