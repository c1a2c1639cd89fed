#pragma once
// Decodes the coded bit-planes of one subblock, every component, into 32-bit wavelet
// coefficients: one pass per plane over the coded rectangle in raster order, each
// coefficient significance-, sign- or refinement-coded from its neighbours' state, with
// the MQ decoder or from plain bits. Coefficients end in two's complement, reconstructed
// at the middle of what the planes left uncertain.

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Nimbrel {

class Mg3MqDecoder;

class Mg3SubblockDecoderBase {
public:
    Mg3SubblockDecoderBase(const Mg3SubblockGeometry& geometry, uint16_t components);
    Mg3SubblockDecoderBase(const Mg3SubblockDecoderBase&) = delete;
    Mg3SubblockDecoderBase& operator=(const Mg3SubblockDecoderBase&) = delete;
    virtual ~Mg3SubblockDecoderBase();

    // Gathers the subblock's planes, component by component, from the store: the present
    // planes of a component are one run from its first present plane on, probed below
    // the plane set's plane count. 0 or the store's first failing status.
    int32_t readPlanes(Mg3PlaneStoreClient& store, Mg3PlaneSet& planes) const;

    uint8_t subband() const { return m_subband; }
    uint32_t subblock() const { return m_subblock; }
    uint16_t width() const { return m_width; }
    uint16_t height() const { return m_height; }
    const Mg3SubblockGeometry::Rectangle& codedRectangle() const { return m_coded; }
    const uint8_t* zeroCodingTable() const { return m_zeroCoding; }

protected:
    virtual void nextComponent();
    void rewind(uint16_t component);

    uint8_t m_subband;
    uint32_t m_subblock;
    uint16_t m_width;
    uint16_t m_height;
    uint16_t m_components;
    Mg3SubblockGeometry::Rectangle m_coded;
    std::vector<uint8_t> m_first;
    std::vector<uint8_t> m_last;

    // Bound during decodeInto only.
    std::vector<int32_t*> m_destination;
    uint32_t m_step = 1;
    uint32_t m_pitch = 0;

    uint16_t m_component = 0;
    uint8_t m_plane = 0;
    uint32_t m_mask = 0x80000000u;

    // (height + 4) × (width + 4) words per component, a zero frame of two around each
    // subblock so that neighbour updates never test the border.
    std::vector<uint32_t> m_states;
    uint32_t m_stateStride;
    const uint8_t* m_zeroCoding;
    // The zero-coding table with the refinement contexts, by mg3PlaneContextIndex.
    const uint8_t* m_planeContexts;
};

class Mg3SubblockDecoder : public Mg3SubblockDecoderBase {
public:
    // The component list is not consulted: components 0 .. count - 1 are decoded.
    Mg3SubblockDecoder(const Mg3SubblockGeometry& geometry, const uint16_t* componentList,
                       uint16_t components);
    ~Mg3SubblockDecoder() override;

    // Zeroes width × height samples of every component at the step and pitch, then
    // decodes into them. `planes[k]` points at the subblock's origin in component k.
    void decodeInto(const Mg3PlaneSet& set, int32_t* const* planes, uint32_t step, uint32_t pitch);
    // Step 1, pitch the subblock's width.
    void decodeInto(const Mg3PlaneSet& set, int32_t* const* planes);

protected:
    virtual void decode(const Mg3PlaneSet& set);
    virtual void decodeComponentPlanes(Mg3MqDecoder& mq, const Mg3PlaneList* list);
    virtual void decodePlane(Mg3MqDecoder& mq, const Mg3PlaneRecord* record);

private:
    class ArithmeticDecisions;
    class RawDecisions;
    // One coefficient of a pass: its decision, and its sign when it becomes significant.
    template <typename Decisions>
    static void visit(Decisions& decisions, typename Decisions::Registers& registers, uint32_t* state,
                      uint32_t* coefficient, uint32_t mask, std::ptrdiff_t stride);
    // Every coefficient of the coded rectangle in raster order: the component's state word
    // and the coefficient's offset in a destination plane.
    template <typename Visit>
    void walkCoded(uint16_t component, Visit visitOne);
    // Marks the component's coefficients refined that were significant when its last
    // pass began; to be called before each pass.
    void beginPass(uint16_t component);
    // One pass over the coded rectangle, taking its decisions from the plane's source.
    template <typename Decisions>
    void walkPlane(Decisions& decisions);
    // One arithmetic-coded plane of each of several components, coefficient by
    // coefficient: decisions[k] decodes plane masks[k] of components[k].
    template <std::size_t... K>
    void walkGroup(std::index_sequence<K...>, ArithmeticDecisions* const* decisions, const uint16_t* components,
                   const uint32_t* masks);
    // The current component and the count - 1 after it, all with planes, over a coded
    // rectangle.
    void decodeComponentGroup(const Mg3PlaneSet& set, uint16_t count);
    void decodeArithmetic(Mg3MqDecoder& mq, const Mg3PlaneRecord* record);
    void decodeRaw(const Mg3PlaneRecord& record);
    void reconstruct();

    uint32_t* statesOf(uint16_t component)
    {
        return m_states.data() + std::size_t(component) * m_stateStride * (m_height + 4);
    }

    std::vector<uint16_t> m_componentMap;
};

}  // namespace Nimbrel
