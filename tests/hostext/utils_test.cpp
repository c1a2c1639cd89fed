// The utilities singleton's opening of objects by id: the class check, erased objects only
// when allowed, and nothing left open when the answer is null.
#include "hostext/framework/utils/vexi_utils.h"

#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "host/drdb/curves.h"
#include "hostext/raster/objects/db_color.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/raster_module_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Open = std::function<DrDbObject*(const DrDbObjectId&, DrDb::OpenMode, bool)>;

// One row of a table: the opener to call, its arguments, and whether an object should come back.
// The opener is held by reference, so it must be a named Open that outlives the table; a bare
// lambda would be turned into a temporary std::function and leave the reference dangling.
struct OpenCase {
    const char* what;
    const Open& open;
    DrDbObjectId id;
    DrDb::OpenMode mode;
    bool openErased;
    bool opens;
};

// Each case opens as it should, in its mode, and leaves open only what the test holds.
void expectOpens(const std::vector<OpenCase>& cases, const std::vector<DrDbObjectId>& held)
{
    for (const OpenCase& c : cases) {
        DrDbObject* opened = c.open(c.id, c.mode, c.openErased);
        EXPECT_EQ(opened != nullptr, c.opens) << c.what;
        if (opened) {
            EXPECT_EQ(opened->objectId(), c.id) << c.what;
            EXPECT_EQ(opened->openMode(), c.mode) << c.what;
            // Closed before the count below, or the row's own object would be taken for a leak.
            opened->close();
        }
        // This catches an opener that opens an object, finds the wrong class and answers null
        // without closing it.
        const std::vector<hosttest::OpenObject> open = hosttest::openObjects();
        // The sizes must agree before the loop indexes both lists, so a difference ends the
        // function here.
        ASSERT_EQ(open.size(), held.size()) << c.what << ": only the objects the test opened stay open";
        // Objects are matched by serial and by position, so held must follow the order in which
        // openObjects lists them.
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(open[i].serial, held[i].serial()) << c.what;
    }
}

// Needs a process with no instance yet: a test that left one behind would fail the first check.
TEST(Utils, OneInstanceFromCreateToDestroy)
{
    EXPECT_EQ(VexiUtils::instance(), nullptr);
    VexiUtils::create();
    VexiUtils* made = VexiUtils::instance();
    ASSERT_NE(made, nullptr);
    // A second create keeps the existing object; a replacement would leave pointers and references
    // taken earlier dangling.
    VexiUtils::create();
    EXPECT_EQ(VexiUtils::instance(), made);
    VexiUtils::destroy();
    EXPECT_EQ(VexiUtils::instance(), nullptr);
    // Destroy may also be called when no instance is left.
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
    // The id outlives the erasing: the same id must answer null or the object, depending on the
    // erased flag.
    drawing.erase(erasedImage);
    const DrDbObjectId definition = drawing.add(new DrDbRasterImageDef);
    const DrDbObjectId busy = drawing.add(new DrDbRasterImageDef);

    // The lambdas give openers with different return types one signature, as the returned pointer
    // converts to DrDbObject*. They hold utils by reference, so they must not be called after
    // destroy.
    const Open entity = [&](auto& id, auto mode, bool erased) { return utils.openDrDbEntity(id, mode, erased); };
    const Open object = [&](auto& id, auto mode, bool erased) { return utils.openDrDbObject(id, mode, erased); };
    const Open raster = [&](auto& id, auto mode, bool erased) { return utils.openDrDbRasterImage(id, mode, erased); };
    const Open def = [&](auto& id, auto mode, bool erased) { return utils.openDrDbRasterImageDef(id, mode, erased); };
    // A class refusal is paired with a success on the same object, so its null comes from the
    // class check and not from an unusable id: the definition is refused as an entity but opens as
    // an object.
    const std::vector<OpenCase> cases = {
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
    // A reader holds busy during the whole table, which makes the write open in the last row fail.
    // It is also the one object expected to be open after each row.
    DrDbObject* elsewhere = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(elsewhere, busy, DrDb::kForRead), Drft::eOk);
    expectOpens(cases, {busy});
    // Reached even when the helper's ASSERT fails, since that returns from the helper alone.
    elsewhere->close();
    VexiUtils::destroy();
}

// The enabler's own classes and the colour object, with the modules loaded as the host
// loads them.
class CustomObjectUtils : public hostexttest::RasterModuleTest {};

// Uses the instance it finds and neither creates nor destroys one, so the fixture must have it
// ready before the body runs.
TEST_F(CustomObjectUtils, OpensTheEnablersClassesAndTheColourObject)
{
    VexiUtils& utils = *VexiUtils::instance();
    const DrDbObjectId customImage = drawing->append(new VexiDbRasterImage);
    const DrDbObjectId erasedCustomImage = drawing->append(new VexiDbRasterImage);
    drawing->erase(erasedCustomImage);
    // A plain host image, and below a plain host definition, sit beside the custom ones to show
    // that the custom openers turn down the host's classes.
    const DrDbObjectId image = drawing->append(new DrDbRasterImage);
    const DrDbObjectId customDefinition = drawing->add(new VexiDbRasterImageDef);
    const DrDbObjectId definition = drawing->add(new DrDbRasterImageDef);
    const DrDbObjectId color = drawing->add(new VexiDbColor);

    const Open img = [&](auto& id, auto mode, bool erased) { return utils.openVexiDbRasterImage(id, mode, erased); };
    const Open def = [&](auto& id, auto mode, bool erased) { return utils.openVexiDbRasterImageDef(id, mode, erased); };
    const Open col = [&](auto& id, auto mode, bool erased) { return utils.openVexiDbColor(id, mode, erased); };
    // Nothing is held here, so the list of open objects must be empty after each row, refusals
    // included.
    expectOpens({
        {"custom image", img, customImage, DrDb::kForWrite, false, true},
        {"host image", img, image, DrDb::kForRead, false, false},
        {"custom definition as image", img, customDefinition, DrDb::kForRead, false, false},
        {"erased custom image", img, erasedCustomImage, DrDb::kForRead, false, false},
        {"erased custom image, allowed", img, erasedCustomImage, DrDb::kForRead, true, true},
        {"custom definition", def, customDefinition, DrDb::kForRead, false, true},
        {"host definition", def, definition, DrDb::kForRead, false, false},
        {"colour", col, color, DrDb::kForWrite, false, true},
        {"definition as colour", col, definition, DrDb::kForRead, false, false},
        {"null colour", col, DrDbObjectId(), DrDb::kForRead, true, false},
    }, {});
}

}  // namespace
