// The MQ decoder of coded subblock planes: a published test sequence, a byte-wise
// reference decoder written from the coder's standard procedures, the segment ends, the
// forge's encoder read back, and every transition of the published state table driven
// through that encoder. The encoder and the reference decoder take their states from the
// published table typed apart from the decoder's.

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_mq_decoder.h"
#include "tests/support/mrsid/mg3_plane_forge.h"
#include "tests/support/mrsid/mq_coder_states.h"

#include <gtest/gtest.h>

#include <array>
#include <queue>
#include <random>
#include <utility>
#include <vector>

using namespace Nimbrel;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kSequence = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                         0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                         0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
const Bytes kDecisions = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                          0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                          0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};

int decisionBit(std::size_t index)
{
    return (kDecisions[index / 8] >> (7 - index % 8)) & 1;
}

// The coder's decoder as its standard gives it: a 32-bit C whose upper half meets Qe, a
// bit counter, byte input with marker detection, and 0xFF fed once the data run out. With
// `markers` off every byte after a 0xFF is data, as in a length-delimited segment.
class ReferenceDecoder {
public:
    ReferenceDecoder(const Bytes& data, bool markers) : m_data(data), m_markers(markers)
    {
        for (int context = 0; context < 19; ++context) {
            m_state[context] = context == 0 ? 4 : context == 17 ? 3 : context == 18 ? 46 : 0;
            m_mps[context] = 0;
        }
        m_c = uint32_t(byteAt(0)) << 16;
        byteIn();
        m_c <<= 7;
        m_ct -= 7;
        m_a = 0x8000;
    }

    int decode(int context)
    {
        const PixaTest::MqCoderState& state = PixaTest::kMqCoderStates[m_state[context]];
        const uint32_t qe = state.qe;
        int decision;
        m_a -= qe;
        if ((m_c >> 16) < qe) {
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
            renormalise();
        } else {
            m_c -= qe << 16;
            if ((m_a & 0x8000) == 0) {
                if (m_a < qe) {
                    decision = 1 - m_mps[context];
                    if (state.switchMps)
                        m_mps[context] = uint8_t(1 - m_mps[context]);
                    m_state[context] = state.nextLps;
                } else {
                    decision = m_mps[context];
                    m_state[context] = state.nextMps;
                }
                renormalise();
            } else {
                decision = m_mps[context];
            }
        }
        return decision;
    }

private:
    uint8_t byteAt(std::size_t index) const { return index < m_data.size() ? m_data[index] : 0xFF; }
    void byteIn()
    {
        if (byteAt(m_bp) == 0xFF) {
            if (m_bp >= m_data.size() || (m_markers && byteAt(m_bp + 1) > 0x8F)) {
                m_c += 0xFF00;
                m_ct = 8;
            } else {
                ++m_bp;
                m_c += uint32_t(byteAt(m_bp)) << 9;
                m_ct = 7;
            }
        } else {
            ++m_bp;
            m_c += uint32_t(byteAt(m_bp)) << 8;
            m_ct = 8;
        }
    }
    void renormalise()
    {
        do {
            if (m_ct == 0)
                byteIn();
            m_a <<= 1;
            m_c <<= 1;
            --m_ct;
        } while ((m_a & 0x8000) == 0);
    }

    const Bytes& m_data;
    bool m_markers;
    std::size_t m_bp = 0;
    uint32_t m_a = 0;
    uint32_t m_c = 0;
    int m_ct = 0;
    uint8_t m_state[19];
    uint8_t m_mps[19];
};

std::vector<int> decodeAll(const uint8_t* data, uint32_t length, const std::vector<int>& contexts)
{
    Mg3MqDecoder decoder;
    decoder.start(data, length);
    std::vector<int> decisions;
    for (const int context : contexts)
        decisions.push_back(decoder.decode(context));
    return decisions;
}

std::vector<int> referenceAll(const Bytes& data, bool markers, const std::vector<int>& contexts)
{
    ReferenceDecoder decoder(data, markers);
    std::vector<int> decisions;
    for (const int context : contexts)
        decisions.push_back(decoder.decode(context));
    return decisions;
}

std::vector<int> randomContexts(std::mt19937& random, std::size_t count)
{
    std::vector<int> contexts(count);
    for (int& context : contexts)
        context = int(random() % 19);
    return contexts;
}

}  // namespace

TEST(Mg3MqDecoder, DecodesThePublishedTestSequence)
{
    Mg3MqDecoder decoder;
    decoder.start(kSequence.data(), uint32_t(kSequence.size()));
    for (std::size_t index = 0; index < 256; ++index)
        ASSERT_EQ(decoder.decode(1), decisionBit(index)) << "decision " << index;
}

TEST(Mg3MqDecoder, TheForgeEncoderCodesTheTestSequence)
{
    // The published bytes end in a marker of their own format; the coder's standard
    // termination ends differently, so the bytes before it must agree.
    PixaTest::MqEncoder encoder;
    for (std::size_t index = 0; index < 256; ++index)
        encoder.encode(1, decisionBit(index));
    const Bytes coded = encoder.finish();
    ASSERT_GE(coded.size(), 26u);
    EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 26), Bytes(kSequence.begin(), kSequence.begin() + 26));
    Mg3MqDecoder decoder;
    decoder.start(coded.data(), uint32_t(coded.size()));
    for (std::size_t index = 0; index < 256; ++index)
        ASSERT_EQ(decoder.decode(1), decisionBit(index)) << "decision " << index;
}

TEST(Mg3MqDecoder, AgreesWithTheStandardDecoderOnEncodedAndArbitrarySegments)
{
    std::mt19937 random(57);
    for (int round = 0; round < 300; ++round) {
        const std::vector<int> contexts = randomContexts(random, 40 + random() % 600);
        Bytes segment;
        if (round % 2 == 0) {
            // What an encoder makes, with skewed decisions so that contexts adapt.
            PixaTest::MqEncoder encoder;
            const unsigned skew = 1 + random() % 8;
            for (const int context : contexts)
                encoder.encode(context, random() % 10 < skew ? 1 : 0);
            segment = encoder.finish();
        } else {
            // Any bytes, read past their end; a 0xFF is followed by data below 0x90, which
            // both decoders read the same way.
            segment.resize(random() % 24);
            for (std::size_t i = 0; i < segment.size(); ++i)
                segment[i] = (i > 0 && segment[i - 1] == 0xFF) ? uint8_t(random() % 0x90) : uint8_t(random());
        }
        if (segment.empty())
            continue;
        ASSERT_EQ(decodeAll(segment.data(), uint32_t(segment.size()), contexts),
                  referenceAll(segment, true, contexts))
            << "round " << round;
    }
}

TEST(Mg3MqDecoder, SegmentEnds)
{
    std::mt19937 random(5);
    const std::vector<int> contexts = randomContexts(random, 400);
    // One byte 0x00, then the 1-bits the standard decoder reads past the end.
    const Bytes zero = {0x00};
    EXPECT_EQ(decodeAll(zero.data(), 1, contexts), referenceAll(zero, true, contexts));
    // The same run spelled out: 0xFF, 0x7F, 0xFF, ... with the stuffing of each 0xFF.
    Bytes spelled = {0x00};
    for (int i = 0; i < 200; ++i)
        spelled.push_back(i % 2 == 0 ? 0xFF : 0x7F);
    EXPECT_EQ(decodeAll(zero.data(), 1, contexts),
              decodeAll(spelled.data(), uint32_t(spelled.size()), contexts));

    // A segment ending in 0xFF goes on with 0x7F, 0xFF, 0x7F, ...
    const Bytes endsInFF = {0x12, 0xFF};
    Bytes endsInFFSpelled = endsInFF;
    for (int i = 0; i < 200; ++i)
        endsInFFSpelled.push_back(i % 2 == 0 ? 0x7F : 0xFF);
    EXPECT_EQ(decodeAll(endsInFF.data(), 2, contexts),
              decodeAll(endsInFFSpelled.data(), uint32_t(endsInFFSpelled.size()), contexts));
    EXPECT_EQ(decodeAll(endsInFF.data(), 2, contexts), referenceAll(endsInFF, true, contexts));

    // A zero-length segment reads as 0xFF and what follows it; its pointer is never read.
    Bytes ones = {0xFF};
    for (int i = 0; i < 200; ++i)
        ones.push_back(i % 2 == 0 ? 0x7F : 0xFF);
    EXPECT_EQ(decodeAll(nullptr, 0, contexts), decodeAll(ones.data(), uint32_t(ones.size()), contexts));
}

TEST(Mg3MqDecoder, AByteOf0x90OrMoreAfter0xFFIsData)
{
    std::mt19937 random(90);
    const std::vector<int> contexts = randomContexts(random, 300);
    for (const uint8_t after : {0x90, 0xAC, 0xFF}) {
        const Bytes segment = {0x31, 0xFF, after, 0x5A, 0xC3};
        const std::vector<int> decisions = decodeAll(segment.data(), uint32_t(segment.size()), contexts);
        EXPECT_EQ(decisions, referenceAll(segment, false, contexts)) << int(after);
        // Read as a marker, the rest of the segment would be lost.
        if (after != 0xFF) {
            EXPECT_NE(decisions, referenceAll(segment, true, contexts)) << int(after);
        }
    }
}

TEST(Mg3MqDecoder, ContextsStartAfreshOnlyWithANewDecoder)
{
    const std::vector<int> contexts(200, 1);
    EXPECT_EQ(decodeAll(kSequence.data(), 30, contexts), decodeAll(kSequence.data(), 30, contexts));
    Mg3MqDecoder decoder;
    std::vector<int> first;
    std::vector<int> second;
    decoder.start(kSequence.data(), 30);
    for (const int context : contexts)
        first.push_back(decoder.decode(context));
    decoder.clearSegment();
    decoder.start(kSequence.data(), 30);
    for (const int context : contexts)
        second.push_back(decoder.decode(context));
    EXPECT_NE(first, second);
    EXPECT_EQ(Mg3MqDecoder().stateOf(0), 4);
    EXPECT_EQ(Mg3MqDecoder().stateOf(17), 3);
    EXPECT_EQ(Mg3MqDecoder().stateOf(18), 46);
}

namespace {

using PixaTest::kMqCoderStateCount;
using PixaTest::kMqCoderStates;

// Which transitions of the state table a decision sequence has taken: [state][0] after an
// MPS renormalisation, [state][1] after an LPS.
using Coverage = std::array<std::array<bool, 2>, kMqCoderStateCount>;

// The first move (0 MPS, 1 LPS) on a shortest way from state to a state with a transition
// not yet taken; -1 when none is reachable.
int nextMove(int state, const Coverage& taken)
{
    std::array<int, kMqCoderStateCount> firstMove;
    firstMove.fill(-2);
    std::queue<int> queue;
    firstMove[size_t(state)] = -1;
    queue.push(state);
    while (!queue.empty()) {
        const int s = queue.front();
        queue.pop();
        for (int move = 1; move >= 0; --move)
            if (!taken[size_t(s)][size_t(move)])
                return s == state ? move : firstMove[size_t(s)];
        for (int move = 0; move < 2; ++move) {
            const int t = move == 0 ? kMqCoderStates[s].nextMps : kMqCoderStates[s].nextLps;
            if (firstMove[size_t(t)] == -2) {
                firstMove[size_t(t)] = s == state ? move : firstMove[size_t(s)];
                queue.push(t);
            }
        }
    }
    return -1;
}

}  // namespace

// Decisions steered, context by context, to every state's MPS and LPS transition (states
// 0 to 13 are left for good once passed, so each context takes another way through them);
// the decoder must follow every step to read the decisions back.
TEST(Mg3MqDecoder, FollowsEveryTransitionOfThePublishedStateTable)
{
    PixaTest::MqEncoder encoder;
    Coverage taken{};
    std::vector<int> contexts;
    std::vector<int> decisions;
    std::mt19937 random(3);
    const auto code = [&](int context, int decision) {
        encoder.encode(context, decision);
        contexts.push_back(context);
        decisions.push_back(decision);
    };
    for (int context = 0; context < 19; ++context)
        for (int move; (move = nextMove(encoder.stateOf(context), taken)) >= 0;) {
            const int state = encoder.stateOf(context);
            const int mps = encoder.mpsOf(context);
            if (move == 1) {
                code(context, 1 - mps);
            } else {
                // MPSs until the interval renormalises: the state moves on, or, where it
                // stays, as many as the interval can hold.
                const int most = 0x10000 / kMqCoderStates[state].qe + 1;
                for (int n = 0; n < most && encoder.stateOf(context) == state; ++n)
                    code(context, mps);
            }
            taken[size_t(state)][size_t(move)] = true;
            // Decisions of the contexts already steered in between, as a subblock
            // interleaves its contexts.
            if (context > 0 && random() % 4 == 0)
                code(int(random() % uint32_t(context)), int(random() % 2));
        }
    for (int state = 0; state < kMqCoderStateCount; ++state)
        EXPECT_TRUE(taken[size_t(state)][0] && taken[size_t(state)][1]) << "state " << state;
    const Bytes segment = encoder.finish();
    const std::vector<int> decoded = decodeAll(segment.data(), uint32_t(segment.size()), contexts);
    ASSERT_EQ(decoded.size(), decisions.size());
    for (size_t i = 0; i < decisions.size(); ++i)
        ASSERT_EQ(decoded[i], decisions[i]) << "decision " << i << " of " << decisions.size() << ", context "
                                            << contexts[i];
}
