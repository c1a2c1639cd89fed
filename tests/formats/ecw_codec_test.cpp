// The ECW codec over the ECW library's stand-in: the file test, frames and rows read
// through the session's codec lookup (whole, by region and reduced by the library) against
// ImageMagick's pixels of the source, the georeference before the side files, and every
// library failure turned into the codec's own with no view left open.

#include "formats/framework/module_functions.h"
#include "formats/framework/world_correlation.h"
#include "formats/geospatial/ecw/ecw_format_codec.h"
#include "formats/geospatial/ecw/ecw_properties.h"
#include "formats/geospatial/ecw/ecw_read_file.h"
#include "formats_test_util.h"
#include "host/ncsecw/hooks.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "region_rows_test_util.h"
#include "tests/support/ncs_container_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using hosttest::NcsCall;
using PixaTest::NcsContainer;

namespace {

// Both sides are odd and differ, so halving has to round down (41x29 becomes 20x14) and swapped
// axes show up as wrong sizes or pixels.
constexpr int kWidth = 41;
constexpr int kHeight = 29;
// Offset of the first sample in a container. The truncation tests add whole rows to it, so it must
// equal the length of the header the container writer emits.
constexpr int kHeaderBytes = 52;

// RGB samples as the codec hands them: red, green, blue, 255.
std::string withAlpha(const std::string& rgb)
{
    // Works in steps of three bytes, so six input bytes become eight. An incomplete triple at the
    // end is dropped, and the i + 2 < size form keeps an empty string from wrapping the unsigned
    // arithmetic.
    std::string out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out += rgb.substr(i, 3) + '\xff';
    return out;
}

// Every row of a provider, pixels only.
std::string pull(Pixa::RowProviderInterface& rows, int bytesPerPixel)
{
    // The buffer takes the provider's full row length, but only width times bytesPerPixel bytes
    // are kept. Padding at the end of a row therefore never enters the comparison.
    const Pixa::Size size = rows.size();
    Pixa::DataBuffer row(rows.bytesPerRow());
    std::string out;
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        out.append(reinterpret_cast<const char*>(row.data()), size_t(bytesPerPixel * size.width));
    }
    return out;
}

// Gives each test a session with the codecs registered, a random-looking source image and helpers
// that derive both the container and the expected pixels from that one image. Tests either go
// through the session's lookup or call m_codec directly.
class EcwCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest still runs TearDown after a skip or a failed assertion here, so TearDown can
        // be reached before a session exists.
        if (!formats_test::haveProgram("convert"))
            GTEST_SKIP() << "ImageMagick missing";
        ASSERT_NE(Pixa::createSession(m_folder.path().c_str()), nullptr);
        // Registration goes through the current session, so the session has to be created first.
        // Without this loop a FileReadDescriptor would have no codecs from here to choose from;
        // tests that use m_codec do not depend on it.
        for (int i = 0; i < getFormatCodecCount(); ++i)
            Pixa::PIXASession::current()->registerCodec(getFormatCodec(i));
        m_png = m_folder.file("source.png");
        // The fixed seed keeps the picture the same from run to run. Expected pixels are taken
        // from this PNG as well, so they follow the picture actually produced and not stored
        // values.
        ASSERT_TRUE(formats_test::runCommand("convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                             " -seed 3 plasma:fractal -depth 8 '" + m_png + "'"));
    }
    void TearDown() override
    {
        // Faults go first so that one still armed, such as the repeated close failure, cannot
        // reach the next test. The session is destroyed before the codecs registered with it are
        // released. The test body's locals are already gone, so a view counted here was leaked.
        hosttest::clearNcsFaults();
        Pixa::destroySession();
        releaseFormatCodecs(-1);
        EXPECT_EQ(hosttest::openNcsViews(), 0);
    }

    // ImageMagick's raw samples (gray or rgb) of the source after its options.
    std::string magick(const std::string& options, const std::string& kind) const
    {
        // The options stay unquoted because they hold several arguments, and they come after the
        // input so that they act on the loaded image. A failed command yields an empty string,
        // which then shows up as a pixel mismatch.
        const auto bytes = formats_test::runCommand("convert '" + m_png + "' " + options + " -depth 8 " + kind + ":-");
        return bytes ? *bytes : std::string();
    }

    // A container of `bands` bands: the source's gray or RGB samples, or for other band
    // counts its gray samples repeated.
    std::string container(const std::string& name, uint16_t bands, NcsContainer info = {}) const
    {
        // The size and band count overwrite whatever the caller put in info, which is a copy.
        // Callers only need to fill in other fields, such as the georeference.
        info.width = kWidth;
        info.height = kHeight;
        info.bands = bands;
        std::string samples = magick("", bands == 3 ? "rgb" : "gray");
        // Each gray sample is repeated in place, so with two bands the samples "ab" become "aabb".
        // That gives width x height x bands bytes, the amount the header announces.
        if (bands != 1 && bands != 3) {
            std::string repeated;
            for (char sample : samples)
                repeated += std::string(bands, sample);
            samples = repeated;
        }
        const std::string path = m_folder.file(name);
        formats_test::writeFile(path, PixaTest::ncsContainer(info, samples));
        return path;
    }

    // Members are destroyed in reverse order, so the frame goes before the file it came from. Keep
    // file declared first, since frames borrow from it.
    struct Opened {
        std::unique_ptr<Pixa::ReadImageFileInterface> file;
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame;
    };
    // Either pointer may be null: no file leaves the frame empty too, and a file whose frame
    // cannot be opened is returned with a null frame. Failure tests rely on telling the two apart.
    Opened open(const std::string& path)
    {
        Opened o;
        o.file.reset(m_codec.openForRead(pathSpecifier(path)));
        if (o.file)
            o.frame.reset(o.file->openFrame(0));
        return o;
    }

    // Arguments come offset first, while ImageMagick wants the size first: (9, 2, 30, 24, 11, 6)
    // gives "-crop 30x24+9+2 +repage -sample 11x6!". The +repage drops the crop's offset, -sample
    // picks existing pixels without blending, and "!" forces the exact size whatever the aspect
    // ratio.
    static std::string cropSample(int x, int y, int w, int h, int ow, int oh)
    {
        return "-crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
               std::to_string(y) + " +repage -sample " + std::to_string(ow) + "x" + std::to_string(oh) + "!";
    }

    TemporaryFolder m_folder;
    std::string m_png;
    EcwFormatCodec m_codec;
};

// identifyFile answers 0 for a container and 2 for anything else. The library's byte counter shows
// how much was read before a file was turned down.
TEST_F(EcwCodecTest, FileTestReadsAtMostTheMagicOfOtherFiles)
{
    EXPECT_EQ(m_codec.identifyFile(pathSpecifier(container("a.ecw", 1)), nullptr), 0);
    EXPECT_EQ(hosttest::openNcsViews(), 0);

    const std::string tiff = m_folder.file("a.tif");
    ASSERT_TRUE(formats_test::runCommand("convert '" + m_png + "' '" + tiff + "'"));
    const std::string empty = m_folder.file("empty.ecw");
    formats_test::writeFile(empty, "");
    // Covers another image format, a file with no bytes, a directory and a path that does not
    // exist. All four must be refused without leaving a view open.
    for (const std::string& path : {tiff, empty, m_folder.path(), m_folder.file("missing.ecw")}) {
        SCOPED_TRACE(path);
        const int64_t before = hosttest::ncsBytesRead();
        EXPECT_EQ(m_codec.identifyFile(pathSpecifier(path), nullptr), 2);
        EXPECT_LE(hosttest::ncsBytesRead() - before, 8);
        EXPECT_EQ(hosttest::openNcsViews(), 0);
    }
    // With no path at all, or an empty one, there is nothing to open, so the counter must not move
    // at all.
    const int64_t before = hosttest::ncsBytesRead();
    EXPECT_EQ(m_codec.identifyFile(Pixa::FileSpecifier(), nullptr), 2);
    EXPECT_EQ(m_codec.identifyFile(pathSpecifier(""), nullptr), 2);
    EXPECT_EQ(hosttest::ncsBytesRead(), before);
}

TEST_F(EcwCodecTest, SessionReadsGrayAndRgbLikeImageMagick)
{
    struct Case {
        const char* name;
        uint16_t bands;
        int dataModel;
        int bytesPerPixel;
    };
    // RGB arrives as four bytes per pixel although the container stores three bands, hence the
    // added 255 in the expected samples. Gray stays at one byte.
    for (const Case& c : {Case{"gray", 1, 3, 1}, Case{"rgb", 3, 1, 4}}) {
        SCOPED_TRACE(c.name);
        const std::string kind = c.bands == 3 ? "rgb" : "gray";
        const auto expected = [&](const std::string& options) {
            const std::string samples = magick(options, kind);
            return c.bands == 3 ? withAlpha(samples) : samples;
        };
        // This opens through the session and not through m_codec, so the cast below proves that
        // the lookup picked this codec.
        Pixa::FileReadDescriptor file(pathSpecifier(container(std::string(c.name) + ".ecw", c.bands)));
        ASSERT_NE(dynamic_cast<EcwFormatCodec*>(file.formatCodec()), nullptr);
        EXPECT_EQ(file.dataModel()->dataModelType(), c.dataModel);
        EXPECT_EQ(file.getCurrentSize(), Pixa::Size(kWidth, kHeight));

        std::unique_ptr<Pixa::RowProviderInterface> rows(file.imp()->read());
        EXPECT_EQ(pull(*rows, c.bytesPerPixel), expected(""));
        rows.reset(file.imp()->readRegion(Pixa::Size(20, 11), Pixa::Offset(7, 5)));
        EXPECT_EQ(pull(*rows, c.bytesPerPixel), expected("-crop 20x11+7+5 +repage"));

        // Reduced sizes are the library's: only the rows the output samples are read.
        const int64_t before = hosttest::ncsBytesRead();
        // A 30x24 region reduced to 11x6 needs six source lines of 30 pixels: 180 bytes for gray
        // and 540 for RGB. Reading the whole region would cost 720 bytes per band. The counter is
        // taken before the request so that setup reads count as well.
        rows.reset(file.imp()->readSubSampledRegion(Pixa::Size(30, 24), Pixa::Offset(9, 2), Pixa::Size(11, 6)));
        ASSERT_TRUE(rows);
        EXPECT_EQ(pull(*rows, c.bytesPerPixel), expected(cropSample(9, 2, 30, 24, 11, 6)));
        EXPECT_EQ(hosttest::ncsBytesRead() - before, 6 * 30 * c.bands);
        // Half of 41x29 is 20.5x14.5, and the result is rounded down to 20x14.
        rows.reset(file.scaledRead(0.5, 0));
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), Pixa::Size(kWidth / 2, kHeight / 2));
        EXPECT_EQ(pull(*rows, c.bytesPerPixel), expected(cropSample(0, 0, kWidth, kHeight, kWidth / 2, kHeight / 2)));
    }
}

TEST_F(EcwCodecTest, FramesAndRowIterators)
{
    struct Case {
        uint16_t bands;
        int dataModel;
        int pixelType;
        int bits;
        bool rows;
    };
    // Only one and three bands give a row iterator. Two and four bands still open a frame, but
    // with data model 0, pixel type 4 and 64 bits whatever the band count, and createRowIterator
    // returns null.
    for (const Case& c : {Case{1, 3, 1, 8, true}, Case{2, 0, 4, 64, false}, Case{3, 1, 3, 24, true},
                          Case{4, 0, 4, 64, false}}) {
        SCOPED_TRACE(c.bands);
        Opened o = open(container("bands" + std::to_string(c.bands) + ".ecw", c.bands));
        ASSERT_TRUE(o.frame);
        EXPECT_EQ(o.file->numFrames(), 1);
        int height = 0;
        int width = 0;
        o.frame->getSize(height, width);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(o.frame->dataModelType(), c.dataModel);
        EXPECT_EQ(o.frame->pixelType(), c.pixelType);
        EXPECT_EQ(o.frame->bitsPerPixel(), c.bits);
        // The frame holds exactly one library view for as long as it lives.
        EXPECT_EQ(hosttest::openNcsViews(), 1);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(o.frame->createRowIterator());
        EXPECT_EQ(rows != nullptr, c.rows);
        if (!rows)
            continue;
        // The row's length in the delivered pixels, whether reduced or not.
        const int bytesPerPixel = c.bands == 3 ? 4 : 1;
        // A reference cast throws if the iterator lacks the sub-sampling interface, which fails
        // the test at once.
        auto& sampling = dynamic_cast<Pixa::SubSamplingRowIteratorInterface&>(*rows);
        EXPECT_EQ(rows->bytesPerRow(), kWidth * bytesPerPixel);
        // Start and end are given row first and both are included: rows 3 to 12 make 10, columns 4
        // to 30 make 27.
        sampling.setStart(3, 4);
        sampling.setEnd(12, 30);
        EXPECT_EQ(rows->numRows(), 10);
        EXPECT_EQ(rows->rowLength(), 27);
        EXPECT_EQ(rows->bytesPerRow(), 27 * bytesPerPixel);
        // Size is width first, the opposite of setStart and setEnd, so this asks for four rows of
        // five pixels.
        sampling.setSubSampling(Pixa::Size(5, 4));
        EXPECT_EQ(rows->numRows(), 4);
        EXPECT_EQ(rows->rowLength(), 5);
        EXPECT_EQ(rows->bytesPerRow(), 5 * bytesPerPixel);
        const std::string samples = magick(cropSample(4, 3, 27, 10, 5, 4), c.bands == 3 ? "rgb" : "gray");
        EXPECT_EQ(formats_test::readRegionRows(*rows, bytesPerPixel), c.bands == 3 ? withAlpha(samples) : samples);
        // Dropping the reduction must leave the region as it was set, so the counts return to 10
        // and 27 and not to the full image.
        sampling.clearSubSampling();
        EXPECT_EQ(rows->numRows(), 10);
        EXPECT_EQ(rows->rowLength(), 27);

        // A buffer shorter than the row takes the whole pixels that fit.
        sampling.resetRegion();
        rows->start();
        // Nine bytes hold two whole RGB pixels, eight bytes with the alpha, or nine gray ones. The
        // comparison covers only those bytes, so the ninth byte is not checked for RGB.
        Pixa::DataBuffer small(9);
        rows->readRow(small);
        const std::string first = magick("-crop 2x1+0+0", c.bands == 3 ? "rgb" : "gray");
        const std::string expected = c.bands == 3 ? withAlpha(first) : magick("-crop 9x1+0+0", "gray");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.data()), expected.size()), expected);
    }
}

TEST_F(EcwCodecTest, NearestSubSamplingIsTheRequestWhenSmallerBothWays)
{
    Opened o = open(container("sizes.ecw", 1));
    auto& sampling = dynamic_cast<Pixa::SubSamplingInterface&>(*o.frame);
    const Pixa::Size full(kWidth, kHeight);
    struct Case {
        Pixa::Size wanted;
        Pixa::Size answer;
    };
    // The request is echoed only if it is above zero and strictly smaller in both directions. A
    // width of 41 or a height of 29 is enough to get the full size back, as is a zero. Both
    // outputs carry the same answer.
    for (const Case& c : {Case{{10, 7}, {10, 7}}, Case{{kWidth, 7}, full}, Case{{10, kHeight}, full},
                          Case{{kWidth + 5, 7}, full}, Case{{1, 1}, {1, 1}}, Case{{0, 7}, full}}) {
        SCOPED_TRACE(std::to_string(c.wanted.width) + "x" + std::to_string(c.wanted.height));
        Pixa::Size below;
        Pixa::Size atLeast;
        EXPECT_TRUE(sampling.nearestSubSampling(full, c.wanted, below, atLeast));
        EXPECT_EQ(below, c.answer);
        EXPECT_EQ(atLeast, c.answer);
    }
}

TEST_F(EcwCodecTest, CorrelationFromTheFileThenTheWorldFile)
{
    // The y increment counts downwards whatever its sign: the resolution is its size.
    struct Case {
        uint16_t units;
        Pixa::FormatCodecCorrelation::Units expected;
        double incrementY;
    };
    // Unit codes 1 and 3 map to metres and feet, while 2 and 0 both come out as no units. The sign
    // of the y increment varies along the way and must not change the resolution.
    for (const Case& c : {Case{1, Pixa::FormatCodecCorrelation::kMeters, -0.5},
                          Case{3, Pixa::FormatCodecCorrelation::kFeet, 0.5},
                          Case{2, Pixa::FormatCodecCorrelation::kNoUnits, -0.5},
                          Case{0, Pixa::FormatCodecCorrelation::kNoUnits, 0.5}}) {
        SCOPED_TRACE(testing::Message() << c.units << " " << c.incrementY);
        NcsContainer info;
        info.cellSizeUnits = c.units;
        info.cellIncrementX = 2.5;
        info.cellIncrementY = c.incrementY;
        info.originX = 1000;
        info.originY = 2000;
        const std::string path = container("geo.ecw", 1, info);
        // The world file's scale of 4 and origin of 10, 20 differ from the container's values, so
        // a result taken from the wrong source is noticed.
        formats_test::writeFile(m_folder.file("geo.eww"), "4\n0\n0\n-4\n10\n20\n");
        Opened o = open(path);
        ASSERT_TRUE(o.frame);
        // Kind 7 is shared by the container's correlation and the world file's. When both exist,
        // the lookup returns the container's.
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> byKind(o.frame->getPropertyByKind(7));
        const auto* correlation = dynamic_cast<const EcwCorrelation*>(byKind.get());
        ASSERT_TRUE(correlation);
        // Read after the frame that made it is gone.
        o.frame.reset();
        Pixa::Vector2d resolution{0, 0};
        correlation->getResolution(resolution);
        EXPECT_EQ(resolution.x, 2.5);
        EXPECT_EQ(resolution.y, 0.5);
        Pixa::FormatCodecCorrelation::Units units{};
        correlation->getResolutionUnits(units);
        EXPECT_EQ(units, c.expected);
        Pixa::Point3d origin{};
        correlation->getInsertionPoint(origin);
        EXPECT_EQ(origin.x, 1000);
        // The insertion point is the lower left corner while the container stores the upper one,
        // so y drops by the image height: 2000 - 29 * 0.5 = 1985.5.
        EXPECT_EQ(origin.y, 2000 - kHeight * 0.5);
        EXPECT_EQ(correlation->getId(), 7);

        // Every frame of the read file borrows its side files: the file's own correlation
        // comes first, the world file after it.
        for (int i = 0; i < 2; ++i) {
            // Index 1 also yields a frame, and its properties must match those of index 0. Opening
            // twice shows that the first frame did not use up the side files held by the read
            // file.
            std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(o.file->openFrame(i));
            ASSERT_TRUE(frame);
            std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
            ASSERT_TRUE(set);
            ASSERT_EQ(set->numProperties(), 2);
            set->start();
            EXPECT_NE(dynamic_cast<EcwCorrelation*>(set->current()), nullptr);
            set->step();
            EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(set->current()), nullptr);
            // Neither another kind nor a lookup by name finds anything. The unique_ptr temporaries
            // take ownership, so an unexpected property would fail the test without leaking.
            EXPECT_EQ(std::unique_ptr<Pixa::FormatCodecPropertyInterface>(frame->getPropertyByKind(6)), nullptr);
            EXPECT_EQ(std::unique_ptr<Pixa::FormatCodecPropertyInterface>(
                          frame->getProperty(Pixa::AsciiStringBuffer("ECW Correlation"))),
                      nullptr);
        }
    }

    // A georeference that is not a number gives way to the world file.
    NcsContainer info;
    // One bad value is enough to discard the container's whole correlation. The world file then
    // answers for kind 7 and is the only property left in the set.
    info.originY = std::numeric_limits<double>::quiet_NaN();
    const std::string path = container("nan.ecw", 3, info);
    formats_test::writeFile(m_folder.file("nan.eww"), "4\n0\n0\n-4\n10\n20\n");
    Opened o = open(path);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> byKind(o.frame->getPropertyByKind(7));
    EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(byKind.get()), nullptr);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(o.frame->createPropertySetIterator());
    EXPECT_EQ(set->numProperties(), 1);
}

TEST_F(EcwCodecTest, LibraryFailuresBecomeTheCodecsFailures)
{
    const std::string gray = container("faults.ecw", 1);
    const std::string rgb = container("faults-rgb.ecw", 3);
    // True only for a codec exception carrying the corrupt image error. A row read that succeeds,
    // or fails with some other error, counts as false.
    const auto rowFails = [](Pixa::RowIteratorInterface& rows) {
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { formats_test::readRegionRows(rows, 4); });
        return error && dynamic_cast<Pixa::FormatCodecException*>(error.get()) &&
               Pixa::errorOf(*error) == Pixa::kCodecCorruptImage;
    };

    hosttest::failNcsCall(NcsCall::openFileView, 5);
    EXPECT_EQ(m_codec.identifyFile(pathSpecifier(gray), nullptr), 2);
    // Opening the file still succeeds because the view is needed only by the frame. When
    // getViewFileInfo fails the view is already open, so the zero count proves that this path
    // closes it.
    for (const NcsCall call : {NcsCall::openFileView, NcsCall::getViewFileInfo}) {
        hosttest::failNcsCall(call, 5);
        Opened o = open(gray);
        EXPECT_TRUE(o.file);
        EXPECT_EQ(o.frame, nullptr);
        EXPECT_EQ(hosttest::openNcsViews(), 0);
    }
    // The path is a reference to gray or rgb above, which outlive the loop. A skip of 3 lets three
    // lines through first, so the failure strikes in the middle of the image.
    struct Case {
        const char* name;
        const std::string& path;
        NcsCall call;
        int skip;
    };
    for (const Case& c : {Case{"selection", gray, NcsCall::setFileView, 0},
                          Case{"gray line", gray, NcsCall::readViewLineBIL, 3},
                          Case{"rgb line", rgb, NcsCall::readViewLineRGB, 3}}) {
        SCOPED_TRACE(c.name);
        Opened o = open(c.path);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(o.frame->createRowIterator());
        // Armed only after the frame and iterator exist, so the failure falls in the row reading
        // and not in the opening.
        hosttest::failNcsCall(c.call, 5, 1, c.skip);
        EXPECT_TRUE(rowFails(*rows));
        // The same iterator is read again once the fault is gone. A failure must not stick: a new
        // pass has to deliver every row.
        hosttest::clearNcsFaults();
        EXPECT_FALSE(rowFails(*rows));
    }
    // A failed close still closes.
    hosttest::failNcsCall(NcsCall::closeFileView, 5, -1);
    EXPECT_EQ(m_codec.identifyFile(pathSpecifier(gray), nullptr), 0);
    EXPECT_TRUE(open(rgb).frame);
}

TEST_F(EcwCodecTest, DamagedContainersOpenNoFrameAndCutRowsFail)
{
    NcsContainer info;
    info.width = kWidth;
    info.height = kHeight;
    info.bands = 3;
    const std::string rows = magick("", "rgb");
    const std::string good = PixaTest::ncsContainer(info, rows);
    NcsContainer noBands = info;
    noBands.bands = 0;
    NcsContainer huge = info;
    huge.width = huge.height = std::numeric_limits<uint32_t>::max();
    // In order: a different magic of the same length, no bands, dimensions whose product is
    // enormous, the last sample byte missing, and a header cut at 30 of its 52 bytes.
    for (const std::string& bytes : {"NCSTEST2" + good.substr(8), PixaTest::ncsContainerHeader(noBands) + rows,
                                     PixaTest::ncsContainerHeader(huge) + rows, good.substr(0, good.size() - 1),
                                     good.substr(0, 30)}) {
        const std::string path = m_folder.file("damaged.ecw");
        formats_test::writeFile(path, bytes);
        EXPECT_EQ(m_codec.identifyFile(pathSpecifier(path), nullptr), 2);
        EXPECT_EQ(open(path).frame, nullptr);
        EXPECT_EQ(hosttest::openNcsViews(), 0);
    }

    // Sizes the library accepts past what the codec's ints hold give no frame.
    NcsContainer wide = info;
    // One more than the largest int, 2147483648. The cast comes before the addition because adding
    // to the int itself would overflow.
    wide.width = uint32_t(std::numeric_limits<int>::max()) + 1;
    wide.height = 1;
    wide.bands = 1;
    const std::string widePath = m_folder.file("wide.ecw");
    formats_test::writeFile(widePath, PixaTest::ncsContainerHeader(wide));
    // Growing the file gives it the length its header promises without writing two gigabytes of
    // samples. The file test therefore accepts it, and only opening the frame turns it down.
    std::filesystem::resize_file(widePath, kHeaderBytes + int64_t(wide.width));
    EXPECT_EQ(m_codec.identifyFile(pathSpecifier(widePath), nullptr), 0);
    EXPECT_EQ(open(widePath).frame, nullptr);

    // Rows cut after the open fail rather than pass stale bytes.
    const std::string path = m_folder.file("cut.ecw");
    formats_test::writeFile(path, good);
    Opened o = open(path);
    ASSERT_TRUE(o.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> iterator(o.frame->createRowIterator());
    // 52 + 3 * 41 * 5 = 667 bytes leave exactly five whole rows. The cut comes after the frame is
    // open, so checks made at opening have already passed.
    std::filesystem::resize_file(path, kHeaderBytes + 3 * kWidth * 5);
    iterator->start();
    Pixa::DataBuffer row(iterator->bytesPerRow());
    // The five rows still present must read normally; an exception here would escape and fail the
    // test. Only the sixth read, outside the loop, is expected to fail.
    for (int r = 0; r < 5; ++r) {
        iterator->readRow(row);
        iterator->nextRow();
    }
    const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { iterator->readRow(row); });
    ASSERT_TRUE(error);
    EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
}

TEST_F(EcwCodecTest, TwoIteratorsOfOneFrameTakeTurns)
{
    Opened o = open(container("turns.ecw", 3));
    std::unique_ptr<Pixa::RowIteratorInterface> a(o.frame->createRowIterator());
    std::unique_ptr<Pixa::RowIteratorInterface> b(o.frame->createRowIterator());
    // b asks for 3x2 while a keeps 41x29, so the two need different selections on the one view
    // they share. Starting b last makes its selection the current one.
    dynamic_cast<Pixa::SubSamplingRowIteratorInterface&>(*b).setSubSampling(Pixa::Size(3, 2));
    a->start();
    b->start();
    // The view's lines are b's now: a fails instead of taking lines of b's size.
    Pixa::DataBuffer row(a->bytesPerRow());
    const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { a->readRow(row); });
    EXPECT_TRUE(error);
    EXPECT_EQ(formats_test::readRegionRows(*b, 4), withAlpha(magick("-sample 3x2!", "rgb")));
    b.reset();
    // Reading a from the top selects its own lines again, so its earlier failure does not last and
    // the full image comes back.
    EXPECT_EQ(formats_test::readRegionRows(*a, 4), withAlpha(magick("", "rgb")));
}

// A row asked for without a buffer to take it is not reported delivered: it fails.
TEST_F(EcwCodecTest, ARowWithoutABufferFails)
{
    Opened o = open(container("nobuffer.ecw", 3));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(o.frame->createRowIterator());
    // Starting first means the error comes from the missing buffer and not from an iterator that
    // was never started.
    rows->start();
    Pixa::DataBuffer none;
    ASSERT_EQ(none.data(), nullptr);
    const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { rows->readRow(none); });
    ASSERT_TRUE(error);
    EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
}

}  // namespace
