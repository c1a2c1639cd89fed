#pragma once
// The name of one coded bit-plane of an image: which subblock of which subband, which
// component and which plane.

#include <cstdint>

namespace Nimbrel {

class Mg3ImageInfo;

struct Mg3PlaneKey {
    static constexpr uint32_t kEndSubblock = 0xFFFFFFFFu;
    static constexpr uint16_t kEndComponent = 0xFFFF;
    static constexpr uint8_t kEndSubband = 0xFF;
    static constexpr uint8_t kEndPlane = 0xFF;

    uint32_t subblock = kEndSubblock;
    uint16_t component = kEndComponent;
    uint8_t subband = kEndSubband;
    uint8_t plane = kEndPlane;

    static Mg3PlaneKey end() { return Mg3PlaneKey(); }
    // Any of the four end values marks the end of a walk.
    bool isEnd() const
    {
        return subband == kEndSubband || subblock == kEndSubblock ||
               component == kEndComponent || plane == kEndPlane;
    }
    // Subband, subblock, component and plane all within the image's counts.
    bool isValid(const Mg3ImageInfo& info) const;
    bool operator==(const Mg3PlaneKey&) const = default;
};

}  // namespace Nimbrel
