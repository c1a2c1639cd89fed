// The DEM codec over any bytes, read the way the imaging library reads a file: the file
// test, the open, both frames' description, properties and every row (frame 0 also in its
// colour modes); then the record model's dumps and a save of what it read. Every row a
// reader reports delivered must have been written whole (delivery_p.h).

#include "delivery_p.h"
#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "formats/geospatial/dem/dem_display_frame.h"
#include "formats/geospatial/dem/dem_format_codec.h"
#include "formats/geospatial/dem/dem_record_model.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Grids beyond this are described but not read whole; beyond the second, not in colour.
constexpr int64_t kMostCells = 1 << 22;
constexpr int64_t kMostColouredCells = 1 << 16;

void readFrame(Pixa::ReadImageFileFrameInterface& frame, size_t size)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    frame.orientation();
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        Pixa::StringBuffer text;
        set->current()->getText(text);
    }
    for (int kind = 0; kind < 15; ++kind)
        delete frame.getPropertyByKind(kind);
    if (int64_t(height) * width > kMostCells)
        return;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    fuzz::readDelivered(*rows, frame.pixelType());
    // Short buffers get what fits, or the row fails.
    Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
    Pixa::DataBuffer shortRow(3);
    (void)Pixa::catchPixa([&] {
        rows->start();
        for (int r = 0; r < rows->numRows(); ++r) {
            rows->readRow(r % 7 == 3 ? shortRow : row);
            rows->nextRow();
        }
    });
    (void)Pixa::catchPixa([&] { rows->finish(); });
    auto* display = dynamic_cast<DemDisplayFrame*>(&frame);
    if (frame.frameNumber() != 0 || !display || display->displayMode() != DemDisplayFrame::kRawData ||
        int64_t(height) * width > kMostColouredCells)
        return;
    // Every colour mode once, the ramp mode, shading and exaggeration from the input's size.
    static const uint8_t ramp[] = {1, 2, 3, 4, 200, 0, 0, 255, 0, 200, 0, 128, 0, 0, 200, 255};
    display->setRampMode(int(size % 3));
    display->setHillShading(size % 2 == 1);
    display->setVerticalExaggeration(size % 5 == 0 ? -2.5f : 5.0f);
    display->setRampColors(size % 7 == 0 ? 0 : 4, ramp);
    for (int mode : {DemDisplayFrame::kElevation, DemDisplayFrame::kSlope, DemDisplayFrame::kAspect}) {
        display->setDisplayMode(mode);
        readFrame(frame, size);
    }
    display->setDisplayMode(DemDisplayFrame::kRawData);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DemFormatCodec codec;
    static fuzz::InputFile input;
    input.write(data, size);
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(input.path());
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    for (int index = 0; read && index < 2; ++index)
        if (std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(index)); frame)
            readFrame(*frame, size);

    DemRecordModel model;
    if (model.open(input.path(), size % 2 == 0)) {
        model.header()->toText();
        const int64_t count = std::min<int64_t>(model.numProfiles(), 64);
        for (int64_t i = 0; i < count; ++i)
            if (DemProfile* p = model.profile(i))
                p->toText(true);
        // The save goes to a memory file too, so nothing is left behind.
        static fuzz::InputFile output;
        if (model.numProfiles() <= 4096)
            model.save(output.path(), size % 3 == 0);
    }
    return 0;
}
