// Every writer, its rows asking to stop partway: it answers 0 and leaves nothing in the
// output's folder, neither the output nor anything it made on the way. The same rows
// without the stop make the file, so an empty folder is not a writer that never wrote.

#include "formats/raster/bmp/bmp_format_codec.h"
#include "formats/raster/cals/cals_format_codec.h"
#include "formats/raster/jfif/jfif_format_codec.h"
#include "formats/raster/pcx/pcx_format_codec.h"
#include "formats/raster/png/png_format_codec.h"
#include "formats/raster/targa/targa_format_codec.h"
#include "formats/raster/tiff/tiff_format_codec.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using raster_test::Bytes;
using A = Pixa::DataModelAttributes;

namespace {

// Memory rows whose move to row stopAt answers "stop" (0: never).
class StoppingRows : public raster_test::MemoryRows {
public:
    StoppingRows(int width, std::vector<Bytes> rows, int stopAt)
        : MemoryRows(width, std::move(rows)), m_stopAt(stopAt)
    {
    }
    // The base moves first, and the counter goes up on each call because it is the left operand of
    // the &&, so a base that has run out of rows still counts. Only the call numbered stopAt is
    // forced to false: with stopAt 4, calls 1 to 3 pass on the base's answer and call 4 refuses.
    // The count is already 1 at the first comparison, so 0 never matches.
    bool nextRow() override
    {
        const bool more = MemoryRows::nextRow();
        return ++m_moves != m_stopAt && more;
    }
    // Counts instead of calling the base, so the test can require exactly one finish whether the
    // rows ran out or stopped.
    void finish() override { ++finishes; }

    int finishes = 0;

private:
    int m_stopAt;
    int m_moves = 0;
};

struct Writer {
    const char* name;
    // Returns a new codec that the caller owns.
    std::function<Pixa::ImageFormatCodec*()> codec;
    int type;
    int bits;  // both the rows' and the file's
};

// Lists one level only, in no promised order; the test expects at most one name, so it needs no
// sorting.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(WriterStop, EveryWriterAnswersZeroAndLeavesNoFile)
{
    const Writer writers[] = {
        {"bmp", [] { return new BmpFormatCodec; }, A::kGrayModel, 8},
        {"pcx", [] { return new PcxFormatCodec; }, A::kGrayModel, 8},
        {"tga", [] { return new TargaFormatCodec; }, A::kGrayModel, 8},
        {"png", [] { return new PngFormatCodec; }, A::kGrayModel, 8},
        {"jpg", [] { return new JfifFormatCodec; }, A::kGrayModel, 8},
        {"tif", [] { return new TiffFormatCodec; }, A::kGrayModel, 8},
        {"cal", [] { return new CalsFormatCodec; }, A::kBitonalModel, 1},
    };
    const int width = 24;
    const int height = 6;
    // Stop 0 is the control, 1 refuses the first move, and 4 refuses partway through the six rows.
    for (const Writer& w : writers)
        for (int stopAt : {0, 1, 4}) {
            SCOPED_TRACE(std::string(w.name) + ", stop at row " + std::to_string(stopAt));
            TemporaryFolder folder;
            const std::string output = folder.file(std::string("out.") + w.name);
            std::vector<Bytes> pixels;
            // A row is 24 bytes at 8 bits and (24 + 7) / 8 = 3 bytes at 1 bit. The fill runs from
            // 0 to 200, so it fits a byte and differs in every row.
            for (int y = 0; y < height; ++y)
                pixels.push_back(Bytes(size_t(w.bits == 1 ? (width + 7) / 8 : width), uint8_t(40 * y)));
            StoppingRows rows(width, pixels, stopAt);
            // Neither expected answer, so a writeFrame that never returns a value fails the checks
            // below.
            int answer = -1;
            {
                // The inner block destroys frame, writer and codec, in that order, before the
                // folder is listed, so whatever their destructors do to files is already visible.
                const std::unique_ptr<Pixa::ImageFormatCodec> codec(w.codec());
                const std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec->openForWrite());
                ASSERT_TRUE(writer->openFile(pathSpecifier(output)));
                const std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
                ASSERT_TRUE(frame);
                // Height comes before width here, unlike in the StoppingRows constructor.
                frame->setSize(height, width);
                frame->setBitsPerPixel(w.bits);
                frame->setBitsUsed(w.bits);
                frame->setDataModelType(w.type);
                EXPECT_EQ(raster_test::errorCode([&] { answer = writer->writeFrame(frame.get(), &rows); }), -1);
            }
            EXPECT_EQ(rows.finishes, 1);
            if (stopAt == 0) {
                EXPECT_EQ(answer, 1);
                // Comparing the whole list also catches a leftover working file beside the output.
                EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{std::string("out.") + w.name});
            } else {
                EXPECT_EQ(answer, 0);
                EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{});
            }
        }
}

}  // namespace
