/*
 * Codes an image's subband coefficients into bit planes once, at construction, then answers a
 * decoder's plane queries from that in-memory map. Two-way bookkeeping goes with the answers:
 * hasPlane counts subblock decodes, and expect logs each announced run beside the count so far, so
 * resetCounts clears both together. randomSubbands makes input in the shape the constructor reads:
 * subbands in the info's order, then components, each stored row by row.
 */
#include "tests/support/mrsid/mg3_counting_plane_store.h"

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_geometry.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace PixaTest {

using namespace Nimbrel;

CountingPlaneStore::CountingPlaneStore(const Mg3ImageInfo& info, const SubbandPlanes& subbands)
{
    // With the full capacity reserved here and expect stopping at that size, push_back does not
    // allocate in the middle of a measured decode.
    m_runs.reserve(kRunsKept);
    const auto& bands = info.subbands();
    for (uint8_t s = 0; s < bands.size(); ++s) {
        const Mg3SubbandInfo& band = bands[s];
        const uint32_t blocks = uint32_t(band.blocksAcross) * band.blocksDown;
        for (uint32_t index = 0; index < blocks; ++index) {
            const Mg3SubblockGeometry geometry(info, s, index);
            const auto coded = geometry.codedRectangle();
            const std::size_t left = std::size_t(geometry.column) * info.subblockSize;
            const std::size_t top = std::size_t(geometry.row) * info.subblockSize;
            for (uint16_t c = 0; c < info.numComponents; ++c) {
                std::vector<int32_t> values(std::size_t(geometry.width) * geometry.height);
                uint32_t largest = 0;
                for (std::size_t y = 0; y < geometry.height; ++y)
                    for (std::size_t x = 0; x < geometry.width; ++x) {
                        const int32_t v = subbands[s][c][(top + y) * band.width + left + x];
                        values[y * geometry.width + x] = v;
                        // OR keeps the highest set bit of the maximum, which is all bit_width
                        // needs: 5 and 8 give 13, four bits wide like 8. Widening to 64 bits keeps
                        // abs defined for INT32_MIN.
                        largest |= uint32_t(std::abs(int64_t(v)));
                    }
                if (largest == 0)
                    continue;  // no plane: the decoder gives zeros
                PlaneCoding coding;
                // Plane 31 holds bit 0, so a largest value of 5 (three bits) starts at plane 29. A
                // magnitude of 2^31 would give 0 and is raised to 1.
                coding.first = uint8_t(std::max(1, 32 - int(std::bit_width(largest))));
                coding.last = 31;
                const auto planes =
                    forgeComponentPlanes(values, geometry.width, geometry.height, s, coded.x0,
                                         coded.x1, coded.y0, coded.y1, coding);
                for (std::size_t p = 0; p < planes.size(); ++p) {
                    ForgedChunk chunk;
                    chunk.data = planes[p].bytes;
                    chunk.raw = planes[p].raw;
                    m_ownBytes += chunk.data.size();
                    m_planes.emplace(Mg3PlaneKey{index, c, s, uint8_t(coding.first + p)},
                                     std::move(chunk));
                }
            }
        }
    }
}

int32_t CountingPlaneStore::hasPlane(bool& present, const Mg3PlaneKey& key)
{
    // No stored plane is numbered 0, since first is at least 1, so this query only marks the start
    // of a decode. It is counted before the failure check, so failed decodes count too.
    if (key.component == 0 && key.plane == 0) {
        ++m_decodes;
        ++m_decodesBySubband[key.subband];
    }
    if (m_failure != 0)
        return m_failure;
    present = m_planes.count(key) != 0;
    return 0;
}

int32_t CountingPlaneStore::readPlane(const Mg3PlaneKey& key, Mg3PlaneRecord& record)
{
    if (m_failure != 0)
        return m_failure;
    record.clear();
    const auto found = m_planes.find(key);
    // A missing plane is no error: the record stays cleared and the status is 0.
    if (found == m_planes.end())
        return 0;
    const PlaneBytes& bytes = found->second.data;
    // The record takes ownership of a copy, so the store can serve the same plane again. The extra
    // byte is not part of the size passed on.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    record.adopt(std::move(copy), uint32_t(bytes.size()), found->second.raw);
    return 0;
}

void CountingPlaneStore::expect(uint8_t subband, uint32_t first, uint32_t last)
{
    if (m_runs.size() < kRunsKept)
        m_runs.push_back({subband, first, last, m_decodes});
}

uint64_t CountingPlaneStore::decodesOf(uint8_t subband) const
{
    // The table has 256 entries, so every uint8_t is a valid index.
    return m_decodesBySubband[subband];
}

void CountingPlaneStore::resetCounts()
{
    m_decodes = 0;
    std::fill(m_decodesBySubband.begin(), m_decodesBySubband.end(), 0);
    m_runs.clear();
}

SubbandPlanes randomSubbands(const Mg3ImageInfo& info, uint32_t seed, int bits, int rareBits)
{
    std::mt19937 random(seed);
    SubbandPlanes subbands;
    for (const Mg3SubbandInfo& band : info.subbands()) {
        auto& planes = subbands.emplace_back();
        for (uint16_t c = 0; c < info.numComponents; ++c) {
            auto& plane = planes.emplace_back(std::size_t(band.width) * band.height);
            for (int32_t& v : plane) {
                // Each coefficient takes three draws in a fixed order: limit, magnitude, sign.
                // Changing that order changes the data every seed gives. A limit of 3 yields
                // magnitudes 0 to 7; limits must stay below 32 for the shift.
                const int limit = random() % 50 == 0 ? rareBits : bits;
                const int32_t magnitude = int32_t(random() & ((1u << limit) - 1));
                v = random() % 2 ? -magnitude : magnitude;
            }
        }
    }
    return subbands;
}

}  // namespace PixaTest
