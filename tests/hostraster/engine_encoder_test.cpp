// The chunk encoder: raw and RLE8 data read back by a decoder of the test's own and, for
// RLE8, by Pillow's bitmap reader; the values it reports; and the names it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"
#include "tests/support/fixture_files.h"

namespace {

using namespace enginetest;

using EngineEncoder = EngineTest;

// Bitmap RLE8 as its format describes it, rows of rowBytes each; empty when the data is
// not such a stream.
Bytes encoderDecodeRle8(const Bytes& data, size_t rowBytes, size_t rows)
{
    Bytes out;
    Bytes row;
    for (size_t at = 0; at + 1 < data.size();) {
        const std::uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            row.insert(row.end(), count, value);
        } else if (value == 0 || value == 1) {
            // The end of the bitmap may follow the end of the last row or end it itself.
            if (value == 0 || !row.empty()) {
                if (row.size() != rowBytes)
                    return {};
                out.insert(out.end(), row.begin(), row.end());
                row.clear();
            }
            if (value == 1)
                return out.size() == rowBytes * rows && at == data.size() ? out : Bytes{};
        } else if (value >= 3) {
            if (at + value > data.size())
                return {};
            row.insert(row.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + value));
            at += value + (value % 2);
        } else {
            return {};  // no deltas
        }
    }
    return {};
}

// Rows of every kind of run: flat stretches, noise, short pairs and both ends.
std::vector<std::uint8_t> encoderTestRows(std::int32_t width, std::int32_t height)
{
    std::mt19937 random(9);
    std::vector<std::uint8_t> rows(size_t(width) * size_t(height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t& v = rows[size_t(y) * size_t(width) + size_t(x)];
            switch (y % 4) {
            case 0: v = std::uint8_t(x < 300 ? 7 : x); break;           // a run longer than 255
            case 1: v = std::uint8_t(random()); break;                   // noise
            case 2: v = std::uint8_t((x / 2) * 3); break;               // pairs
            default: v = std::uint8_t(x % 5 == 0 ? random() : 40); break;  // runs between literals
            }
        }
    return rows;
}

struct EncoderResult {
    Bytes data;
    std::int32_t encoding = -1;
};

EncoderResult encoderRun(Qrf* rows, const char* const* names, QrSize size = qrSizeAny)
{
    EncoderResult out;
    std::unique_ptr<QrChunkEncoder> encoder(newQrChunkEncoder(rows, size, names));
    EXPECT_TRUE(encoder);
    if (!encoder || !encoder->isValid())
        return out;
    std::int32_t bytes = -1;
    const std::uint8_t* data = encoder->data(out.encoding, bytes);
    if (data)
        out.data.assign(data, data + bytes);
    return out;
}

TEST_F(EngineEncoder, RawAndRle8ReadBack)
{
    const std::int32_t w = 333, h = 12;
    std::vector<std::uint8_t> levels = encoderTestRows(w, h);
    std::unique_ptr<QrImg> gray(qrImgRepConstructor6(levels.data(), {w, h}, qrPixTyp8, csGray));
    const char* const raw[] = {"JPEG", "RAW", "RLE8", nullptr};
    const EncoderResult asRaw = encoderRun(gray->reader(), raw);
    EXPECT_EQ(asRaw.encoding, 1) << "the index of the encoding among the names";
    EXPECT_EQ(asRaw.data, levels);
    const char* const rle[] = {"RLE8", "RAW", nullptr};
    const EncoderResult asRle = encoderRun(gray->reader(), rle);
    EXPECT_EQ(asRle.encoding, 0);
    EXPECT_LT(asRle.data.size(), levels.size());
    EXPECT_EQ(encoderDecodeRle8(asRle.data, size_t(w), size_t(h)), levels);

    // Colour, bit and short rows: each row's bytes as the filter gives them.
    std::vector<std::uint8_t> colours(size_t(4) * 50 * 3);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = std::uint8_t(i % 12 < 8 ? 200 : i);
    std::unique_ptr<QrImg> rgba(qrImgRepConstructor6(colours.data(), {50, 3}, qrPixTypRgba, csRgb));
    EXPECT_EQ(encoderDecodeRle8(encoderRun(rgba->reader(), rle).data, 200, 3), colours);
    std::uint8_t bits[2 * 2] = {0xFF, 0x80, 0x00, 0x40};
    std::unique_ptr<QrImg> bitonal(qrImgRepConstructor6(bits, {10, 2}, qrPixTyp1, csBitonal));
    EXPECT_EQ(encoderRun(bitonal->reader(), raw).data, (Bytes{0xFF, 0x80, 0x00, 0x40}));
    // A part of the rows: the top-left of the size.
    const EncoderResult part = encoderRun(gray->reader(), raw, {3, 2});
    EXPECT_EQ(part.data, (Bytes{levels[0], levels[1], levels[2], levels[size_t(w)], levels[size_t(w) + 1],
                                levels[size_t(w) + 2]}));
}

TEST_F(EngineEncoder, Rle8IsWhatPillowReadsAsABitmap)
{
    // Bitmaps keep the bottom row first: the rows go to the encoder upside down.
    const std::int32_t w = 301, h = 8;
    std::vector<std::uint8_t> levels = encoderTestRows(w, h);
    std::vector<std::uint8_t> flipped;
    for (std::int32_t y = h - 1; y >= 0; --y)
        flipped.insert(flipped.end(), levels.begin() + std::ptrdiff_t(y) * w, levels.begin() + std::ptrdiff_t(y + 1) * w);
    std::unique_ptr<QrImg> gray(qrImgRepConstructor6(flipped.data(), {w, h}, qrPixTyp8, csGray));
    const char* const rle[] = {"RLE8", nullptr};
    const Bytes data = encoderRun(gray->reader(), rle).data;
    ASSERT_FALSE(data.empty());

    // A bitmap of 8 bits a pixel, RLE8, with a gray palette.
    Bytes bmp;
    auto u16 = [&](unsigned v) { bmp.insert(bmp.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    const unsigned offset = 14 + 40 + 1024;
    bmp.insert(bmp.end(), {'B', 'M'});
    u32(offset + unsigned(data.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(unsigned(w));
    u32(unsigned(h));
    u16(1);
    u16(8);
    u32(1);  // RLE8
    u32(unsigned(data.size()));
    u32(2835);
    u32(2835);
    u32(256);
    u32(0);
    for (unsigned i = 0; i < 256; ++i)
        bmp.insert(bmp.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    bmp.insert(bmp.end(), data.begin(), data.end());
    PixaTest::TemporaryFolder folder;
    ASSERT_TRUE(PixaTest::writeFileBytes(folder.file("rle.bmp"), bmp));
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                     folder.file("rle.bmp") + "'); im.convert('L').save('" + folder.file("rle.pgm") +
                                     "')\""));
    const Colours read = readNetpbm(folder.file("rle.pgm"));
    ASSERT_EQ(read.width, w);
    ASSERT_EQ(read.height, h);
    for (size_t i = 0; i < levels.size(); ++i)
        ASSERT_EQ(read.rgba[4 * i], levels[i]) << "pixel " << i;
}

TEST_F(EngineEncoder, UnknownNamesGiveAnInvalidEncoder)
{
    std::uint8_t levels[4] = {1, 2, 3, 4};
    std::unique_ptr<QrImg> gray(qrImgRepConstructor6(levels, {2, 2}, qrPixTyp8, csGray));
    const char* const unknown[] = {"JPEG", "raw", nullptr};
    std::unique_ptr<QrChunkEncoder> encoder(newQrChunkEncoder(gray->reader(), qrSizeAny, unknown));
    ASSERT_TRUE(encoder);
    EXPECT_FALSE(encoder->isValid());
    std::int32_t encoding = 9, bytes = 9;
    EXPECT_EQ(encoder->data(encoding, bytes), nullptr);
    EXPECT_EQ(encoding, 0);
    EXPECT_EQ(bytes, 0);
    std::unique_ptr<QrChunkEncoder> none(newQrChunkEncoder(gray->reader(), qrSizeAny, nullptr));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->isValid());
    // Refused: the filter stays the caller's.
    const char* const raw[] = {"RAW", nullptr};
    std::unique_ptr<Qrf> input(gray->reader());
    EXPECT_EQ(newQrChunkEncoder(input.get(), {3, 2}, raw), nullptr);
    EXPECT_EQ(newQrChunkEncoder(nullptr, qrSizeAny, raw), nullptr);
    hosttest::failEngineFactory(hosttest::EngineFactory::chunkEncoder);
    EXPECT_EQ(newQrChunkEncoder(input.get(), qrSizeAny, raw), nullptr);
    EXPECT_EQ(encoderRun(input.release(), raw).data, (Bytes{1, 2, 3, 4}));
}

}  // namespace
