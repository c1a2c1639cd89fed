#pragma once
// The binary arithmetic decoder of coded subblock planes: the MQ coder's adaptive
// probability machine, fed one bit at a time from a length-delimited segment. Every byte
// of a segment is data; past its end the decoder reads an endless run of 1-bits, so it
// never touches memory outside the segment whatever the bytes hold.

#include <bit>
#include <cstdint>

namespace Nimbrel {

struct Mg3MqState {
    uint16_t qe;
    uint8_t nextMps;
    uint8_t nextLps;
    uint8_t switchMps;
};

// The 47 probability states of the MQ coder.
extern const Mg3MqState kMg3MqStates[47];

class Mg3MqDecoder {
public:
    static constexpr int kContexts = 19;
    // Points the segment pointer at a further run of bytes and sets its length.
    using EndOfDataHandler = void (*)(const uint8_t** segment, uint32_t* length);

    Mg3MqDecoder();
    Mg3MqDecoder(const Mg3MqDecoder&) = delete;
    Mg3MqDecoder& operator=(const Mg3MqDecoder&) = delete;
    virtual ~Mg3MqDecoder();

    // Starts on a new segment; the contexts keep what they learnt.
    void start(const uint8_t* segment, uint32_t length)
    {
        m_segment = segment;
        m_length = length;
        m_end = segment + length;
        initDecoder();
    }
    void initDecoder();
    // Drops every reference to the segment's bytes.
    void clearSegment()
    {
        m_segment = nullptr;
        m_end = nullptr;
        m_length = 0;
    }

    int decode(int context)
    {
        uint32_t qe = m_qe[context];
        m_a -= qe;
        int decision;
        const Mg3MqState& state = kMg3MqStates[m_state[context]];
        if (m_c >= qe) {
            m_c -= qe;
            if (m_a >= 0x8000)
                return m_mps[context];
            if (m_a < qe) {
                decision = 1 - m_mps[context];
                if (state.switchMps)
                    m_mps[context] = uint8_t(1 - m_mps[context]);
                m_state[context] = state.nextLps;
            } else {
                decision = m_mps[context];
                m_state[context] = state.nextMps;
            }
        } else {
            if (m_a < qe) {
                decision = m_mps[context];
                m_state[context] = state.nextMps;
            } else {
                decision = 1 - m_mps[context];
                if (state.switchMps)
                    m_mps[context] = uint8_t(1 - m_mps[context]);
                m_state[context] = state.nextLps;
            }
            m_a = qe;
        }
        m_qe[context] = kMg3MqStates[m_state[context]].qe;
        renormalise();
        return decision;
    }

    // The built-in handler: one byte, 0x7F after a 0xFF and 0xFF otherwise, so that the
    // decoder goes on reading 1-bits with the coder's bit stuffing.
    static void supplyOnes(const uint8_t** segment, uint32_t* length);
    void setEndOfDataHandler(EndOfDataHandler handler) { m_endOfData = handler; }

    uint8_t stateOf(int context) const { return m_state[context]; }
    uint8_t mpsOf(int context) const { return m_mps[context]; }

private:
    void nextByte();
    // Shifts A back to at least 0x8000 and takes as many bits into C, the current byte's
    // remaining bits at a time rather than one by one.
    void renormalise()
    {
        if (m_a >= 0x8000)
            return;
        int shift = std::countl_zero(m_a) - 16;
        m_a <<= shift;
        while (shift > 0) {
            const int remaining = std::bit_width(m_mask);
            const int taken = shift < remaining ? shift : remaining;
            const uint32_t bits = (uint32_t(m_byte) & ((uint32_t(m_mask) << 1) - 1)) >> (remaining - taken);
            m_c = (m_c << taken) | bits;
            m_mask = uint8_t(m_mask >> taken);
            shift -= taken;
            if (m_mask == 0)
                fetch();
        }
    }
    void fetch();

    uint32_t m_a = 0;
    uint32_t m_c = 0;
    uint8_t m_previousWasFF = 0;
    uint8_t m_mask = 0;
    EndOfDataHandler m_endOfData;
    uint32_t m_length = 0;
    const uint8_t* m_segment = nullptr;
    const uint8_t* m_end = nullptr;
    uint8_t m_byte = 0;
    uint16_t m_qe[kContexts];
    uint8_t m_state[kContexts];
    uint8_t m_mps[kContexts];
};

}  // namespace Nimbrel
