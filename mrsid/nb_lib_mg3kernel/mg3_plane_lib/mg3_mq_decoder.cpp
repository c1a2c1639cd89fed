#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_mq_decoder.h"

namespace Nimbrel {

const Mg3MqState kMg3MqStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

namespace {

const uint8_t kOnes = 0xFF;
const uint8_t kOnesAfterFF = 0x7F;

}  // namespace

Mg3MqDecoder::Mg3MqDecoder() : m_endOfData(&Mg3MqDecoder::supplyOnes)
{
    // The coder's initial states of the subblock contexts: no-neighbour significance
    // starts at 4, run-length at 3, the uniform context at 46, every other at 0.
    for (int context = 0; context < kContexts; ++context) {
        uint8_t state = 0;
        if (context == 0)
            state = 4;
        else if (context == 17)
            state = 3;
        else if (context == 18)
            state = 46;
        m_state[context] = state;
        m_mps[context] = 0;
        m_qe[context] = kMg3MqStates[state].qe;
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
    if (first == 0xFF) {
        m_c = (uint32_t((second & 0x80) ? 0x100 : 0xFF) << 7) | (second & 0x7F);
        nextByte();
        m_byte = *m_segment;
        m_mask = 0x80;
    } else {
        m_c = (uint32_t(first) << 7) | (second >> 1);
        m_byte = second;
        m_mask = 0x01;
    }
    m_a = 0x8000;
    m_previousWasFF = m_byte == 0xFF;
}

void Mg3MqDecoder::fetch()
{
    m_mask = 0x80;
    nextByte();
    m_byte = *m_segment;
    if (m_previousWasFF) {
        // The byte after a 0xFF carries a carry in its top bit.
        m_c += m_byte >> 7;
        m_mask = 0x40;
    }
    m_previousWasFF = m_byte == 0xFF;
}

}  // namespace Nimbrel
