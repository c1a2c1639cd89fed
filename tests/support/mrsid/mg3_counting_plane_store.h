#pragma once
// A plane store in memory for the decode engine's tests: subbands of coefficients are
// coded subblock by subblock with the plane forge, and the store counts how often a
// subblock's planes are read, so that tests see how many decodes a request cost.

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"
#include "tests/support/mrsid/mg3_plane_forge.h"

#include <cstdint>
#include <vector>

namespace PixaTest {

// Coefficients of every subband of an image: [subband][component], width × height each.
using SubbandPlanes = std::vector<std::vector<std::vector<int32_t>>>;

class CountingPlaneStore : public Nimbrel::Mg3PlaneStoreClient {
public:
    // Codes every subblock of every subband exactly (down to plane 31).
    CountingPlaneStore(const Nimbrel::Mg3ImageInfo& info, const SubbandPlanes& subbands);

    int32_t hasPlane(bool& present, const Nimbrel::Mg3PlaneKey& key) override;
    int32_t readPlane(const Nimbrel::Mg3PlaneKey& key, Nimbrel::Mg3PlaneRecord& record) override;
    // Keeps the run, with the decodes before it, among the first kRunsKept.
    void expect(uint8_t subband, uint32_t first, uint32_t last) override;

    struct Run {
        uint8_t subband;
        uint32_t first;
        uint32_t last;
        uint64_t decodesBefore;
        bool operator==(const Run&) const = default;
    };
    static constexpr std::size_t kRunsKept = 64;
    const std::vector<Run>& runs() const { return m_runs; }

    // Subblock decodes so far (a decode asks for component 0, plane 0 first), in all and
    // per subband.
    uint64_t decodes() const { return m_decodes; }
    uint64_t decodesOf(uint8_t subband) const;
    // The decodes and the runs.
    void resetCounts();
    // Every later answer is this status.
    void failWith(int32_t status) { m_failure = status; }
    // The bytes the store itself holds, which a memory measurement leaves out.
    uint64_t ownBytes() const { return m_ownBytes; }

private:
    ForgedChunks m_planes;
    uint64_t m_decodes = 0;
    // Sized once, so that counting takes no memory during a decode.
    std::vector<uint64_t> m_decodesBySubband = std::vector<uint64_t>(256);
    int32_t m_failure = 0;
    uint64_t m_ownBytes = 0;
    std::vector<Run> m_runs;
};

// Random coefficients for every subband: magnitudes below 2^bits, and one in fifty below
// 2^rareBits, as wavelet coefficients spread.
SubbandPlanes randomSubbands(const Nimbrel::Mg3ImageInfo& info, uint32_t seed, int bits,
                             int rareBits = 30);

}  // namespace PixaTest
