// The plain writer and the plain pens take shortcuts: the thin pen gets a line's row as one
// run, runs are kept and written tile by tile into the tiles where they are stored. A writer
// that replaces set() and a pen of a derived class take none of them, so drawing the same
// shapes both ways must leave the same pixels.
#include "draw_fixture.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/session/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace drawtest;

// set() as the plain writer's, one pixel at a time through the context.
class PixelByPixelWriter : public VexGmSetPixel {
public:
    using VexGmSetPixel::VexGmSetPixel;
    void set(const Pixa::Offset& p) const override { VexGmSetPixel::set(p); }
};

// Pens of derived classes get every position of a line on its own.
class PositionThinPen : public VexGmThinPen {
public:
    using VexGmThinPen::VexGmThinPen;
};

class PositionRectangularPen : public VexGmRectangularPen {
public:
    using VexGmRectangularPen::VexGmRectangularPen;
};

// The image's rows as stored, every row padded to whole 32-bit words.
std::vector<uint32_t> pixelsOf(const Pixa::Image& image)
{
    const Pixa::Size size = Pixa::Image::rep(image)->size();
    std::unique_ptr<Pixa::ImageContext> c(const_cast<Pixa::Image&>(image).createContext(Pixa::kReadOnlyAccess, kEveryTile));
    const size_t words = size_t(size.width) + 1;  // room for the widest pixel
    std::vector<uint32_t> out(words * size_t(size.height));
    for (int y = 0; y < size.height; ++y)
        c->getRow(y, 0, size.width, out.data() + words * size_t(y));
    return out;
}

// Lines in every direction, long ones across several tiles, some reaching off the image,
// points, arcs and polygons, drawn in two colours (bitonal draws ink either way).
void drawShapes(VexGmDraw& draw, VexGmSetPixel& writer, const TestImage& t, unsigned seed)
{
    std::mt19937 random(seed);
    const auto coordinate = [&](int extent) { return double(int(random() % unsigned(extent + 80)) - 40); };
    for (int i = 0; i < 36; ++i) {
        if (i == 18)
            writer.setColor(Pixa::ImagePixel(t.ink.type, t.ink.value ^ 0x5a));
        const VexGmPoint a(coordinate(t.width), coordinate(t.height));
        const VexGmPoint b(coordinate(t.width), coordinate(t.height));
        switch (i % 6) {
        case 0: draw.line(VexGmLine(a, VexGmPoint(b.x, a.y))); break;  // horizontal
        case 1: draw.line(VexGmLine(a, VexGmPoint(a.x + (b.y - a.y) * (i % 4 - 1.5), b.y))); break;
        case 2: draw.point(a); break;
        case 3: draw.arc(VexGmArc(DrGePoint2d(a.x, a.y), 5 + i)); break;
        case 4: {
            DrArray<DrGePoint2d> polygon;
            for (int v = 0; v < 7; ++v)
                polygon.append(DrGePoint2d(a.x + double(random() % 160) - 80, a.y + double(random() % 160) - 80));
            draw.filledPolygon(polygon);
            break;
        }
        default: draw.line(VexGmLine(a, b));
        }
    }
}

Pixa::WindowsTempPagingSystem& temporaryPaging()
{
    return dynamic_cast<Pixa::WindowsTempPagingSystem&>(*Pixa::PIXASession::current()->pagingSystem());
}

TEST(DrawPaths, ShortcutsLeaveThePixelsOfThePixelByPixelPath)
{
    constexpr Pixa::DataModelAttributes::PixelType kTypes[] = {
        Pixa::DataModelAttributes::kGray, Pixa::DataModelAttributes::kRgb, Pixa::DataModelAttributes::kBitonal};
    const Pixa::Size pens[] = {{1, 1}, {3, 3}, {5, 4}};
    const int64_t residentBefore = temporaryPaging().residentLimit();
    // Tiles changed where they are kept in memory, and through copies when none are kept.
    for (const int64_t resident : {int64_t(64) << 20, int64_t(0)}) {
        temporaryPaging().setResidentLimit(resident);
        for (const auto type : kTypes)
            for (const Pixa::Size pen : pens) {
                SCOPED_TRACE(testing::Message() << "type " << int(type) << " pen " << pen.width << "x" << pen.height
                                                << " resident " << resident);
                // Several tiles of every type's default size; a clear colour that is not 0
                // shows how a first run leaves the rest of its tile.
                TestImage fast(type, 700, 560, type == Pixa::DataModelAttributes::kBitonal ? 0 : 7);
                TestImage slow(type, 700, 560, type == Pixa::DataModelAttributes::kBitonal ? 0 : 7);
                {
                    VexGmSetPixel writer(fast.image.get(), fast.ink);
                    VexGmThinPen thin(writer);
                    VexGmRectangularPen wide(writer, pen);
                    VexGmDraw draw(pen.width > 1 ? static_cast<VexGmPen*>(&wide) : &thin);
                    drawShapes(draw, writer, fast, 46);
                }
                {
                    PixelByPixelWriter writer(slow.image.get(), slow.ink);
                    PositionThinPen thin(writer);
                    PositionRectangularPen wide(writer, pen);
                    VexGmDraw draw(pen.width > 1 ? static_cast<VexGmPen*>(&wide) : &thin);
                    drawShapes(draw, writer, slow, 46);
                }
                ASSERT_EQ(pixelsOf(*fast.image), pixelsOf(*slow.image));
            }
    }
    temporaryPaging().setResidentLimit(residentBefore);
}

// Shapes over more tiles than the batch counts into place one by one: their runs are sorted
// by tile instead, and land where the pixel-by-pixel path puts them.
TEST(DrawPaths, ShapesOverManyTilesLeaveThePixelsOfThePixelByPixelPath)
{
    const auto draw = [](VexGmSetPixel& writer, VexGmPen& pen) {
        VexGmDraw shapes(&pen);
        DrArray<DrGePoint2d> star;
        for (int v = 0; v < 7; ++v)
            star.append(DrGePoint2d(620 + 640 * std::cos(v * 6 * M_PI / 7), 560 + 600 * std::sin(v * 6 * M_PI / 7)));
        shapes.filledPolygon(star);
        writer.setColor(Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0x00ff0000));
        shapes.line(VexGmLine(VexGmPoint(-30, 1100), VexGmPoint(1250, 10)));
    };
    // 128-pixel tiles: 10 by 9 of them.
    TestImage fast(Pixa::DataModelAttributes::kRgb, 1250, 1100, 7);
    TestImage slow(Pixa::DataModelAttributes::kRgb, 1250, 1100, 7);
    {
        VexGmSetPixel writer(fast.image.get(), fast.ink);
        VexGmRectangularPen pen(writer, Pixa::Size(5, 5));
        draw(writer, pen);
    }
    {
        PixelByPixelWriter writer(slow.image.get(), slow.ink);
        PositionRectangularPen pen(writer, Pixa::Size(5, 5));
        draw(writer, pen);
    }
    EXPECT_GT(fast.inkedCount(7), 300000u);
    EXPECT_EQ(pixelsOf(*fast.image), pixelsOf(*slow.image));
}

// Lines in every direction: along and across the tile edges of every model, short ones
// near and over the image edges, and long ones through the image whose ends lie far off it.
void drawLines(VexGmDraw& draw, VexGmSetPixel& writer, const TestImage& t, unsigned seed)
{
    std::mt19937 random(seed);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int edge = 0; edge <= 512; edge += 64) {
        draw.line(VexGmLine(VexGmPoint(-3, edge), VexGmPoint(t.width + 3, edge)));
        draw.line(VexGmLine(VexGmPoint(edge - 1, t.height + 3), VexGmPoint(edge - 1, -3)));
        draw.line(VexGmLine(VexGmPoint(edge - 20, -20), VexGmPoint(edge + 600, 600)));
        draw.line(VexGmLine(VexGmPoint(edge + 20, -20), VexGmPoint(edge - 600, 600)));
    }
    for (const double reach : {60.0, 4000.0, 150000.0}) {
        for (int i = 0; i < (reach > 5000 ? 8 : 120); ++i) {
            if (i == 60)
                writer.setColor(Pixa::ImagePixel(t.ink.type, t.ink.value ^ 0x5a));
            // A point of the image or just outside it, and ends either side of it.
            const VexGmPoint through(uniform(-30, t.width + 30), uniform(-30, t.height + 30));
            const double angle = uniform(0, 6.2832);
            const VexGmVector direction(std::cos(angle), std::sin(angle));
            const VexGmPoint a = through + direction * uniform(0, reach);
            const VexGmPoint b = through + direction * -uniform(0, reach);
            draw.line(VexGmLine(a, b));
        }
    }
}

// The whole-line path of the plain thin pen enters the image where the line first reaches
// it and sets each tile's part at once: the pixels are those of the positions one by one.
TEST(DrawPaths, LinesStraightIntoTilesLeaveThePixelsOfThePositions)
{
    constexpr Pixa::DataModelAttributes::PixelType kTypes[] = {
        Pixa::DataModelAttributes::kGray, Pixa::DataModelAttributes::kRgb, Pixa::DataModelAttributes::kBitonal};
    struct Window {
        Pixa::Offset origin;
        Pixa::Size size;
    };
    // None, one inside the image (cuts steep lines' starts), one reaching past its edges.
    const Window windows[] = {{{0, 0}, {0, 0}}, {{50, 30}, {400, 300}}, {{-10, -10}, {760, 620}}};
    const int64_t residentBefore = temporaryPaging().residentLimit();
    for (const int64_t resident : {int64_t(64) << 20, int64_t(0)}) {
        temporaryPaging().setResidentLimit(resident);
        for (const auto type : kTypes)
            for (const Window& window : windows) {
                SCOPED_TRACE(testing::Message() << "type " << int(type) << " window " << window.size.width
                                                << " resident " << resident);
                TestImage fast(type, 700, 560, type == Pixa::DataModelAttributes::kBitonal ? 0 : 7);
                TestImage slow(type, 700, 560, type == Pixa::DataModelAttributes::kBitonal ? 0 : 7);
                {
                    VexGmSetPixel writer(fast.image.get(), fast.ink);
                    VexGmThinPen pen(writer);
                    VexGmDraw draw(&pen);
                    draw.setClip(window.origin, window.size);
                    drawLines(draw, writer, fast, 46);
                }
                {
                    PixelByPixelWriter writer(slow.image.get(), slow.ink);
                    PositionThinPen pen(writer);
                    VexGmDraw draw(&pen);
                    draw.setClip(window.origin, window.size);
                    drawLines(draw, writer, slow, 46);
                }
                const std::vector<uint32_t> pixels = pixelsOf(*fast.image);
                EXPECT_GT(fast.inkedCount(type == Pixa::DataModelAttributes::kBitonal ? 0 : 7), 20000u);
                ASSERT_EQ(pixels, pixelsOf(*slow.image));
            }
    }
    temporaryPaging().setResidentLimit(residentBefore);
}

// A copy shares the tiles of its image until one of them writes: drawing into the copy
// leaves the image as it was.
TEST(DrawPaths, DrawingIntoACopyLeavesTheImage)
{
    TestImage original(Pixa::DataModelAttributes::kGray, 600, 300, 7);
    {
        VexGmSetPixel writer(original.image.get(), original.ink);
        VexGmThinPen pen(writer);
        VexGmDraw(&pen).line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(599, 299)));
    }
    const std::vector<uint32_t> before = pixelsOf(*original.image);
    Pixa::Image copy(*original.image);
    {
        VexGmSetPixel writer(&copy, Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 99));
        VexGmThinPen pen(writer);
        VexGmDraw(&pen).line(VexGmLine(VexGmPoint(0, 299), VexGmPoint(599, 0)));
    }
    EXPECT_EQ(pixelsOf(*original.image), before);
    std::unique_ptr<Pixa::ImageContext> c(copy.createContext(Pixa::kReadOnlyAccess, 4));
    EXPECT_EQ(c->getPixel(0, 0).value, 200u);
    EXPECT_EQ(c->getPixel(0, 299).value, 99u);
    EXPECT_EQ(c->getPixel(599, 0).value, 99u);
    EXPECT_EQ(c->getPixel(300, 10).value, 7u);
}

}  // namespace
