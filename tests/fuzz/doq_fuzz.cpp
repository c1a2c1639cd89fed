// The DOQ codec over any bytes, read the way the imaging library reads a file: the file
// test, the open, the frames' description, properties with their texts and members, and
// every row, whole and by a region the input picks.

#include "delivery_p.h"
#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "formats/geospatial/doq/doq_format_codec.h"
#include "formats/geospatial/doq/doq_header_reader.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <memory>

namespace {

// Images of more rows are read in part: a campaign then spends its time on what differs.
constexpr int kMostRows = 2048;

constexpr int64_t kMostPixels = 1 << 22;

void describeProperties(Pixa::FormatCodecPropertySetIterator& set)
{
    for (set.start(); !set.endOfList(); set.step()) {
        Pixa::StringBuffer text;
        set.current()->getText(text);
        if (auto* group = dynamic_cast<Pixa::FormatCodecInclusivePropertySetInterface*>(set.current()))
            for (int i = 0; i < group->getNumProperties(); ++i)
                if (const auto* member = group->getProperty(i))
                    member->getText(text);
    }
}

void readFrame(Pixa::ReadImageFileFrameInterface& frame, const uint8_t* data, size_t size)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
    describeProperties(*set);
    delete frame.getPropertyByKind(7);
    if (int64_t(height) * width > kMostPixels)
        return;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return;
    auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get());
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && size >= 4) {
            region->setStart(data[size - 1] % 16, data[size - 2] % 16);
            region->setEnd(data[size - 3], data[size - 4]);
        }
        if (std::min(rows->numRows(), kMostRows) == rows->numRows())
            fuzz::readDelivered(*rows, frame.pixelType());
        // Short buffers get what fits, or the row fails.
        Pixa::DataBuffer row(std::max(rows->rowLength() * 4, 1));
        Pixa::DataBuffer shortRow(3);
        (void)Pixa::catchPixa([&] {
            rows->start();
            for (int r = 0; r < std::min(rows->numRows(), kMostRows); ++r) {
                rows->readRow(r % 5 == 2 ? shortRow : row);
                rows->nextRow();
            }
        });
        (void)Pixa::catchPixa([&] { rows->finish(); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DoqFormatCodec codec;
    static fuzz::InputFile input;
    input.write(data, size);
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(input.path());
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    for (int index = 0; read && index < 2; ++index)
        if (std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(index)); frame)
            readFrame(*frame, data, size);

    // The typed readers on whatever the header holds.
    DoqHeaderReader header;
    if (header.open(file)) {
        int count = 0;
        for (int code = 1; code <= 45; ++code) {
            std::string text;
            header.getText(code, text);
            if (header.countKeyword(code, count) && count < 64) {
                std::vector<std::unique_ptr<Pixa::StringBuffer>> values;
                header.getStrings(code, values, count);
            }
        }
        std::vector<DoqDate> dates;
        header.getDates(dates, 4);
    }
    return 0;
}
