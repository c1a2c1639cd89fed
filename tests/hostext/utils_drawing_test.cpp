// Sentinels and their object lists: following a drawing's appends and erasures through the
// database reactor manager, the announcements on the bus, client reactors on the listed
// objects, and the images a path crosses.
#include "hostext/framework/utils/sentinel.h"

#include "host/drdb/cm_color.h"
#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/hooks.h"
#include "host/drdb/host_services.h"
#include "host/drge/matrix3d.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/reactors/database_reactor_manager.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/support/drawing_tables.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The object open for read, erased ones too; null when it does not open.
DrDbObject* openForRead(DrDbObjectId id)
{
    DrDbObject* object = nullptr;
    // The last argument lets erased objects open as well. Whoever gets a pointer must close it,
    // since the tests end by checking that no object is left open.
    return drdbOpenDrDbObject(object, id, DrDb::kForRead, true) == Drft::eOk ? object : nullptr;
}

// Accepts objects of classes derived from cls too, because isKindOf does; an id that does not open
// counts as not of the class. The object is closed again before the answer is returned.
bool isOfClass(DrDbObjectId id, const DrRxClass* cls)
{
    DrDbObject* object = openForRead(id);
    const bool is = object && object->isKindOf(cls);
    if (object)
        object->close();
    return is;
}

// Notes the sentinel announcements as "event serial".
class Announcements : public VexiBaseReactor {
public:
    // Events in the order they arrived, kept until take() fetches them.
    std::vector<std::string> log;
    void appendedToSentinel(const VexiSentinel*, const DrDbObject* object) override { note("appended", object); }
    void unappendedFromSentinel(const VexiSentinel*, const DrDbObject* object) override
    {
        note("unappended", object);
    }
    void sentinelListChange(const VexiSentinel*, const DrDbObject* object) override { note("change", object); }
    void imageDictionaryOpened(DrDbDictionary* dictionary) override { note("dictionary", dictionary); }
    void worksWith(DrArray<DrRxClass*>& out) const override
    {
        for (DrRxClass* cls : {DrDbRasterImage::desc(), DrDbLine::desc(), DrDbCircle::desc(), DrDbCurve::desc()})
            out.append(cls);
    }
    // Hands over the log and leaves it empty, so each expectation sees only what was announced
    // since the previous take().
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

private:
    void note(const char* event, const DrDbObject* object)
    {
        // The text must match what DrawingUtils::note builds, because the tests compare the two as
        // strings, for example "appended 12".
        log.push_back(std::string(event) + " " + std::to_string(object->objectId().serial()));
    }
};

// Host application services that scan as the product's main module would: a drawing's
// objects of the class, a block's entities of the class.
class ScanningServices : public VexiHostApplicationServices {
public:
    // Null until a test sets it. VexiUtils::intersectingImages depends on it: with no current
    // sentinel it finds nothing.
    VexiSentinel* current = nullptr;
    VexiSentinel* currentSentinel() override { return current; }
    bool scanDatabase(DrDbDatabase*, uint32_t, DrRxClass* cls, DrArray<DrDbObjectId>& ids, bool) override
    {
        // The database argument is ignored: only ids a test has put into objects can be found,
        // erased ones included. An object made in the drawing but not listed here stays unseen by
        // the scan.
        for (const DrDbObjectId& id : objects)
            if (isOfClass(id, cls))
                ids.append(id);
        return true;
    }
    void scanBlockTable(DrDbBlockTableRecord* record, DrRxClass* cls, DrArray<DrDbObjectId>& ids, bool) override
    {
        DrDbBlockTableRecordIterator* iterator = nullptr;
        // ASSERT_EQ returns from the function on failure, which works here because the override
        // returns void. The iterator belongs to the caller, hence the delete at the end.
        ASSERT_EQ(record->newIterator(iterator, true, false), Drft::eOk);
        for (; !iterator->done(); iterator->step(true, false)) {
            DrDbObjectId id;
            iterator->getEntityId(id);
            // The same isKindOf check as in scanDatabase, so entities of derived classes are
            // handed over as well.
            if (isOfClass(id, cls))
                ids.append(id);
        }
        delete iterator;
    }
    DrArray<DrDbObjectId> objects;
};

// Counts what it hears of the objects it is on.
class Watcher : public DrDbObjectReactor {
public:
    int modifiedCount = 0;
    void modified(const DrDbObject*) override { ++modifiedCount; }
};

// Sets up the singletons around a fresh drawing, with a reactor on the bus that logs the
// announcements. Following the drawing is left to follow(), so that a test can first make objects
// that only a sentinel's scan can find and then others that only the database reactor reports.
class DrawingUtils : public testing::Test {
protected:
    void SetUp() override
    {
        VexiUtils::create();
        VexiBaseReactorManager::create();
        // The reactor manager has to exist before the log can be registered with it.
        VexiBaseReactorManager::instance()->registerReactor(&bus);
        VexiDatabaseReactorManager::create();
        VexiObjectListDbReactor::create();
        // Passed on as a raw pointer and released through destroy() in TearDown; the fixture keeps
        // its own pointer only to set current and objects, and must not delete it.
        services = new ScanningServices;
        VexiHostApplicationServices::setService(services);
        model = testdrawing::block(*drawing.db, "*Model_Space");
        paper = testdrawing::block(*drawing.db, "*Paper_Space");
    }
    void TearDown() override
    {
        // Runs while the manager still exists, and for every test, whether or not it called
        // follow(). The singletons then go in roughly the reverse order of their creation, while
        // the drawing, a member, lives on until the fixture itself is destroyed.
        VexiDatabaseReactorManager::instance()->detach(drawing.db.get());
        VexiHostApplicationServices::destroy();
        VexiObjectListDbReactor::destroy();
        VexiDatabaseReactorManager::destroy();
        VexiBaseReactorManager::destroy();
        VexiUtils::destroy();
    }
    // Starts following the drawing's changes.
    void follow() { VexiDatabaseReactorManager::instance()->attach(drawing.db.get()); }
    // A 10 x 10 image at (x, 0) of a 20 x 10 pixel file made by ImageMagick.
    DrDbObjectId image(DrDbObjectId block, double x = 0)
    {
        // The file and its definition are made on the first call only; later images share that
        // definition, so they differ just in block and position.
        if (definition.isNull()) {
            const std::string file = folder.file("gray.tif");
            // The checks here are EXPECT and not ASSERT because the function returns a value, and
            // ASSERT can only be used where a plain return compiles.
            EXPECT_TRUE(
                PixaTest::runCommand("/usr/bin/convert -size 20x10 gradient:white-black -depth 8 '" + file + "'"));
            auto* made = new DrDbRasterImageDef;
            EXPECT_EQ(made->setSourceFileName(file.c_str()), Drft::eOk);
            EXPECT_EQ(made->load(), Drft::eOk);
            definition = drawing.add(made);
        }
        auto* made = new DrDbRasterImage;
        EXPECT_EQ(made->setImageDefId(definition), Drft::eOk);
        // Success is 1 here, not a status code. The 20 x 10 pixels are stretched over a 10 x 10
        // square, so a pixel is half a unit wide and one unit high.
        EXPECT_EQ(made->setOrientation(DrGePoint3d(x, 0, 0), DrGeVector3d(10, 0, 0), DrGeVector3d(0, 10, 0)), 1);
        return testdrawing::append(block, made);
    }
    // The inner parentheses make a std::string first; adding the two character pointers directly
    // would not compile.
    static std::string note(const char* event, DrDbObjectId id) { return event + (" " + std::to_string(id.serial())); }
    // A vector can be compared and printed by the test macros. The comparison includes the order
    // of the ids, which the tests rely on.
    static std::vector<DrDbObjectId> ids(const DrArray<DrDbObjectId>& list) { return {list.begin(), list.end()}; }
    static bool hasReactor(DrDbObjectId id, const DrDbObjectReactor* reactor)
    {
        // Compares entries by address. The id must be one that opens, as the object is used
        // without a check; an erased object will do.
        bool has = false;
        DrDbObject* object = openForRead(id);
        for (void* entry : *object->reactors())
            has = has || entry == reactor;
        object->close();
        return has;
    }

    // Declared before the drawing, so it is destroyed after it, and the image file stays in place
    // as long as a loaded definition may use it.
    PixaTest::TemporaryFolder folder;
    hostexttest::TestDrawing drawing;
    // Null until image() is first called, which a test needs to do before using it.
    DrDbObjectId definition;
    Announcements bus;
    ScanningServices* services = nullptr;
    DrDbObjectId model;
    DrDbObjectId paper;
};

// Objects reach a list in two ways, by the scan when the list is added and by the database reactor
// afterwards. Both must announce the object and put the client reactors on it, and erasing must
// move it between the live and the erased ids.
TEST_F(DrawingUtils, ListsFollowAppendsAndErasuresPerLayout)
{
    // Made before follow(), so only the scan in addObjectList can bring it into the list.
    const DrDbObjectId before = image(model);
    const DrDbObjectId inBlock = image(testdrawing::block(*drawing.db, "DETAIL"));
    Watcher watcher;
    DrDbObjectReactor* clients[] = {&watcher};
    VexiSentinel sentinel(drawing.db.get());
    sentinel.addObjectList(DrDbRasterImage::desc(), clients, 1, false);
    EXPECT_EQ(ids(sentinel.objects(model, nullptr)), std::vector<DrDbObjectId>{before}) << "found by the scan";
    EXPECT_EQ(bus.take(), std::vector<std::string>{note("appended", before)});
    EXPECT_TRUE(hasReactor(before, &watcher));

    // From here on nothing is added by hand: the lists have to change through the reactor alone.
    follow();
    const DrDbObjectId later = image(model);
    const DrDbObjectId onPaper = image(paper);
    EXPECT_EQ(ids(sentinel.objects(model, nullptr)), (std::vector<DrDbObjectId>{before, later}));
    EXPECT_EQ(ids(sentinel.objects(paper, DrDbRasterImage::desc())), std::vector<DrDbObjectId>{onPaper});
    EXPECT_EQ(bus.take(), (std::vector<std::string>{note("appended", later), note("appended", onPaper)}));
    EXPECT_TRUE(hasReactor(later, &watcher));
    // putObject answers with a code: 23 for an object already listed, 22 for one whose block is
    // not a layout. Neither case changes the list or announces anything.
    EXPECT_EQ(sentinel.putObject(later, true), 23);
    EXPECT_TRUE(bus.take().empty()) << "no second announcement";
    EXPECT_EQ(sentinel.putObject(inBlock, true), 22) << "a block definition is no layout";
    EXPECT_TRUE(sentinel.allObjects(nullptr, true).contains(before));
    EXPECT_FALSE(sentinel.allObjects(nullptr, true).contains(inBlock));

    // The erased id leaves objects() and turns up in erasedObjects(); the list still knows it,
    // which is how it can return when the erasure is undone.
    drawing.erase(later);
    EXPECT_EQ(ids(sentinel.objects(model, nullptr)), std::vector<DrDbObjectId>{before});
    EXPECT_EQ(ids(sentinel.erasedObjects(nullptr)), std::vector<DrDbObjectId>{later});
    drawing.erase(later, false);
    EXPECT_EQ(ids(sentinel.objects(model, nullptr)), (std::vector<DrDbObjectId>{before, later}));
    EXPECT_TRUE(sentinel.erasedObjects(nullptr).isEmpty());
    // Erasing and restoring are each announced as a change, not as unappended and appended, since
    // the object never left the list.
    EXPECT_EQ(bus.take(), (std::vector<std::string>{note("change", later), note("change", later)}));

    // A layout block's erasure takes its whole list out of reach, and its return brings it back.
    drawing.erase(paper);
    EXPECT_TRUE(sentinel.objects(paper, nullptr).isEmpty());
    drawing.erase(paper, false);
    EXPECT_EQ(ids(sentinel.objects(paper, nullptr)), std::vector<DrDbObjectId>{onPaper});

    // Off the list, the client reactor goes too.
    EXPECT_EQ(sentinel.removeObject(later), 0);
    EXPECT_FALSE(sentinel.allObjects(nullptr, true).contains(later));
    EXPECT_FALSE(hasReactor(later, &watcher));
    EXPECT_EQ(bus.take(), std::vector<std::string>{note("unappended", later)});
    // Taken as a baseline because the watcher may have heard earlier changes. The write that
    // follows would raise the count if the reactor were still on the object.
    const int heard = watcher.modifiedCount;
    drawing.with<DrDbRasterImage>(later, DrDb::kForWrite,
                                  [](DrDbRasterImage* i) { i->setDisplayOpt(DrDbRasterImage::kShow, 1); });
    EXPECT_EQ(watcher.modifiedCount, heard);

    // A later client goes on every listed object, once.
    Watcher second;
    // Adding a class that already has a list, even with the same client, makes no second list:
    // after three calls for the class, one class is reported. A new client is put on the objects
    // already there.
    sentinel.addObjectList(DrDbRasterImage::desc(), clients, 1, false);
    DrDbObjectReactor* more[] = {&second};
    sentinel.addObjectList(DrDbRasterImage::desc(), more, 1, false);
    EXPECT_TRUE(hasReactor(onPaper, &second));
    DrArray<DrRxClass*> classes;
    sentinel.getDrRxClassPtrList(classes);
    EXPECT_EQ(classes.length(), 1);
}

// The last argument of addObjectList decides whether derived classes count. A line is a curve by
// derivation, so only the sentinel that asked for derived classes lists it, and that sentinel
// finds it when asked for lines although its list was added for curves.
TEST_F(DrawingUtils, ClassesDerivedOnlyWhenAsked)
{
    follow();
    VexiSentinel exact(drawing.db.get());
    VexiSentinel derived(drawing.db.get());
    exact.addObjectList(DrDbCurve::desc(), nullptr, 0, false);
    derived.addObjectList(DrDbCurve::desc(), nullptr, 0, true);
    const DrDbObjectId line = drawing.append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0)));
    EXPECT_TRUE(exact.objects(model, DrDbLine::desc()).isEmpty());
    EXPECT_EQ(ids(derived.objects(model, DrDbLine::desc())), std::vector<DrDbObjectId>{line});
    EXPECT_TRUE(derived.objects(model, DrDbRasterImage::desc()).isEmpty()) << "no list for the class";

    DrDbObject* opened = openForRead(line);
    // Never added to the drawing, so it stays the test's own and is deleted below.
    DrDbObject* loose = new DrDbLine;
    // A list built directly, outside the sentinel's own, to see the codes that its putObject
    // returns for each kind of refusal.
    VexiObjectList list(&exact, DrDbCurve::desc(), {}, false);
    const struct {
        const char* what;
        const DrDbObject* object;
        int result;
    } cases[] = {{"derived class", opened, -2}, {"null", nullptr, 15}, {"not in the drawing", loose, 35}};
    for (const auto& c : cases)
        EXPECT_EQ(list.putObject(c.object, true), c.result) << c.what;
    opened->close();
    delete loose;
    // Given an id, the sentinel passes over one that does not open and returns 0, whereas a list
    // given a null object returns 15.
    EXPECT_EQ(exact.putObject(DrDbObjectId(), true), 0) << "an id that does not open";
    EXPECT_EQ(exact.removeObject(DrDbObjectId()), 0);
    // A sentinel may exist without a drawing: adding a list to it works and leaves it empty, and
    // an object of any real drawing is refused with 35.
    VexiSentinel detached(nullptr);
    detached.addObjectList(DrDbCurve::desc(), nullptr, 0, true);
    EXPECT_TRUE(detached.objects(DrDbLine::desc()).isEmpty());
    EXPECT_EQ(detached.putObject(line, true), 35) << "of another drawing";
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// Definitions are not entities and lie in no layout, so they are kept in a single list that is
// asked for without a block. The scan for them goes through scanDatabase.
TEST_F(DrawingUtils, ObjectsOutsideEntitiesUseOneList)
{
    const DrDbObjectId before = drawing.add(new DrDbRasterImageDef);
    // Makes the first definition visible to the scan. The later one is deliberately not put here,
    // so only the reactor can have listed it.
    services->objects.append(before);
    follow();
    VexiSentinel sentinel(drawing.db.get());
    sentinel.addObjectList(DrDbRasterImageDef::desc(), nullptr, 0, false);
    const DrDbObjectId later = drawing.add(new DrDbRasterImageDef);
    EXPECT_EQ(ids(sentinel.objects(DrDbRasterImageDef::desc())), (std::vector<DrDbObjectId>{before, later}));
    drawing.erase(before);
    // Live ids come first and erased ones after them, which is why the older definition now stands
    // last.
    EXPECT_EQ(ids(sentinel.allObjects(DrDbRasterImageDef::desc(), true)), (std::vector<DrDbObjectId>{later, before}));
    sentinel.removeAllObjects(DrDbRasterImageDef::desc());
    EXPECT_TRUE(sentinel.allObjects(DrDbRasterImageDef::desc(), true).isEmpty());
    sentinel.removeObjectList(DrDbRasterImageDef::desc());
    DrArray<DrRxClass*> classes;
    sentinel.getDrRxClassPtrList(classes);
    EXPECT_TRUE(classes.isEmpty());
    // Setting a null drawing is refused with 15, although a sentinel can be constructed with one.
    EXPECT_EQ(sentinel.setDatabase(nullptr), 15);
}

TEST_F(DrawingUtils, ImagesAPathCrosses)
{
    follow();
    VexiSentinel sentinel(drawing.db.get());
    sentinel.addObjectList(DrDbRasterImage::desc(), nullptr, 0, false);
    // intersectingImages takes its candidates from the current sentinel, so the list has to be in
    // place before the images are tested.
    services->current = &sentinel;
    // Two 10 x 10 images, at x 0 and x 20.
    const DrDbObjectId left = image(model, 0);
    const DrDbObjectId right = image(model, 20);
    VexiUtils& utils = *VexiUtils::instance();
    auto path = [](std::initializer_list<DrGePoint3d> points) {
        DrArray<DrGePoint3d> list;
        for (const DrGePoint3d& p : points)
            list.append(p);
        return list;
    };
    // The images cover x 0 to 10 and x 20 to 30, both y 0 to 10. The path from x 12 to 18
    // therefore stays in the gap. The same two points inside the left image find it as an open
    // path but nothing as a closed one, and a single point is no path at all.
    const struct {
        const char* what;
        DrArray<DrGePoint3d> points;
        int closed;
        std::vector<DrDbObjectId> found;
    } cases[] = {
        {"crossing both", path({{-5, 5, 0}, {35, 5, 0}}), 0, {left, right}},
        {"first point inside", path({{5, 5, 0}, {6, 6, 0}}), 0, {left}},
        {"outside", path({{12, 5, 0}, {18, 5, 0}}), 0, {}},
        {"closing segment crosses", path({{15, 5, 0}, {15, 20, 0}, {25, 20, 0}, {25, 5, 0}}), 1, {right}},
        {"too few to close", path({{5, 5, 0}, {6, 6, 0}}), 1, {}},
        {"one point", path({{5, 5, 0}}), 0, {}},
    };
    for (const auto& c : cases) {
        DrArray<DrDbObjectId> out;
        // The return value says whether anything was found, 1 or 0, not how many images.
        EXPECT_EQ(utils.intersectingImages(c.points, out, c.closed), c.found.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(ids(out), c.found) << c.what;
    }
    DrArray<DrDbObjectId> out;
    // The circle spans x 23 to 27 and y 3 to 7, so it never touches an edge of the right image;
    // lying inside has to be enough.
    EXPECT_EQ(utils.intersectingImages(DrGeCircArc3d(DrGePoint3d(25, 5, 0), DrGeVector3d::kZAxis, 2), out), 1);
    EXPECT_EQ(ids(out), std::vector<DrDbObjectId>{right}) << "a circle inside";
    out.removeAll();
    // The three points give centre (15, 5) and radius 7. The arc starts inside the left image,
    // rises over the gap to y 12 and ends inside the right one.
    const DrGeCircArc3d arc(DrGePoint3d(8, 5, 0), DrGePoint3d(15, 12, 0), DrGePoint3d(22, 5, 0));
    EXPECT_EQ(utils.intersectingImages(arc, out), 1);
    EXPECT_EQ(ids(out), (std::vector<DrDbObjectId>{left, right})) << "an open arc over both";
    services->current = nullptr;
    // out still holds the ids from the arc, so only the return value is checked here.
    EXPECT_EQ(utils.intersectingImages(path({{-5, 5, 0}, {35, 5, 0}}), out, 0), 0) << "no sentinel";
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace

namespace {

// Pixel column and row of a model point on an image at origin with width vector u and
// height vector v (at right angles) over a file of width x height pixels: pixel centres at
// whole numbers, rows down from the top edge (origin + v).
DrGePoint2d expectedPixel(DrGePoint3d p, DrGePoint3d origin, DrGeVector3d u, DrGeVector3d v, int width, int height)
{
    // Measured from the top left corner, where the pixel rows start.
    const DrGeVector3d d = p - (origin + v);
    // Each projection gives a fraction of the side, scaled to pixels; v is negated because rows
    // run down. The half puts whole numbers at pixel centres: the top left corner is (-0.5, -0.5),
    // and for 20 x 10 pixels the point at origin is (-0.5, 9.5).
    return DrGePoint2d(d.dotProduct(u) / u.dotProduct(u) * width - 0.5,
                       -d.dotProduct(v) / v.dotProduct(v) * height - 0.5);
}

TEST_F(DrawingUtils, PixelPlaneOfARotatedScaledImage)
{
    VexiUtils& utils = *VexiUtils::instance();
    const DrDbObjectId id = image(model);
    const DrGePoint3d origin(3, -2, 0);
    const double angle = 0.6;
    // With 20 x 10 pixels a column is 2 units wide and a row 0.5 units high. Unequal scales
    // together with the rotation would reveal swapped axes or a shared scale.
    const DrGeVector3d u = DrGeVector3d(std::cos(angle), std::sin(angle), 0) * 40;
    const DrGeVector3d v = DrGeVector3d(-std::sin(angle), std::cos(angle), 0) * 5;
    drawing.with<DrDbRasterImage>(id, DrDb::kForWrite, [&](DrDbRasterImage* i) { i->setOrientation(origin, u, v); });
    DrArray<DrGePoint3d> points;
    // The image's origin, a point inside it and one beyond its top edge; the last shows that
    // points outside are converted too, not clipped.
    for (const DrGePoint3d& p : {DrGePoint3d(3, -2, 0), DrGePoint3d(10, 7, 0), DrGePoint3d(-4, 30, 0)})
        points.append(p);
    const DrArray<DrGePoint2d> pixels = utils.modelToImage(id, points);
    ASSERT_EQ(pixels.length(), points.length());
    for (int i = 0; i < points.length(); ++i) {
        const DrGePoint2d expected = expectedPixel(points[i], origin, u, v, 20, 10);
        EXPECT_NEAR(pixels[i].x, expected.x, 1e-9) << i;
        EXPECT_NEAR(pixels[i].y, expected.y, 1e-9) << i;
    }
    const DrArray<DrGePoint3d> back = utils.imageToModel(id, pixels);
    ASSERT_EQ(back.length(), points.length());
    for (int i = 0; i < points.length(); ++i)
        EXPECT_LT(back[i].distanceTo(points[i]), 1e-9) << i;
    // An object that is no image gives an empty array, and the single point form gives a default
    // point for a null id.
    EXPECT_EQ(utils.modelToImage(definition, points).length(), 0) << "not an image";
    EXPECT_EQ(utils.imageToModel(DrDbObjectId(), DrGePoint2d(1, 1)), DrGePoint3d());
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(DrawingUtils, PolygonTests)
{
    VexiUtils& utils = *VexiUtils::instance();
    DrArray<DrGePoint3d> square;
    for (const DrGePoint3d& p :
         {DrGePoint3d(0, 0, 0), DrGePoint3d(10, 0, 0), DrGePoint3d(10, 10, 0), DrGePoint3d(0, 10, 0)})
        square.append(p);
    // The area is asked for with the corners alone; pointInPolygon below gets the ring closed,
    // with the first corner repeated at the end.
    EXPECT_EQ(utils.areaOfPolygon(square), 100.0);
    square.append(square[0]);
    // Points on the left and bottom edges count as inside, those on the right and top edges as
    // outside. The probes at x -1 with y 0 and y 10 lie level with an edge, where a careless ray
    // count would go wrong.
    const struct {
        double x, y;
        bool inside;
    } probes[] = {{5, 5, true},   {15, 5, false},  {0, 5, true},    {10, 5, false},  {5, 0, true},
                  {5, 10, false}, {-1, 5, false},  {-1, 10, false}, {-1, 0, false}};
    for (const auto& p : probes)
        EXPECT_EQ(utils.pointInPolygon(DrGePoint3d(p.x, p.y, 0), square), p.inside) << p.x << "," << p.y;
    EXPECT_FALSE(utils.pointInPolygon(DrGePoint3d(0, 0, 0), DrArray<DrGePoint3d>()));
    EXPECT_EQ(utils.areaOfPolygon(DrArray<DrGePoint3d>()), 0.0);

    // Random polygons, closed, against a plain even-odd ray count and against shapely's area.
    std::mt19937 random(99);
    // The fixed seed above makes a failure repeatable. Corners come in random order, so edges may
    // cross each other; the even-odd count still has a definite answer there.
    std::uniform_real_distribution<double> coordinate(-50, 50);
    std::string script = "from shapely.geometry import Polygon\n";
    std::vector<double> areas;
    for (int polygon = 0; polygon < 20; ++polygon) {
        DrArray<DrGePoint3d> vertices;
        // From 3 to 11 corners.
        const int count = 3 + polygon % 9;
        for (int i = 0; i < count; ++i)
            vertices.append(DrGePoint3d(coordinate(random), coordinate(random), 0));
        script += "print(repr(Polygon([";
        for (const DrGePoint3d& p : vertices)
            script += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "),";
        script += "]).area))\n";
        DrArray<DrGePoint3d> rounded;
        // std::to_string writes six decimals, so the script sees rounded coordinates. The area is
        // computed from the same rounded values, as the rounding alone could exceed the tolerance
        // used below.
        for (const DrGePoint3d& p : vertices)
            rounded.append(DrGePoint3d(std::stod(std::to_string(p.x)), std::stod(std::to_string(p.y)), 0));
        areas.push_back(utils.areaOfPolygon(rounded));
        vertices.append(vertices[0]);
        for (int probe = 0; probe < 200; ++probe) {
            const DrGePoint3d p(coordinate(random), coordinate(random), 0);
            bool inside = false;
            for (int i = 0; i + 1 < vertices.length(); ++i) {
                const DrGePoint3d& a = vertices[i];
                const DrGePoint3d& b = vertices[i + 1];
                // An edge counts when its ends lie on different sides of the point's height and it
                // crosses that height to the right of the point. The first condition also rules
                // out level edges, so the division never has a zero divisor.
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
                    inside = !inside;
            }
            EXPECT_EQ(utils.pointInPolygon(p, vertices), inside) << polygon << " " << p.x << "," << p.y;
        }
    }
    const std::string scriptFile = folder.file("areas.py");
    const std::string output = folder.file("areas.txt");
    std::FILE* file = std::fopen(scriptFile.c_str(), "w");
    std::fputs(script.c_str(), file);
    std::fclose(file);
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/python3 '" + scriptFile + "' > '" + output + "'"));
    file = std::fopen(output.c_str(), "r");
    // The script prints one area per polygon in the order they were made, so the lines pair up
    // with areas.
    for (double area : areas) {
        double expected = -1;
        ASSERT_EQ(std::fscanf(file, "%lf", &expected), 1);
        EXPECT_NEAR(area, expected, 1e-9 * std::max(1.0, expected));
    }
    std::fclose(file);

    DrArray<double> values;
    values.append(3.0);
    // 1e-7 away counts as equal, and so does 2^-23, about 1.19e-7, on the other side, while 1e-6
    // does not. The 3.0 in front shows that the search goes beyond the first element.
    values.append(1.0000001);
    EXPECT_TRUE(utils.arrayContains(values, 1.0));
    values[1] = 1.000001;
    EXPECT_FALSE(utils.arrayContains(values, 1.0));
    values[1] = 1.0 - std::ldexp(1.0, -23);
    EXPECT_TRUE(utils.arrayContains(values, 1.0)) << "2^-23 away";
    EXPECT_FALSE(utils.arrayContains(DrArray<double>(), 1.0));
}

TEST_F(DrawingUtils, PixelColoursPerPixelType)
{
    VexiUtils& utils = *VexiUtils::instance();
    using Attributes = Pixa::DataModelAttributes;
    // The unusual alpha of 77 shows whether a call wrote the alpha or left it alone.
    const Pixa::RgbColor preset(9, 9, 9, 77);
    Pixa::RgbColor out = preset;
    const Pixa::DataModel gray(Attributes::kGray, 8);
    const Pixa::DataModel rgb(Attributes::kRgb, 24);
    const Pixa::DataModel bitonal(Attributes::kBitonal, 1);
    const Pixa::ImagePixel ink(Attributes::kBitonal, 1);
    EXPECT_TRUE(utils.pixelColor(gray, Pixa::ImagePixel(Attributes::kGray, 0x1C8), out));
    EXPECT_EQ(out, Pixa::RgbColor(0xC8, 0xC8, 0xC8, 77)) << "low byte, alpha kept";
    // Red is the lowest byte, then green, blue and alpha: 0x01204080 gives 0x80, 0x40, 0x20 and
    // 0x01.
    EXPECT_TRUE(utils.pixelColor(rgb, Pixa::ImagePixel(Attributes::kRgb, 0x1204080), out));
    EXPECT_EQ(out, Pixa::RgbColor(0x80, 0x40, 0x20, 0x01));
    const Pixa::RgbColor colours[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const Pixa::RgbPaletteModel palette(3, colours);
    // Only the low byte is the index: 0x302 means entry 2, the third colour.
    EXPECT_TRUE(utils.pixelColor(palette, Pixa::ImagePixel(Attributes::kPalette, 0x302), out));
    EXPECT_EQ(out, Pixa::RgbColor(7, 8, 9));
    out = preset;
    EXPECT_TRUE(utils.pixelColor(palette, Pixa::ImagePixel(Attributes::kPalette, 200), out));
    EXPECT_EQ(out, Pixa::RgbColor(0, 0, 0, 0)) << "an entry the palette lacks";
    out = preset;
    const Pixa::DataModel generic(Attributes::kPalette, 8);
    // Returns true although nothing is written, so true alone does not mean that out was filled.
    EXPECT_TRUE(utils.pixelColor(generic, Pixa::ImagePixel(Attributes::kPalette, 1), out));
    EXPECT_EQ(out, preset) << "not a palette model";
    // Bitonal: the host settings' colour of index 0 as one word, marked as a colour by value.
    EXPECT_TRUE(utils.pixelColor(bitonal, ink, out));
    const std::uint32_t index0 = s_pServices->stateObject()->colorOfIndex(0) & 0xFFFFFF;
    EXPECT_EQ(out.word(), index0 | 0xC2000000u);
    for (Attributes::PixelType other : {Attributes::kOneBit, Attributes::kEightBit, Attributes::kSixtyFourBit})
        EXPECT_FALSE(utils.pixelColor(Pixa::DataModel(other, 1), Pixa::ImagePixel(other, 1), out)) << other;
    // The bitonal colour comes from the host settings, so without them the call has to fail.
    hosttest::servicesAnswers().noStateObject = true;
    EXPECT_FALSE(utils.pixelColor(bitonal, ink, out));
}

TEST_F(DrawingUtils, TrueColours)
{
    VexiUtils& utils = *VexiUtils::instance();
    const std::uint32_t foreground = s_pServices->stateObject()->colorOfIndex(7) & 0xFFFFFF;
    auto byIndex = [](int index) {
        DrCmColor colour;
        colour.setColorIndex(std::uint16_t(index));
        return colour;
    };
    DrCmColor byValue;
    byValue.setRGB(0x12, 0x34, 0x56);
    int out = 0;
    EXPECT_EQ(utils.getTrueColor(byValue, out), 0);
    // The word holds red above green above blue, with 0xC2 on top marking a colour by value. This
    // is the reverse of an image pixel, where red is the lowest byte.
    EXPECT_EQ(std::uint32_t(out), 0xC2123456u);
    EXPECT_EQ(utils.getTrueColor(byIndex(1), out), 0);
    EXPECT_EQ(std::uint32_t(out), 0xC2FF0000u) << "index 1 is red";
    utils.getTrueColor(byIndex(7), out);
    EXPECT_EQ(std::uint32_t(out), 0xC2000000u | foreground);
    // A value no call would produce, so that a call leaving out untouched would show.
    out = 5;
    utils.getTrueColor(DrCmColor(), out);
    EXPECT_EQ(std::uint32_t(out), 0xC2000000u | foreground) << "by layer";

    DrCmEntityColor entity;
    entity.setColorIndex(5);
    EXPECT_EQ(utils.setTrueColor(entity), 0);
    EXPECT_EQ(entity.color(), 0xC20000FFu) << "index 5 is blue";
    // Already a colour by value, so setTrueColor must leave it as it is.
    entity.setColor(0xC2010203u);
    utils.setTrueColor(entity);
    EXPECT_EQ(entity.color(), 0xC2010203u);
    DrCmColor seven = byIndex(7);
    utils.setTrueColor(seven);
    EXPECT_EQ(seven.color(), 0xC2000000u | foreground);

    hosttest::servicesAnswers().noStateObject = true;
    out = 5;
    utils.getTrueColor(byIndex(7), out);
    EXPECT_EQ(out, 5) << "no settings: unchanged";
    entity.setColorIndex(7);
    // Without settings the two functions differ: getTrueColor leaves its result alone, while
    // setTrueColor still converts index 7, to white.
    utils.setTrueColor(entity);
    EXPECT_EQ(entity.color(), 0xC2FFFFFFu);
}

TEST_F(DrawingUtils, ImageDictionaryIsAnnounced)
{
    VexiUtils& utils = *VexiUtils::instance();
    // A null database stands for the current drawing, as the id compared below confirms. Nothing
    // is there yet and creation is not asked for, so the result is null.
    EXPECT_EQ(utils.openImageDictionary(DrDb::kForRead, false, nullptr), nullptr);
    DrDbDictionary* made = utils.openImageDictionary(DrDb::kForWrite, true, nullptr);
    ASSERT_NE(made, nullptr);
    // Taken while the dictionary is open, as the pointer is not to be used after close().
    const DrDbObjectId id = made->objectId();
    EXPECT_EQ(made->openMode(), DrDb::kForWrite);
    made->close();
    EXPECT_EQ(id, DrDbRasterImageDef::imageDictionary(drawing.db.get()));
    DrDbDictionary* again = utils.openImageDictionary(DrDb::kForRead, false, drawing.db.get());
    ASSERT_NE(again, nullptr);
    again->close();
    // The two successful opens are announced, the created dictionary and the existing one alike;
    // the first attempt, which returned null, is not.
    EXPECT_EQ(bus.take(), (std::vector<std::string>{note("dictionary", id), note("dictionary", id)}));
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
