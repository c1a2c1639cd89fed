// MrSID files read through the codec library's MrSID codec: the file test, the frame, its
// properties and every row (at full size, or for large claimed sizes a window and a
// reduced read), so that no kit failure leaves the codec, no row is read out of bounds and
// every row reported delivered was written whole (delivery_p.h).

#include "formats/geospatial/mrsid/mrsid_format_codec.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/sub_sampling_interface.h"
#include "imaging/core/codec/sub_sampling_row_iterator_interface.h"
#include "tests/fuzz/delivery_p.h"
#include "tests/fuzz/mrsid/sid_file_seeds_p.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static MrSidFormatCodec codec;
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(PixaFuzz::sidFileOf(data, size));
    if (codec.identifyFile(file, nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return 0;
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    if (!read)
        return 0;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(0));
    if (!frame)
        return 0;
    delete frame->createPropertySetIterator();
    delete frame->getPropertyByKind(7);
    int height = 0, width = 0;
    frame->getSize(height, width);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    auto* sampled = dynamic_cast<Pixa::SubSamplingRowIteratorInterface*>(rows.get());
    if (!sampled)
        return 0;
    if (int64_t(width) * height <= 4096 * 64) {
        fuzz::readDelivered(*rows, frame->pixelType());
    } else {
        sampled->setStart(height / 2, width / 2);
        sampled->setEnd(height / 2 + 31, width / 2 + 31);
        fuzz::readDelivered(*rows, frame->pixelType());
    }
    // A reduced read of the whole image at the nearest smaller level.
    sampled->resetRegion();
    Pixa::Size below, atLeast;
    dynamic_cast<Pixa::SubSamplingInterface&>(*frame).nearestSubSampling({width, height}, {width / 3, height / 3},
                                                                        below, atLeast);
    // A reduction to no rows or columns is no sub-sampling: the iterator would read the
    // full size, which may be as large as the header claims.
    if (below.width > 0 && below.height > 0 && int64_t(below.width) * below.height <= 4096 * 64) {
        sampled->setSubSampling(below);
        fuzz::readDelivered(*rows, frame->pixelType());
    }
    return 0;
}
