/*
 * Holds block records in memory: a set owns one band block per band, and a descriptor keeps stored
 * sets by record index.
 */
#include "mrsid/mg2/mg2_data_decoder.h"

#include "mrsid/kit/exceptions.h"

namespace Nimbrel {

Mg2CodedBlock::~Mg2CodedBlock() = default;

Mg2BandBlock::Mg2BandBlock(Mg2StreamDataDecoder* owner, bool preallocateSymbols)
    : m_owner(owner), m_ownSymbolsSized(!preallocateSymbols)
{
    if (preallocateSymbols)
        m_symbols.resize(256);
}

Mg2BandBlock::~Mg2BandBlock() = default;

Mg2BlockSet::Mg2BlockSet(Mg2DataDecoder* owner, uint32_t numBands, bool preallocateSymbols)
    : m_owner(owner)
{
    // Gives null for an owner that is not a stream decoder, and every band block of the set then
    // has a null owner.
    auto* streamOwner = dynamic_cast<Mg2StreamDataDecoder*>(owner);
    m_bands.reserve(numBands);
    for (uint32_t k = 0; k < numBands; ++k)
        m_bands.push_back(std::make_unique<Mg2BandBlock>(streamOwner, preallocateSymbols));
}

Mg2BlockSet::~Mg2BlockSet() = default;

Mg2SubbandHeader::~Mg2SubbandHeader() = default;

Mg2SubbandDescriptor::~Mg2SubbandDescriptor() = default;

Mg2BlockSet* Mg2SubbandDescriptor::getCachedBlockSet(uint32_t j) const
{
    return j < m_cache.size() ? m_cache[j].get() : nullptr;
}

void Mg2SubbandDescriptor::storeBlockSet(uint32_t j, Mg2BlockSet* set)
{
    // Ownership is taken before the index check, so a rejected set is deleted when the exception
    // leaves.
    std::unique_ptr<Mg2BlockSet> owned(set);
    if (j >= getBlockCount())
        throw InvalidArgumentException("record index");
    if (m_cache.empty())
        m_cache.resize(getBlockCount());
    // A set already stored for j is deleted here, which ends the life of pointers handed out for
    // it.
    m_cache[j] = std::move(owned);
}

Mg2DataDecoder::~Mg2DataDecoder() = default;

Mg2SubbandDescriptor* Mg2DataDecoder::getSubbandDescriptor(uint32_t i) const
{
    if (i >= m_descriptors.size())
        throw InvalidArgumentException("subband index");
    return m_descriptors[i].get();
}

}  // namespace Nimbrel
