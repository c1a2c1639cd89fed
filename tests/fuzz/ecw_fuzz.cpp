// The ECW library stand-in's container reader and the ECW codec over any bytes: the file
// test, the frame, its properties and rows (whole, by a region and at a reduced size the
// input picks), and the library's calls with selections the input picks. Every view
// opened is closed again.

#include "delivery_p.h"
#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "formats/geospatial/ecw/ecw_format_codec.h"
#include "host/ncsecw/hooks.h"
#include "host/ncsecw/ncsecw.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Images of more rows are read in part: a campaign then spends its time on what differs.
constexpr int kMostRows = 512;

// The input's last bytes pick regions, sizes and bands.
struct Picks {
    const uint8_t* data;
    size_t size;
    uint32_t at(size_t fromEnd) const { return fromEnd < size ? data[size - 1 - fromEnd] : 0; }
};

void readRows(Pixa::RowIteratorInterface& rows, int bytesPerPixel, Pixa::DataModelAttributes::PixelType type)
{
    if (std::min(rows.numRows(), kMostRows) == rows.numRows())
        fuzz::readDelivered(rows, type);
    Pixa::DataBuffer row(std::max(rows.rowLength() * bytesPerPixel, 1));
    Pixa::DataBuffer shortRow(5);
    rows.start();
    for (int r = 0; r < std::min(rows.numRows(), kMostRows); ++r) {
        // Failed rows throw the codec's exception; reading goes on as a caller might.
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { rows.readRow(r % 4 == 3 ? shortRow : row); });
        rows.nextRow();
    }
    rows.finish();
}

void readFrame(Pixa::ReadImageFileFrameInterface& frame, const Picks& picks)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    if (std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator()); set)
        for (set->start(); !set->endOfList(); set->step()) {
            Pixa::StringBuffer text;
            set->current()->getText(text);
        }
    delete frame.getPropertyByKind(7);
    if (auto* sampling = dynamic_cast<Pixa::SubSamplingInterface*>(&frame)) {
        Pixa::Size below;
        Pixa::Size atLeast;
        sampling->nearestSubSampling(Pixa::Size(width, height), Pixa::Size(int(picks.at(0)), int(picks.at(1))), below,
                                     atLeast);
    }
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return;
    const int bytesPerPixel = frame.bitsPerPixel() == 24 ? 4 : 1;
    auto& region = dynamic_cast<Pixa::SubSamplingRowIteratorInterface&>(*rows);
    readRows(*rows, bytesPerPixel, frame.pixelType());
    region.setStart(int(picks.at(2) % 16), int(picks.at(3) % 16));
    region.setEnd(int(picks.at(4)), int(picks.at(5)));
    readRows(*rows, bytesPerPixel, frame.pixelType());
    region.setSubSampling(Pixa::Size(int(picks.at(6) % 64) - 1, int(picks.at(7) % 64) - 1));
    readRows(*rows, bytesPerPixel, frame.pixelType());
}

// The library's own calls on whatever view opens: selections of any bands and sizes.
void driveLibrary(const std::string& path, const Picks& picks)
{
    NCSFileView* view = nullptr;
    if (NCScbmOpenFileView(path.c_str(), &view, nullptr) != NCS_SUCCESS)
        return;
    NCSFileInfo* info = nullptr;
    if (NCScbmGetViewFileInfo(view, &info) == NCS_SUCCESS && info) {
        const uint32_t bands[3] = {picks.at(8) % 4, picks.at(9) % 4, picks.at(10) % 4};
        const uint32_t count = picks.at(11) % 4;
        const uint32_t x0 = picks.at(12) % 32;
        const uint32_t y0 = picks.at(13) % 32;
        const uint32_t x1 = x0 + picks.at(14);
        const uint32_t y1 = y0 + picks.at(15);
        const uint32_t width = picks.at(16) + 1;
        const uint32_t height = std::min<uint32_t>(picks.at(17) + 1, kMostRows);
        if (NCScbmSetFileView(view, count, bands, x0, y0, x1, y1, width, height) == NCS_SUCCESS) {
            std::vector<uint8_t> line(size_t(width) * 3);
            std::vector<uint8_t*> lines;
            for (uint32_t band = 0; band < count; ++band)
                lines.push_back(line.data() + (band % 3) * width);
            for (uint32_t y = 0; y <= height; ++y) {
                if (picks.at(18) % 2 == 0)
                    NCScbmReadViewLineRGB(view, line.data());
                else
                    NCScbmReadViewLineBIL(view, lines.data());
            }
        }
    }
    NCScbmCloseFileViewEx(view, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EcwFormatCodec codec;
    static fuzz::InputFile input;
    input.write(data, size);
    const Picks picks{data, size};
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(input.path());
    codec.identifyFile(file, nullptr);
    {
        std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
        for (int index = 0; read && index < 2; ++index)
            if (std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(index)); frame)
                readFrame(*frame, picks);
    }
    driveLibrary(input.path(), picks);
    if (hosttest::openNcsViews() != 0)
        std::abort();
    return 0;
}
