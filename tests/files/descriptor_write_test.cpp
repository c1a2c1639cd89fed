// The write descriptor: files written through the PNM test codec read back by netpbm and
// ImageMagick, rows packed for the codecs, progress, refusals and failed writes.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/codec/row_provider_to_row_iterator.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/data_streams.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiled_tiff_test_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

// Answers every report, false from the stopAt-th on (never when it is 0).
class ProgressRecorder : public ProgressCallbackInterface {
public:
    explicit ProgressRecorder(int stopAt = 0) : m_stopAt(stopAt) {}
    bool onProcessRow(int done, int total) override
    {
        calls.emplace_back(done, total);
        // The current report is already counted here: with stopAt 2 the first call answers true (1
        // < 2) and the second false.
        return m_stopAt == 0 || int(calls.size()) < m_stopAt;
    }
    std::vector<std::pair<int, int>> calls;

private:
    int m_stopAt;
};

// Gray rows whose every byte, padding included, says where it is.
std::vector<Bytes> patternRows(int rows, int bytesPerRow)
{
    // Neighbouring bytes differ by 7 and neighbouring rows by 31, modulo 256, so a row or byte
    // taken from the wrong place shows. Row 2 starts with 2 * 31 + 1 = 63.
    std::vector<Bytes> out(size_t(rows), Bytes(size_t(bytesPerRow), 0));
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < bytesPerRow; ++i)
            out[size_t(r)][size_t(i)] = uint8_t(r * 31 + i * 7 + 1);
    return out;
}

class FileWriteDescriptorTest : public FixtureFolderTest<FileWriteDescriptorTest> {
public:
    static std::vector<std::string> fixtureCommands()
    {
        // The four files cover gray, color and bitonal images. The bitonal width of 45 ends inside
        // a byte, so the last byte of each row is only partly used.
        return {
            "pgmramp -diag 61 37 > ramp.pgm",
            "ppmpat -camo -randomseed=3 29 17 > camo.ppm",
            "/usr/bin/convert -seed 4 -size 47x23 plasma: -depth 8 ppm:plasma.ppm",
            "/usr/bin/convert -size 45x19 pattern:checkerboard -monochrome pbm:checks.pbm",
        };
    }

protected:
    // Names a file to be written, in a folder apart from the fixtures that path() names. Each test
    // has its own fixture object and so its own folder.
    std::string output(const std::string& name) const { return m_out.file(name); }

    // Writes rows to a new file through the PNM codec; the writer's result.
    int writeGray(const std::string& path, int width, int height, bool* rowsDeleted = nullptr)
    {
        RgbGrayModel gray;
        FileWriteDescriptor descriptor(&m_pnm);
        EXPECT_TRUE(descriptor.setFileSpecifier(fileSpecifierOf(path)));
        descriptor.createFrame(gray, Size(width, height));
        EXPECT_TRUE(descriptor.readyToWrite());
        const int bytes = DataModelAttributes::bytesPerRow(width, gray.basicPixelType());
        // The descriptor takes over the rows and deletes them even when the write is stopped or
        // fails, so callers never do. A given rowsDeleted lets a test check that.
        return descriptor.write(new MemoryRows(gray, width, patternRows(height, bytes), rowsDeleted));
    }

    TemporaryFolder m_out;
    PnmTestCodec m_pnm;
    TiledTiffTestCodec m_tiff;
    // Last in the class, so the session is destroyed while the codecs it was given still exist.
    CodecSession m_session{&m_pnm, &m_tiff};
};

TEST_F(FileWriteDescriptorTest, WrittenFilesReadBackIdenticallyInNetpbmAndImageMagick)
{
    for (const char* name : {"ramp.pgm", "camo.ppm", "plasma.ppm", "checks.pbm"}) {
        SCOPED_TRACE(name);
        const std::string written = output(name);
        {
            // The inner block ends both descriptors before other programs open the written file.
            FileReadDescriptor source(fileSpecifierOf(path(name)));
            FileWriteDescriptor descriptor(&m_pnm);
            ASSERT_TRUE(FileWriteDescriptor::isCompatible(&m_pnm, *source.dataModel(), source.getCurrentSize()));
            ASSERT_TRUE(descriptor.setFileSpecifier(fileSpecifierOf(written)));
            descriptor.createFrame(*source.dataModel(), source.getCurrentSize());
            ASSERT_TRUE(descriptor.readyToWrite());
            EXPECT_TRUE(descriptor.setProperties(source)) << "a frame without properties passes none";
            EXPECT_EQ(descriptor.write(source.imp()->read()), 1);
            FileSpecifier bound;
            descriptor.getFileSpecifier(bound);
            EXPECT_EQ(bound, fileSpecifierOf(written));
        }
        const std::string in = path(name);
        // Plain text output includes the image type and size as well as the samples, so a wrong
        // header fails here too. The && chain makes a failure of either conversion fail the check.
        EXPECT_TRUE(runCommand("pnmnoraw " + in + " > " + written + ".in.txt && pnmnoraw " + written + " > " + written +
                               ".out.txt && cmp -s " + written + ".in.txt " + written + ".out.txt"));
        // Raw RGB carries no header, so this compares just the pixels as ImageMagick understands
        // them.
        EXPECT_TRUE(runCommand("/usr/bin/convert " + in + " -depth 8 rgb:" + written + ".in.rgb && /usr/bin/convert " +
                               written + " -depth 8 rgb:" + written + ".out.rgb && cmp -s " + written + ".in.rgb " +
                               written + ".out.rgb"));
    }
}

TEST_F(FileWriteDescriptorTest, RowsReachTheCodecPackedWithoutPadding)
{
    struct Case {
        std::shared_ptr<const DataModel> model;
        int width;
        int packed;
    };
    // Packed lengths follow from the pixel type: 45 bitonal pixels need 6 bytes, 5 RGB pixels take
    // 4 bytes each and give 20, and 3 sixteen-bit pixels give 6 although the model is made with
    // 12.
    const Case cases[] = {
        {std::make_shared<RgbGrayModel>(), 61, 61},
        {std::make_shared<BitonalModel>(), 45, 6},
        {std::make_shared<RgbModel>(24), 5, 20},
        {std::make_shared<DataModel>(DataModelAttributes::kSixteenBit, 12), 3, 6},
        {std::make_shared<DataModel>(DataModelAttributes::kSixtyFourBit, 64), 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const int padded = DataModelAttributes::bytesPerRow(c.width, c.model->basicPixelType());
        const std::vector<Bytes> rows = patternRows(3, padded);
        bool deleted = false;
        auto* source = new MemoryRows(*c.model, c.width, rows, &deleted);
        // The iterator now owns the source. The raw pointer is kept to read its pull count and may
        // be used only until finish() deletes it.
        RowProviderToRowIterator iterator(source);
        EXPECT_EQ(iterator.bytesPerRow(), c.packed);
        EXPECT_EQ(iterator.numRows(), 3);
        EXPECT_EQ(iterator.rowLength(), c.width);
        iterator.start();
        for (int r = 0; r < 3; ++r) {
            DataBuffer row(padded);
            // The fill makes writes past the packed length visible: the iterator must leave the
            // padding of the caller's buffer as it was.
            std::memset(row.data(), 0xCD, size_t(padded));
            iterator.readRow(row);
            EXPECT_EQ(Bytes(row.data(), row.data() + c.packed), Bytes(rows[size_t(r)].begin(), rows[size_t(r)].begin() + c.packed));
            EXPECT_EQ(Bytes(row.data() + c.packed, row.data() + padded), Bytes(size_t(padded - c.packed), 0xCD));
            // This holds after the last row too, so the result does not mark the end; a caller has
            // to count rows against numRows().
            EXPECT_TRUE(iterator.nextRow());
        }
        // Past the last row nothing more is pulled, and a short buffer takes what fits.
        EXPECT_TRUE(iterator.nextRow());
        // nextRow() has been called four times by now, yet the source was pulled once per row.
        EXPECT_EQ(source->pulls, 3);
        DataBuffer shortRow(1);
        iterator.readRow(shortRow);
        // The iterator still stands on the last row, so the single byte that fits is that row's
        // first, 63.
        EXPECT_EQ(shortRow.data()[0], rows[2][0]);
        iterator.finish();
        // The rows are released by finish() itself, while the iterator is still in scope.
        EXPECT_TRUE(deleted);
    }
}

TEST_F(FileWriteDescriptorTest, ProgressIsReportedAfterEveryStepPlusOneRows)
{
    struct Case {
        int height;
        int every;
    };
    // The second number is the distance between reports for that height. 250 rows report at 3, 6
    // and so on up to 249, and 100 rows at 2 up to 98.
    for (const Case c : {Case{250, 3}, Case{50, 2}, Case{100, 2}, Case{1, 1}}) {
        SCOPED_TRACE(c.height);
        ProgressRecorder progress;
        m_session.session()->setProgressCallback(&progress);
        EXPECT_EQ(writeGray(output("progress-" + std::to_string(c.height) + ".pgm"), 3, c.height), 1);
        // The recorder lives for one pass of the loop, so the session must let go of it before the
        // pass ends.
        m_session.session()->setProgressCallback(nullptr);
        std::vector<std::pair<int, int>> expected;
        // The bound is strict, so finishing the last row is not reported: 100 rows give no report
        // at 100, and a single row gives none at all.
        for (int row = c.every; row < c.height; row += c.every)
            expected.emplace_back(row, c.height);
        EXPECT_EQ(progress.calls, expected);
    }
}

TEST_F(FileWriteDescriptorTest, AStoppedWriteLeavesNoFile)
{
    // At 250 rows reports come every third row, so the second one, at row 6, stops the write long
    // before the end.
    ProgressRecorder progress(2);
    m_session.session()->setProgressCallback(&progress);
    bool rowsDeleted = false;
    // A stop through the callback is an ordinary result of 0, not an exception.
    EXPECT_EQ(writeGray(output("stopped.pgm"), 7, 250, &rowsDeleted), 0);
    m_session.session()->setProgressCallback(nullptr);
    EXPECT_EQ(progress.calls.size(), 2u);
    EXPECT_TRUE(rowsDeleted);
    EXPECT_FALSE(fileExists(output("stopped.pgm")));
}

TEST_F(FileWriteDescriptorTest, AFailedWriteLeavesNoFileAndReleasesTheRows)
{
    FileWriteDescriptor descriptor(&m_pnm);
    ASSERT_TRUE(descriptor.setFileSpecifier(fileSpecifierOf(output("failed.pgm"))));
    // Binding the name already creates the file, so a write that fails later has something to
    // remove.
    EXPECT_TRUE(fileExists(output("failed.pgm")));
    bool rowsDeleted = false;
    RgbGrayModel gray;
    // createFrame was left out on purpose: the codec has no size or model to write, and this write
    // must throw.
    PixaExceptionPtr e = catchPixa([&] { descriptor.write(new MemoryRows(gray, 2, patternRows(2, 8), &rowsDeleted)); });
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<FormatCodecException*>(e.get()), nullptr) << "no frame was described";
    EXPECT_TRUE(rowsDeleted);
    EXPECT_FALSE(fileExists(output("failed.pgm")));
}

TEST_F(FileWriteDescriptorTest, ExistingFilesAreNeverOverwritten)
{
    const std::string existing = output("existing.pgm");
    // These bytes are compared again at the end, so opening, truncating or deleting the file on
    // the way would be noticed.
    ASSERT_TRUE(writeFileBytes(existing, Bytes{'k', 'e', 'e', 'p'}));
    FileWriteDescriptor descriptor(&m_pnm);
    EXPECT_FALSE(descriptor.setFileSpecifier(fileSpecifierOf(existing)));
    FileSpecifier bound;
    descriptor.getFileSpecifier(bound);
    EXPECT_EQ(bound, FileSpecifier()) << "a refused name is not kept";
    RgbGrayModel gray;
    // Describing a frame rules out its absence as the cause of the exception below; what is
    // lacking is a bound file.
    descriptor.createFrame(gray, Size(2, 2));
    PixaExceptionPtr e = catchPixa([&] { descriptor.write(new MemoryRows(gray, 2, patternRows(2, 8))); });
    EXPECT_NE(e, nullptr) << "a writer bound to nothing refuses to write";
    EXPECT_EQ(readFileBytes(existing), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(FileWriteDescriptorTest, WithoutAFrameOrAWriterNothingHappens)
{
    ScriptedCodec counting({});
    // The codec can write gray, so the refusals below come from the empty names and not from a
    // codec without a writer.
    counting.writes(ImageFormatCodec::kCanWrite, {DataModelAttributes::kGrayModel});
    FileWriteDescriptor unbound(&counting);
    EXPECT_FALSE(unbound.setFileSpecifier(FileSpecifier()));
    EXPECT_FALSE(unbound.setFileSpecifier(FileSpecifier(AsciiStringBuffer(""), FileSpecifier::kPath)));
    EXPECT_EQ(counting.log.filesOpened, 0) << "empty names never reach the codec";
    EXPECT_FALSE(unbound.readyToWrite());
    // Properties and iterators are handed over to the caller, hence the smart pointers. With no
    // frame described, lookups by id and by name and the iterator all give null.
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(unbound.getProperty(FormatCodecPropertyInterface::kDensityId)), nullptr);
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(unbound.getProperty(AsciiStringBuffer("Density"))), nullptr);
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertySetIterator>(unbound.newPropertySetIterator()), nullptr);

    FileWriteDescriptor palette(&m_pnm);
    palette.createFrame(RgbPaletteModel(16), Size(4, 4));
    EXPECT_FALSE(palette.readyToWrite()) << "the codec writes no palettes";

    // A codec that only reads has no writer: nothing is created and rows are released.
    FileWriteDescriptor readOnly(&m_tiff);
    EXPECT_EQ(readOnly.formatCodec(), &m_tiff);
    EXPECT_FALSE(readOnly.setFileSpecifier(fileSpecifierOf(output("never.tif"))));
    EXPECT_FALSE(fileExists(output("never.tif")));
    readOnly.createFrame(RgbGrayModel(), Size(2, 2));
    EXPECT_FALSE(readOnly.readyToWrite());
    bool rowsDeleted = false;
    // Without a writer the result is 0 and nothing is thrown, unlike a codec that can write but
    // has no file bound. The rows are still taken over and deleted.
    EXPECT_EQ(readOnly.write(new MemoryRows(RgbGrayModel(), 2, patternRows(2, 8), &rowsDeleted)), 0);
    EXPECT_TRUE(rowsDeleted);
}

TEST_F(FileWriteDescriptorTest, StreamsTakeTheImage)
{
    FileReadDescriptor source(fileSpecifierOf(path("plasma.ppm")));
    MemoryDataStream stream;
    ASSERT_TRUE(stream.open(DataStreamInterface::kWrite));
    FileWriteDescriptor descriptor(&m_pnm);
    // Called early on purpose: choosing a stream drops the frame described before it, so
    // createFrame has to follow setOutputStream, as it does below.
    descriptor.createFrame(*source.dataModel(), source.getCurrentSize());
    descriptor.setOutputStream(&stream);
    EXPECT_FALSE(descriptor.readyToWrite()) << "the frame went with the file writer";
    descriptor.createFrame(*source.dataModel(), source.getCurrentSize());
    ASSERT_TRUE(descriptor.readyToWrite());
    ASSERT_EQ(descriptor.write(source.imp()->read()), 1);
    stream.close();

    // A second stream over the finished contents reads from the start, independent of the one
    // written to.
    MemoryDataStream written(stream.contents());
    ASSERT_TRUE(written.open(DataStreamInterface::kRead));
    // There is no file name to choose a codec by, so the codec is passed along with the stream.
    FileReadDescriptor back(&m_pnm, &written);
    // The source was already read once for writing; a further read() delivers the image again from
    // its first row.
    std::unique_ptr<RowProviderInterface> expected(source.imp()->read());
    std::unique_ptr<RowProviderInterface> actual(back.imp()->read());
    EXPECT_EQ(pullAll(*actual), pullAll(*expected));
}

TEST_F(FileWriteDescriptorTest, CompatibleCodecsAreTheWritersThatTakeTheModel)
{
    ScriptedCodec grayWriter({});
    grayWriter.writes(ImageFormatCodec::kCanRead | ImageFormatCodec::kCanWrite, {DataModelAttributes::kGrayModel});
    ScriptedCodec bitonalWriter({});
    bitonalWriter.writes(ImageFormatCodec::kCanWrite, {DataModelAttributes::kBitonalModel});
    ScriptedCodec readerOnly({});
    // It accepts the bitonal model but cannot write, so its absence from the expected lists shows
    // that the writing capability is checked as well as the model.
    readerOnly.writes(ImageFormatCodec::kCanRead, {DataModelAttributes::kBitonalModel});
    for (ImageFormatCodec* codec : {static_cast<ImageFormatCodec*>(&grayWriter), static_cast<ImageFormatCodec*>(&readerOnly),
                                    static_cast<ImageFormatCodec*>(&bitonalWriter)})
        ASSERT_TRUE(m_session.session()->registerCodec(codec));

    struct Case {
        std::shared_ptr<const DataModel> model;
        std::vector<ImageFormatCodec*> codecs;
    };
    // The order within each list counts: the session's own PNM codec comes first, then those
    // registered above.
    const Case cases[] = {
        {std::make_shared<BitonalModel>(), {&m_pnm, &bitonalWriter}},
        {std::make_shared<RgbGrayModel>(), {&m_pnm, &grayWriter}},
        {std::make_shared<RgbPaletteModel>(16), {}},
    };
    for (const Case& c : cases) {
        // The start values are ones a correct call must replace. Even when no codec fits, as for
        // the palette, the array is not null and the count is 0.
        ImageFormatCodec** codecs = nullptr;
        int count = -1;
        FileWriteDescriptor::getCompatibleCodecs(*c.model, Size(10, 10), codecs, count);
        ASSERT_NE(codecs, nullptr);
        EXPECT_EQ(std::vector<ImageFormatCodec*>(codecs, codecs + count), c.codecs);
        // The array belongs to the caller, the codecs it points to do not.
        delete[] codecs;
    }
    EXPECT_TRUE(FileWriteDescriptor::isCompatible(&m_pnm, BitonalModel(), Size(10, 10)));
    // A matching model is not enough: a size without columns is refused, and so is a null codec.
    EXPECT_FALSE(FileWriteDescriptor::isCompatible(&m_pnm, BitonalModel(), Size(0, 10)));
    EXPECT_FALSE(FileWriteDescriptor::isCompatible(nullptr, BitonalModel(), Size(10, 10)));
}

}  // namespace
