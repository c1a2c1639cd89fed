#pragma once
// Decodes a scene of a generation 2 image into a scene buffer, region by region from
// the top. Each region builds the subband tree of its rows, decodes the code blocks its
// leaves need, takes over the rows the previous region already decoded, synthesises the
// tree and hands the float samples, in the image's wavelet colour space, to the buffer.

#include "mrsid/kit/image_decoder.h"
#include "mrsid/kit/pixel_properties.h"
#include "mrsid/mg2/mg2_entropy_decoder.h"
#include "mrsid/mg2/mg2_plane_recycler.h"
#include "mrsid/mg2/mg2_subband.h"
#include "mrsid/mg2/mg2_synthesis.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace Nimbrel {

class Mg2DataDecoder;
class Mg2ImageReader;

// A code block that spans strips is resumed where the last strip left it: the state is
// kept under (band, block, subband, code block). Keyed, so that finding it costs no walk
// over every code block pending across the image's width.
using Mg2ResumeKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;

struct Mg2CodeBlockPlace {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
};

// The code blocks of a band block, rows from the top and each row from the left,
// relative to the block's top-left corner; the last column and row are clipped to it.
std::vector<Mg2CodeBlockPlace> makeCodeBlockList(uint32_t count, int32_t width, int32_t height,
                                                 const Rectangle& block);

// How the planes of a strip of width x height samples are handed to the scene buffer:
// one block, plane after plane, read through the distance in samples from plane 0 to
// each plane (the band map) and the length of a row in bytes. The buffer takes both as
// 32-bit numbers; a strip they cannot express throws OutOfMemoryException, as the
// buffer does for sizes of its own that it cannot hold.
struct Mg2StripLayout {
    std::vector<int32_t> bandMap;
    int32_t rowBytes = 0;
};
Mg2StripLayout mg2StripLayout(int32_t width, int32_t height, int32_t planes);

class Mg2ImageDecoder : public ImageDecoder {
public:
    explicit Mg2ImageDecoder(Mg2ImageReader& reader);
    ~Mg2ImageDecoder() override;

    void initialize() override;
    void decode(SceneBuffer& buffer) override;
    void finish() override;

    const PixelProperties& getPixelProperties() const { return m_properties; }
    const Rectangle& getDecodeRegion() const { return m_decodeRegion; }

private:
    void decodeRegion(const Rectangle& current, const Rectangle& next, SceneBuffer& buffer, const Point& position,
                      float fraction);
    Subband* createTree(const Rectangle& rect) const;
    // Decodes the leaves of the tree, each within its support or, given a tree of the
    // same shape, within the support of the matching leaf there.
    void decodeTree(Subband& tree, Subband* rows);
    void decodeLeafSubband(Subband& leaf, const std::optional<Mg2Support>& rows);
    void checkInterrupt();
    void copyLeafRoot(const Subband& root);
    void importSamples(const Subband& root, SceneBuffer& buffer, const Point& position);
    void releaseTrees();

    Mg2ImageReader& m_reader;
    std::unique_ptr<Mg2DataDecoder> m_dataDecoder;
    PixelProperties m_properties;
    Rectangle m_decodeRegion;
    float m_progressStart = 0.0f;
    std::map<Mg2ResumeKey, std::unique_ptr<Mg2CodeBlockState>> m_resume;
    std::unique_ptr<Subband> m_current;
    std::unique_ptr<Subband> m_lookAhead;
    std::unique_ptr<Subband> m_carryOver;
    // The root's planes one after another, so that one base address and per-band
    // distances within it reach every plane.
    std::vector<float> m_samples;
    // The indexes of one code-block region on their way into a leaf.
    std::vector<int32_t> m_indexes;
    // Keeps the planes of one region's trees for the next region's.
    Mg2PlaneRecycler m_recycler;
    // Reused by the synthesis of every region of a scene.
    Mg2SynthesisScratch m_scratch;
};

}  // namespace Nimbrel
