// The GeoSPOT codec over any bytes: the input is cut at "\n@@\n" into the header, the
// colour file, the rotation file and the raw rows, written beside each other. When the
// header describes a raw file of another size (up to a megabyte), the raw file is made
// that size from the rows given, so the frames open and read.

#include "delivery_p.h"
#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "formats/geospatial/geospot/geospot_format_codec.h"
#include "formats/geospatial/geospot/spot_header.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Images of more rows are read in part: a campaign then spends its time on what differs.
constexpr int kMostRows = 2048;

// A header asking for more than this leaves the raw file as the input gave it, so a few bytes of
// header cannot make each run write a huge file.
constexpr int64_t kMostRawBytes = 1 << 20;

// Gives one to four parts. After three cuts the last part keeps everything left, further
// separators included, so raw rows may hold any bytes; an input with no separator comes back whole
// as the only part.
std::vector<std::string> partsOf(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() < 3) {
        const size_t cut = input.find("\n@@\n", from);
        if (cut == std::string::npos)
            break;
        parts.push_back(input.substr(from, cut - from));
        from = cut + 4;
    }
    parts.push_back(input.substr(from));
    return parts;
}

// The folder outlasts a single run, so a null removes what an earlier input left; otherwise this
// input would be read with another's companion file and a crash would not repeat from its bytes
// alone.
void writeOrRemove(const std::string& path, const std::string* bytes)
{
    if (bytes)
        fuzz::writeInput(path, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    else
        std::remove(path.c_str());
}

// Asks the frame for its size, palette and properties, then reads its rows twice: whole, and as a
// region derived from pick. Properties and iterators handed out are the caller's to delete.
void readFrame(Pixa::ReadImageFileFrameInterface& frame, int pick)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    std::vector<uint8_t> palette(256 * 3);
    frame.getPalette(256, palette.data());
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        Pixa::StringBuffer text;
        set->current()->getText(text);
    }
    delete frame.getPropertyByKind(7);
    delete frame.getProperty(Pixa::AsciiStringBuffer("Planar mapping"));
    delete frame.getProperty(Pixa::AsciiStringBuffer("Color Loading table"));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return;
    auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get());
    for (int pass = 0; pass < 2; ++pass) {
        // The region need not be well formed: pick 100 gives start (2, 1) and end (11, 100), but
        // pick 13 gives start (6, 2) and end (2, 13), an end before its start.
        if (pass == 1) {
            region->setStart(pick % 7, pick % 11);
            region->setEnd(pick % 13 + 2, pick);
        }
        // True only when the rows number at most kMostRows; taller images get just the bounded
        // loop below.
        if (std::min(rows->numRows(), kMostRows) == rows->numRows())
            fuzz::readDelivered(*rows, frame.pixelType());
        // Short buffers get what fits, or the row fails.
        Pixa::DataBuffer row(std::max(rows->rowLength() * 4, 1));
        Pixa::DataBuffer shortRow(5);
        (void)Pixa::catchPixa([&] {
            // Rows 1, 4, 7 and so on go to the five-byte buffer. Finishing is wrapped apart from
            // this loop, so it is still tried after a row fails.
            rows->start();
            for (int r = 0; r < std::min(rows->numRows(), kMostRows); ++r) {
                rows->readRow(r % 3 == 1 ? shortRow : row);
                rows->nextRow();
            }
        });
        (void)Pixa::catchPixa([&] { rows->finish(); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GeospotFormatCodec codec;
    static const std::string raw = fuzz::scratchPath("image.bil");
    static const std::string base = raw.substr(0, raw.size() - 4);
    const std::vector<std::string> parts = partsOf(data, size);
    writeOrRemove(base + ".hdr", &parts[0]);
    // The colour file needs three parts and the rotation file four. The last part is the rows in
    // every case, so a lone part serves as both header and rows.
    writeOrRemove(base + ".clr", parts.size() > 2 ? &parts[1] : nullptr);
    writeOrRemove(base + ".rep", parts.size() > 3 ? &parts[2] : nullptr);
    const std::string& rows = parts.back();
    fuzz::writeInput(raw, reinterpret_cast<const uint8_t*>(rows.data()), rows.size());

    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(raw);
    {
        // Parses the header ahead of the codec, just to learn the raw size it describes; the block
        // drops these objects before the codec opens the files.
        SpotCompanions companions(&codec, file, nullptr);
        const SpotHeader header(companions, int64_t(rows.size()));
        // For example, 10 rows of 100 bytes after 20 skipped bytes want 1020.
        const int64_t wanted = int64_t(header.rows()) * header.totalRowBytes() + header.skipBytes();
        if (header.status() == SpotHeader::kNotSpot && wanted >= 0 && wanted <= kMostRawBytes &&
            wanted != int64_t(rows.size())) {
            // Repeats the given rows to fill the size, so "abc" stretched to 7 bytes is "abcabca";
            // with no rows it stays zeros.
            std::string sized(size_t(wanted), '\0');
            for (size_t i = 0; i < sized.size() && !rows.empty(); ++i)
                sized[i] = rows[i % rows.size()];
            fuzz::writeInput(raw, reinterpret_cast<const uint8_t*>(sized.data()), sized.size());
        }
    }
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    // The middle byte of the input, 0 to 255, steers the regions, so the same input gives the same
    // reads.
    const int pick = size > 0 ? data[size / 2] : 0;
    // Goes one index past the last frame on purpose, to try the refusal too; a null frame is
    // skipped.
    for (int index = 0; read && index < read->numFrames() + 1; ++index)
        if (std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(index)); frame)
            readFrame(*frame, pick);
    if (read)
        delete codec.openForReadFrom(*read);
    return 0;
}
