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

// One tile's coding: its table, its output and where the codes stand.
class LzwStream {
public:
    LzwStream(uint32_t* slots, std::vector<uint8_t>& out, size_t size) : m_slots(slots), m_out(out), m_bits(nullptr)
    {
        // At worst every byte becomes a 12-bit code; then the clear codes, the end code and
        // the bit writer's eight bytes of room.
        m_out.resize(size + size / 2 + size / 256 + 32);
        m_bits = BitWriter(m_out.data());
        clearTable();
    }

    // The clear code and the first byte.
    void begin(uint32_t byte)
    {
        m_bits.put(kClear, m_width);
        m_prefix = byte;
        m_bytesIn = 1;
        m_begun = true;
    }

    // A known string grows by the byte; a new one puts out its prefix's code, takes the
    // next free code and starts again from the byte. Whether the string was known decides
    // no branch.
    void step(uint32_t byte)
    {
        ++m_bytesIn;
        const uint32_t key = (m_prefix << 8) | byte;
        uint32_t at = slotOf(key);
        uint32_t slot = m_slots[at];
        // Another string in the slot: the next slots, until this one or an empty one.
        while (slot != kEmpty && (slot >> kCodeBits) != key) {
            at = (at + 1) & (kSlotCount - 1);
            slot = m_slots[at];
        }
        const bool known = slot != kEmpty;
        m_bits.put(m_prefix, known ? 0 : m_width);
        m_slots[at] = known ? slot : (key << kCodeBits) | m_next;
        m_prefix = known ? (slot & kCodeMask) : byte;
        m_next += known ? 0 : 1;
        if ((!known) & ((m_next >= m_edge) | (m_bytesIn >= m_checkpoint))) [[unlikely]]
            afterNewCode();
    }

    // The last prefix, then the end code at the width a reader has reached by then.
    void end()
    {
        if (m_begun) {
            m_bits.put(m_prefix, m_width);
            ++m_next;
            if (m_next == kLastCode - 1) {
                m_bits.put(kClear, m_width);
                m_width = kMinBits;
            } else if (m_next > m_limit) {
                ++m_width;
            }
        }
        m_bits.put(kEnd, m_width);
        m_out.resize(size_t(m_bits.finish() - m_out.data()));
    }

private:
    // A full table, a wider code, or a look at the ratio, in libtiff's order.
    __attribute__((noinline)) void afterNewCode()
    {
        if (m_next == kLastCode - 1) {
            reset();
        } else if (m_next > m_limit) {
            ++m_width;
            m_limit = maxCode(int(m_width));
        } else if (m_bytesIn >= m_checkpoint) {
            m_checkpoint = m_bytesIn + kCheckGap;
            const uint64_t now = ratioOf(m_bytesIn, m_bits.bitsWritten());
            if (now <= m_ratio)
                reset();
            else
                m_ratio = now;
        }
        m_edge = std::min(m_limit + 1, kLastCode - 1);
    }
    void reset()
    {
        clearTable();
        m_ratio = 0;
        m_bytesIn = 0;
        m_bits.restartCount();
        m_next = kFirstFree;
        m_bits.put(kClear, m_width);
        m_width = kMinBits;
        m_limit = maxCode(kMinBits);
    }
    void clearTable() { std::fill(m_slots, m_slots + kSlotCount, kEmpty); }

    uint32_t* m_slots;
    std::vector<uint8_t>& m_out;
    BitWriter m_bits;
    uint32_t m_prefix = 0;
    uint32_t m_width = kMinBits;
    uint32_t m_limit = maxCode(kMinBits);
    uint32_t m_next = kFirstFree;
    // The first code past the width, or the code that fills the table.
    uint32_t m_edge = maxCode(kMinBits) + 1;
    uint64_t m_checkpoint = kCheckGap;
    uint64_t m_ratio = 0;
    uint64_t m_bytesIn = 0;  // since the last reset
    bool m_begun = false;
};

}  // namespace

TiffLzwEncoder::TiffLzwEncoder() : m_slots(std::make_unique<uint32_t[]>(kSlotCount)) {}

TiffLzwEncoder::~TiffLzwEncoder() = default;

void TiffLzwEncoder::encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    LzwStream stream(m_slots.get(), out, size);
    if (size > 0)
        stream.begin(data[0]);
    for (size_t i = 1; i < size; ++i)
        stream.step(data[i]);
    stream.end();
}

}  // namespace PixaFormats
