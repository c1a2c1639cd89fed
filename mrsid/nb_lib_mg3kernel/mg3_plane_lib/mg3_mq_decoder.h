#pragma once
// The binary arithmetic decoder of coded subblock planes: the MQ coder's adaptive
// probability machine over a length-delimited segment. Every byte of a segment is data;
// past its end the decoder reads an endless run of 1-bits, so it never touches memory
// outside the segment whatever the bytes hold.
//
// The code register reads a few bytes ahead of the bits it has taken in, so that taking
// bits in is one shift rather than a loop per byte. It never reads past a 0xFF before the
// 0xFF's last bit is in: the byte after it carries a carry into the 0xFF, which the
// decisions must see exactly when that last bit arrives and not before.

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

// A probability state together with the MPS of the context that is in it: each context
// points at one, so that a decision reads Qe, the MPS and both ways on from one place.
struct Mg3MqContextState {
    uint32_t qe;
    uint32_t mps;
    const Mg3MqContextState* nextMps;
    const Mg3MqContextState* nextLps;
};

// State s with MPS m is entry 2s + m.
extern const Mg3MqContextState kMg3MqContextStates[2 * 47];

// The interval and code registers. The high 32 bits of `c` are the code register of the
// coder's description (it grows by one bit per shift and wraps at 32 bits); below them
// `ahead` bits wait that have been read but not yet taken in.
struct Mg3MqRegisters {
    uint64_t c = 0;
    uint32_t a = 0;
    int32_t ahead = 0;
};

class Mg3MqDecoder {
public:
    static constexpr int kContexts = 19;
    // Points the segment pointer at a further run of bytes and sets its length.
    using EndOfDataHandler = void (*)(const uint8_t** segment, uint32_t* length);
    using Context = const Mg3MqContextState*;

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

    int decode(int context) { return decide(m_registers, m_contexts[context]); }

    // The decision loop of a caller that keeps the registers and the contexts in its own
    // variables for a whole plane: take them, decide with them, give them back.
    Mg3MqRegisters registers() const { return m_registers; }
    void setRegisters(const Mg3MqRegisters& registers) { m_registers = registers; }
    Context* contexts() { return m_contexts; }

    // One decision in the given context, which moves on to its next state. Written as
    // selections rather than branches: in a plane's lower bits the decisions are close to
    // a coin's, and a mispredicted branch costs more than working out both ways.
    int decide(Mg3MqRegisters& r, Context& context)
    {
        const Mg3MqContextState* state = context;
        const uint32_t qe = state->qe;
        const uint32_t rest = r.a - qe;
        // The code register below Qe lies in the LPS sub-interval. Either way the
        // decision is the MPS unless the smaller sub-interval got the larger share
        // (the conditional exchange).
        const bool lower = uint32_t(r.c >> 32) < qe;
        const bool exchanged = rest < qe;
        const uint32_t decision = state->mps ^ uint32_t(lower != exchanged);
        const uint32_t a = lower ? qe : rest;
        // A mask, not a selection: compilers tend to make a branch of this one.
        r.c -= (uint64_t(qe) << 32) & (uint64_t(lower) - 1);
        // Only a renormalisation moves the context on.
        const Mg3MqContextState* moved = decision == state->mps ? state->nextMps : state->nextLps;
        context = a < 0x8000 ? moved : state;
        // A is never 0 here (Qe >= 1, and A - Qe > 0x2000), so no test for it.
        const int shift = __builtin_clz(a) - 16;
        r.a = a << shift;
        takeIn(r, shift);
        return int(decision);
    }

    // Several MPS decisions in one context at once, as long as each would leave the
    // interval at or above 0x8000 and inside the MPS sub-interval: what `decide` would do
    // for each of them. Takes at most `most`; returns how many it took.
    static uint32_t takeMpsRun(Mg3MqRegisters& r, uint32_t qe, uint32_t most)
    {
        const uint32_t window = uint32_t(r.c >> 32);
        // The n-th such decision needs window >= n * qe and a - n * qe >= 0x8000.
        if (r.a < 0x8000 + qe || window < qe)
            return 0;
        uint32_t byInterval = (r.a - 0x8000) / qe;
        uint32_t byCode = window / qe;
        uint32_t taken = byInterval < byCode ? byInterval : byCode;
        taken = taken < most ? taken : most;
        r.a -= taken * qe;
        r.c -= uint64_t(taken * qe) << 32;
        return taken;
    }

    // The built-in handler: one byte, 0x7F after a 0xFF and 0xFF otherwise, so that the
    // decoder goes on reading 1-bits with the coder's bit stuffing.
    static void supplyOnes(const uint8_t** segment, uint32_t* length);
    void setEndOfDataHandler(EndOfDataHandler handler) { m_endOfData = handler; }

    uint8_t stateOf(int context) const { return uint8_t((m_contexts[context] - kMg3MqContextStates) / 2); }
    uint8_t mpsOf(int context) const { return uint8_t(m_contexts[context]->mps); }

private:
    struct Shifted {
        uint64_t c;
        int32_t ahead;
    };

    // Takes `shift` bits into C.
    void takeIn(Mg3MqRegisters& r, int shift)
    {
        // Taking in the last bit read ahead goes the slow way: it may be a 0xFF's last.
        if (r.ahead > shift) {
            r.c <<= shift;
            r.ahead -= shift;
        } else {
            const Shifted shifted = shiftIn(r.c, r.ahead, shift);
            r.c = shifted.c;
            r.ahead = shifted.ahead;
        }
    }
    // Takes `shift` bits into C when no more are read ahead, reading further bytes.
    Shifted shiftIn(uint64_t c, int32_t ahead, int32_t shift);
    // Reads bytes ahead while there is room and the last one read is not 0xFF.
    Shifted readAhead(uint64_t c, int32_t ahead);
    void nextByte();

    Mg3MqRegisters m_registers;
    uint8_t m_previousWasFF = 0;
    EndOfDataHandler m_endOfData;
    uint32_t m_length = 0;
    const uint8_t* m_segment = nullptr;
    const uint8_t* m_end = nullptr;
    Context m_contexts[kContexts];
};

}  // namespace Nimbrel
