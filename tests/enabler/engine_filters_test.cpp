// The enabler's engine filters and the routines its engine renderers share: byte orders of
// the host's organisations against the organisation table, key-colour transparency, the
// three merges, clip polygons joined into one path, colour adjustment left out when
// neutral, encoded output decoded back, and the engine's progress on a host meter.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "enabler/render/engine_filters.h"
#include "enabler/render/engine_routines.h"
#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/enabler/enabler_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows over the bytes as an engine filter; the bytes outlive it.
Qrf* rowsOf(Bytes& bytes, QrSize size, QrPixTyp type, const CsSpace& space)
{
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(bytes.data(), size, type, space));
    return image ? image->reader() : nullptr;
}

// Every row of the filter, one after another, then the filter deleted.
Bytes drain(Qrf* filter)
{
    std::unique_ptr<Qrf> owned(filter);
    Bytes out;
    if (!owned || !owned->isValid())
        return out;
    while (const std::uint8_t* row = owned->getNextRow())
        out.insert(out.end(), row, row + owned->bytesPerRow());
    return out;
}

class EngineFilters : public enablertest::EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        images = hosttest::liveEngineImages();
        filters = hosttest::liveEngineFilters();
        hosttest::clearMeterCalls();
    }
    void TearDown() override
    {
        hosttest::clearEngineFaults();
        EXPECT_EQ(hosttest::liveEngineImages(), images);
        EXPECT_EQ(hosttest::liveEngineFilters(), filters);
        EnablerTest::TearDown();
    }
    int images = 0, filters = 0;
};

// Where each byte of an organisation's pixel comes from in a red, green, blue, alpha pixel.
const std::vector<int> kLayouts[9] = {{},           {},           {},        {0, 1, 2, 3}, {2, 1, 0, 3},
                                      {3, 0, 1, 2}, {3, 2, 1, 0}, {2, 1, 0}, {0, 1, 2}};

TEST_F(EngineFilters, OrganisationsTakeTheTablesByteOrderAndComeBackUnchanged)
{
    constexpr int kWidth = 5, kHeight = 3;
    std::mt19937 random(242);
    Bytes rgba(4 * kWidth * kHeight);
    for (auto& b : rgba)
        b = std::uint8_t(random());
    // One pixel of the key colour, opaque: after 24 bits it reads back transparent; the
    // next differs from it in blue only and stays opaque.
    const CsRgb8 key{rgba[4], rgba[5], rgba[6], 0};
    rgba[8] = key.r, rgba[9] = key.g, rgba[10] = std::uint8_t(key.b ^ 1);
    for (int organization = 3; organization <= 8; ++organization) {
        SCOPED_TRACE("organisation " + std::to_string(organization));
        const std::vector<int>& layout = kLayouts[organization];
        const int pixelBytes = int(layout.size());
        auto* converted = new RasConvertRgbaToOrg(rowsOf(rgba, {kWidth, kHeight}, qrPixTypRgba, csRgb), organization);
        // Packed rows of 5 pixels fill 15 bytes of 4 32-bit pixels.
        EXPECT_EQ(converted->size().width, pixelBytes == 3 ? 4 : kWidth);
        Bytes out = drain(converted);
        ASSERT_EQ(out.size(), size_t(pixelBytes == 3 ? 16 : 20) * kHeight);
        const int rowBytes = int(out.size()) / kHeight;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int b = 0; b < pixelBytes; ++b)
                    ASSERT_EQ(out[size_t(y * rowBytes + x * pixelBytes + b)],
                              rgba[size_t(4 * (y * kWidth + x) + layout[size_t(b)])])
                        << x << "," << y << " byte " << b;

        const QrSize outSize{rowBytes / 4, kHeight};
        Bytes back =
            drain(new RasConvertOrgToRgba(rowsOf(out, outSize, qrPixTypRgba, csRgb), organization, kWidth, key));
        Bytes expected = rgba;
        if (pixelBytes == 3)
            for (size_t p = 0; p < expected.size(); p += 4)
                expected[p + 3] = std::memcmp(&expected[p], &key, 3) == 0 ? 0 : 255;
        EXPECT_EQ(back, expected);
    }
}

TEST_F(EngineFilters, KeyColourMarksExactlyTheTransparentPixels)
{
    // The key's blue, and the blue an opaque pixel of the key colour is nudged to: one step
    // toward the middle, down from above 127.
    const std::pair<std::uint8_t, std::uint8_t> blues[] = {{200, 199}, {128, 127}, {127, 128}, {100, 101}, {0, 1},
                                                           {255, 254}};
    for (const auto& [blue, nudged] : blues) {
        SCOPED_TRACE(int(blue));
        const CsRgb8 key{10, 20, blue, 0};
        // A transparent pixel, an opaque one of the key colour, another opaque one. The
        // nudged colour is the key's in every other byte, alpha too (24-bit output drops it).
        Bytes rgba = {1, 2, 3, 0, 10, 20, blue, 255, 7, 8, 9, 255};
        EXPECT_EQ(drain(new RasKeyColorTransparency(rowsOf(rgba, {3, 1}, qrPixTypRgba, csRgb), 1, key)),
                  (Bytes{10, 20, blue, 0, 10, 20, nudged, 0, 7, 8, 9, 255}));
        // Mode 0 leaves transparent pixels alone and still nudges the key colour.
        EXPECT_EQ(drain(new RasKeyColorTransparency(rowsOf(rgba, {3, 1}, qrPixTypRgba, csRgb), 0, key)),
                  (Bytes{1, 2, 3, 0, 10, 20, nudged, 0, 7, 8, 9, 255}));
    }
}

TEST_F(EngineFilters, MergesShowTheBackgroundWhereTheForegroundHasNoPixel)
{
    // 32-bit: transparent runs take the background, all four bytes.
    Bytes back32 = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    Bytes clear(16, 0);
    EXPECT_EQ(drain(new RasTransparentMerge32Bit(rowsOf(back32, {4, 1}, qrPixTypRgba, csRgb),
                                                 rowsOf(clear, {4, 1}, qrPixTypRgba, csRgb))),
              back32);
    Bytes fore32 = {9, 9, 9, 0, 8, 8, 8, 255, 7, 7, 7, 0, 6, 6, 6, 1};
    EXPECT_EQ(drain(new RasTransparentMerge32Bit(rowsOf(back32, {4, 1}, qrPixTypRgba, csRgb),
                                                 rowsOf(fore32, {4, 1}, qrPixTypRgba, csRgb))),
              // Alpha 1 over the background's 4s: (6 + 4 * 254 + 127) / 255 = 4 in each
              // colour, 1 + (4 * 254 + 127) / 255 = 5 in alpha.
              (Bytes{1, 1, 1, 1, 8, 8, 8, 255, 3, 3, 3, 3, 4, 4, 4, 5}));
    // Half way: (200 * 128 + 100 * 127 + 127) / 255 = 150; alpha 128 + 127 = 255.
    Bytes half = {200, 200, 200, 128}, under = {100, 100, 100, 255};
    EXPECT_EQ(drain(new RasTransparentMerge32Bit(rowsOf(under, {1, 1}, qrPixTypRgba, csRgb),
                                                 rowsOf(half, {1, 1}, qrPixTypRgba, csRgb))),
              (Bytes{150, 150, 150, 255}));

    // 8-bit: the key index takes the background's byte.
    Bytes back8 = {50, 51, 52, 53}, fore8 = {7, 0, 7, 9};
    EXPECT_EQ(drain(new RasTransparentMerge8Bit(rowsOf(back8, {4, 1}, qrPixTyp8, csGray),
                                                rowsOf(fore8, {4, 1}, qrPixTyp8, csGray), 7)),
              (Bytes{50, 0, 52, 9}));
    // A 32-bit foreground cannot merge by index: it passes unchanged.
    EXPECT_EQ(drain(new RasTransparentMerge8Bit(rowsOf(back8, {4, 1}, qrPixTyp8, csGray),
                                                rowsOf(fore32, {4, 1}, qrPixTypRgba, csRgb), 7)),
              fore32);

    // 1-bit: ORed only when the foreground's paper (entry 0) is transparent; 20 pixels make
    // a row of 3 bytes, which every byte of takes part in.
    Bytes backBits = {0xF0, 0x0F, 0x80}, foreBits = {0x01, 0x10, 0x00};
    const CsRgb8 clearPaper[2] = {{255, 255, 255, 0}, {0, 0, 0, 255}};
    const CsRgb8 opaquePaper[2] = {{255, 255, 255, 255}, {0, 0, 0, 255}};
    for (const CsRgb8* entries : {clearPaper, opaquePaper}) {
        std::unique_ptr<CsSpace> space(csSpaceRepConstructor1(csBitonal, 2, 0, entries, 0));
        const Bytes merged = drain(new RasTransparentMerge1Bit(rowsOf(backBits, {20, 1}, qrPixTyp1, csBitonal),
                                                               rowsOf(foreBits, {20, 1}, qrPixTyp1, *space)));
        EXPECT_EQ(merged, entries == clearPaper ? (Bytes{0xF1, 0x1F, 0x80}) : foreBits);
    }
}

TEST_F(EngineFilters, ClipPolygonsJoinIntoOnePathThroughTheFirstVertex)
{
    const std::int32_t points[] = {0, 0, 10, 0, 10, 10, 0, 10, 2, 2, 4, 2, 3, 4};
    const std::int32_t counts[] = {4, 3};
    const std::vector<double> path = joinClipPolygons(points, 2, counts);
    EXPECT_EQ(path, (std::vector<double>{0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 0, 0, 2, 2, 4, 2, 3, 4, 2, 2, 0, 0}));
    EXPECT_EQ(path.size() / 2, 11u);

    // Pixels outside the square, or inside the triangle (a hole by the even-odd rule), take
    // the fill; a first polygon of two vertices clips nothing.
    Bytes gray(12 * 12, 200);
    Qrf* rows = rowsOf(gray, {12, 12}, qrPixTyp8, csGray);
    const Bytes clipped = drain(clipToPolygons(rows, points, 2, counts, QrPixel{1, {7, 0, 0, 0}}));
    ASSERT_EQ(clipped.size(), gray.size());
    EXPECT_EQ(clipped[5 * 12 + 5], 200);
    EXPECT_EQ(clipped[11 * 12 + 11], 7);
    EXPECT_EQ(clipped[3 * 12 + 3], 7);
    const std::int32_t two[] = {2, 3};
    rows = rowsOf(gray, {12, 12}, qrPixTyp8, csGray);
    EXPECT_EQ(clipToPolygons(rows, points, 2, two, QrPixel{1, {7, 0, 0, 0}}), rows);
    EXPECT_EQ(clipToPolygons(rows, nullptr, 2, counts, QrPixel{1, {7, 0, 0, 0}}), rows);
    delete rows;
}

TEST_F(EngineFilters, TheHostPaletteIsAnIndexedSpaceOfOpaqueEntries)
{
    const std::uint8_t triplets[] = {10, 20, 30, 250, 0, 5, 0, 0, 0};
    const std::unique_ptr<CsSpace> space(makeHostPaletteSpace(3, triplets));
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->isIndexed());
    ASSERT_EQ(space->count(), 3);
    EXPECT_EQ(space->entry(0), (CsRgb8{10, 20, 30, 255}));
    EXPECT_EQ(space->entry(1), (CsRgb8{250, 0, 5, 255}));
    EXPECT_EQ(space->entry(2), (CsRgb8{0, 0, 0, 255}));
}

TEST_F(EngineFilters, NeutralAdjustmentsAddNoFilter)
{
    Bytes gray(4, 100);
    Qrf* rows = rowsOf(gray, {4, 1}, qrPixTyp8, csGray);
    EXPECT_EQ(addColorAdjust(rows, 50 + 9e-8, 50 - 9e-8, 9e-8, csWhite), rows);
    Qrf* adjusted = addColorAdjust(rows, 50, 50, 2e-7, csWhite);
    EXPECT_NE(adjusted, rows);
    EXPECT_EQ(drain(adjusted).size(), 4u);
    // A table the engine refuses (fade past 100) leaves the rows as they were.
    rows = rowsOf(gray, {4, 1}, qrPixTyp8, csGray);
    EXPECT_EQ(addColorAdjust(rows, 50, 50, 150, csWhite), rows);
    delete rows;
}

// Decodes the engine's RLE8 (count, byte pairs; 0 n and n literal bytes padded to even; 0 0
// ends a row, 0 1 the data), independently of the encoder.
Bytes decodeRle8(const std::uint8_t* data, int bytes)
{
    Bytes out;
    for (int i = 0; i + 1 < bytes;) {
        const int count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            out.insert(out.end(), size_t(count), std::uint8_t(value));
        } else if (value == 1) {
            break;
        } else if (value >= 3) {
            out.insert(out.end(), data + i, data + i + value);
            i += (value + 1) / 2 * 2;
        }
    }
    return out;
}

TEST_F(EngineFilters, EncodedOutputDecodesBackToTheRowsWithItsStatuses)
{
    Bytes gray(16 * 3);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = std::uint8_t(i < 20 ? 9 : i * 7);
    struct Case {
        const char* names;  // NUL-separated, ended by an empty name
        int code, status, encoding;
    };
    const Case cases[] = {
        {"RAW\0", 0, 0, 0},          // one name: the name and the end of the list
        {"TIFF\0RLE8\0", 0, 0, 1},   // the first the engine knows
        {"TIFF\0PNG\0", 3, 5, 0},    // none known
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        DrGiRequestScanLines request;
        request.encodings = c.names;
        DrGiSentScanLines result;
        ASSERT_EQ(encodeScanLines(rowsOf(gray, {16, 3}, qrPixTyp8, csGray), request, 8, result), c.code);
        EXPECT_EQ(result.status, c.status);
        if (c.code != 0) {
            EXPECT_EQ(result.pixelBuffer, nullptr);
            continue;
        }
        EXPECT_EQ(result.rowBytes, 16);
        EXPECT_EQ(result.encoding, c.encoding);
        const Bytes decoded = c.encoding == 0 ? Bytes(result.pixelBuffer, result.pixelBuffer + result.bufferBytes)
                                              : decodeRle8(result.pixelBuffer, result.bufferBytes);
        EXPECT_EQ(decoded, gray);
        delete[] result.pixelBuffer;
    }
    // Rows of 10 bits take 2 bytes each, as the raw data holds them.
    {
        Bytes bits = {0xA5, 0x40, 0x0F, 0xC0, 0xFF, 0x80};
        DrGiRequestScanLines request;
        request.encodings = "RAW\0";
        DrGiSentScanLines result;
        ASSERT_EQ(encodeScanLines(rowsOf(bits, {10, 3}, qrPixTyp1, csBitonal), request, 1, result), 0);
        EXPECT_EQ(result.rowBytes, 2);
        ASSERT_EQ(result.bufferBytes, 6);
        EXPECT_EQ(Bytes(result.pixelBuffer, result.pixelBuffer + 6), bits);
        delete[] result.pixelBuffer;
    }
    // No encoder: out of memory, and the rows are given back.
    hosttest::failEngineFactory(hosttest::EngineFactory::chunkEncoder);
    DrGiRequestScanLines request;
    request.encodings = "RAW\0";
    DrGiSentScanLines result;
    EXPECT_EQ(encodeScanLines(rowsOf(gray, {16, 3}, qrPixTyp8, csGray), request, 1, result), 6);
    EXPECT_EQ(result.status, 6);
    EXPECT_EQ(result.pixelBuffer, nullptr);
}

TEST_F(EngineFilters, ProgressDownToZeroRunsOneMeter)
{
    reportEngineProgress(-1);
    for (int remaining = 100; remaining >= 0; --remaining)
        EXPECT_EQ(engineProgressCallback(remaining), 0);
    // A meter held from an earlier run goes when this one comes.
    std::vector<hosttest::MeterCall> calls = hosttest::meterCalls();
    std::erase_if(calls, [](const hosttest::MeterCall& call) { return call.call == "delete"; });
    ASSERT_EQ(calls.size(), 102u);
    EXPECT_EQ(calls[0].call, "setLimit");
    EXPECT_EQ(calls[0].value, 101);
    EXPECT_EQ(calls[1].call, "start");
    EXPECT_EQ(calls[1].text, "Processing image");
    for (size_t i = 2; i < 101; ++i)
        ASSERT_EQ(calls[i].call, "step") << i;
    EXPECT_EQ(calls[101].call, "stop");
    for (const hosttest::MeterCall& call : calls)
        EXPECT_EQ(call.meter, calls[0].meter);

    // A value not below the last limit (the first one's plus 1) starts a meter afresh.
    reportEngineProgress(-1);
    hosttest::clearMeterCalls();
    for (int remaining : {50, 49, 51})
        engineProgressCallback(remaining);
    calls = hosttest::meterCalls();
    std::erase_if(calls, [](const hosttest::MeterCall& call) { return call.call == "delete"; });
    std::vector<std::pair<std::string, int>> seen;
    for (const hosttest::MeterCall& call : calls)
        seen.emplace_back(call.call, call.call == "setLimit" ? call.value : 0);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"setLimit", 51}, {"start", 0}, {"step", 0}, {"setLimit", 52}, {"start", 0}}));
}

}  // namespace
