// planora's display of nested block references: by-block colours take the enclosing
// reference's, by-layer ones the layer's, entities on layers that are off or frozen are not
// shown; the PNG is read back by Pillow and compared with the host's palette.
#include <gtest/gtest.h>

#include "host/app/display.h"
#include "host/drdb/curves.h"
#include "host/drdb/host_services.h"
#include "host/drdb/symbol_tables.h"
#include "tests/app/pillow_png.h"
#include "tests/support/drawing_tables.h"
#include "tests/support/fixture_files.h"

namespace {

class BlockColours : public testing::Test {
protected:
    DrDbObjectId block(const char* name) { return testdrawing::block(db, name); }
    DrDbObjectId layer(const char* name, std::int16_t color, bool off = false, bool frozen = false)
    {
        return testdrawing::layer(db, name, color, off, frozen);
    }
    void append(DrDbEntity* entity, const char* blockName, std::uint16_t color, DrDbObjectId onLayer = {})
    {
        entity->setLayer(onLayer.isNull() ? db.layerZero() : onLayer);
        entity->setColorIndex(color);
        DrDbObject* object = nullptr;
        ASSERT_EQ(drdbOpenDrDbObject(object, block(blockName), DrDb::kForWrite), Drft::eOk);
        EXPECT_EQ(static_cast<DrDbBlockTableRecord*>(object)->appendDrDbEntity(entity), Drft::eOk);
        entity->close();
        object->close();
    }
    void line(double y, std::uint16_t color, DrDbObjectId onLayer = {})
    {
        append(new DrDbLine({0, y, 0}, {10, y, 0}), "Inner", color, onLayer);
    }

    DrDbDatabase db;
    PixaTest::TemporaryFolder folder;
};

TEST_F(BlockColours, ByBlockTwoBlocksDeepShowsTheOutermostReferencesColour)
{
    line(0, 0);                                   // by block
    line(2, 257);                                 // none: as by block
    line(4, 256, layer("Blue", 5));               // by layer
    line(6, 2, layer("Off", 2, true));            // not shown
    line(8, 6, layer("Frozen", 6, false, true));  // not shown
    append(new DrDbBlockReference({0, 0, 0}, block("Inner")), "Outer", 0);
    append(new DrDbBlockReference({0, 0, 0}, block("Outer")), kDrDbModelSpace, 1);
    append(new DrDbBlockReference({20, 0, 0}, block("Outer")), kDrDbModelSpace, 3);

    DisplayOptions options;
    options.output = folder.file("blocks.png");
    options.scale = 4;
    // Drawing (x, y) lands on device pixel (4x + 4, 40 - 4y).
    options.window = std::array<double, 4>{-1.125, -1, 31, 10.125};
    DisplayResult result = display(&db, options, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    const apptest::Picture picture = apptest::readWithPillow(options.output);
    ASSERT_EQ(picture.width, 129);
    ASSERT_EQ(picture.height, 45);

    const std::uint32_t* palette = s_pServices->colorPalette();
    auto rgbAt = [&](double x, double y) {
        const std::uint8_t* p = picture.at(int(4 * x + 4), int(40 - 4 * y));
        return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    };
    for (double x : {1.0, 5.0, 9.0}) {
        SCOPED_TRACE(x);
        for (double y : {0.0, 2.0}) {
            EXPECT_EQ(rgbAt(x, y), palette[1]) << y;
            EXPECT_EQ(rgbAt(x + 20, y), palette[3]) << y;
        }
        EXPECT_EQ(rgbAt(x, 4), palette[5]);
        EXPECT_EQ(rgbAt(x + 20, 4), palette[5]);
        for (double y : {6.0, 8.0}) {
            EXPECT_EQ(rgbAt(x, y), 0xFFFFFFu) << y;
            EXPECT_EQ(rgbAt(x + 20, y), 0xFFFFFFu) << y;
        }
    }
}

TEST_F(BlockColours, ByBlockOutsideAnyReferenceShowsBlack)
{
    append(new DrDbLine({0, 0, 0}, {10, 0, 0}), kDrDbModelSpace, 0);
    DisplayOptions options;
    options.output = folder.file("plain.png");
    options.window = std::array<double, 4>{-1, -1, 11, 1};
    ASSERT_TRUE(display(&db, options, nullptr).ok);
    const apptest::Picture picture = apptest::readWithPillow(options.output);
    ASSERT_EQ(picture.height, 2);
    const std::uint8_t* p = picture.at(6, 1);
    EXPECT_EQ(p[0] + p[1] + p[2], 0);
}

// A block that shows itself is drawn once inside each reference to it, however many there
// are; the display does not go round it again.
TEST_F(BlockColours, ABlockInsideItselfIsDrawnOnceAReference)
{
    append(new DrDbLine({0, 0, 0}, {10, 0, 0}), "Loop", 7);
    append(new DrDbBlockReference({0, 4, 0}, block("Loop")), "Loop", 7);
    append(new DrDbBlockReference({0, 0, 0}, block("Loop")), kDrDbModelSpace, 7);
    append(new DrDbBlockReference({20, 0, 0}, block("Loop")), kDrDbModelSpace, 7);
    DisplayOptions options;
    options.output = folder.file("loop.png");
    // Drawing (x, y) lands on device pixel (x, 8 - y).
    options.window = std::array<double, 4>{-0.5, -0.5, 30.5, 8.5};
    ASSERT_TRUE(display(&db, options, nullptr).ok);
    const apptest::Picture picture = apptest::readWithPillow(options.output);
    ASSERT_EQ(picture.width, 31);
    ASSERT_EQ(picture.height, 9);
    for (int x : {0, 5, 10, 20, 25, 30}) {
        EXPECT_EQ(picture.at(x, 8)[0], 0) << x;
        EXPECT_EQ(picture.at(x, 4)[0], 255) << x;
    }
}

}  // namespace
