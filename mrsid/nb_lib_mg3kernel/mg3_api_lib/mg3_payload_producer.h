#pragma once
// The key of a keyed Metadata element, and the objects that write a packet payload when
// a container is written.

#include "mrsid/kit/kernel_stream.h"

#include <cstdint>

namespace Nimbrel {

struct Mg3PacketKey {
    uint32_t subType = 0;
    uint32_t subSubType = 0;
    uint32_t imageNumber = 0;
    bool operator==(const Mg3PacketKey&) const = default;
};

class Mg3PayloadProducer {
public:
    virtual ~Mg3PayloadProducer() = default;
    // Writes the payload of the keyed element at the destination's position.
    virtual int32_t writeTo(const Mg3PacketKey& key, KernelStream& destination) = 0;
    // The same with the element's old payload at hand; producers that replace a payload
    // read it, others ignore it.
    virtual int32_t writeTo(const Mg3PacketKey& key, KernelStream& input, KernelStream& destination)
    {
        (void)input;
        return writeTo(key, destination);
    }
    // Whether the payload goes behind a 4-byte big-endian length.
    virtual bool needsLengthPrefix() const { return true; }
};

}  // namespace Nimbrel
