// Scan lines of standard and custom definitions through the raster engine beside the
// enabler's own renderers: quick axis-aligned requests at half, whole and double size (some
// turned and mirrored) give the same bytes both ways, into the answer's rows and into the
// caller's buffer, for every colour organisation of RGB, gray and RGBA sources (an RGBA
// source's own alpha aside), bitonal and palette sources; RGB shown through a palette keeps
// close to the source both ways, each with its own error diffusion. The plot mode of a
// standard definition takes the engine too; a custom definition has none, and one whose
// image the engine cannot take is drawn by the own renderers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "enabler/dem/color_map_imp.h"
#include "host/testkit/hosttest.h"
#include "tests/enabler/custom_def_fixture.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::Answer;

using Bytes = std::vector<std::uint8_t>;
using PixaTest::runCommand;

constexpr int kWidth = 8, kHeight = 6;
// The palette source's colours.
const int kPaletteColors[6][3] = {{200, 30, 40},  {20, 180, 60}, {30, 40, 220},
                                  {250, 220, 10}, {10, 10, 10},  {240, 240, 240}};

// An 8 x 6 RGB image of distinct colours, its gray levels, the colours with alpha of every
// level from 0 up, ink and paper (and one ink pixel beside one paper pixel), six palette
// colours, and a 48 x 32 RGB gradient for palettes.
PixaTest::SharedFixture g_sources("enabler-engine-scan-lines", [](const std::string& folder) {
    std::string palette;
    for (const auto& c : kPaletteColors)
        palette += "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "),";
    const std::string script =
        "from PIL import Image\n"
        "import sys\n"
        "d = sys.argv[1]\n"
        "w, h = 8, 6\n"
        "rgb = Image.new('RGB', (w, h))\n"
        "rgb.putdata([(37 * i % 256, 255 - 29 * i % 256, 91 * i % 256) for i in range(w * h)])\n"
        "rgb.save(d + '/rgb.tif')\n"
        "rgb.convert('L').save(d + '/gray.tif')\n"
        "rgba = rgb.convert('RGBA')\n"
        "rgba.putalpha(Image.frombytes('L', (w, h), bytes(range(0, 5 * w * h, 5))))\n"
        "rgba.save(d + '/rgba.png')\n"
        "ink = Image.new('1', (w, h))\n"
        "ink.putdata([255 if (x * 3 + y * 5) % 4 else 0 for y in range(h) for x in range(w)])\n"
        "ink.save(d + '/ink.tif')\n"
        "edge = Image.new('1', (2, 1))\n"
        "edge.putdata([0, 255])\n"
        "edge.save(d + '/edge.tif')\n"
        "colors = [" + palette + "]\n"
        "pal = Image.new('P', (w, h))\n"
        "pal.putpalette([v for c in colors for v in c])\n"
        "pal.putdata([(x + 2 * y) % len(colors) for y in range(h) for x in range(w)])\n"
        "pal.save(d + '/palette.tif')\n"
        "g = Image.new('RGB', (48, 32))\n"
        "g.putdata([(x * 5, y * 7, (x * 3 + y * 4) % 256) for y in range(32) for x in range(48)])\n"
        "g.save(d + '/gradient.tif')\n"
        "open(d + '/gradient.raw', 'wb').write(g.tobytes())\n"
        "t = Image.new('RGB', (1024, 1200))\n"
        "t.putdata([(y * 37 % 256, (y * 53 + 40) % 256, (y * 101 + 80) % 256) for y in range(1200) for x in range(1024)])\n"
        "t.save(d + '/tall.tif')\n";
    return PixaTest::writeFileBytes(folder + "/make.py", Bytes(script.begin(), script.end())) &&
           runCommand("/usr/bin/python3 '" + folder + "/make.py' '" + folder + "'");
});

// Image pixels to screen pixels at a scale, chosen so that no screen pixel centre falls
// half-way between image pixels: at half size on image centres, at double size a quarter
// pixel off them.
DrGeMatrix2d scaling(double s)
{
    DrGeMatrix2d m;
    m.entry[0][0] = m.entry[1][1] = s;
    m.entry[0][2] = m.entry[1][2] = s > 1 ? 0.5 : 0;
    return m;
}

int rowPayload(int width, int organization)
{
    switch (organization) {
    case 0: return (width + 7) / 8;
    case 1: return width;
    case 7:
    case 8: return 3 * width;
    default: return 4 * width;
    }
}

std::string fileOf(const std::string& source) { return source + (source == "rgba" ? ".png" : ".tif"); }

// The alpha byte of an organisation's 32-bit pixels, -1 for those without.
int alphaByte(int organization)
{
    switch (organization) {
    case 3:
    case 4: return 3;
    case 5:
    case 6: return 0;
    default: return -1;
    }
}

// Rows of 32-bit pixels with their alpha bytes cleared: an image's own alpha reaches the
// host through the own renderers, while the engine draws such an image opaque when it is not
// drawn transparent.
Bytes withoutAlpha(Bytes rows, int organization)
{
    if (const int a = alphaByte(organization); a >= 0)
        for (size_t i = size_t(a); i < rows.size(); i += 4)
            rows[i] = 0;
    return rows;
}

class EngineScanLines : public overridetest::EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        ASSERT_FALSE(g_sources.folder().empty());
    }

    DrDbObjectId loaded(const std::string& source)
    {
        const DrDbObjectId id = addDefinition(source, g_sources.file(fileOf(source)));
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        definition->close();
        return id;
    }

    // The request through the engine (or the enabler's own renderers), into the caller's
    // buffer when one is given.
    Answer draw(DrDbObjectId id, DrGiRequestScanLines request, const DrGeMatrix2d& toScreen, bool engine, int quick = 1,
                int transparent = 0)
    {
        request.engineBypass = engine ? 0 : 1;
        request.deliveryMode = engine ? 1 : 0;
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
        Answer answer(definition->makeScanLines(&request, toScreen, nullptr, quick, transparent, 50, 50, 0));
        definition->close();
        return answer;
    }

    // A request for one RGBA pixel whose centre lies on point (column, row) of the tall
    // image (1024 x 1200, each row of one colour), the image 0.5 x 0.6 pixels, through the
    // engine or the enabler's own renderers: the pixel shows the nearest row, or smoothed by
    // the engine the two rows around the centre. The rows the engine's filters made
    // meanwhile; -1 when the request failed.
    long long drawTallPoint(DrDbObjectId id, double column, double row, bool engine, int quick)
    {
        auto level = [](int y, int c) { return (y * std::array{37, 53, 101}[c] + 40 * c) % 256; };
        DrGiRequestScanLines request;
        request.organization = kDrGiRGBA;
        request.paletteBits = 32;
        request.background = 0xFFFFFF, request.foreground = 0, request.fillIndex = 0x00FF00;
        const double s = 1.0 / 2000;
        DrGeMatrix2d toScreen;
        toScreen.entry[0][0] = toScreen.entry[1][1] = s;
        toScreen.entry[0][2] = -s * column;
        toScreen.entry[1][2] = -s * row;
        const long long rowsBefore = hosttest::engineRowsMade();
        const Answer answer = draw(id, request, toScreen, engine, quick);
        const long long rowsMade = hosttest::engineRowsMade() - rowsBefore;
        EXPECT_TRUE(answer && answer->status == 0) << row;
        if (!answer || answer->status != 0)
            return -1;
        const int nearest = int(std::floor(row + 0.5)), above = int(std::floor(row));
        for (int c = 0; c < 3; ++c) {
            const int have = answer->pixelBuffer[c];
            if (quick || !engine)
                EXPECT_EQ(have, level(nearest, c)) << row << ", " << c;
            else
                EXPECT_NEAR(have, (1 - (row - above)) * level(above, c) + (row - above) * level(above + 1, c), 1)
                    << row << ", " << c;
        }
        return rowsMade;
    }
};

// The host palette: the palette source's colours, then white and black, then magenta far
// from all of them.
Bytes hostPalette()
{
    Bytes palette;
    for (const auto& c : kPaletteColors)
        palette.insert(palette.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])});
    palette.insert(palette.end(), {255, 255, 255, 0, 0, 0});
    while (palette.size() < 256 * 3)
        palette.insert(palette.end(), {255, 0, 255});
    return palette;
}

TEST_F(EngineScanLines, QuickAxisAlignedRequestsEqualTheEnablersOwnByteForByte)
{
    Bytes palette = hostPalette();
    struct Case {
        const char* source;
        int organization, bits;
    };
    std::vector<Case> cases = {
        {"ink", 0, 1}, {"ink", 1, 8},  // ink and paper as bits, and as the palette's black and white
        {"palette", 1, 8},             // a palette source over its own colours
    };
    for (const char* source : {"rgb", "gray", "rgba"})
        for (int organization = 3; organization <= 8; ++organization)
            cases.push_back({source, organization, organization >= 7 ? 24 : 32});
    for (const Case& c : cases) {
        const DrDbObjectId id = loaded(c.source);
        const bool ownAlpha = std::string(c.source) == "rgba";
        auto comparable = [&](Bytes rows) { return ownAlpha ? withoutAlpha(std::move(rows), c.organization) : rows; };
        for (auto [scale, orientation] : {std::pair{0.5, 0}, {1.0, 0}, {2.0, 0}, {1.0, 6}, {2.0, 3}}) {
            // A quarter turn exchanges the buffer's sides.
            const int screenW = int(kWidth * scale), screenH = int(kHeight * scale);
            const int width = orientation >= 4 ? screenH : screenW, height = orientation >= 4 ? screenW : screenH;
            DrGiRequestScanLines request;
            request.pixelMaxX = screenW - 1;
            request.pixelMaxY = screenH - 1;
            request.orientation = DrGiImageOrient(orientation);
            request.organization = DrGiImageOrg(c.organization);
            request.paletteBits = std::int16_t(c.bits);
            request.palette = palette.data();
            request.paletteRequest = 0;
            if (c.organization == 1) {
                request.background = 6, request.foreground = 7, request.fillIndex = 255;
            } else {
                request.background = 0xFFFFFF, request.foreground = 0, request.fillIndex = 0x00FF00;
            }
            const int payload = rowPayload(width, c.organization);
            for (bool callersBuffer : {false, true}) {
                SCOPED_TRACE(std::string(c.source) + ", organisation " + std::to_string(c.organization) + ", scale " +
                             std::to_string(scale) + ", orientation " + std::to_string(orientation) +
                             (callersBuffer ? ", caller's buffer" : ", answer's rows"));
                // The caller's buffer: 3 rows above the rectangle, a tail after each row.
                const int callerRowBytes = (payload + 4 + 3) / 4 * 4;
                Bytes own(size_t(callerRowBytes) * (height + 3), 0x5A), engine = own;
                Answer answers[2];
                for (int way = 0; way < 2; ++way) {
                    if (callersBuffer) {
                        request.buffer = way ? engine.data() : own.data();
                        request.bufferRowBytes = callerRowBytes;
                        request.bufferRows = height + 3;
                    }
                    answers[way] = draw(id, request, scaling(scale), way == 1);
                    ASSERT_NE(answers[way], nullptr);
                    ASSERT_EQ(answers[way]->status, 0) << (way ? "engine" : "own");
                    EXPECT_EQ(answers[way]->failed, 0);
                }
                if (callersBuffer) {
                    EXPECT_EQ(answers[1]->pixelBuffer, nullptr);
                    EXPECT_EQ(comparable(engine), comparable(own));
                    continue;
                }
                for (int y = 0; y < height; ++y)
                    ASSERT_EQ(comparable(Bytes(answers[1]->pixelBuffer + y * answers[1]->rowBytes,
                                               answers[1]->pixelBuffer + y * answers[1]->rowBytes + payload)),
                              comparable(Bytes(answers[0]->pixelBuffer + y * answers[0]->rowBytes,
                                               answers[0]->pixelBuffer + y * answers[0]->rowBytes + payload)))
                        << "row " << y;
            }
        }
    }
}

// A request of width x height pixels of a colour organisation, white behind the image and
// green for no pixel.
DrGiRequestScanLines colourRequest(int width, int height, DrGiImageOrg organization)
{
    DrGiRequestScanLines request;
    request.pixelMaxX = width - 1;
    request.pixelMaxY = height - 1;
    request.organization = organization;
    request.paletteBits = organization == kDrGiBGR || organization == kDrGiRGB ? 24 : 32;
    request.background = 0xFFFFFF;
    request.fillIndex = 0x00FF00;
    return request;
}

// A 5 x 4 request of BGRA rows: drawn smoothed at 0.6 the two renderers differ, so the rows
// show which one drew.
DrGiRequestScanLines smallBgraRequest() { return colourRequest(5, 4, kDrGiBGRA); }

// The answer's rows, none when it has none.
Bytes rowsIn(const Answer& answer)
{
    EXPECT_NE(answer, nullptr);
    return answer && answer->pixelBuffer ? Bytes(answer->pixelBuffer, answer->pixelBuffer + answer->bufferBytes)
                                         : Bytes();
}

TEST_F(EngineScanLines, ThePlotModeTakesTheEngineUnlessItIsBypassed)
{
    const DrDbObjectId id = loaded("rgb");
    DrGiRequestScanLines request = smallBgraRequest();
    auto rowsOf = [&](int bypass, int delivery, int plot) {
        request.engineBypass = std::int16_t(bypass);
        request.deliveryMode = delivery;
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
        overrideOf(definition)->setPlotMode(plot);
        Answer answer(definition->makeScanLines(&request, scaling(0.6), nullptr, 0, 0, 50, 50, 0));
        definition->close();
        return rowsIn(answer);
    };
    const Bytes own = rowsOf(1, 0, 0), engine = rowsOf(0, 1, 0);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(engine, own);
    EXPECT_EQ(rowsOf(0, 0, 1), engine);
    EXPECT_EQ(rowsOf(1, 0, 1), own);
    EXPECT_EQ(rowsOf(0, 0, 0), own);
}

// A request below a pixel of the tall image reads a few bands of rows around its centre's
// row through the engine, not every row above it, wherever it lands; and it shows what the
// enabler's own sampling shows (the nearest row), or smoothed the two rows around it.
TEST_F(EngineScanLines, ARequestBelowAPixelReadsTheRowsAroundItsCentre)
{
    const DrDbObjectId id = loaded("tall");
    for (double row : {1190.3, 5.3, 611.3, 300.3, 1198.3}) {
        for (int quick : {1, 0}) {
            const long long rowsMade = drawTallPoint(id, 511.75, row, true, quick);
            EXPECT_TRUE(rowsMade >= 0 && rowsMade <= 256) << row << ", quick " << quick;
        }
        drawTallPoint(id, 511.75, row, false, 1);
    }
}

// Requests below a pixel, many of them, over the tall image: each reads the few rows and
// columns of the image around its centre, not a band of whole rows (the rows the engine's
// filters make follow the requests, not the image's width); and while a display runs the
// rows read once serve every later request: the requests made again make none of the
// image's rows again, until the definition makes its image anew.
TEST_F(EngineScanLines, RequestsBelowAPixelWorkTheirOwnPixelsAndADisplayReadsTheImageOnce)
{
    const DrDbObjectId id = loaded("tall");
    constexpr int kRequests = 150;
    // The rows the requests make: all of them, and the most one makes.
    auto requests = [&](long long& most) {
        long long total = 0;
        most = 0;
        for (int i = 0; i < kRequests; ++i)
            for (int quick : {1, 0}) {
                const long long rowsMade =
                    drawTallPoint(id, (i * 211) % 1000 + 0.75, (i * 397) % 1195 + 1.3, true, quick);
                if (rowsMade < 0)
                    return total;
                most = std::max(most, rowsMade);
                total += rowsMade;
            }
        return total;
    };
    long long most = 0;
    requests(most);
    EXPECT_LE(most, 24) << "rows made by the request that made the most";

    const QrDisplayRun display;
    const long long first = requests(most), again = requests(most);
    EXPECT_LE(first - again, 1200) << "the image's rows, read once";
    EXPECT_LE(again, 12 * 2 * kRequests) << "the requests' own rows";

    // The definition's image made anew while the display runs: what the display kept of the
    // image that went goes with it (the sanitizer checks), and the new image is read.
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    const int images = hosttest::liveEngineImages();
    EXPECT_EQ(definition->unload(), Drft::eOk);
    EXPECT_EQ(hosttest::liveEngineImages(), images - 1) << "the engine image kept of the image that went";
    EXPECT_EQ(definition->load(), Drft::eOk);
    definition->close();
    EXPECT_GT(drawTallPoint(id, 100.75, 600.3, true, 0), 0);
}

// Mean absolute error per channel of palette rows against the source's RGB, over blocks of
// block x block pixels: the difference of the blocks' mean colours.
double meanError(const DrGiSentScanLines& answer, const Bytes& palette, const Bytes& source, int width, int height,
                 int block)
{
    double sum = 0;
    int blocks = 0;
    for (int by = 0; by + block <= height; by += block)
        for (int bx = 0; bx + block <= width; bx += block, ++blocks)
            for (int c = 0; c < 3; ++c) {
                int shown = 0, wanted = 0;
                for (int y = by; y < by + block; ++y)
                    for (int x = bx; x < bx + block; ++x) {
                        shown += palette[size_t(3 * answer.pixelBuffer[y * answer.rowBytes + x] + c)];
                        wanted += source[size_t(3 * (y * width + x) + c)];
                    }
                sum += std::abs(shown - wanted) / double(block * block);
            }
    return sum / (3.0 * blocks);
}

TEST_F(EngineScanLines, RgbThroughAPaletteStaysCloseBothWays)
{
    // A 6 x 7 x 6 colour cube: its levels lie up to 21 apart in green, 25 in red and blue.
    Bytes palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                palette.insert(palette.end(), {std::uint8_t(r * 51), std::uint8_t(g * 255 / 6), std::uint8_t(b * 51)});
    palette.resize(256 * 3, 0);
    const Bytes source = PixaTest::readFileBytes(g_sources.file("gradient.raw"));
    ASSERT_EQ(source.size(), 48u * 32 * 3);
    const DrDbObjectId id = loaded("gradient");
    DrGiRequestScanLines request;
    request.pixelMaxX = 47;
    request.pixelMaxY = 31;
    request.organization = kDrGiPalette;
    request.paletteBits = 8;
    request.palette = palette.data();
    request.paletteRequest = 0;
    request.fillIndex = 255;
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "engine" : "own");
        Answer answer = draw(id, request, scaling(1), way == 1, 0);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->status, 0);
        // Pixel by pixel a diffused colour is off by about a quarter of the levels' spacing
        // (51) or a little more; over 4 x 4 blocks the errors cancel and the mean colour
        // stays within a few levels.
        EXPECT_LT(meanError(*answer, palette, source, 48, 32, 1), 18.0);
        EXPECT_LT(meanError(*answer, palette, source, 48, 32, 4), 6.0);
    }
}

// Ink and paper take no smoothing: smoothed or not, the engine samples them as the own
// renderers do quickly.
TEST_F(EngineScanLines, BitonalSourcesAreSampledNearestAlsoWhenSmoothingIsAsked)
{
    const DrDbObjectId id = loaded("ink");
    DrGiRequestScanLines request;
    request.pixelMaxX = 2 * kWidth - 1;
    request.pixelMaxY = 2 * kHeight - 1;
    request.organization = kDrGiBitonal;
    request.paletteBits = 1;
    const Bytes own = rowsIn(draw(id, request, scaling(2), false, 1));
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(rowsIn(draw(id, request, scaling(2), true, 0)), own);
}

// An edge of ink and paper drawn smoothed and transparent: the levels of paper with a
// trace of ink (224 and above) go with the paper, the darker ones stay, in their gray.
TEST_F(EngineScanLines, TransparentPaperTakesTheLevelsOfPaperWithATraceOfInk)
{
    const DrDbObjectId id = loaded("edge");
    // The two pixels 256 screen pixels wide each: the edge is a ramp across many levels.
    DrGeMatrix2d toScreen;
    toScreen.entry[0][0] = 256;
    toScreen.entry[0][2] = 127.5;
    Answer answer = draw(id, colourRequest(512, 1, kDrGiRGBA), toScreen, true, 0, 1);
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->status, 0);
    int transparent = 0, ink = 0, edge = 0;
    for (int x = 0; x < 512; ++x) {
        const std::uint8_t* p = answer->pixelBuffer + 4 * x;
        if (p[3] == 0) {
            ++transparent;
            continue;
        }
        ASSERT_EQ(p[3], 255) << x;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x;
        ASSERT_LE(p[0], 223) << "paper with a trace of ink stays at " << x;
        ink += p[0] == 0;
        edge += p[0] >= 200;
    }
    EXPECT_GT(ink, 100);
    EXPECT_GT(edge, 0) << "the ramp reaches the threshold";
    EXPECT_GT(transparent, 100);
}

// Packed colours carry no alpha: drawn transparent, a source's transparent pixels become
// the request's no-pixel colour.
TEST_F(EngineScanLines, TransparentPixelsOfPackedRowsTakeTheNoPixelColour)
{
    const DrDbObjectId id = loaded("rgba");
    DrGiRequestScanLines request = colourRequest(kWidth, kHeight, kDrGiRGB);
    request.fillIndex = 0x804020;
    Answer answer = draw(id, request, scaling(1), true, 1, 1);
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->status, 0);
    // Pixel 0 is the source's only one of alpha 0; pixel 1 (alpha 5) keeps its colour.
    EXPECT_EQ(Bytes(answer->pixelBuffer, answer->pixelBuffer + 6), (Bytes{0x20, 0x40, 0x80, 37, 226, 91}));
}

using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

class CustomEngineScanLines : public customtest::CustomDefTest {
protected:
    void SetUp() override
    {
        CustomDefTest::SetUp();
        ASSERT_FALSE(g_sources.folder().empty());
    }
    // A custom definition of one band file, shown as stored.
    VexiCustomRasterImageDefImp* oneBand(const std::string& source, Record& record)
    {
        VexiCustomRasterImageDefImp* custom = customDefinition();
        custom->setFileNames(names({g_sources.file(fileOf(source))}));
        record = Record();
        record.type = ColorMapImp::kDisplayable;
        record.channelFlags[0] = 1;
        custom->setColorMap(record);
        return custom;
    }
    Answer draw(VexiCustomRasterImageDefImp* custom, const Record& record, DrGiRequestScanLines request, double scale,
                bool engine)
    {
        request.engineBypass = engine ? 0 : 1;
        request.deliveryMode = engine ? 1 : 0;
        return Answer(custom->makeScanLinesA(&request, scaling(scale), nullptr, 1, 0, 50, 50, 0, record));
    }
};

TEST_F(CustomEngineScanLines, QuickAxisAlignedRequestsEqualTheEnablersOwn)
{
    Bytes palette = hostPalette();
    struct Case {
        const char* source;
        std::vector<int> organizations;
    };
    const Case cases[] = {{"rgb", {3, 4, 5, 6, 7, 8}}, {"gray", {3, 7}}, {"rgba", {3, 6, 8}}, {"ink", {0, 1, 3}},
                          {"palette", {1, 4}}};
    for (const Case& c : cases) {
        Record record;
        VexiCustomRasterImageDefImp* custom = oneBand(c.source, record);
        ASSERT_NE(custom->colorMapImp(record.id), nullptr) << c.source;
        for (int organization : c.organizations)
            for (double scale : {0.5, 1.0, 2.0}) {
                SCOPED_TRACE(std::string(c.source) + ", organisation " + std::to_string(organization) + ", scale " +
                             std::to_string(scale));
                const int width = int(kWidth * scale), height = int(kHeight * scale);
                DrGiRequestScanLines request;
                request.pixelMaxX = width - 1;
                request.pixelMaxY = height - 1;
                request.organization = DrGiImageOrg(organization);
                request.paletteBits = std::int16_t(organization == 0 ? 1 : organization == 1 ? 8 : 32);
                request.palette = palette.data();
                request.paletteRequest = 0;
                if (organization == 1) {
                    request.background = 6, request.foreground = 7, request.fillIndex = 255;
                } else {
                    request.background = 0xFFFFFF, request.foreground = 0, request.fillIndex = 0x00FF00;
                }
                const int images = hosttest::liveEngineImages();
                Answer own = draw(custom, record, request, scale, false);
                Answer engine = draw(custom, record, request, scale, true);
                EXPECT_EQ(hosttest::liveEngineImages(), images) << "the engine image of the colour map goes";
                ASSERT_NE(own, nullptr);
                ASSERT_NE(engine, nullptr);
                ASSERT_EQ(own->status, 0);
                ASSERT_EQ(engine->status, 0);
                // Rows of packed pixels lie 4 bytes a pixel apart through the engine, the payload
                // rounded up to 4 bytes through the own renderers.
                const int payload = rowPayload(width, organization);
                for (int y = 0; y < height; ++y) {
                    Bytes mine(engine->pixelBuffer + y * engine->rowBytes,
                               engine->pixelBuffer + y * engine->rowBytes + payload);
                    Bytes theirs(own->pixelBuffer + y * own->rowBytes, own->pixelBuffer + y * own->rowBytes + payload);
                    if (std::string(c.source) == "rgba") {
                        mine = withoutAlpha(std::move(mine), organization);
                        theirs = withoutAlpha(std::move(theirs), organization);
                    }
                    ASSERT_EQ(mine, theirs) << "row " << y;
                }
            }
    }
}

TEST_F(CustomEngineScanLines, AColourMapTheEngineCannotTakeIsDrawnByTheOwnRenderers)
{
    Record record;
    VexiCustomRasterImageDefImp* custom = oneBand("rgb", record);
    DrGiRequestScanLines request = smallBgraRequest();
    auto rowsOf = [&](int bypass, int delivery) {
        request.engineBypass = std::int16_t(bypass);
        request.deliveryMode = delivery;
        return rowsIn(Answer(custom->makeScanLinesA(&request, scaling(0.6), nullptr, 0, 0, 50, 50, 0, record)));
    };
    const int images = hosttest::liveEngineImages();
    const Bytes own = rowsOf(1, 0);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(rowsOf(0, 1), own);
    hosttest::failEngineFactory(hosttest::EngineFactory::imageOverFilter);
    EXPECT_EQ(rowsOf(0, 1), own);
    hosttest::clearEngineFaults();
    // A custom definition has no plot mode: without a delivery mode its own renderers draw.
    custom->setPlotMode(1);
    EXPECT_EQ(rowsOf(0, 0), own);
    EXPECT_EQ(hosttest::liveEngineImages(), images);
}

}  // namespace
