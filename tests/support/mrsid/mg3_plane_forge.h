#pragma once
// The MG3 plane forge: codes subblocks the way an MG3 encoder does, for the decoders'
// tests. An MQ encoder with the coder's standard termination, the single pass per plane
// with its own context rules (significance, sign with prediction, refinement; raw planes
// as plain bits), and Planeset chunk streams in every order, style and header form.

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_key.h"

#include <cstdint>
#include <map>
#include <vector>

namespace PixaTest {

using PlaneBytes = std::vector<uint8_t>;

// The MQ coder's encoder: contexts start as the subblock decoder's do.
class MqEncoder {
public:
    MqEncoder();
    // A new segment: the registers start afresh, the contexts keep what they learnt.
    void begin();
    void encode(int context, int decision);
    // Terminates the segment and hands its bytes over.
    PlaneBytes finish();
    // Sets one context's state and MPS (for sequences coded from another start).
    void setContext(int context, uint8_t state, uint8_t mps);
    int stateOf(int context) const { return m_state[context]; }
    int mpsOf(int context) const { return m_mps[context]; }

private:
    void renormalise();
    void byteOut();

    uint32_t m_a = 0x8000;
    uint32_t m_c = 0;
    int m_ct = 12;
    PlaneBytes m_bytes;  // byte 0 stands before the segment
    std::size_t m_bp = 0;
    uint8_t m_state[19];
    uint8_t m_mps[19];
};

struct ForgedPlane {
    PlaneBytes bytes;
    bool raw = false;
};

// How one component of a subblock is coded: planes first..last, the raw ones listed.
struct PlaneCoding {
    uint8_t first = 1;
    uint8_t last = 31;
    std::vector<uint8_t> rawPlanes;
};

// Codes one component: width × height two's complement values (row-major), inside the
// coded rectangle only; the planes before `first` must hold no magnitude bits.
// The result holds planes first..last, indexed from `first`.
std::vector<ForgedPlane> forgeComponentPlanes(const std::vector<int32_t>& values, uint16_t width,
                                              uint16_t height, uint8_t subband, int32_t x0,
                                              int32_t x1, int32_t y0, int32_t y1,
                                              const PlaneCoding& coding);

// What a decoder gives back for a value coded down to `last`: the bits below dropped,
// the magnitude put at the middle of what is left (one less at even positions).
int32_t expectedReconstruction(int32_t value, uint8_t last, uint32_t position);

// One chunk of a Planeset.
struct ForgedChunk {
    PlaneBytes data;
    bool raw = false;
    uint16_t value16 = 0;
    uint32_t reserved = 0;
};

struct PlanesetLayout {
    Nimbrel::Mg3PipelineOrder order = Nimbrel::Mg3PipelineOrder::kSbcp;
    Nimbrel::Mg3OrderStyle style = Nimbrel::Mg3OrderStyle::kInterleaved;
    uint8_t versionMinor = 1;  // 0 gives short headers
    bool hasMSEs = false;
    uint8_t reservedWidth = 0;
    // The longest run of absent positions one header may report.
    uint64_t longestAbsentRun = UINT64_MAX;
    // The size of the element header in front of the body (for "datafirst" offsets).
    uint32_t elementHeaderSize = 0;
};

struct PlaneKeyLess {
    bool operator()(const Nimbrel::Mg3PlaneKey& a, const Nimbrel::Mg3PlaneKey& b) const;
};
using ForgedChunks = std::map<Nimbrel::Mg3PlaneKey, ForgedChunk, PlaneKeyLess>;

// The subblocks of the image in the order's walk: (subband, subblock number).
std::vector<std::pair<uint8_t, uint32_t>> forgeSubblockOrder(const Nimbrel::Mg3ImageInfo& info,
                                                             Nimbrel::Mg3PipelineOrder order);

// The chunk header bytes: short form (4 bytes at most, the fourth all value) or long.
PlaneBytes forgeChunkHeader(bool present, bool raw, uint64_t value, bool longForm);

// A Planeset element body: its fixed fields, then the chunks of every position of the
// image in the layout's order.
PlaneBytes forgePlaneset(const Nimbrel::Mg3ImageInfo& info, const PlanesetLayout& layout,
                         const ForgedChunks& chunks);

}  // namespace PixaTest
