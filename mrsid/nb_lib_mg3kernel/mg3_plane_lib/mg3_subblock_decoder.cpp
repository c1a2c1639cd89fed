#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_decoder.h"

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_mq_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_contexts.h"

#include <algorithm>

namespace Nimbrel {

using namespace Mg3Neighbour;

namespace {

constexpr uint8_t kMaxPlanes = 32;
// Components walked together at most: three keep the decisions of a colour image side
// by side.
constexpr uint16_t kMaxGroup = 3;

// Plain bits, most significant first; bits past the end read as 0.
class RawBits {
public:
    RawBits(const uint8_t* data, uint32_t length) : m_data(data), m_length(length) {}
    uint32_t next()
    {
        if (m_byte >= m_length)
            return 0;
        const uint32_t bit = (m_data[m_byte] >> (7 - m_bit)) & 1;
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_byte;
        }
        return bit;
    }

private:
    const uint8_t* m_data;
    uint32_t m_length;
    uint32_t m_byte = 0;
    uint32_t m_bit = 0;
};

// Inlined also where two walks share one loop, which would otherwise call it.
[[gnu::always_inline]] inline void markSignificant(uint32_t* state, std::ptrdiff_t stride, bool negative,
                                                   bool diagonals)
{
    state[0] |= kSignificant;
    state[-1] |= kRight;
    state[1] |= kLeft;
    state[-stride] |= kBelow;
    state[stride] |= kAbove;
    if (diagonals) {
        state[-stride - 1] |= kBelowRight;
        state[-stride + 1] |= kBelowLeft;
        state[stride - 1] |= kAboveRight;
        state[stride + 1] |= kAboveLeft;
    }
    if (!negative) {
        state[-1] |= kRightPositive;
        state[1] |= kLeftPositive;
        state[-stride] |= kBelowPositive;
        state[stride] |= kAbovePositive;
    }
}

}  // namespace

Mg3SubblockDecoderBase::Mg3SubblockDecoderBase(const Mg3SubblockGeometry& geometry,
                                               uint16_t components)
    : m_subband(geometry.subband), m_subblock(geometry.subblock), m_width(geometry.width),
      m_height(geometry.height), m_components(components),
      m_coded(geometry.codedRectangle()), m_first(components, 31), m_last(components, 0),
      m_destination(components, nullptr),
      m_states(std::size_t(geometry.height + 4) * (geometry.width + 4) * components, 0),
      m_stateStride(uint32_t(geometry.width) + 4),
      m_zeroCoding(mg3ZeroCodingTable(geometry.subband)),
      m_planeContexts(mg3PlaneContextTable(geometry.subband))
{
}

Mg3SubblockDecoderBase::~Mg3SubblockDecoderBase() = default;

int32_t Mg3SubblockDecoderBase::readPlanes(Mg3PlaneStoreClient& store, Mg3PlaneSet& planes) const
{
    // Keys at or beyond the image's plane count are not valid: never ask for them.
    const uint8_t limit = std::min(planes.planeCount(), kMaxPlanes);
    for (uint16_t component = 0; component < m_components; ++component) {
        int32_t first = -1;
        int32_t last = -1;
        for (uint8_t plane = 0; plane < limit; ++plane) {
            bool present = false;
            const Mg3PlaneKey key{m_subblock, component, m_subband, plane};
            if (const int32_t status = store.hasPlane(present, key); status != 0)
                return status;
            if (present) {
                if (first < 0)
                    first = plane;
                last = plane;
            } else if (first >= 0) {
                break;
            }
        }
        auto list = std::make_unique<Mg3PlaneList>(kMaxPlanes);
        Mg3PlaneList& entries = *list;
        planes.set(component, std::move(list));
        for (int32_t plane = 0; plane <= last; ++plane) {
            Mg3PlaneRecord record;
            if (plane >= first) {
                const Mg3PlaneKey key{m_subblock, component, m_subband, uint8_t(plane)};
                if (const int32_t status = store.readPlane(key, record); status != 0)
                    return status;
            }
            bool take = true;
            entries.append(uint8_t(plane), record, take);
        }
    }
    return 0;
}

void Mg3SubblockDecoderBase::rewind(uint16_t component)
{
    m_component = component;
}

void Mg3SubblockDecoderBase::nextComponent()
{
    ++m_component;
    if (m_component >= m_components)
        return;
    m_plane = *std::min_element(m_first.begin(), m_first.end());
    m_mask = m_plane < 32 ? 0x80000000u >> m_plane : 0;
    rewind(m_component);
}

Mg3SubblockDecoder::Mg3SubblockDecoder(const Mg3SubblockGeometry& geometry, const uint16_t*,
                                       uint16_t components)
    : Mg3SubblockDecoderBase(geometry, components), m_componentMap(components)
{
    for (uint16_t component = 0; component < components; ++component)
        m_componentMap[component] = component;
}

Mg3SubblockDecoder::~Mg3SubblockDecoder() = default;

void Mg3SubblockDecoder::decodeInto(const Mg3PlaneSet& set, int32_t* const* planes,
                                    uint32_t step, uint32_t pitch)
{
    m_step = step;
    m_pitch = pitch;
    for (uint16_t component = 0; component < m_components; ++component) {
        m_destination[component] = planes[component];
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
                planes[component][std::size_t(y) * pitch + std::size_t(x) * step] = 0;
    }
    decode(set);
    std::fill(m_destination.begin(), m_destination.end(), nullptr);
}

void Mg3SubblockDecoder::decodeInto(const Mg3PlaneSet& set, int32_t* const* planes)
{
    decodeInto(set, planes, 1, m_width);
}

void Mg3SubblockDecoder::decode(const Mg3PlaneSet& set)
{
    for (uint16_t component = 0; component < m_components; ++component) {
        const Mg3PlaneList* list = set.get(component);
        if (!list)
            continue;
        const int8_t first = list->firstPresent();
        if (first >= 0) {
            m_first[component] = uint8_t(first);
            m_last[component] = uint8_t(std::min<int8_t>(list->lastIndex(), kMaxPlanes - 1));
        }
    }
    m_plane = 1;
    m_mask = 0x40000000u;
    rewind(0);
    const bool coded = m_coded.x0 <= m_coded.x1 && m_coded.y0 <= m_coded.y1;
    while (m_component < m_components) {
        const uint16_t component = m_component;
        uint16_t group = 0;
        while (coded && group < kMaxGroup && component + group < m_components &&
               m_first[component + group] <= m_last[component + group])
            ++group;
        if (group > 1) {
            decodeComponentGroup(set, group);
            for (uint16_t k = 1; k < group; ++k)
                nextComponent();
        } else if (m_first[component] <= m_last[component]) {
            Mg3MqDecoder mq;
            decodeComponentPlanes(mq, set.get(m_componentMap[component]));
        }
        nextComponent();
    }
    reconstruct();
}

void Mg3SubblockDecoder::decodeComponentPlanes(Mg3MqDecoder& mq, const Mg3PlaneList* list)
{
    const uint16_t component = m_component;
    while (m_plane < kMaxPlanes) {
        if (m_first[component] <= m_plane && m_plane <= m_last[component])
            decodePlane(mq, list ? list->record(m_plane) : nullptr);
        ++m_plane;
        m_mask >>= 1;
        rewind(component);
    }
}

void Mg3SubblockDecoder::decodePlane(Mg3MqDecoder& mq, const Mg3PlaneRecord* record)
{
    if (m_coded.x1 < m_coded.x0 || m_coded.y1 < m_coded.y0)
        return;
    if (record && record->isPresent() && record->isRaw())
        decodeRaw(*record);
    else
        decodeArithmetic(mq, record);
}

// The decisions of one arithmetic-coded plane, each in the context its state word gives.
// The walk keeps the registers in a variable of its own, apart from the decoder and from
// the coefficients and state words it writes, so that they can stay in registers.
class Mg3SubblockDecoder::ArithmeticDecisions {
public:
    // The MQ registers, and where the contexts are: kept apart from the object, whose
    // fields the compiler must assume each store of a context may overwrite.
    struct Registers {
        Mg3MqRegisters mq;
        const uint8_t* plane;
        Mg3MqDecoder::Context* contexts;
    };
    ArithmeticDecisions(Mg3MqDecoder& mq, const uint8_t* planeContexts) : m_mq(mq), m_plane(planeContexts) {}
    static constexpr bool kDiagonals = true;
    Registers registers() const { return {m_mq.registers(), m_plane, m_mq.contexts()}; }
    void keep(const Registers& registers) { m_mq.setRegisters(registers.mq); }
    // Refinement of a significant coefficient, significance of another.
    uint32_t plane(Registers& registers, uint32_t word)
    {
        return decide(registers, registers.plane[mg3PlaneContextIndex(word)]);
    }
    uint32_t sign(Registers& registers, uint32_t index)
    {
        return decide(registers, kMg3SubblockContexts.sign[index]);
    }

private:
    uint32_t decide(Registers& registers, int context)
    {
        return uint32_t(m_mq.decide(registers.mq, registers.contexts[context]));
    }

    Mg3MqDecoder& m_mq;
    const uint8_t* m_plane;
};

// The decisions of a raw plane: its plain bits in the same order of use. A raw plane
// tells no diagonal neighbour.
class Mg3SubblockDecoder::RawDecisions {
public:
    using Registers = RawBits;
    RawDecisions(const uint8_t* data, uint32_t length) : m_bits(data, length) {}
    static constexpr bool kDiagonals = false;
    Registers registers() const { return m_bits; }
    void keep(const Registers& bits) { m_bits = bits; }
    uint32_t plane(Registers& bits, uint32_t) { return bits.next(); }
    uint32_t sign(Registers& bits, uint32_t) { return bits.next(); }

private:
    RawBits m_bits;
};

// One coefficient of a plane pass. Both kinds of decision go without a branch between
// them: one in a coefficient's life makes it significant, the others of a low plane are
// close to a coin's.
template <typename Decisions>
[[gnu::always_inline]] inline void Mg3SubblockDecoder::visit(Decisions& decisions,
                                                             typename Decisions::Registers& registers,
                                                             uint32_t* state, uint32_t* coefficient,
                                                             uint32_t mask, std::ptrdiff_t stride)
{
    const uint32_t word = *state;
    const uint32_t significant = word & kSignificant;
    const uint32_t bit = decisions.plane(registers, word);
    // A product rather than a mask from the bit: one instruction less. The word's
    // refined bit is set before the next pass (beginPass), not here.
    *coefficient |= mask * bit;
    static_assert(kSignificant == 1u << 9);
    if (bit > (significant >> 9)) {
        const uint32_t index = mg3SignIndex(word);
        const bool negative = (decisions.sign(registers, index) ^ kMg3SubblockContexts.signPrediction[index]) != 0;
        if (negative)
            *coefficient |= 0x80000000u;
        markSignificant(state, stride, negative, Decisions::kDiagonals);
    }
}

// A coefficient is refined in a pass when it was significant as the pass before it
// began: one sweep over the words before each pass marks it so, which costs less than a
// store per decision in the walk.
void Mg3SubblockDecoder::beginPass(uint16_t component)
{
    static_assert(kWasSignificant == kSignificant << 5 && kRefined == kWasSignificant >> 6);
    // The coded rows whole, frame and all, in one run: words outside the coded
    // rectangle are never significant, and one loop ends once, not once a row.
    uint32_t* const state = statesOf(component) + (m_coded.y0 + 2) * std::ptrdiff_t(m_stateStride);
    const std::size_t words = std::size_t(m_coded.y1 - m_coded.y0 + 1) * m_stateStride;
    for (std::size_t k = 0; k < words; ++k)
        state[k] |= ((state[k] >> 6) & kRefined) | ((state[k] & kSignificant) << 5);
}

template <typename Visit>
void Mg3SubblockDecoder::walkCoded(uint16_t component, Visit visitOne)
{
    uint32_t* states = statesOf(component);
    const std::ptrdiff_t stride = m_stateStride;
    const int32_t x0 = m_coded.x0;
    const std::size_t columns = std::size_t(m_coded.x1 - x0 + 1);
    const std::size_t step = m_step;
    const std::size_t pitch = m_pitch;
    for (int32_t y = m_coded.y0; y <= m_coded.y1; ++y) {
        uint32_t* state = states + (y + 2) * stride + x0 + 2;
        uint32_t* const end = state + columns;
        std::size_t offset = std::size_t(y) * pitch + std::size_t(x0) * step;
        // Decoding straight into a subband's rows, the usual case, the step is 1: known
        // here, it keeps a register free in the walk.
        if (step == 1)
            for (; state != end; ++state, ++offset)
                visitOne(state, offset);
        else
            for (; state != end; ++state, offset += step)
                visitOne(state, offset);
    }
}

template <typename Decisions>
void Mg3SubblockDecoder::walkPlane(Decisions& decisions)
{
    // The walk's own copy of the decision registers and of the bounds: nothing else can
    // reach them, so they need not go back to memory around every write of a
    // coefficient or a state word.
    beginPass(m_component);
    typename Decisions::Registers registers = decisions.registers();
    const std::ptrdiff_t stride = m_stateStride;
    uint32_t* plane = reinterpret_cast<uint32_t*>(m_destination[m_component]);
    const uint32_t mask = m_mask;
    walkCoded(m_component, [&](uint32_t* state, std::size_t offset) {
        visit(decisions, registers, state, plane + offset, mask, stride);
    });
    decisions.keep(registers);
}

// Flattened: left to itself, the compiler calls the visits of three components as a
// function of their own, and the registers go to memory.
template <std::size_t... K>
[[gnu::flatten]] void Mg3SubblockDecoder::walkGroup(std::index_sequence<K...>, ArithmeticDecisions* const* decisions,
                                   const uint16_t* components, const uint32_t* masks)
{
    (beginPass(components[K]), ...);
    ArithmeticDecisions* const decision[] = {decisions[K]...};
    ArithmeticDecisions::Registers registers[] = {decisions[K]->registers()...};
    const uint32_t mask[] = {masks[K]...};
    // Every component's state words lie at a fixed distance from the first's.
    const std::ptrdiff_t statesApart[] = {(statesOf(components[K]) - statesOf(components[0]))...};
    uint32_t* const plane[] = {reinterpret_cast<uint32_t*>(m_destination[components[K]])...};
    const std::ptrdiff_t stride = m_stateStride;
    walkCoded(components[0], [&](uint32_t* state, std::size_t offset) {
        (visit(*decision[K], registers[K], state + statesApart[K], plane[K] + offset, mask[K], stride), ...);
    });
    (decision[K]->keep(registers[K]), ...);
}

// Several components at once: each has its own decoder, contexts, state words and
// coefficients, so their planes are independent of each other, and a walk that takes a
// coefficient of each in turn lets the processor work on the others while one's last
// decision is still being made. Each component's planes keep their order; a raw plane
// goes alone, and so does the last component with planes left.
void Mg3SubblockDecoder::decodeComponentGroup(const Mg3PlaneSet& set, uint16_t count)
{
    struct Passes {
        uint16_t component;
        const Mg3PlaneList* list;
        uint8_t plane;
        uint8_t last;
        const Mg3PlaneRecord* record() const { return list ? list->record(plane) : nullptr; }
        bool raw() const
        {
            const Mg3PlaneRecord* found = record();
            return found && found->isPresent() && found->isRaw();
        }
        bool done() const { return plane > last; }
    };
    const uint16_t component = m_component;
    // The first plane of a component after the first is the smallest first plane of
    // all, as in nextComponent.
    const uint8_t later = *std::min_element(m_first.begin(), m_first.end());
    Passes passes[kMaxGroup];
    Mg3MqDecoder decoders[kMaxGroup];
    for (uint16_t k = 0; k < count; ++k) {
        const uint16_t c = uint16_t(component + k);
        passes[k] = {c, set.get(m_componentMap[c]), std::max(k == 0 ? m_plane : later, m_first[c]), m_last[c]};
    }
    const auto alone = [&](Passes& pass, Mg3MqDecoder& mq) {
        m_component = pass.component;
        m_plane = pass.plane;
        m_mask = 0x80000000u >> pass.plane;
        decodePlane(mq, pass.record());
        ++pass.plane;
    };
    for (;;) {
        uint16_t active[kMaxGroup];
        uint16_t actives = 0;
        int32_t raw = -1;
        for (uint16_t k = 0; k < count; ++k) {
            if (passes[k].done())
                continue;
            active[actives++] = k;
            if (raw < 0 && passes[k].raw())
                raw = k;
        }
        if (actives == 0)
            break;
        if (raw >= 0 || actives == 1) {
            const uint16_t k = raw >= 0 ? uint16_t(raw) : active[0];
            alone(passes[k], decoders[k]);
            continue;
        }
        ArithmeticDecisions* decisions[kMaxGroup];
        uint16_t components[kMaxGroup];
        uint32_t masks[kMaxGroup];
        ArithmeticDecisions made[kMaxGroup] = {
            {decoders[0], m_planeContexts},
            {decoders[1], m_planeContexts},
            {decoders[2], m_planeContexts},
        };
        static_assert(kMaxGroup == 3);
        for (uint16_t n = 0; n < actives; ++n) {
            Passes& pass = passes[active[n]];
            const Mg3PlaneRecord* record = pass.record();
            // A plane missing inside the run decodes as an empty segment.
            const bool present = record && record->isPresent();
            decoders[active[n]].start(present ? record->data() : nullptr, present ? record->length() : 0);
            decisions[n] = &made[active[n]];
            components[n] = pass.component;
            masks[n] = 0x80000000u >> pass.plane;
        }
        if (actives == 3)
            walkGroup(std::make_index_sequence<3>(), decisions, components, masks);
        else
            walkGroup(std::make_index_sequence<2>(), decisions, components, masks);
        for (uint16_t n = 0; n < actives; ++n) {
            decoders[active[n]].clearSegment();
            ++passes[active[n]].plane;
        }
    }
    m_component = component;
    m_plane = kMaxPlanes;
    m_mask = 0;
}

void Mg3SubblockDecoder::decodeArithmetic(Mg3MqDecoder& mq, const Mg3PlaneRecord* record)
{
    // A plane missing inside the run decodes as an empty segment.
    const bool present = record && record->isPresent();
    mq.start(present ? record->data() : nullptr, present ? record->length() : 0);
    ArithmeticDecisions decisions(mq, m_planeContexts);
    walkPlane(decisions);
    mq.clearSegment();
}

void Mg3SubblockDecoder::decodeRaw(const Mg3PlaneRecord& record)
{
    RawDecisions decisions(record.data(), record.length());
    walkPlane(decisions);
}

void Mg3SubblockDecoder::reconstruct()
{
    if (m_coded.x1 < m_coded.x0 || m_coded.y1 < m_coded.y0)
        return;
    for (uint16_t component = 0; component < m_components; ++component) {
        const bool rounds = m_first[component] <= m_last[component] && m_last[component] != 31;
        // Half the value of the last plane's bit, one less at even positions.
        const uint32_t half = rounds ? uint32_t(1) << (30 - m_last[component]) : 0;
        const uint32_t roundsMask = rounds ? ~0u : 0u;
        // Written without a branch, so that rows of step 1 go in vectors.
        const auto finish = [half, roundsMask](uint32_t value, uint32_t index) {
            const uint32_t magnitude = value & 0x7FFFFFFFu;
            const uint32_t offset = (half - 1 + (index & 1)) & roundsMask;
            const uint32_t rounded = magnitude + (magnitude != 0 ? offset : 0);
            const uint32_t sign = 0u - (value >> 31);
            return (rounded ^ sign) - sign;
        };
        uint32_t* plane = reinterpret_cast<uint32_t*>(m_destination[component]);
        for (int32_t y = m_coded.y0; y <= m_coded.y1; ++y) {
            uint32_t* coefficient = plane + std::size_t(y) * m_pitch + std::size_t(m_coded.x0) * m_step;
            const uint32_t first = uint32_t(y) * m_width + uint32_t(m_coded.x0);
            const uint32_t count = uint32_t(m_coded.x1 - m_coded.x0 + 1);
            if (m_step == 1)
                for (uint32_t k = 0; k < count; ++k)
                    coefficient[k] = finish(coefficient[k], first + k);
            else
                for (uint32_t k = 0; k < count; ++k, coefficient += m_step)
                    *coefficient = finish(*coefficient, first + k);
        }
    }
}

}  // namespace Nimbrel
