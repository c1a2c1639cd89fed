// The subblock bit-plane decoder from any planes: sizes, subband, support region,
// components, plane runs, raw flags and plane bytes all come from the input. Nothing may
// be read outside a plane's bytes or written outside the subblock's destination.

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_decoder.h"
#include "tests/fuzz/mg3_planes/fuzz_input_p.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Nimbrel;

using Input = fuzz::PlaneInput;

}  // namespace

// Choices come off the front of the input in a fixed order: image geometry, subband and subblock,
// the planes of each component, then the output step and pitch. Spent input reads as zero, so a
// short one still gives in-range values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    const uint32_t width = 1 + input.word() % 300;
    const uint32_t height = 1 + input.word() % 300;
    const uint8_t levels = uint8_t(input.byte() % 5);
    const uint16_t subblockSize = uint16_t(1 + input.byte() % 64);
    const uint16_t components = uint16_t(1 + input.byte() % 3);
    Mg3ImageInfo info(0, false, width, height, levels, components, 32, subblockSize,
                      Mg3DataType::kUint8, 0, 255, Mg3ColorSpace::kRgb, Mg3ColorSpace::kYiq,
                      Mg3ColorTransform::kRgbToYiq, Mg3KernelType::k53HV, 0,
                      Mg3SubblockSubtype::kClassic, Mg3BacType::kMq,
                      Mg3BoundaryCondition::kReflective, 0, 0, false, Mg3PipelineOrder::kSbcp,
                      Mg3OrderStyle::kInterleaved);
    // The first two support values run from -100 to 65435 and the last two from 0 to 65535, with
    // no order forced between them, so the region may be inverted or lie outside the image. The
    // braces fix the order in which the words are read.
    if (input.byte() & 1) {
        info.hasVirtualImageProps = true;
        info.levelsRemoved = uint8_t(input.byte() % 4);
        info.virtualSupport = {int32_t(input.word()) - 100, int32_t(input.word()) - 100,
                               int32_t(input.word()), int32_t(input.word())};
    }
    const uint8_t subband = uint8_t(input.byte() % info.subbands().size());
    const Mg3SubbandInfo& band = info.subbands()[subband];
    const uint32_t blocks = uint32_t(band.blocksAcross) * band.blocksDown;
    // A subband without blocks has no subblock to pick, and the modulo below would divide by zero.
    if (blocks == 0)
        return 0;
    const uint32_t subblock = input.word() % blocks;
    Mg3SubblockGeometry geometry(info, subband, subblock);

    Mg3PlaneSet set(components);
    for (uint16_t component = 0; component < components; ++component) {
        auto list = std::make_unique<Mg3PlaneList>(32);
        // The remainder 0 to 32 becomes a last plane of -1 to 31, within the list's 32: a byte of
        // 40 gives 7, so planes 0 to 6 are appended.
        const int last = int(input.byte() % 33) - 1;  // -1: no planes
        for (int plane = 0; plane <= last; ++plane) {
            const uint8_t flags = input.byte();
            Mg3PlaneRecord record;
            // With bit 0 clear the record is appended as constructed and only the flag byte is
            // used, so a run can hold planes without data between filled ones.
            if (flags & 1) {
                // The length byte is read before the slice starts, and the slice shrinks to what
                // is left: a length of 10 with 4 bytes remaining gives 4.
                const auto [bytes, length] = input.take(input.byte());
                // A copy of exactly the plane's bytes, so that a read past them is caught.
                std::unique_ptr<uint8_t[]> copy(new uint8_t[length ? length : 1]);
                if (length)
                    std::memcpy(copy.get(), bytes, length);
                record.adopt(std::move(copy), length, (flags & 2) != 0);
            }
            bool take = true;
            list->append(uint8_t(plane), record, take);
        }
        set.set(component, std::move(list));
    }

    const uint32_t step = 1 + input.byte() % 3;
    // The pitch is never less than a row's stepped width: width 5, step 2 and 3 spare samples make
    // 13.
    const uint32_t pitch = geometry.width * step + input.byte() % 4;
    std::vector<std::vector<int32_t>> planes(components);
    std::vector<int32_t*> destination(components);
    for (uint16_t component = 0; component < components; ++component) {
        // The extra element keeps the buffer non-empty even if the geometry has no rows or
        // columns.
        planes[component].assign(std::size_t(pitch) * geometry.height + 1, 0);
        destination[component] = planes[component].data();
    }
    Mg3SubblockDecoder decoder(geometry, nullptr, components);
    decoder.decodeInto(set, destination.data(), step, pitch);
    return 0;
}
