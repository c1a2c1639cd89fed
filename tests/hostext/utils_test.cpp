// The utilities singleton's opening of objects by id: the class check, erased objects only
// when allowed, and nothing left open when the answer is null.
#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/curves.h"
#include "tests/hostext/drawing_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(Utils, OneInstanceFromCreateToDestroy)
{
    EXPECT_EQ(VexiUtils::instance(), nullptr);
    VexiUtils::create();
    VexiUtils* made = VexiUtils::instance();
    ASSERT_NE(made, nullptr);
    VexiUtils::create();
    EXPECT_EQ(VexiUtils::instance(), made);
    VexiUtils::destroy();
    EXPECT_EQ(VexiUtils::instance(), nullptr);
    VexiUtils::destroy();
}

TEST(Utils, OpensObjectsOfTheirClassOnly)
{
    hostexttest::TestDrawing drawing;
    VexiUtils::create();
    VexiUtils& utils = *VexiUtils::instance();
    const DrDbObjectId line = drawing.append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0)));
    const DrDbObjectId image = drawing.append(new DrDbRasterImage);
    const DrDbObjectId erasedImage = drawing.append(new DrDbRasterImage);
    drawing.erase(erasedImage);
    const DrDbObjectId definition = drawing.add(new DrDbRasterImageDef);
    const DrDbObjectId busy = drawing.add(new DrDbRasterImageDef);

    using Open = std::function<DrDbObject*(const DrDbObjectId&, DrDb::OpenMode, bool)>;
    const Open entity = [&](auto& id, auto mode, bool erased) { return utils.openDrDbEntity(id, mode, erased); };
    const Open object = [&](auto& id, auto mode, bool erased) { return utils.openDrDbObject(id, mode, erased); };
    const Open raster = [&](auto& id, auto mode, bool erased) { return utils.openDrDbRasterImage(id, mode, erased); };
    const Open def = [&](auto& id, auto mode, bool erased) { return utils.openDrDbRasterImageDef(id, mode, erased); };
    const struct {
        const char* what;
        const Open& open;
        DrDbObjectId id;
        DrDb::OpenMode mode;
        bool openErased;
        bool opens;
    } cases[] = {
        {"line as entity", entity, line, DrDb::kForWrite, false, true},
        {"definition as entity", entity, definition, DrDb::kForRead, false, false},
        {"definition as object", object, definition, DrDb::kForRead, false, true},
        {"null id", object, DrDbObjectId(), DrDb::kForRead, true, false},
        {"image", raster, image, DrDb::kForRead, false, true},
        {"line as image", raster, line, DrDb::kForRead, false, false},
        {"erased image", raster, erasedImage, DrDb::kForRead, false, false},
        {"erased image, allowed", raster, erasedImage, DrDb::kForRead, true, true},
        {"definition", def, definition, DrDb::kForWrite, false, true},
        {"image as definition", def, image, DrDb::kForRead, false, false},
        {"definition open elsewhere for write", def, busy, DrDb::kForWrite, false, false},
    };
    DrDbObject* elsewhere = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(elsewhere, busy, DrDb::kForRead), Drft::eOk);
    for (const auto& c : cases) {
        DrDbObject* opened = c.open(c.id, c.mode, c.openErased);
        EXPECT_EQ(opened != nullptr, c.opens) << c.what;
        if (opened) {
            EXPECT_EQ(opened->objectId(), c.id) << c.what;
            EXPECT_EQ(opened->openMode(), c.mode) << c.what;
            opened->close();
        }
        const std::vector<hosttest::OpenObject> open = hosttest::openObjects();
        ASSERT_EQ(open.size(), 1u) << c.what << ": only the object opened by the test stays open";
        EXPECT_EQ(open[0].serial, busy.serial());
    }
    elsewhere->close();
    VexiUtils::destroy();
}

}  // namespace
