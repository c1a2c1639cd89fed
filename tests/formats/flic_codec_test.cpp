// The FLIC codec: files of the test writer decoded to the first frame written, in every
// chunk encoding; the documented packet cases; data reaching past the frame or its
// chunk answered as damage; damaged copies.

#include "formats/raster/flic/flic_format_codec.h"
#include "formats/raster/flic/flic_read_file.h"
#include "raster_test_util.h"
#include "tests/support/flic_writer.h"

#include <gtest/gtest.h>

#include <variant>

using PixaTest::FlicPicture;
using PixaTest::flicChunk;
using PixaTest::flicFile;
using PixaTest::flicFrame;
using raster_test::Bytes;
using A = Pixa::DataModelAttributes;
using Codec = Pixa::ImageFormatCodec;

namespace {

// Builds small FLIC files in memory, saves them and checks what the codec reads back: pixel
// indexes, palette, frame count and refusals. A picture goes through one of the chunk writers, is
// wrapped into a frame and then a file, becomes a string in text() and is saved; the path then
// goes to identify, open or rowsOf. Chunks written out by hand take the same way, with bytes() as
// their source. Damage inside a frame is expected to show at openFrame, after identification and
// opening have succeeded.
constexpr int kFli = 0xAF11;
constexpr int kFlc = 0xAF12;

// With a width of 40, columns 0-12 are flat for four rows at a time, 13-25 rise by one a column
// and 26-39 are noise. The seed is added to each value, so seeds 3 and 8 give pictures that differ
// at every pixel.
FlicPicture picture(int width, int height, int seed)
{
    FlicPicture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Flat runs, gradients and noise, so every packet kind is used.
            const int v = x < width / 3 ? (y / 4) * 17 : x < 2 * width / 3 ? x + y : (x * 31 + y * 57 + seed) % 251;
            // The sum may pass 255 and wraps: noise of 250 with seed 8 is stored as 2.
            p.pixels.push_back(uint8_t(v + seed));
        }
    return p;
}

// Scale 1 gives 0-255 for colour chunks of type 4. Scale 4 gives 0-63 (255 / 4 = 63), the range of
// the 64-level chunks of type 11.
Bytes grayRamp(int scale)
{
    Bytes rgb;
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), 3, uint8_t(i / scale));
    return rgb;
}

// Built from the iterator range, so zero bytes inside the file are kept.
std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Chunk data: 16-bit words and bytes as the list gives them (words marked by Word).
struct Word {
    int value;
};

class FlicCodecTest : public raster_test::CodecTest<FlicFormatCodec> {
protected:
    // Palette indexes of frame 0 of a file of the sub-chunks given, as rows.
    std::vector<Bytes> frameRows(int width, int height, const std::vector<Bytes>& chunks, int type = kFlc)
    {
        // The frame count is 1 and the header takes the caller's size, so a chunk can be tried
        // against a frame it does not fit.
        const std::string path = save("test.flc", text(flicFile(type, width, height, 1, {flicFrame(chunks)})));
        return rowsOf(path, size_t(width));
    }
    // Row y is the slice from y * width up to (y + 1) * width, so pixels must hold width * height
    // values.
    static std::vector<Bytes> rows(const FlicPicture& p)
    {
        std::vector<Bytes> out;
        for (int y = 0; y < p.height; ++y)
            out.emplace_back(p.pixels.begin() + y * p.width, p.pixels.begin() + (y + 1) * p.width);
        return out;
    }
};

// Each case reaches the same picture by another chain of chunks, so one expectation at the end
// serves them all.
TEST_F(FlicCodecTest, WrittenFramesDecodeInEveryEncoding)
{
    // The base of the delta chunks. A case that begins with deltas from black comes out right only
    // when decoding starts from a frame of zeros.
    const FlicPicture black{40, 21, Bytes(40 * 21, 0)};
    const FlicPicture first = picture(40, 21, 3);
    const FlicPicture second = picture(40, 21, 8);
    const Bytes colours = PixaTest::flicColourChunk(4, {{0, grayRamp(1)}});
    // The last two cases depend on chunk order, since each chunk changes the picture left by the
    // one before. In the final case the byte deltas turn second into first, and the word deltas
    // from first to itself must then change nothing.
    const struct {
        const char* name;
        int type;
        std::vector<Bytes> frame0;
    } cases[] = {
        {"copy", kFli, {colours, PixaTest::flicCopyChunk(first)}},
        {"byte run", kFli, {colours, PixaTest::flicByteRunChunk(first)}},
        {"byte deltas", kFli, {colours, PixaTest::flicByteDeltaChunk(black, first)}},
        {"word deltas", kFlc, {colours, PixaTest::flicWordDeltaChunk(black, first)}},
        {"black, then deltas over a copy", kFlc,
         {colours, PixaTest::flicCopyChunk(second), PixaTest::flicBlackChunk(), PixaTest::flicWordDeltaChunk(black, first)}},
        {"deltas over a byte run", kFlc,
         {colours, PixaTest::flicByteRunChunk(second), PixaTest::flicByteDeltaChunk(second, first),
          PixaTest::flicWordDeltaChunk(first, first)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A prefix chunk before the frame, and a second frame after it that is not read.
        const Bytes file = flicFile(c.type, 40, 21, 1,
                                    {flicChunk(0xF100, Bytes(10, 9)), flicFrame(c.frame0),
                                     flicFrame({PixaTest::flicByteDeltaChunk(first, second)})});
        const std::string path = save("case.flc", text(file));
        ASSERT_EQ(identify(path), Codec::kIdentified);
        raster_test::Frame f = open(path);
        ASSERT_TRUE(f.frame);
        int height = 0;
        int width = 0;
        // The height comes first in this call.
        f.frame->getSize(height, width);
        EXPECT_EQ(height, 21);
        EXPECT_EQ(width, 40);
        EXPECT_EQ(f.frame->dataModelType(), A::kPaletteModel);
        EXPECT_EQ(f.frame->numPaletteEntries(), 256);
        // 256 entries of three bytes.
        Bytes palette(768);
        f.frame->getPalette(256, palette.data());
        // Chunk type 4 carries full 8-bit levels, so the ramp returns unscaled.
        EXPECT_EQ(palette, grayRamp(1));
        // Compares indexes of the first frame. If the trailing delta frame were applied too, the
        // rows would be those of second.
        EXPECT_EQ(rowsOf(path, 40), rows(first));
    }
}

// The header announces five frames and two are stored, yet one is offered: frame 1 answers null,
// as an index past the end does.
TEST_F(FlicCodecTest, ReadFileOffersTheFirstFrameOnly)
{
    const std::string path =
        save("frames.fli", text(flicFile(kFli, 4, 2, 5, {flicFrame({PixaTest::flicBlackChunk()}), flicFrame({})})));
    std::unique_ptr<Pixa::ReadImageFileInterface> read(static_cast<Codec&>(m_codec).openForRead(formats_test::pathSpecifier(path)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->numFrames(), 1);
    EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileFrameInterface>(read->openFrame(1)), nullptr);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frameNumber(), 0);
    // Kind 7 is the number under which the GeoSPOT codec hands out its georeference; a FLIC frame
    // has none.
    EXPECT_EQ(frame->getPropertyByKind(7), nullptr);
    // Two rows of four zeros, the result of the black chunk alone.
    EXPECT_EQ(rowsOf(path, 4), (std::vector<Bytes>{Bytes(4, 0), Bytes(4, 0)}));
    // A frame of no width: an empty literal packet writes nothing.
    EXPECT_EQ(frameRows(0, 2, {flicChunk(12, Bytes{0, 0, 1, 0, 1, 0, 0})}).size(), 2u);

    // A file without a single frame is still identified, so the answer rests on the header. The
    // next case changes the type word alone and is refused.
    EXPECT_EQ(identify(save("t.flc", text(flicFile(kFlc, 1, 1, 1, {})))), Codec::kIdentified);
    EXPECT_EQ(identify(save("t.flc", text(flicFile(0xAF13, 1, 1, 1, {})))), Codec::kNotThisFormat);
    EXPECT_EQ(identify(save("t.flc", "\x10\0\0\0\x11")), Codec::kNotThisFormat);
    // The codec reads only: asking for a writer gives null.
    EXPECT_FALSE(m_codec.openForWrite());
}

// A Word goes out low byte first, a plain int as one byte. Negative counts become two's
// complement, so -3 is stored as 0xFD and Word{0xFFFE} as FE FF.
Bytes bytes(std::initializer_list<std::variant<int, Word>> items)
{
    Bytes out;
    for (const auto& item : items) {
        if (const Word* w = std::get_if<Word>(&item)) {
            out.push_back(uint8_t(w->value));
            out.push_back(uint8_t(w->value >> 8));
        } else {
            out.push_back(uint8_t(std::get<int>(item)));
        }
    }
    return out;
}

TEST_F(FlicCodecTest, PacketsAsTheFormatDocumentsThem)
{
    // 64 levels: 0-63 become 0-252; a count byte 0 sets 256 entries.
    Bytes levels;
    // Level 63 is the top of the range and is expected back as 252, four times its value.
    for (int i = 0; i < 64; ++i)
        levels.insert(levels.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    const std::string path = save("levels.fli", text(flicFile(kFli, 1, 1, 1, {flicFrame({
        PixaTest::flicColourChunk(4, {{0, Bytes(768, 7)}}),
        PixaTest::flicColourChunk(11, {{10, levels}})})})));
    raster_test::Frame f = open(path);
    ASSERT_TRUE(f.frame);
    Bytes palette(768);
    f.frame->getPalette(256, palette.data());
    // The second chunk skips 10 entries and sets 64, which are entries 10-73. Entries 9 and 74
    // must keep the 7 of the first chunk, proving that neither end is off by one.
    EXPECT_EQ(palette[3 * 9], 7);
    EXPECT_EQ(palette[3 * 10], 0);
    EXPECT_EQ(palette[3 * 73 + 2], 252);
    EXPECT_EQ(palette[3 * 74], 7);

    const Bytes zero6(6, 0);
    // The sign of a count means opposite things in two of the encodings. In a byte run -3 is three
    // literal bytes and 5 repeats one byte five times; in byte deltas 2 is two literals and -2
    // repeats one byte twice. Word deltas count pairs: after skipping 2 columns, one pair fills
    // columns 2 and 3, and after skipping 1 more the next fills 5 and 6. The word 0xFFFE is -2 and
    // skips two lines, while 0x8009 puts 9 in the last byte of its line.
    const struct {
        const char* name;
        int width;
        Bytes chunk;
        std::vector<Bytes> rows;
    } cases[] = {
        {"byte run -3 and 5", 8, flicChunk(15, bytes({2, -3, 1, 2, 3, 5, 9})), {{1, 2, 3, 9, 9, 9, 9, 9}}},
        {"byte deltas, literal", 6, flicChunk(12, bytes({Word{2}, Word{1}, 1, 3, 2, 4, 5})),
         {zero6, zero6, {0, 0, 0, 4, 5, 0}}},
        {"byte deltas, repeat", 6, flicChunk(12, bytes({Word{2}, Word{1}, 1, 3, -2, 4})),
         {zero6, zero6, {0, 0, 0, 4, 4, 0}}},
        {"word deltas", 8, flicChunk(7, bytes({Word{1}, Word{0xFFFE}, Word{2}, 2, 1, 5, 6, 1, 1, 7, 8})),
         {Bytes(8, 0), Bytes(8, 0), {0, 0, 5, 6, 0, 7, 8, 0}}},
        {"word deltas, repeated pair and last byte", 6,
         flicChunk(7, bytes({Word{2}, Word{0x8009}, Word{1}, 0, -2, 1, 2, Word{1}, 2, 1, 3, 4})),
         {{1, 2, 1, 2, 0, 9}, {0, 0, 3, 4, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame height is the number of expected rows, so lines a chunk skips must be listed
        // as zeros.
        EXPECT_EQ(frameRows(c.width, int(c.rows.size()), {c.chunk}), c.rows);
    }
}

// The file header is sound in each case, so identifying and opening succeed and the fault appears
// when the frame is decoded.
TEST_F(FlicCodecTest, DataReachingPastTheFrameOrItsChunkIsDamage)
{
    // Most cases miss by little: a skip of 3 and two literals end at column 5 of 4, a copy brings
    // 7 bytes for 8 pixels, and 255 skipped colours plus two would reach entry 256. The last two
    // chunks are spelled out byte by byte so that the size field can lie: 3 is less than the six
    // bytes of size and type, 200 more than the file holds.
    const struct {
        const char* name;
        int width;
        int height;
        Bytes chunk;
    } cases[] = {
        {"byte deltas below the frame", 4, 2, flicChunk(12, bytes({Word{2}, Word{1}, 1, 0, 1, 5}))},
        {"byte delta past the row", 4, 2, flicChunk(12, bytes({Word{0}, Word{1}, 1, 3, 2, 5, 6}))},
        {"byte delta repeat past the row", 4, 2, flicChunk(12, bytes({Word{0}, Word{1}, 2, 2, 1, 5, 0, -9, 6}))},
        {"more byte delta lines than the frame", 4, 2, flicChunk(12, bytes({Word{1}, Word{2}, 0, 1, 1, 1, 7}))},
        {"word delta skip below the frame", 4, 2, flicChunk(7, bytes({Word{1}, Word{0xFFFD}, Word{1}, 0, 1, 1, 2}))},
        {"word delta pair past the row", 4, 2, flicChunk(7, bytes({Word{1}, Word{1}, 3, 1, 1, 2}))},
        {"word delta repeat past the row", 4, 2, flicChunk(7, bytes({Word{1}, Word{1}, 0, -3, 1, 2}))},
        {"word delta of unknown kind", 4, 2, flicChunk(7, bytes({Word{1}, Word{0x4001}, 0, 1, 1, 2}))},
        {"byte run past the row", 4, 1, flicChunk(15, bytes({1, 5, 1}))},
        {"byte run literal past the row", 4, 1, flicChunk(15, bytes({1, -5, 1, 2, 3, 4, 5}))},
        {"byte run short of its rows", 4, 2, flicChunk(15, bytes({1, 4, 1}))},
        {"copy shorter than the frame", 4, 2, flicChunk(16, Bytes(7, 1))},
        {"colours past 256 entries", 1, 1, flicChunk(4, bytes({Word{1}, 255, 2, 1, 2, 3, 4, 5, 6}))},
        {"colours past their chunk", 1, 1, flicChunk(11, bytes({Word{1}, 0, 2, 1, 2, 3}))},
        {"chunk size below its header", 1, 1, bytes({3, 0, 0, 0, 16, 0})},
        {"chunk past the file", 1, 1, bytes({200, 0, 0, 0, 16, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = save("damaged.flc", text(flicFile(kFlc, c.width, c.height, 1, {flicFrame({c.chunk})})));
        EXPECT_EQ(identify(path), Codec::kIdentified);
        std::unique_ptr<Pixa::ReadImageFileInterface> read(static_cast<Codec&>(m_codec).openForRead(formats_test::pathSpecifier(path)));
        ASSERT_TRUE(read);
        // Null is the whole answer: no partly decoded frame is handed out.
        EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileFrameInterface>(read->openFrame(0)), nullptr);
    }
}

// Nothing is expected of the results, since a damaged copy may still decode. The test passes when
// each copy is identified, opened and read without a crash.
TEST_F(FlicCodecTest, DamagedCopiesNeverCrashTheReader)
{
    const FlicPicture black{40, 21, Bytes(40 * 21, 0)};
    const FlicPicture first = picture(40, 21, 5);
    // Type 11 takes levels 0-63, hence the ramp divided by 4.
    const Bytes colours = PixaTest::flicColourChunk(11, {{0, grayRamp(4)}});
    const Bytes files[] = {
        flicFile(kFli, 40, 21, 2, {flicFrame({colours, PixaTest::flicByteRunChunk(first)}),
                                   flicFrame({PixaTest::flicByteDeltaChunk(first, black)})}),
        flicFile(kFlc, 40, 21, 1, {flicFrame({colours, PixaTest::flicWordDeltaChunk(black, first)})}),
        flicFile(kFlc, 40, 21, 1, {flicFrame({colours, PixaTest::flicByteDeltaChunk(black, first)})}),
    };
    for (const Bytes& contents : files) {
        const std::string source = save("source.flc", text(contents));
        raster_test::forEachDamagedCopy(source, file("damaged.flc"), [&](const std::string& path) {
            identify(path);
            raster_test::Frame f = open(path);
            // Opening may rightly fail on a damaged copy; pixels are read only from a frame that
            // came back.
            if (f.frame)
                raster_test::framePixels(*f.frame);
        });
    }
}

// Checks the test writer against an independent decoder: were writer and codec wrong in the same
// way, the other tests would still pass.
TEST_F(FlicCodecTest, FfmpegDecodesTheWritersFilesAlike)
{
    if (!formats_test::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed: the writer's files are checked by our reader only";
    const FlicPicture black{40, 21, Bytes(40 * 21, 0)};
    const FlicPicture first = picture(40, 21, 6);
    const Bytes colours = PixaTest::flicColourChunk(4, {{0, grayRamp(1)}});
    const std::vector<Bytes> frames[] = {
        {colours, PixaTest::flicByteRunChunk(first)},
        {colours, PixaTest::flicByteDeltaChunk(black, first)},
        {colours, PixaTest::flicWordDeltaChunk(black, first)},
    };
    for (const auto& frame : frames) {
        const std::string path = save("check.flc", text(flicFile(kFlc, 40, 21, 1, {flicFrame(frame)})));
        raster_test::Frame f = open(path);
        ASSERT_TRUE(f.frame);
        // Both sides are compared as colours and not as indexes, which is why each frame carries a
        // colour chunk. One frame is asked of ffmpeg, matching the one the codec offers.
        EXPECT_EQ(raster_test::framePixels(*f.frame),
                  raster_test::decodedBy("ffmpeg -v error -i %s -frames:v 1 -f image2pipe -vcodec ppm -", path));
    }
}

}  // namespace
