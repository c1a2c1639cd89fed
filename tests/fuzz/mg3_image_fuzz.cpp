// Generation 3 containers from any bytes opened as images: the image list, image 0 as a
// single image and as a mosaic, its georeference and its classical metadata. Damaged
// input must end in statuses or the kit's exceptions, never read or allocate beyond what
// the input backs.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/kernel_memory_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_metadata_reader.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_metadata_database.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace Nimbrel;

void useImage(Mg3Container& container, bool mosaic)
{
    Mg3Image image(container, 0, mosaic);
    if (image.init() != 0)
        return;
    (void)image.byteSize();
    (void)image.numLevels();
    if (image.hasVirtualProperties() && (image.virtualWidth() < 0 || image.virtualHeight() < 0))
        std::abort();
    try {
        Mg3ImageMetadata metadata(image);
        (void)metadata.count();
    } catch (const Exception&) {
        // a damaged classical packet
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    KernelBufferStream stream;
    stream.setBuffer(bytes.data(), uint32_t(bytes.size()));
    Mg3StreamContainer container(stream);
    if (container.open() != 0)
        return 0;
    for (const Mg3ImageEntry& entry : container.imageList()) {
        bool found = false;
        Mg3GeoInfo geo;
        (void)Mg3MetadataReader::readGeoInfo(container, entry.imageNumber, found, geo);
    }
    useImage(container, false);
    useImage(container, true);
    return 0;
}
