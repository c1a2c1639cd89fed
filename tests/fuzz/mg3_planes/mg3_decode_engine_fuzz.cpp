// The generation 3 decode engine over damaged coded planes: the image's geometry,
// colour transform, kernel, output type and requested rectangle come from the input, and
// every plane the engine asks for is a slice of it. The coefficients such planes decode
// to reach any magnitude; the row cache, the synthesis, the colour steps and the sample
// output must neither overflow nor touch memory outside their buffers.

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_strip_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using namespace Nimbrel;

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t word() { return uint32_t(byte()) << 8 | byte(); }
    const uint8_t* rest() const { return m_data + m_at; }
    size_t restSize() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Planes cut from the input's tail: whether a key's plane is present, and which bytes it
// holds, follow from the key and the bytes themselves.
class SlicePlaneStore : public Mg3PlaneStoreClient {
public:
    SlicePlaneStore(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    int32_t hasPlane(bool& present, const Mg3PlaneKey& key) override
    {
        const uint32_t h = hash(key);
        // Planes from a first one on, per component and subblock.
        present = m_size > 0 && key.plane >= (h >> 3) % 32 && (h & 7) != 0;
        return 0;
    }

    int32_t readPlane(const Mg3PlaneKey& key, Mg3PlaneRecord& record) override
    {
        record.clear();
        if (m_size == 0)
            return 0;
        const uint32_t h = hash(key);
        const size_t start = h % m_size;
        const size_t length = std::min<size_t>(m_size - start, 1 + (h >> 8) % 64);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
        std::memcpy(copy.get(), m_bytes + start, length);
        record.adopt(std::move(copy), uint32_t(length), ((h >> 16) & 3) == 0);
        return 0;
    }

private:
    uint32_t hash(const Mg3PlaneKey& key) const
    {
        uint32_t h = 2166136261u;
        for (uint32_t v : {uint32_t(key.subblock), uint32_t(key.component),
                           uint32_t(key.subband), uint32_t(key.plane)})
            h = (h ^ v) * 16777619u;
        if (m_size > 0)
            h = (h ^ m_bytes[h % m_size]) * 16777619u;
        return h;
    }

    const uint8_t* m_bytes;
    size_t m_size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    const uint32_t width = 3 + input.word() % 78;
    const uint32_t height = 3 + input.word() % 78;
    const uint8_t levels = uint8_t(input.byte() % 5);
    const uint16_t components = uint16_t(1 + input.byte() % 4);
    const uint16_t subblockSize = uint16_t(1 + input.byte() % 32);
    static const Mg3ColorTransform transforms[] = {
        Mg3ColorTransform::kIdentity,    Mg3ColorTransform::kRgbToYiq,
        Mg3ColorTransform::kCmykToYiqk,  Mg3ColorTransform::kCmykToYiqkProcessed,
        Mg3ColorTransform::kDcShift,     Mg3ColorTransform::kDcShiftNonChrominance,
        Mg3ColorTransform::kUnset};
    const Mg3ColorTransform transform = transforms[input.byte() % 7];
    const Mg3KernelType kernel = input.byte() & 1 ? Mg3KernelType::k53VH : Mg3KernelType::k53HV;
    const int32_t maximum = int32_t(input.word()) * (input.byte() & 1 ? 256 : 1);
    const int32_t minimum = input.byte() & 1 ? -maximum : 0;
    Mg3ImageInfo info(0, false, width, height, levels, components, 32, subblockSize,
                      Mg3DataType::kUint16, minimum, maximum, Mg3ColorSpace::kRgb,
                      Mg3ColorSpace::kYiq, transform, kernel, 0, Mg3SubblockSubtype::kClassic,
                      Mg3BacType::kMq, Mg3BoundaryCondition::kReflective, 0, 0, false,
                      Mg3PipelineOrder::kSbcp, Mg3OrderStyle::kInterleaved);

    // Levels skipped, the rectangle in the reduced image, the output and its options.
    const int32_t skipped = levels ? int32_t(input.byte() % (levels + 1)) : 0;
    const int32_t reducedWidth = int32_t((width + (1u << skipped) - 1) >> skipped);
    const int32_t reducedHeight = int32_t((height + (1u << skipped) - 1) >> skipped);
    const int32_t left = int32_t(input.byte()) % reducedWidth;
    const int32_t top = int32_t(input.byte()) % reducedHeight;
    const int32_t right = left + int32_t(input.byte()) % (reducedWidth - left);
    const int32_t bottom = top + int32_t(input.byte()) % (reducedHeight - top);
    static const Mg3DataType types[] = {Mg3DataType::kUint8, Mg3DataType::kUint16,
                                        Mg3DataType::kSint16, Mg3DataType::kUint32,
                                        Mg3DataType::kSint32};
    const Mg3DataType type = types[input.byte() % 5];
    const uint8_t options = input.byte();
    const int32_t rowsPerRequest = 1 + input.byte() % 9;

    SlicePlaneStore store(input.rest(), input.restSize());
    DecodeBase engine(info, store, nullptr, nullptr);
    int32_t status = -1;
    Mg3WaveletStripDecoder strip(Mg3Rect(left, top, right, bottom), levels - skipped,
                                 reducedHeight, reducedWidth, components, skipped,
                                 Mg3BoundaryCondition::kReflective, engine, status);
    if (status != 0)
        return 0;
    strip.configure(options & 1, options & 2, options & 4, false, options & 8, minimum, maximum,
                    type, nullptr, nullptr, nullptr, false, nullptr, options & 16, options & 32,
                    options & 64, options & 128);
    strip.allocate();
    strip.setRowsPerRequest(rowsPerRequest);
    if (strip.start() != 0)
        return 0;
    for (int32_t row = top; row <= bottom; row += rowsPerRequest) {
        uint8_t* out = nullptr;
        if (strip.readStrip(Mg3Rect(left, row, right, std::min(row + rowsPerRequest - 1, bottom)),
                            &out) != 0)
            break;
    }
    strip.release();
    return 0;
}
