// Planeset chunk streams from any bytes: the image's counts, the order, the style, the
// header form and the side fields come from the first bytes, the chunk stream from the
// rest. The index is built, every plane of every subblock read through the file plane
// store, each row of subblocks announced first as the decoder announces it (or a run the
// input gives), and a few subblocks decoded. Lengths must never allocate more than the
// element holds, nor read outside it.

#include "mrsid/kit/kernel_memory_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_planeset_index.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_decoder.h"

#include <cstdlib>
#include <memory>
#include <vector>

using namespace Nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12 || size > (1u << 20))
        return 0;
    const uint32_t width = 1 + (uint32_t(data[0]) << 2 | data[1] >> 6);
    const uint32_t height = 1 + (uint32_t(data[1] & 0x3F) << 4 | data[2] >> 4);
    const uint8_t levels = uint8_t(data[2] & 3);
    static const uint16_t sizes[] = {8, 16, 32, 64};
    const uint16_t subblockSize = sizes[(data[2] >> 2) & 3];
    const uint16_t components = uint16_t(1 + data[3] % 3);
    const uint8_t planes = uint8_t(1 + data[4] % 32);
    static const Mg3PipelineOrder orders[] = {Mg3PipelineOrder::kSbcp, Mg3PipelineOrder::kNopipe,
                                              Mg3PipelineOrder::kPipelined, Mg3PipelineOrder::kNone};
    const Mg3PipelineOrder order = orders[data[5] & 3];
    static const Mg3OrderStyle styles[] = {Mg3OrderStyle::kInterleaved, Mg3OrderStyle::kDataFirst,
                                           Mg3OrderStyle::kInterleaved, Mg3OrderStyle::kLengthFirst};
    const Mg3OrderStyle style = styles[(data[5] >> 2) & 3];
    const uint8_t minor = (data[5] >> 4) & 1;
    const bool hasMSEs = (data[5] >> 5) & 1;
    static const uint8_t widths[] = {0, 1, 2, 4, 3, 0, 1, 2};
    const uint8_t reservedWidth = widths[data[6] & 7];
    const uint32_t headerLength = 2 + (data[6] >> 3) % 16;
    const int64_t lengthOffset = int64_t(uint32_t(data[7]) << 8 | data[8]);

    Mg3ImageInfo info(0, false, width, height, levels, components, planes, subblockSize,
                      Mg3DataType::kUint8, 0, 255, Mg3ColorSpace::kRgb, Mg3ColorSpace::kYiq,
                      Mg3ColorTransform::kRgbToYiq, Mg3KernelType::k53HV, 0,
                      Mg3SubblockSubtype::kClassic, Mg3BacType::kMq,
                      Mg3BoundaryCondition::kReflective, 0, reservedWidth, hasMSEs, order, style);

    Mg3ElementDescriptor descriptor(Mg3ElementType::kPlaneset, 0, 0, 0, 0, minor);
    descriptor.headerLength = headerLength;
    Mg3PlanesetPacket packet(descriptor);
    packet.setOrder(order);
    packet.setOrderStyle(style);
    packet.setNumPlanes(planes);
    packet.setLengthOffset(lengthOffset);
    packet.setElementStart(3);

    // Three bytes before the element, the element header, then the body: the fixed fields
    // are skipped by the offsets, so the input is the chunk stream itself.
    std::vector<uint8_t> bytes(3 + headerLength + packet.fixedFieldsSize(), 0);
    bytes.insert(bytes.end(), data + 9, data + size);
    KernelBufferStream stream;
    stream.setBuffer(bytes.data(), uint32_t(bytes.size()));

    auto reader = std::make_unique<Mg3PlanesetReader>(info, packet, &stream, false, hasMSEs,
                                                      reservedWidth,
                                                      int64_t(bytes.size() - 3 - (data[0] & 1)));
    Mg3PlanesetIndex index(info);
    (void)index.build(*reader);
    Mg3FilePlaneStoreClient client(index, info, std::move(reader));

    int decoded = 0;
    for (uint8_t subband = 0; subband < info.numSubbands; ++subband) {
        const Mg3SubbandInfo& band = info.subbands()[subband];
        const uint32_t blocks = uint32_t(band.blocksAcross) * band.blocksDown;
        for (uint32_t subblock = 0; subblock < blocks && subblock < 64; ++subblock) {
            if (subblock % band.blocksAcross == 0)
                client.expect(subband, subblock,
                              data[8] & 1 ? subblock + data[7] : subblock + band.blocksAcross - 1);
            for (uint16_t component = 0; component < components; ++component)
                for (uint8_t plane = 0; plane <= planes; ++plane) {
                    Mg3PlaneRecord record;
                    const int32_t status = client.readPlane({subblock, component, subband, plane}, record);
                    if (plane == planes && status != 2009)
                        std::abort();
                }
            if (decoded++ >= 4)
                continue;
            Mg3SubblockGeometry geometry(info, subband, subblock);
            Mg3SubblockDecoder decoder(geometry, nullptr, components);
            Mg3PlaneSet set(components, planes);
            if (decoder.readPlanes(client, set) != 0)
                continue;
            std::vector<std::vector<int32_t>> samples(components);
            std::vector<int32_t*> destination(components);
            for (uint16_t component = 0; component < components; ++component) {
                samples[component].resize(std::size_t(geometry.width) * geometry.height + 1);
                destination[component] = samples[component].data();
            }
            decoder.decodeInto(set, destination.data());
        }
    }
    return 0;
}
