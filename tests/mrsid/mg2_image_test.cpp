/*
 * Writes forged generation 2 files, decodes them through the kit and checks the samples against a
 * reference decode or the source picture. In the navigator tests wholeAt sets the level and
 * window, readScene fills a scene buffer from them, and worstAgainst compares float scenes with
 * planes. The navigator keeps its level and window between reads, so a test that wants another
 * view has to set it first. Other tests patch or damage the bytes of a file and look for a kit
 * exception, often by its exact text. The last tests go below the navigator, to the decoder and to
 * the strip layout it hands to the buffer.
 */
#include "mg2_failure_text.h"
#include "mg2_image_fixtures.h"

#include "mrsid/kit/classical_metadata.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_decoder.h"
#include "mrsid/mg2/mg2_block_grid.h"
#include "mrsid/mg2/mg2_image_decoder.h"
#include "mrsid/mg2/mg2_image_reader.h"
#include "tests/support/mrsid/memory_compat_stream.h"

#include <algorithm>
#include <random>

using namespace Nimbrel;
using namespace Mg2Test;

namespace {

// The fixed seed makes convert draw the same picture on each run. The ppm output has three
// channels, so callers read such files as kYIQ.
Forge::Picture plasma(const PixaTest::TemporaryFolder& folder, int32_t width, int32_t height)
{
    const Pnm pnm = pictureBy(folder, "convert -seed 7 -size " + std::to_string(width) + "x" + std::to_string(height) +
                                          " plasma:fractal -depth 8 ppm:-");
    // A command that fails leaves an empty Pnm of width 0. This check records the failure but does
    // not stop the test, which goes on with the empty picture.
    EXPECT_EQ(pnm.width, width);
    return pictureOf(pnm);
}

Forge::Picture constant(int32_t width, int32_t height, uint8_t value)
{
    return Forge::pictureFromGray(width, height, std::vector<uint8_t>(size_t(width) * size_t(height), value));
}

// Names the colour space in which a float scene can be compared with the planes of the picture
// without a colour conversion: three planes are read as kYIQ, any other number as kGrayscale.
int32_t wavelet(const Forge::Picture& picture)
{
    return picture.planes.size() == 3 ? kYIQ : kGrayscale;
}

// The largest difference between the scene and the reference window starting at (x0, y0).
double worstAgainst(const Scene& scene, const std::vector<std::vector<double>>& reference, int32_t referenceWidth,
                    int32_t x0, int32_t y0)
{
    // The scene interleaves its samples by pixel while the reference holds one row-major plane per
    // band, hence the two index forms. The window must lie inside the reference: the shifted
    // coordinates are not checked.
    double worst = 0;
    for (int32_t y = 0; y < scene.height; ++y)
        for (int32_t x = 0; x < scene.width; ++x)
            for (int32_t k = 0; k < scene.samples; ++k)
                worst = std::max(worst, std::fabs(double(scene.at(x, y, k)) -
                                                  reference[size_t(k)][size_t(y0 + y) * size_t(referenceWidth) +
                                                                       size_t(x0 + x)]));
    return worst;
}

void wholeAt(MrSIDNavigator& navigator, int32_t level)
{
    // The size is asked for the same level that is set, in pixels of that level. Moving to 0, 0
    // and resizing from the upper left corner makes the window cover the level whatever window an
    // earlier call left.
    navigator.setLevel(level);
    const Dimensions size = navigator.getImage().getDimensionsAtLevel(level);
    navigator.moveTo(0, 0, kUpperLeft);
    navigator.resize(size.getWidth(), size.getHeight(), kUpperLeft);
}

}  // namespace

TEST_F(Mg2Images, PicturesOfOtherProgramsComeBackThroughTheFileImage)
{
    PixaTest::TemporaryFolder folder;
    // None of these sizes is a multiple of 16, so the four levels have to cope with odd widths and
    // heights. The ramp is gray and the other two are colour, which covers both results of
    // wavelet.
    const std::vector<std::string> commands = {
        "convert -seed 7 -size 517x389 plasma:fractal -depth 8 ppm:-",
        "pgmramp -lr 257 131",
        "ppmpat -g2 203 157",
    };
    for (const std::string& command : commands) {
        const Pnm pnm = pictureBy(folder, command);
        // A missing program shows up here as width 0, before an empty picture reaches the forge.
        ASSERT_GT(pnm.width, 0) << command;
        const Forge::Picture picture = pictureOf(pnm);
        for (bool dither : {false, true}) {
            SCOPED_TRACE(command + (dither ? " dithered" : ""));
            Forge::ImageOptions options;
            options.numLevels = 4;
            options.dither = dither;
            ForgedFile file(picture, options);
            SidFileImage& image = *file.image;
            EXPECT_EQ(image.getWidth(), pnm.width);
            EXPECT_EQ(image.getNumBands(), pnm.channels);
            EXPECT_EQ(image.getDither(), dither);
            double origin = 0;
            EXPECT_TRUE(image.getXOrigin(origin));
            EXPECT_EQ(origin, 1000.5);
            EXPECT_EQ(image.getPixelProperties().getBitsPerSample(), 8);

            MrSIDNavigator navigator(image);
            wholeAt(navigator, 0);
            // For kFloat32 readScene swaps the registered transformers for a plain copy, so these
            // are the decoder's own samples and can be held to 1e-3 against the reference.
            const Scene floats = readScene(navigator, wavelet(picture), kFloat32);
            const auto reference = Forge::referenceDecode(file.forged, 0);
            EXPECT_LT(worstAgainst(floats, reference, pnm.width, 0, 0), 1e-3);
            // The quantiser's bound: the reference itself stays this close to the picture.
            EXPECT_LT(worstAgainst(floats, picture.planes, pnm.width, 0, 0), 1.5);

            // This scene goes through the kit's default transformers instead. readScene sets a row
            // alignment of 1, so the bytes are packed like the samples of the PNM and one index n
            // serves both.
            const Scene bytes = readScene(navigator, pnm.channels == 3 ? kRGB : kGrayscale, kUint8);
            double squared = 0;
            for (size_t n = 0; n < pnm.samples.size(); ++n) {
                const double d = double(bytes.bytes[n]) - double(pnm.samples[n]);
                squared += d * d;
            }
            const double mse = squared / double(pnm.samples.size());
            // Peak signal-to-noise ratio in decibels. The bound of 40 allows a mean square error
            // of 255 * 255 / 10^4, about 6.5, or roughly 2.5 gray values. An exact match would
            // divide by zero, so 99 stands in for it.
            EXPECT_GE(mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), 40.0);
        }
    }
}

TEST_F(Mg2Images, LevelsWindowsAndRegionHeightsAgreeWithTheWholeImage)
{
    PixaTest::TemporaryFolder folder;
    const Forge::Picture picture = plasma(folder, 161, 121);
    Forge::ImageOptions options;
    options.dither = true;
    // Sizes that do not divide evenly: a full record of 13 x 11 takes two columns of code blocks,
    // 8 and 5 wide, and three rows, 4, 4 and 3 high.
    options.recordWidth = 13;
    options.recordHeight = 11;
    options.codeBlockWidth = 8;
    options.codeBlockHeight = 4;
    ForgedFile file(picture, options);
    MrSIDNavigator navigator(*file.image);
    for (int32_t level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        wholeAt(navigator, level);
        const Dimensions size = file.image->getDimensionsAtLevel(level);
        const auto reference = Forge::referenceDecode(file.forged, level);
        const Scene whole = readScene(navigator, kYIQ, kFloat32);
        EXPECT_LT(worstAgainst(whole, reference, size.getWidth(), 0, 0), 1e-3);
        if (level > 1)
            continue;
        // Level 0 gets a window of 50 x 60 at 9, 23 and level 1 one of 25 x 30 at 5, 13. Both lie
        // inside the image and start at odd coordinates, so their edges do not fall on even sample
        // positions.
        navigator.moveTo(9 - level * 4, 23 - level * 10, kUpperLeft);
        navigator.resize(50 / (level + 1), 60 / (level + 1), kUpperLeft);
        const Rectangle window = navigator.getSupport();
        // One row per region, regions that leave a shorter last one (60 = 8 * 7 + 4, 30 = 4 * 7 +
        // 2), and the whole window in a single region. The seams between regions must not show in
        // the samples.
        for (int32_t height : {1, 7, 128}) {
            SCOPED_TRACE(height);
            const Scene part = readScene(navigator, kYIQ, kFloat32, height);
            EXPECT_LT(worstAgainst(part, reference, size.getWidth(), window.x0, window.y0), 1e-3);
        }
    }
    // A window reaching past the image keeps the buffer's background outside it.
    wholeAt(navigator, 0);
    navigator.moveTo(150, 110, kUpperLeft);
    navigator.resize(20, 20, kUpperLeft);
    // With 7 rows per region the first region has image rows only, the second crosses the lower
    // edge after row 10 of the window, and the third lies wholly below the image.
    const Scene edge = readScene(navigator, kYIQ, kFloat32, 7);
    const auto reference = Forge::referenceDecode(file.forged, 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // The image ends at column 160 and row 120, so the upper left 11 x 11 samples come
            // from it and the rest must still be 0.
            const bool inside = 150 + x < 161 && 110 + y < 121;
            const double expected = inside ? reference[0][size_t(110 + y) * 161 + size_t(150 + x)] : 0.0;
            ASSERT_NEAR(edge.at(x, y, 0), expected, 1e-3) << x << "," << y;
        }
}

TEST_F(Mg2Images, AConstantPictureKeepsItsValueAtEveryLevel)
{
    Forge::ImageOptions options;
    options.steps = {0.25f};
    ForgedFile file(constant(70, 45, 100), options);
    MrSIDNavigator navigator(*file.image);
    // Level -1 is an enlargement to twice the size, here 140 x 90, and has to keep the value as
    // well.
    for (int32_t level = -1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        wholeAt(navigator, level);
        const Scene scene = readScene(navigator, kGrayscale, kFloat32, 16);
        EXPECT_EQ(scene.width, level < 0 ? 140 : file.image->getDimensionsAtLevel(level).getWidth());
        for (int32_t y = 0; y < scene.height; ++y)
            for (int32_t x = 0; x < scene.width; ++x)
                ASSERT_NEAR(scene.at(x, y, 0), 100.0, 0.3) << x << "," << y;
    }
}

TEST_F(Mg2Images, ReaderMemoryModelsLevelsAndVersion)
{
    Forge::ImageOptions options;
    options.numLevels = 5;
    options.version = {1, 0, 7};
    const Forge::ForgedImage forged = Forge::forgeImage(constant(64, 40, 30), options);
    // The nearest values on either side of the models 0 to 7, from which the next loop takes its
    // samples.
    for (int32_t model : {8, -1}) {
        PixaTest::MemoryCompatStream stream(forged.bytes);
        EXPECT_EQ(failureOf([&] { Mg2ImageReader reader(stream, model); }), "[4][2422]Invalid MrSID Memory Model.");
    }
    for (int32_t model : {0, 2, 7}) {
        PixaTest::MemoryCompatStream stream(forged.bytes);
        Mg2ImageReader reader(stream, model);
        // Of the three models tried, 2 is the one whose data decoder is not an
        // Mg2IndexedDataDecoder.
        EXPECT_EQ(dynamic_cast<Mg2IndexedDataDecoder*>(&reader.getDataDecoder()) == nullptr, model == 2);
        EXPECT_EQ(reader.getNumLevels(), 5);
        // One more than the levels, since the full size counts as a resolution too.
        EXPECT_EQ(reader.getNumResolutions(), 6);
        EXPECT_FALSE(reader.reservedFlag());
        SidVersion version{};
        // The return value repeats the last part of the version 1.0.7, while the argument receives
        // all three.
        EXPECT_EQ(reader.getVersion(version), 7);
        EXPECT_EQ(version, (SidVersion{1, 0, 7}));
        MrSIDNavigator navigator(reader);
        const Scene scene = readScene(navigator, kGrayscale, kFloat32);
        EXPECT_NEAR(scene.at(0, 0, 0), 30.0, 0.5);
    }
}

// One patched byte of the header declares far more rows (or columns) than the records
// of the stream tile: the reader refuses it before anything is decoded.
TEST_F(Mg2Images, DeclaredSizesBeyondTheRecordsAreRefused)
{
    const Forge::ForgedImage forged = Forge::forgeImage(constant(64, 40, 30), Forge::ImageOptions());
    ASSERT_EQ(std::string(forged.bytes.begin(), forged.bytes.begin() + 4), "msid");
    // The width follows 4 bytes of magic, 3 of version, 4 of band count and 4 of level count, so
    // it starts at 15 and the height at 19. Numbers are big-endian: patching the second byte turns
    // the width 0x00000040 into 0x00C30040, which is 12779584.
    for (size_t at : {size_t(15 + 1), size_t(19 + 1)}) {  // width, then height: 0x00C3xxxx
        PixaTest::Bytes bytes = forged.bytes;
        bytes[at] = 0xC3;
        PixaTest::MemoryCompatStream stream(bytes);
        EXPECT_EQ(failureOf([&] { Mg2ImageReader reader(stream, 0); }),
                  "[4][2010]Marker problem encountered.  Possible file corruption.")
            << at;
    }
}

namespace {

class Recorder : public NB_ProcessCallbacks {
public:
    int32_t progress(float fraction) override
    {
        reports.push_back(fraction);
        return 0;
    }
    // Judges by the last report, so the interrupt holds from the moment progress reaches stopAt
    // until a lower value is reported or the list is cleared. A negative stopAt switches it off,
    // and the check for an empty list protects back().
    bool isInterrupted() override { return stopAt >= 0 && !reports.empty() && reports.back() >= stopAt; }

    std::vector<float> reports;
    float stopAt = -1;
};

}  // namespace

TEST_F(Mg2Images, ProgressPerRegionAndInterrupts)
{
    Forge::ImageOptions options;
    ForgedFile file(constant(40, 300, 77), options);
    MrSIDNavigator navigator(*file.image);
    wholeAt(navigator, 0);
    // The raw pointer is for reading the reports. The object belongs to the RefPtr below, which
    // has to outlive the last use of recorder.
    auto* recorder = new Recorder;
    RefPtr<NB_ProcessCallbacks> callbacks(recorder);
    navigator.setCallbacks(callbacks);
    readScene(navigator, kGrayscale, kUint8);
    // The 300 rows make regions of 128, 128 and 44 rows, so the shares are f1, about 0.427, twice
    // and f3, about 0.147.
    const float f1 = 128.0f / 300.0f, f3 = 44.0f / 300.0f;
    // One report of 0 for the scene, then four per region: its start, 0.4 and 0.7 of its share,
    // and its end. The end of one region and the start of the next give the same number, which is
    // why f1 and 2 * f1 stand here twice.
    const std::vector<float> expected = {0.0f, 0.0f, 0.4f * f1, 0.7f * f1, f1, f1, f1 + 0.4f * f1, f1 + 0.7f * f1,
                                         2 * f1, 2 * f1, 2 * f1 + 0.4f * f3, 2 * f1 + 0.7f * f3, 1.0f};
    ASSERT_EQ(recorder->reports.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n)
        EXPECT_NEAR(recorder->reports[n], expected[n], 1e-5) << n;

    // Stop once the second region has begun: the first stays in the buffer.
    recorder->reports.clear();
    recorder->stopAt = f1;
    PixelProperties gray(0, ColorSpace(kGrayscale), kUint8);
    // Built here and not through readScene, because the buffer has to be looked at after the
    // exception.
    SceneBuffer buffer(gray);
    EXPECT_EQ(failureOf([&] { navigator.readScene(buffer); }), "[4][2006]Program interrupt encountered");
    // The scene in the buffer must be closed even though the read threw.
    EXPECT_FALSE(buffer.isActive());
    EXPECT_EQ(buffer.getData()[0], 77);
    // Column 39 of row 127 is the last sample of the first region.
    EXPECT_EQ(buffer.getData()[127 * 40 + 39], 77);
    // The final 1.0 is reported on an interrupted read as well.
    EXPECT_EQ(recorder->reports.back(), 1.0f);

    // Left at f1, the recorder would interrupt the next read again, at the latest when its second
    // region begins. The read below shows that the same navigator still works after an interrupt.
    recorder->stopAt = -1;
    const Scene again = readScene(navigator, kGrayscale, kUint8);
    EXPECT_EQ(again.byteAt(39, 299, 0), 77);
}

TEST_F(Mg2Images, DamagedFilesEndInKitExceptions)
{
    PixaTest::TemporaryFolder folder;
    Forge::ImageOptions options;
    options.numLevels = 2;
    options.recordWidth = 9;
    options.recordHeight = 7;
    options.codeBlockWidth = 4;
    options.codeBlockHeight = 4;
    options.dither = true;
    const Forge::ForgedImage forged = Forge::forgeImage(plasma(folder, 23, 17), options);
    // A fixed seed, so that the same bits are flipped on each run over the same forged bytes.
    std::mt19937 random(54);
    std::vector<PixaTest::Bytes> damaged;
    // The cuts are dense in the header and grow apart by about a ninth of the length: 0 to 9 in
    // steps of one, then 11, 13, 15, 17, 19, 22 and so on.
    for (size_t length = 0; length < forged.bytes.size(); length += 1 + length / 9)
        damaged.emplace_back(forged.bytes.begin(), forged.bytes.begin() + long(length));
    for (int n = 0; n < 400; ++n) {
        PixaTest::Bytes bytes = forged.bytes;
        // Flips a single bit, which leaves the length and nearly all of the structure intact, so
        // the damage can get past the opening and reach the decoding.
        bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        damaged.push_back(std::move(bytes));
    }
    int failures = 0;
    for (const PixaTest::Bytes& bytes : damaged) {
        try {
            PixaTest::MemoryCompatStream stream(bytes);
            SidStreamImage image(stream, 0);
            MrSIDNavigator navigator(image);
            readScene(navigator, kRGB, kUint8);
            wholeAt(navigator, 0);
            // A damaged header may declare an image smaller than 10 x 10, hence the minimum.
            // Regions of 3 rows then split the window differently from the first read.
            navigator.resize(std::min(10, navigator.getSupportWidth()), std::min(10, navigator.getSupportHeight()),
                             kUpperLeft);
            readScene(navigator, kRGB, kUint8, 3);
        } catch (const Exception&) {
            // Damage that still decodes is accepted, since a flipped bit may merely change a
            // sample. An exception of another type is not caught here and fails the test.
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}

TEST_F(Mg2Images, DecoderSamplesAreFloatsOfTheWaveletColourSpace)
{
    struct Case {
        int32_t bands;
        uint16_t bits;
        int32_t colorSpace;
        int32_t expectedBits;
    };
    // A depth of 12 bits is kept, while 1 and 0 come back as 8. The samples are floats in all
    // three cases, whatever depth is declared.
    for (const Case& c : {Case{3, 12, kYIQ, 12}, Case{3, 1, kYIQ, 8}, Case{1, 0, kGrayscale, 8}}) {
        Forge::ImageOptions options;
        options.numLevels = 1;
        options.bitsPerSample = c.bits;
        const Forge::Picture picture{8, 8, std::vector<std::vector<double>>(size_t(c.bands), std::vector<double>(64, 3))};
        ForgedFile file(picture, options);
        std::unique_ptr<ImageDecoder> decoder(file.image->createDecoder());
        // The cast relies on the file being generation 2, for which the image creates an
        // Mg2ImageDecoder.
        const PixelProperties& properties = static_cast<Mg2ImageDecoder&>(*decoder).getPixelProperties();
        EXPECT_EQ(properties.getColorSpace().getCode(), c.colorSpace);
        EXPECT_EQ(properties.getNumSamples(), c.bands);
        EXPECT_EQ(properties.getBitsPerSample(), c.expectedBits);
        EXPECT_EQ(properties.getDataType(), kFloat32);
    }
}

// A colour scheme from the metadata that names more samples than the stream has bands:
// the decoder would read the missing planes past its samples.
TEST_F(Mg2Images, AColourSchemeBeyondTheBandsIsRefused)
{
    struct Case {
        int32_t bands;
        uint32_t scheme;
    };
    // The schemes need three, three and four samples, so the bands fall short by two, one and one.
    for (const Case& c : {Case{1, kRGB}, Case{2, kRGB}, Case{3, kCMYK}}) {
        SCOPED_TRACE(c.bands);
        Forge::ImageOptions options;
        options.numLevels = 1;
        options.metadata = [scheme = c.scheme](ClassicalMetadataTable& t) {
            const int32_t one[1] = {1};
            classicalMetadataAddTag(&t, "IMAGE::COLOR_SCHEME", 3, 1, one, &scheme);
        };
        const Forge::Picture picture{8, 8,
                                     std::vector<std::vector<double>>(size_t(c.bands), std::vector<double>(64, 3))};
        ForgedFile file(picture, options);
        MrSIDNavigator navigator(*file.image);
        wholeAt(navigator, 0);
        // Opening the file and setting the window have to succeed. The refusal is expected from
        // the read itself.
        EXPECT_EQ(failureOf([&] { readScene(navigator, c.scheme == kRGB ? kRGB : kCMYK, kUint8); }),
                  "[4][2014]The Color Space is unknown, and not enough information is available to continue with "
                  "this image.");
    }
}

// A stream that declares an image 2^29 samples wide, its one record patched to cover the
// width: a strip of that width has rows of 2^31 bytes, more than the buffer can take, and
// is refused before any plane of it is allocated.
TEST_F(Mg2Images, AStripTooWideForTheBufferIsRefusedBeforeItIsDecoded)
{
    Forge::ImageOptions options;
    options.numLevels = 1;
    options.recordWidth = 64;
    options.recordHeight = 8;
    PixaTest::Bytes bytes = Forge::forgeImage(constant(64, 8, 9), options).bytes;
    // Writes big-endian, the byte order of the stream's numbers.
    auto putU32 = [&bytes](size_t at, uint32_t value) {
        for (int n = 0; n < 4; ++n)
            bytes[at + size_t(n)] = uint8_t(value >> (24 - 8 * n));
    };
    // At 4 bytes a float sample, a row of 2^29 samples takes 2^31 bytes, one more than a signed
    // 32-bit number can hold.
    constexpr uint32_t kWidth = 1u << 29;
    putU32(15, kWidth);
    putU32(19, 1);
    // The table of subband offsets follows the height, so its first entry starts at 19 + 4 = 23.
    const uint32_t subband0 =
        uint32_t(bytes[23]) << 24 | uint32_t(bytes[24]) << 16 | uint32_t(bytes[25]) << 8 | bytes[26];
    // The 8 bytes are the marker, the two dither values and the block count; the 4 are the offset
    // of the record's one band. The rectangle then holds x0, y0, x1 and y1, so x1 is 8 and y1 is
    // 12 bytes in. Both corners are inclusive, hence kWidth - 1 and 0.
    const size_t rectangle = size_t(subband0) + 8 + 4;  // after the subband header and the record's band offset
    putU32(rectangle + 8, kWidth - 1);
    putU32(rectangle + 12, 0);

    PixaTest::MemoryCompatStream stream(bytes);
    Mg2ImageReader reader(stream, 2);
    ASSERT_EQ(reader.getWidth(), int32_t(kWidth));
    std::unique_ptr<ImageDecoder> decoder(reader.createDecoder());
    // A single row over the full width. Driving the decoder by hand lets the test pass it a buffer
    // without memory.
    decoder->setScene(Rectangle(Point(0, 0, 0), Point(int32_t(kWidth) - 1, 0, 0)));
    decoder->initialize();
    // Over no memory at all: nothing may be written into it.
    SceneBuffer buffer(PixelProperties(0, ColorSpace(kGrayscale), kUint8), nullptr);
    buffer.setExtent(Dimensions(int32_t(kWidth), 1));
    buffer.beginScene();
    EXPECT_EQ(failureOf([&] { decoder->decode(buffer); }), "[4][2003]Out of memory");
    decoder->finish();
}

// The scene buffer takes a strip's plane distances and row length as 32-bit numbers: a
// strip of 2^31 samples or more past plane 0, or of rows longer than 2^31 bytes, cannot
// be handed over and is refused, never passed on wrapped.
TEST(Mg2StripLayout, PlaneDistancesAndRowLengthsFitOrAreRefused)
{
    struct Case {
        int32_t width, height, planes;
        // An empty map can mark a refusal because an accepted layout has one entry per plane, and
        // no case here has zero planes.
        std::vector<int32_t> bandMap;  // empty: refused
        int32_t rowBytes;
    };
    const std::vector<Case> cases = {
        {100, 10, 3, {0, 1000, 2000}, 400},
        {32768, 65535, 2, {0, 2147450880}, 131072},
        {46341, 46340, 2, {0, 2147441940}, 185364},
        {32768, 32768, 3, {}, 0},         // plane 2 starts at 2^31
        {65536, 32768, 2, {}, 0},         // plane 1 starts at 2^31
        {536870911, 1, 1, {0}, 2147483644},
        {536870912, 1, 1, {}, 0},         // a row of 2^31 bytes
        {0, 0, 4, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.planes));
        if (c.bandMap.empty()) {
            EXPECT_EQ(failureOf([&] { mg2StripLayout(c.width, c.height, c.planes); }), "[4][2003]Out of memory");
            continue;
        }
        const Mg2StripLayout layout = mg2StripLayout(c.width, c.height, c.planes);
        EXPECT_EQ(layout.bandMap, c.bandMap);
        EXPECT_EQ(layout.rowBytes, c.rowBytes);
    }
}
