#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_mq_decoder.h"

#include <bit>
#include <cstring>

namespace Nimbrel {

// Qe, next state after an MPS, after an LPS, and whether an LPS switches the MPS.
#define MG3_MQ_STATES(STATE)                                                                                 \
    STATE(0x5601, 1, 1, 1) STATE(0x3401, 2, 6, 0) STATE(0x1801, 3, 9, 0) STATE(0x0AC1, 4, 12, 0)            \
    STATE(0x0521, 5, 29, 0) STATE(0x0221, 38, 33, 0) STATE(0x5601, 7, 6, 1) STATE(0x5401, 8, 14, 0)         \
    STATE(0x4801, 9, 14, 0) STATE(0x3801, 10, 14, 0) STATE(0x3001, 11, 17, 0) STATE(0x2401, 12, 18, 0)      \
    STATE(0x1C01, 13, 20, 0) STATE(0x1601, 29, 21, 0) STATE(0x5601, 15, 14, 1) STATE(0x5401, 16, 14, 0)     \
    STATE(0x5101, 17, 15, 0) STATE(0x4801, 18, 16, 0) STATE(0x3801, 19, 17, 0) STATE(0x3401, 20, 18, 0)     \
    STATE(0x3001, 21, 19, 0) STATE(0x2801, 22, 19, 0) STATE(0x2401, 23, 20, 0) STATE(0x2201, 24, 21, 0)     \
    STATE(0x1C01, 25, 22, 0) STATE(0x1801, 26, 23, 0) STATE(0x1601, 27, 24, 0) STATE(0x1401, 28, 25, 0)     \
    STATE(0x1201, 29, 26, 0) STATE(0x1101, 30, 27, 0) STATE(0x0AC1, 31, 28, 0) STATE(0x09C1, 32, 29, 0)     \
    STATE(0x08A1, 33, 30, 0) STATE(0x0521, 34, 31, 0) STATE(0x0441, 35, 32, 0) STATE(0x02A1, 36, 33, 0)     \
    STATE(0x0221, 37, 34, 0) STATE(0x0141, 38, 35, 0) STATE(0x0111, 39, 36, 0) STATE(0x0085, 40, 37, 0)     \
    STATE(0x0049, 41, 38, 0) STATE(0x0025, 42, 39, 0) STATE(0x0015, 43, 40, 0) STATE(0x0009, 44, 41, 0)     \
    STATE(0x0005, 45, 42, 0) STATE(0x0001, 45, 43, 0) STATE(0x5601, 46, 46, 0)

#define MG3_MQ_PLAIN(qe, nextMps, nextLps, switchMps) {qe, nextMps, nextLps, switchMps},
const Mg3MqState kMg3MqStates[47] = {MG3_MQ_STATES(MG3_MQ_PLAIN)};

// Each state twice, with MPS 0 and with MPS 1.
#define MG3_MQ_WITH_MPS(qe, nextMps, nextLps, switchMps)                                                    \
    {qe, 0, &kMg3MqContextStates[2 * (nextMps)], &kMg3MqContextStates[2 * (nextLps) + (switchMps)]},         \
        {qe, 1, &kMg3MqContextStates[2 * (nextMps) + 1], &kMg3MqContextStates[2 * (nextLps) + (1 ^ (switchMps))]},
const Mg3MqContextState kMg3MqContextStates[2 * 47] = {MG3_MQ_STATES(MG3_MQ_WITH_MPS)};

#undef MG3_MQ_WITH_MPS
#undef MG3_MQ_PLAIN
#undef MG3_MQ_STATES

namespace {

const uint8_t kOnes = 0xFF;

// The four bytes as a big-endian number.
uint32_t bigEndianWord(uint32_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap32(word);
    return word;
}
const uint8_t kOnesAfterFF = 0x7F;

}  // namespace

Mg3MqDecoder::Mg3MqDecoder() : m_endOfData(&Mg3MqDecoder::supplyOnes)
{
    // The coder's initial states of the subblock contexts: no-neighbour significance
    // starts at 4, run-length at 3, the uniform context at 46, every other at 0; every MPS
    // is 0.
    for (int context = 0; context < kContexts; ++context) {
        int state = 0;
        if (context == 0)
            state = 4;
        else if (context == 17)
            state = 3;
        else if (context == 18)
            state = 46;
        m_contexts[context] = &kMg3MqContextStates[2 * state];
    }
}

Mg3MqDecoder::~Mg3MqDecoder() = default;

void Mg3MqDecoder::supplyOnes(const uint8_t** segment, uint32_t* length)
{
    // An empty segment has no last byte to look at, and its pointer may be null.
    const bool afterFF = *length != 0 && *segment != nullptr && **segment == 0xFF;
    *segment = afterFF ? &kOnesAfterFF : &kOnes;
    *length = 1;
}

void Mg3MqDecoder::nextByte()
{
    if (m_segment == m_end) {
        m_endOfData(&m_segment, &m_length);
        m_end = m_segment + m_length - 1;
    } else {
        ++m_segment;
    }
}

void Mg3MqDecoder::initDecoder()
{
    if (m_length == 0)
        m_endOfData(&m_segment, &m_length);
    const uint8_t first = *m_segment;
    m_end = m_segment + m_length - 1;
    nextByte();
    const uint8_t second = *m_segment;
    uint64_t c;
    int32_t ahead;
    uint8_t last;
    if (first == 0xFF) {
        // The second byte's top bit is a carry into the first; the third byte is read
        // whole.
        c = ((uint64_t(first) << 7) + second) << 32;
        nextByte();
        last = *m_segment;
        c |= uint64_t(last) << 24;
        ahead = 8;
    } else {
        // The second byte's last bit is still to come.
        c = ((uint64_t(first) << 7) | (second >> 1)) << 32 | uint64_t(second & 1) << 31;
        last = second;
        ahead = 1;
    }
    m_previousWasFF = last == 0xFF;
    const Shifted read = readAhead(c, ahead);
    m_registers.c = read.c;
    m_registers.ahead = read.ahead;
    m_registers.a = 0x8000;
}

Mg3MqDecoder::Shifted Mg3MqDecoder::readAhead(uint64_t c, int32_t ahead)
{
    // The bytes the loop below would read, in one read when four more lie in the segment
    // and none but the last of those taken is a 0xFF (that one may be: nothing is read
    // after it).
    if (ahead <= 24 && !m_previousWasFF && m_end - m_segment >= 4) {
        const int32_t count = (24 - ahead) / 8 + 1;
        uint32_t word;
        std::memcpy(&word, m_segment + 1, 4);
        word = bigEndianWord(word);
        // A set top bit for a 0xFF byte, and maybe for bytes before one.
        const uint32_t ones = ~word;
        const uint32_t marked = (ones - 0x01010101u) & ~ones & 0x80808080u;
        if ((marked & (0x80808000u << (8 * (4 - count)))) == 0) {
            const uint32_t bytes = word >> (32 - 8 * count);
            c |= uint64_t(bytes) << (32 - ahead - 8 * count);
            ahead += 8 * count;
            m_segment += count;
            m_previousWasFF = (bytes & 0xFF) == 0xFF;
            return {c, ahead};
        }
    }
    // The bits after a 0xFF wait until the 0xFF's own bits are all taken in (shiftIn).
    while (ahead <= 24 && !m_previousWasFF) {
        nextByte();
        const uint8_t byte = *m_segment;
        c |= uint64_t(byte) << (24 - ahead);
        ahead += 8;
        m_previousWasFF = byte == 0xFF;
    }
    return {c, ahead};
}

Mg3MqDecoder::Shifted Mg3MqDecoder::shiftIn(uint64_t c, int32_t ahead, int32_t shift)
{
    for (;;) {
        if (shift < ahead)
            return {c << shift, ahead - shift};
        c <<= ahead;
        shift -= ahead;
        ahead = 0;
        if (m_previousWasFF) {
            // The last bit of the 0xFF is in: the next byte's top bit is the carry into
            // it, and the decisions after this shift must see it; its other seven bits
            // follow.
            nextByte();
            const uint8_t byte = *m_segment;
            c += uint64_t(byte) << 25;
            ahead = 7;
            m_previousWasFF = byte == 0xFF;
        }
        const Shifted read = readAhead(c, ahead);
        c = read.c;
        ahead = read.ahead;
    }
}

}  // namespace Nimbrel
