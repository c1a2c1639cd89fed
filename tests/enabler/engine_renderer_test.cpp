// The engine-based scan-line renderers on their own, over engine images made here: the
// dispatcher's statuses, clip boundaries that leave nothing, progress meters by output
// size, the palettes palette choice 1 writes, interrupts, transparent drawing over the
// host's pixels, and every engine factory failing at its step with nothing left alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "enabler/render/ras_scan_line_renderer.h"
#include "host/drdb/host_services.h"
#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/enabler/override_fixture.h"

namespace {

using overridetest::Answer;

using Bytes = std::vector<std::uint8_t>;

// Source pixels to output pixels: a scale, pixel centres on whole numbers at both ends
// for s 1, sampling between source pixels otherwise.
DrGeMatrix2d scaling(double s)
{
    DrGeMatrix2d m;
    m.entry[0][0] = m.entry[1][1] = s;
    m.entry[0][2] = m.entry[1][2] = 0.5 * s - 0.5;
    return m;
}

// Output rows width x height in the organisation, white background, green no-pixel colour
// (or index 0 and 1 for palettes), black ink.
DrGiRequestScanLines requestOf(int width, int height, int organization, int bits)
{
    DrGiRequestScanLines request;
    request.pixelMaxX = width - 1;
    request.pixelMaxY = height - 1;
    request.organization = DrGiImageOrg(organization);
    request.paletteBits = std::int16_t(bits);
    request.background = 0xFFFFFF;
    request.fillIndex = 0x00FF00;
    request.foreground = 0;
    return request;
}

class EngineRenderer : public overridetest::EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        // The enabler's load made the engine's statics.
        ASSERT_NE(csRep, nullptr);
        ASSERT_NE(qrRep, nullptr);
        hosttest::clearMeterCalls();
        filters = hosttest::liveEngineFilters();
        spaces = hosttest::liveEngineSpaces();
        // 6 x 4 RGBA: distinct opaque colours, the last column transparent.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                rgba.insert(rgba.end(), {std::uint8_t(40 * x), std::uint8_t(60 * y), std::uint8_t(200 - 30 * x),
                                         std::uint8_t(x == 5 ? 0 : 255)});
        colour.reset(qrImgRepConstructor6(rgba.data(), {6, 4}, qrPixTypRgba, csRgb));
        // 6 x 4 bits: ink on the diagonal.
        bits = {0x80, 0x40, 0x20, 0x10};
        bitonal.reset(qrImgRepConstructor6(bits.data(), {6, 4}, qrPixTyp1, csBitonal));
    }
    void TearDown() override
    {
        colour.reset();
        bitonal.reset();
        hosttest::clearEngineFaults();
        EXPECT_EQ(hosttest::liveEngineFilters(), filters) << "engine filters left alive";
        EXPECT_EQ(hosttest::liveEngineSpaces(), spaces) << "engine colour spaces left alive";
        EnablerTest::TearDown();
    }

    Answer render(const QrImg& source, const DrGiRequestScanLines& request, int width, int height, double scale = 1,
                  const DrArray<DrGePoint2d>* boundary = nullptr, int quick = 1, int transparent = 0,
                  double fade = 0)
    {
        RasScanLineRenderer renderer(&source);
        Answer answer(new DrGiSentScanLines);
        answer->status = 1;
        EXPECT_EQ(renderer.makeScanLines(&request, width, height, quick, transparent, scaling(scale), boundary, 50, 50,
                                         fade, answer.get()),
                  answer.get());
        return answer;
    }

    int filters = 0, spaces = 0;
    Bytes rgba, bits;
    std::unique_ptr<QrImg> colour, bitonal;
};

TEST_F(EngineRenderer, TheDispatcherRefusesWhatNoRendererServes)
{
    struct Case {
        const char* what;
        int organization, bits;
        bool hostBuffer;
        const char* encodings;
        int status;
    };
    const Case cases[] = {
        {"organisation 2", 2, 8, false, nullptr, 1},
        {"organisation 9", 9, 32, false, nullptr, 1},
        {"16-bit colour", 3, 16, false, nullptr, 2},
        {"a bitonal palette of 2 bits", 0, 2, false, nullptr, 2},
        {"a palette of 9 bits", 1, 9, false, nullptr, 2},
        {"encodings into a host buffer", 3, 32, true, "RAW\0", 4},
        {"host rows apart by no whole pixel", 3, 32, true, nullptr, 3},
        {"encoded ARGB", 5, 32, false, "RAW\0", 5},
        {"encodings the engine does not know", 3, 32, false, "TIFF\0", 5},
    };
    Bytes host(6 * 4 * 4, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrGiRequestScanLines request = requestOf(6, 4, c.organization, c.bits);
        request.encodings = c.encodings;
        if (c.hostBuffer) {
            request.buffer = host.data();
            request.bufferRowBytes = c.encodings ? 24 : 23;
            request.bufferRows = 4;
        }
        Answer answer = render(*colour, request, 6, 4);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->failed, 1);
        EXPECT_EQ(answer->cancelled, 0);
        EXPECT_EQ(answer->pixelBuffer, nullptr);
    }
    EXPECT_EQ(host, Bytes(host.size(), 0x5A));
}

TEST_F(EngineRenderer, PackedRgbIsEncodedAtTwentyFourBitsAPixel)
{
    DrGiRequestScanLines request = requestOf(6, 4, 8, 24);
    request.encodings = "RAW\0";
    Answer answer = render(*colour, request, 6, 4);
    ASSERT_EQ(answer->status, 0);
    EXPECT_EQ(answer->failed, 0);
    EXPECT_EQ(answer->rowBytes, 18);
    ASSERT_EQ(answer->bufferBytes, 18 * 4);
    // The opaque pixels as they are; the transparent column keeps its colour bytes (the
    // source can be transparent and no transparent drawing was asked: it is made opaque).
    for (int p = 0; p < 24; ++p)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(answer->pixelBuffer[3 * p + c], rgba[size_t(4 * p + c)]) << p;
}

// Requests of one picture, each drawing it in a pixel or two, as a display of many small
// instances asks them: within a display the colour table goes over the picture once
// however many requests there are, and each request draws what it draws outside a display.
// Opaque colours (an RGBA source drawn without transparency) and a palette's entries
// (smoothed) alike.
TEST_F(EngineRenderer, ADisplaysRequestsTableThePictureOnce)
{
    Bytes pixels, indices;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            pixels.insert(pixels.end(), {std::uint8_t(4 * x), std::uint8_t(5 * y), std::uint8_t(x * y),
                                         std::uint8_t(x % 3 ? 255 : 128)});
            indices.push_back(std::uint8_t((x + y) % 4));
        }
    const CsRgb8 entries[4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 90}, {250, 250, 0, 255}};
    const std::unique_ptr<CsSpace> palette(csSpaceRepConstructor1(csRgb, 4, 0, entries, 0));
    ASSERT_NE(palette, nullptr);
    const std::unique_ptr<QrImg> pictures[] = {
        std::unique_ptr<QrImg>(qrImgRepConstructor6(pixels.data(), {64, 48}, qrPixTypRgba, csRgb)),
        std::unique_ptr<QrImg>(qrImgRepConstructor6(indices.data(), {64, 48}, qrPixTyp8, *palette)),
    };
    const DrGiRequestScanLines request = requestOf(2, 2, kDrGiRGBA, 32);
    for (const auto& picture : pictures) {
        ASSERT_NE(picture, nullptr);
        // The rows tabled for the requests, and what each drew.
        auto drawn = [&](int requests, bool display, std::vector<Bytes>& shown) {
            std::unique_ptr<QrDisplayRun> run(display ? new QrDisplayRun : nullptr);
            const long long before = hosttest::engineRowsTabled();
            for (int i = 0; i < requests; ++i) {
                Answer answer = render(*picture, request, 2, 2, 1.0 / (30 + i % 3), nullptr, 0);
                EXPECT_EQ(answer->status, 0);
                shown.emplace_back(answer->pixelBuffer, answer->pixelBuffer + answer->bufferBytes);
            }
            return hosttest::engineRowsTabled() - before;
        };
        // Besides the picture's 48 rows, each request's two rows of output are made opaque
        // at its end.
        std::vector<Bytes> few, many, alone;
        EXPECT_EQ(drawn(6, true, few), 48 + 6 * 2);
        EXPECT_EQ(drawn(60, true, many), 48 + 60 * 2);
        drawn(60, false, alone);
        EXPECT_TRUE(many == alone);
    }
}

TEST_F(EngineRenderer, ABoundaryOfTwoPointsDrawsNothing)
{
    DrArray<DrGePoint2d> line;
    line.append(DrGePoint2d(0, 0));
    line.append(DrGePoint2d(5, 3));
    struct Case {
        int organization, bits;
        std::uint8_t first[4];  // the first pixel's bytes in the answer's own rows
        int bytes;
    };
    const Case cases[] = {
        {3, 32, {0, 255, 0, 0}, 4}, {5, 32, {0, 0, 255, 0}, 4}, {7, 24, {0, 255, 0}, 3},
        {1, 8, {2}, 1},  // the transparent index
        {0, 1, {0}, 1},  // white
    };
    Bytes palette(256 * 3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE("organisation " + std::to_string(c.organization));
        DrGiRequestScanLines request = requestOf(6, 4, c.organization, c.bits);
        request.palette = palette.data();
        if (c.organization == 1)
            request.fillIndex = 2;
        Answer own = render(*colour, request, 6, 4, 1, &line);
        ASSERT_EQ(own->status, 0);
        EXPECT_EQ(own->failed, 0);
        ASSERT_NE(own->pixelBuffer, nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < (c.organization == 0 ? 1 : 6); ++x)
                ASSERT_EQ(std::memcmp(own->pixelBuffer + y * own->rowBytes + x * c.bytes, c.first, size_t(c.bytes)), 0)
                    << x << "," << y;

        Bytes host(32 * 4, 0x5A);
        request.buffer = host.data();
        request.bufferRowBytes = 32;
        request.bufferRows = 4;
        Answer into = render(*colour, request, 6, 4, 1, &line);
        EXPECT_EQ(into->status, 0);
        EXPECT_EQ(into->failed, 0);
        EXPECT_EQ(into->pixelBuffer, nullptr);
        EXPECT_EQ(host, Bytes(host.size(), 0x5A));
    }
}

// A boundary around the middle 3 x 2 pixels: inside them the image, outside no pixel in the
// answer's rows, and the host's own pixels in the host's buffer, in every kind of output.
TEST_F(EngineRenderer, ABoundaryLimitsTheImageToItsInside)
{
    DrArray<DrGePoint2d> box;
    for (auto [x, y] : {std::pair{1.5, 0.5}, {4.5, 0.5}, {4.5, 2.5}, {1.5, 2.5}})
        box.append(DrGePoint2d(x, y));
    auto inside = [](int x, int y) { return x >= 2 && x <= 4 && y >= 1 && y <= 2; };
    Bytes palette(256 * 3, 0);
    for (int i = 0; i < 256; ++i)
        palette[size_t(3 * i)] = std::uint8_t(i);
    struct Case {
        int organization, bits, pixelBytes;
    };
    for (const Case c : {Case{3, 32, 4}, Case{5, 32, 4}, Case{7, 24, 3}, Case{8, 24, 3}, Case{1, 8, 1}}) {
        for (bool host : {false, true}) {
            SCOPED_TRACE("organisation " + std::to_string(c.organization) + (host ? ", host buffer" : ", own rows"));
            DrGiRequestScanLines request = requestOf(6, 4, c.organization, c.bits);
            request.palette = palette.data();
            if (c.organization == 1)
                request.fillIndex = 7;
            // The host's buffer has two rows above the rectangle, which the boundary follows.
            const int rowBytes = 8 * c.pixelBytes;
            Bytes buffer(size_t(rowBytes) * 6, 0x5A);
            if (host) {
                request.buffer = buffer.data();
                request.bufferRowBytes = rowBytes;
                request.bufferRows = 6;
            }
            Answer answer = render(*colour, request, 6, 4, 1, &box);
            ASSERT_EQ(answer->status, 0);
            EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 2 * rowBytes, 0x5A), 2 * rowBytes);
            const std::uint8_t* rows = host ? buffer.data() + 2 * rowBytes : answer->pixelBuffer;
            const int stride = host ? rowBytes : answer->rowBytes;
            ASSERT_NE(rows, nullptr);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) {
                    const std::uint8_t* p = rows + y * stride + x * c.pixelBytes;
                    const std::uint8_t* s = &rgba[size_t(4 * (y * 6 + x))];
                    if (inside(x, y)) {
                        if (c.organization == 1)
                            EXPECT_EQ(p[0], s[0]) << x << "," << y;  // the palette's nearest red
                        else if (c.organization == 5)
                            EXPECT_TRUE(p[0] == 255 && p[1] == s[0] && p[2] == s[1] && p[3] == s[2]) << x << "," << y;
                        else if (c.organization == 7)
                            EXPECT_TRUE(p[0] == s[2] && p[1] == s[1] && p[2] == s[0]) << x << "," << y;
                        else
                            EXPECT_TRUE(p[0] == s[0] && p[1] == s[1] && p[2] == s[2]) << x << "," << y;
                    } else if (host) {
                        EXPECT_EQ(std::count(p, p + c.pixelBytes, 0x5A), c.pixelBytes) << x << "," << y;
                    } else if (c.organization == 1) {
                        EXPECT_EQ(p[0], 7) << x << "," << y;
                    } else {
                        // No pixel: green, transparent where there is alpha.
                        const Bytes green = c.organization == 5 ? Bytes{0, 0, 255, 0}
                                            : c.pixelBytes == 3 ? Bytes{0, 255, 0}
                                                                : Bytes{0, 255, 0, 0};
                        EXPECT_EQ(Bytes(p, p + c.pixelBytes), green) << x << "," << y;
                    }
                }
        }
    }
}

TEST_F(EngineRenderer, OnlyLargeOutputsStartAMeterAndOnlyWhenTheHostAllows)
{
    struct Case {
        int width, height, suppressed;
        bool meter;
    };
    for (const Case c : {Case{500, 499, 0, false}, Case{500, 500, 0, true}, Case{500, 500, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        hosttest::clearMeterCalls();
        hosttest::servicesAnswers().progressSuppressed = c.suppressed;
        const QrMain::ProgressCallback before = qrRep->progressCallback();
        Answer answer = render(*colour, requestOf(c.width, c.height, 3, 32), c.width, c.height, 100);
        EXPECT_EQ(answer->status, 0);
        EXPECT_EQ(qrRep->progressCallback(), before) << "the engine's callback is put back";
        // The meter of an earlier render goes when a new one comes: that is no meter shown.
        std::vector<hosttest::MeterCall> calls = hosttest::meterCalls();
        std::erase_if(calls, [](const hosttest::MeterCall& call) { return call.call == "delete"; });
        EXPECT_EQ(!calls.empty(), c.meter);
        if (c.meter) {
            EXPECT_EQ(calls.front().call, "setLimit");
            EXPECT_EQ(calls.back().call, "stop");
        }
    }
}

TEST_F(EngineRenderer, TheEnginesStaticsAndItsMeterGoWithTheEnablersUnload)
{
    EXPECT_EQ(qrRep->references(), 1);
    Answer answer = render(*colour, requestOf(500, 500, 3, 32), 500, 500, 100);
    EXPECT_EQ(answer->status, 0);
    std::vector<hosttest::MeterCall> calls = hosttest::meterCalls();
    ASSERT_FALSE(calls.empty());
    const int meter = calls.back().meter;
    EXPECT_EQ(calls.back().call, "stop");
    colour.reset();
    bitonal.reset();
    ASSERT_TRUE(linker->unloadApp(overridetest::kEnabler, false));
    calls = hosttest::meterCalls();
    EXPECT_EQ(calls.back().meter, meter);
    EXPECT_EQ(calls.back().call, "delete") << "the meter held for the next render goes";
    EXPECT_EQ(qrRep, nullptr);
    EXPECT_EQ(csRep, nullptr);
}

// The indices a palette render of the bitonal source at 1.5 times uses: ink and paper
// only at the faster resampling, edge colours as well at the smoother one.
std::set<int> indicesUsed(const DrGiSentScanLines& answer, int width, int height)
{
    std::set<int> used;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            used.insert(answer.pixelBuffer[y * answer.rowBytes + x]);
    return used;
}

TEST_F(EngineRenderer, SmallPalettesResampleBitonalSourcesFast)
{
    // White, black, then grays between.
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        const auto level = std::uint8_t(i == 0 ? 255 : i == 1 ? 0 : i * 37 % 256);
        palette.insert(palette.end(), {level, level, level});
    }
    for (int bits : {2, 3}) {
        SCOPED_TRACE(bits);
        DrGiRequestScanLines request = requestOf(9, 6, 1, bits);
        request.palette = palette.data();
        request.background = 0;
        request.foreground = 1;
        request.fillIndex = 0;
        Answer answer = render(*bitonal, request, 9, 6, 1.5, nullptr, 0);
        ASSERT_EQ(answer->status, 0);
        const std::set<int> used = indicesUsed(*answer, 9, 6);
        if (bits == 2)
            EXPECT_EQ(used, (std::set<int>{0, 1}));
        else
            EXPECT_GT(used.size(), 2u) << "smoothed edges take the grays between";
    }
}

TEST_F(EngineRenderer, PaletteChoiceOneSkipsTheTransparentIndexAndNeverWritesPastThePalette)
{
    // 20 x 15 RGBA of 300 distinct opaque colours, all of even channels.
    Bytes many;
    for (int i = 0; i < 300; ++i)
        many.insert(many.end(), {std::uint8_t(2 * (i % 20) * 6), std::uint8_t(2 * (i / 20) * 8),
                                 std::uint8_t(2 * (i % 7) * 18), 255});
    std::unique_ptr<QrImg> source(qrImgRepConstructor6(many.data(), {20, 15}, qrPixTypRgba, csRgb));
    std::unique_ptr<QrPalGenInfo> info(newQrPalGenInfoOctree(2, 255));
    std::unique_ptr<Qrf> rows(source->reader());
    ASSERT_EQ(qrGeneratePalette(info.get(), rows.get()), 255);
    rows.reset();

    // Index 10 keeps its odd marker; the generated colours fill 0-9 and 11-255 in order.
    Bytes palette(256 * 3 + 9, 1);
    DrGiRequestScanLines request = requestOf(20, 15, 1, 8);
    request.palette = palette.data();
    request.paletteMode = 1;
    request.fillIndex = 10;
    Answer answer = render(*source, request, 20, 15);
    ASSERT_EQ(answer->status, 0);
    for (int i = 0; i < 256; ++i) {
        const CsRgb8 expected = i == 10 ? CsRgb8{1, 1, 1, 0} : info->colorSpace().entry(i < 10 ? i : i - 1);
        ASSERT_EQ(palette[size_t(3 * i)], expected.r) << i;
        ASSERT_EQ(palette[size_t(3 * i + 1)], expected.g) << i;
        ASSERT_EQ(palette[size_t(3 * i + 2)], expected.b) << i;
    }
    for (size_t i = 256 * 3; i < palette.size(); ++i)
        ASSERT_EQ(palette[i], 1);

    // Below 8 bits the palette holds 2^bits entries: nothing is written after them, for
    // every kind of source.
    Bytes gray = {0, 60, 120, 180, 240, 255};
    std::unique_ptr<QrImg> grayImage(qrImgRepConstructor6(gray.data(), {6, 1}, qrPixTyp8, csGray));
    std::vector<CsRgb8> eight(8, CsRgb8{9, 9, 9, 255});
    std::unique_ptr<CsSpace> indexed(csSpaceRepConstructor1(csRgb, 8, 0, eight.data(), 0));
    std::unique_ptr<QrImg> indexedImage(qrImgRepConstructor6(gray.data(), {6, 1}, qrPixTyp8, *indexed));
    // A true-colour source gets as many colours as there are entries besides the
    // transparent one (3), as the engine's octree makes them; entry 3 keeps its marker.
    std::unique_ptr<QrPalGenInfo> three(newQrPalGenInfoOctree(2, 3));
    rows.reset(source->reader());
    ASSERT_EQ(qrGeneratePalette(three.get(), rows.get()), 3);
    rows.reset();
    Bytes octree;
    for (int i = 0; i < 3; ++i) {
        const CsRgb8 c = three->colorSpace().entry(i);
        octree.insert(octree.end(), {c.r, c.g, c.b});
    }
    octree.insert(octree.end(), {1, 1, 1});
    struct Case {
        const char* what;
        const QrImg* image;
        Bytes written;  // the 4 entries' bytes
    };
    const Case cases[] = {
        {"true colour", source.get(), octree},
        {"gray", grayImage.get(), {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"indexed", indexedImage.get(), Bytes(12, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes small(4 * 3 + 16, 1);
        DrGiRequestScanLines four = requestOf(6, 1, 1, 2);
        four.palette = small.data();
        four.paletteMode = 1;
        four.fillIndex = 3;
        Answer drawn = render(*c.image, four, 6, 1);
        EXPECT_EQ(drawn->status, 0);
        for (size_t i = 12; i < small.size(); ++i) {
            ASSERT_EQ(small[i], 1) << "written past the palette at " << i;
        }
        if (!c.written.empty()) {
            EXPECT_EQ(Bytes(small.begin(), small.begin() + 12), c.written);
        }
    }
}

TEST_F(EngineRenderer, AnInterruptEndsWithNoPixelsAndCancelled)
{
    for (bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "the engine stops" : "the user interrupts");
        if (engine)
            hosttest::interruptEngine(0);
        else
            hosttest::interruptUser(1);
        Answer answer = render(*colour, requestOf(12, 8, 4, 32), 12, 8, 2);
        EXPECT_EQ(answer->pixelBuffer, nullptr);
        EXPECT_EQ(answer->cancelled, 1);
        EXPECT_EQ(answer->failed, 0);
    }
}

// The source's transparent column shows the host's pixels, in every organisation's byte
// order; with transparent drawing off it is drawn (opaque).
TEST_F(EngineRenderer, TransparentDrawingLeavesTheHostsPixelsWhereTheImageHasNone)
{
    for (int organization : {3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE("organisation " + std::to_string(organization));
        const int pixelBytes = organization >= 7 ? 3 : 4;
        // Rows of 8 pixels and a tail (of whole pixels for 32-bit ones); the render goes to
        // column 1 of the last 4 rows of 6.
        const int rowBytes = 8 * pixelBytes + (pixelBytes == 3 ? 2 : 4);
        for (int transparent : {1, 0}) {
            Bytes host(size_t(rowBytes) * 6, 0x5A);
            DrGiRequestScanLines request = requestOf(6, 4, organization, pixelBytes * 8);
            request.pixelMinX = 1;
            request.pixelMaxX = 6;
            request.buffer = host.data();
            request.bufferRowBytes = rowBytes;
            request.bufferRows = 6;
            Answer answer = render(*colour, request, 6, 4, 1, nullptr, 1, transparent);
            ASSERT_EQ(answer->status, 0);
            EXPECT_EQ(answer->pixelBuffer, nullptr);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x) {
                    const std::uint8_t* p = host.data() + y * rowBytes + x * pixelBytes;
                    const bool inside = y >= 2 && x >= 1 && x <= 6;
                    const bool shows = inside && (x < 6 || !transparent);
                    if (!shows) {
                        ASSERT_EQ(std::count(p, p + pixelBytes, 0x5A), pixelBytes) << x << "," << y;
                        continue;
                    }
                    const std::uint8_t* s = &rgba[size_t(4 * ((y - 2) * 6 + x - 1))];
                    const std::vector<int> order = organization == 3   ? std::vector<int>{0, 1, 2, 3}
                                                   : organization == 4 ? std::vector<int>{2, 1, 0, 3}
                                                   : organization == 5 ? std::vector<int>{3, 0, 1, 2}
                                                   : organization == 6 ? std::vector<int>{3, 2, 1, 0}
                                                   : organization == 7 ? std::vector<int>{2, 1, 0}
                                                                       : std::vector<int>{0, 1, 2};
                    for (int b = 0; b < pixelBytes; ++b) {
                        const std::uint8_t want = order[size_t(b)] == 3 ? 255 : s[order[size_t(b)]];
                        ASSERT_EQ(p[b], want) << x << "," << y << " byte " << b;
                    }
                }
            for (int y = 0; y < 6; ++y)
                for (int t = 8 * pixelBytes; t < rowBytes; ++t)
                    ASSERT_EQ(host[size_t(y * rowBytes + t)], 0x5A) << "row tail written";
        }
    }
}

// Palette indices likewise: the image's transparent pixels leave the host's bytes, drawn
// opaque they take the nearest colour.
TEST_F(EngineRenderer, TransparentPaletteDrawingLeavesTheHostsIndices)
{
    Bytes palette(256 * 3, 0);
    for (int i = 0; i < 256; ++i)
        palette[size_t(3 * i)] = std::uint8_t(i);
    for (int transparent : {1, 0}) {
        SCOPED_TRACE(transparent);
        Bytes host(8 * 4, 0x5A);
        DrGiRequestScanLines request = requestOf(6, 4, 1, 8);
        request.palette = palette.data();
        request.fillIndex = 1;
        request.buffer = host.data();
        request.bufferRowBytes = 8;
        request.bufferRows = 4;
        Answer answer = render(*colour, request, 6, 4, 1, nullptr, 1, transparent);
        ASSERT_EQ(answer->status, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const int want = x > 5 || (x == 5 && transparent) ? 0x5A : rgba[size_t(4 * (y * 6 + x))];
                ASSERT_EQ(host[size_t(8 * y + x)], want) << x << "," << y;
            }
    }
}

TEST_F(EngineRenderer, AFactoryFailingAtAnyStepFailsTheRequestAndFreesItsPixels)
{
    using F = hosttest::EngineFactory;
    const std::int32_t square[] = {1, 1, 5, 1, 5, 3, 1, 3};
    const std::int32_t four[] = {4};
    Bytes palette(256 * 3, 0);
    struct Case {
        const char* what;
        F factory;
        int organization, bits;
        bool fromBitonal, contours, encoded;
        double fade;
        int status;
        int skip = 0;  // calls of the factory that work before it fails
    };
    const Case cases[] = {
        {"resampling", F::anyAffine, 3, 32, false, false, false, 0, 3},
        {"resampling of bits", F::anyAffine, 0, 1, true, false, false, 0, 3},
        {"resampling to a palette", F::anyAffine, 1, 8, false, false, false, 0, 1},
        {"ink and paper as colours", F::lut32, 3, 32, true, false, false, 0, 3},
        {"ink and paper as bytes", F::lut8, 1, 1, true, false, false, 0, 3},
        {"ink and paper as indices", F::lut8, 1, 8, true, false, false, 0, 1},
        {"diffusion to bits", F::diffuse, 0, 1, false, false, false, 0, 3},
        {"palette map", F::paletteMapTable, 1, 8, false, false, false, 0, 6},
        {"palette conversion", F::colorToAnyPaletteConvert, 1, 8, false, false, false, 0, 1},
        {"opaque source", F::lut32, 3, 32, false, false, false, 0, 3},
        {"opaque source's image", F::imageOverFilter, 3, 32, false, false, false, 0, 3},
        {"opaque colours", F::lut32, 3, 32, false, false, false, 0, 3, 1},
        {"encoder", F::chunkEncoder, 3, 32, false, false, true, 0, 6},
    };
    // A factory answers null, or a filter that took its input and reports itself invalid.
    const bool filterFactory[] = {true, true, true, true, true, true, true, false, true, true, false, true, false};
    static_assert(std::size(filterFactory) == std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        for (bool invalid : {false, true}) {
            const Case& c = cases[i];
            if (invalid && !filterFactory[i])
                continue;
            SCOPED_TRACE(std::string(c.what) + (invalid ? ", an invalid filter" : ", no filter"));
            if (invalid)
                hosttest::invalidateEngineFactory(c.factory, 1, c.skip);
            else
                hosttest::failEngineFactory(c.factory, 1, c.skip);
            DrGiRequestScanLines request = requestOf(6, 4, c.organization, c.bits);
            request.palette = palette.data();
            request.encodings = c.encoded ? "RAW\0" : nullptr;
            Answer answer = render(c.fromBitonal ? *bitonal : *colour, request, 6, 4, 1, nullptr, 1, 0, c.fade);
            EXPECT_EQ(answer->status, c.status);
            EXPECT_EQ(answer->failed, 1);
            EXPECT_EQ(answer->pixelBuffer, nullptr);
            hosttest::clearEngineFaults();
        }
    // A step that only refines the rows (adjustment, clip) is left out when it cannot be
    // made; once it has taken the rows and turned invalid, they are lost with it.
    for (F factory : {F::colorAdjustTable, F::colorAdjust, F::clipToPolygon})
        for (bool invalid : {false, true}) {
            if (invalid && factory == F::colorAdjustTable)
                continue;
            SCOPED_TRACE(std::to_string(int(factory)) + (invalid ? ", an invalid filter" : ", no filter"));
            if (invalid)
                hosttest::invalidateEngineFactory(factory);
            else
                hosttest::failEngineFactory(factory);
            DrGiRequestScanLines request = requestOf(6, 4, 3, 32);
            request.contourPoints = const_cast<std::int32_t*>(square);
            request.contourCount = 1;
            request.contourSizes = const_cast<std::int32_t*>(four);
            Answer answer = render(*colour, request, 6, 4, 1, nullptr, 1, 0, 40);
            EXPECT_EQ(answer->status, invalid ? 3 : 0);
            EXPECT_EQ(answer->failed, invalid ? 1 : 0);
            EXPECT_EQ(answer->pixelBuffer == nullptr, invalid);
            hosttest::clearEngineFaults();
        }
    // Indices made colours before the clip: the conversion at that step, in every mode.
    Bytes indices = {0, 1, 1, 0, 1, 0};
    const CsRgb8 two[2] = {{10, 20, 30, 255}, {40, 50, 60, 255}};
    std::unique_ptr<CsSpace> indexed(csSpaceRepConstructor1(csRgb, 2, 0, two, 0));
    std::unique_ptr<QrImg> indexedImage(qrImgRepConstructor6(indices.data(), {6, 1}, qrPixTyp8, *indexed));
    for (bool invalid : {false, true}) {
        SCOPED_TRACE(invalid ? "conversion: an invalid filter" : "conversion: no filter");
        if (invalid)
            hosttest::invalidateEngineFactory(F::convert);
        else
            hosttest::failEngineFactory(F::convert);
        Answer answer = render(*indexedImage, requestOf(6, 1, 3, 32), 6, 1);
        EXPECT_EQ(answer->status, 3);
        EXPECT_EQ(answer->failed, 1);
        EXPECT_EQ(answer->pixelBuffer, nullptr);
        hosttest::clearEngineFaults();
    }
    indexedImage.reset();
    EXPECT_EQ(hosttest::liveEngineImages(), 2) << "only the test's two sources";
}

}  // namespace
