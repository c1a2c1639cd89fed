// The host reactor multiplexers as the module makes them at its start: their places in the
// host's class tree and tables, the host's own notifications passed on to their clients, the
// imaging-library image an unloading definition hands the object enabler, attaching and
// detaching, and clients that come and go while they are told.
#include "hostext/framework/reactors/database_reactor_manager.h"
#include "hostext/framework/reactors/def_object_reactor_manager.h"
#include "hostext/framework/reactors/image_def_reactor_manager.h"
#include "hostext/framework/reactors/image_reactor_manager.h"

#include "enabler/override/def_imp_override.h"
#include "host/drdb/curves.h"
#include "imaging/core/image/image.h"
#include "tests/drdb/vtable_slot.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/start_up_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using hostexttest::kModule;
using slots::itaniumIndex;

// The host's serial number stands for an object in the log, so expected entries can be built from
// ids without holding objects open. Both overloads give the same text for the same object, and
// this one needs a non-null pointer.
std::string s(const DrDbObject* object) { return std::to_string(object->objectId().serial()); }
std::string s(DrDbObjectId id) { return std::to_string(id.serial()); }

// Clients that note what they hear as "name:event serial" in a shared log and run an action
// of the test while they are told.
struct Noting {
    // Not owned; it has to be set before the first notification because note() writes through it
    // unchecked.
    std::vector<std::string>* log;
    std::string name;
    // An empty function means the client just logs. The tests use this to change a manager's list
    // of clients in the middle of a notification.
    std::function<void()> whileTold;
    std::string toldOf;  // the event whileTold waits for; any when empty
    // The comparison is by prefix, so "erased" matches "erased 12 1", and an empty toldOf matches
    // whatever is heard.
    void note(const std::string& event) const
    {
        // The entry is written before the action runs, so anything the action causes to be logged
        // comes after the event that set it off.
        log->push_back(name + ":" + event);
        if (whileTold && event.starts_with(toldOf))
            whileTold();
    }
};

// Notifications that are not overridden here leave no entry. The tests compare whole logs, so
// overriding another one would add entries to their expected lists.
class DatabaseClient : public DrDbDatabaseReactor, public Noting {
public:
    void objectAppended(const DrDbDatabase*, const DrDbObject* object) override { note("appended " + s(object)); }
    void objectErased(const DrDbDatabase*, const DrDbObject* object, bool erased) override
    {
        // The flag becomes 1 for an erase and 0 for an erase taken back, so the two can be told
        // apart in the log.
        note("erased " + s(object) + " " + std::to_string(erased));
    }
    void headerSysVarWillChange(const DrDbDatabase*, const char* name) override
    {
        note(std::string("willChange ") + name);
    }
    void headerSysVarChanged(const DrDbDatabase*, const char* name, bool success) override
    {
        note(std::string("changed ") + name + " " + std::to_string(success));
    }
};

// A plain modified() is left out, so a colour change shows up as a single graphics entry.
class EntityClient : public DrDbEntityReactor, public Noting {
public:
    void modifiedGraphics(const DrDbEntity* entity) override { note("graphics " + s(entity)); }
    void erased(const DrDbObject* object, bool erasing) override
    {
        note("erased " + s(object) + " " + std::to_string(erasing));
    }
};

class DefinitionClient : public VexiImpRasterImageDefTransReactor, public Noting {
public:
    // What onDeleteImage returns: zero lets the image go, any other value is expected to veto the
    // unload and end the asking.
    int answer = 0;
    void modified(const DrDbObject* object) override { note("modified " + s(object)); }
    void erased(const DrDbObject* object, bool erasing) override
    {
        note("erased " + s(object) + " " + std::to_string(erasing));
    }
    // Logs the event as its number, which the tests expect to be 1 for an unload and 2 for an
    // erase, then whether an image came with it. Only the overload for the imaging library's image
    // is overridden; a call with the engine's image would leave no entry.
    int onDeleteImage(const DrDbRasterImageDef* definition, Pixa::Image* image,
                      DrDbRasterImageDefReactor::DeleteImageEvent event, int) override
    {
        note("deleteImage " + s(definition) + " " + std::to_string(int(event)) + (image ? " image" : " none"));
        return answer;
    }
};

class ObjectClient : public DrDbObjectReactor, public Noting {
public:
    void erased(const DrDbObject* object, bool erasing) override
    {
        note("erased " + s(object) + " " + std::to_string(erasing));
    }
};

// The managers are reached through instance() and know clients by address, while the clients die
// with the fixture. Each test that registers clients therefore unregisters them before it ends,
// and puts the enabled switch back to 1 if it changed it.
class Managers : public hostexttest::StartUpTest {
protected:
    void SetUp() override
    {
        StartUpTest::SetUp();
        // A failed load ends SetUp here, and GoogleTest then skips the test body but still runs
        // TearDown, where resetting the empty drawing does no harm.
        ASSERT_TRUE(load(kModule)) << linker->lastError();
        drawing = std::make_unique<hostexttest::TestDrawing>();
    }
    void TearDown() override
    {
        // The drawing goes first, the reverse of SetUp, so that its objects are destroyed before
        // the base fixture takes down what they were created on.
        drawing.reset();
        StartUpTest::TearDown();
    }

    // Makes a client of the given type, wired to the shared log, and keeps it until the fixture is
    // destroyed. It is not registered anywhere; that is up to the test.
    template <typename Client>
    Client& client(const std::string& name)
    {
        auto made = std::make_unique<Client>();
        made->log = &log;
        made->name = name;
        Client& kept = *made;
        // Clients of different types share one list as void pointers, so the deleter has to
        // remember the real type. The returned reference stays valid when the vector grows, since
        // only the smart pointers move.
        m_clients.push_back(std::shared_ptr<void>(made.release(), [](void* p) { delete static_cast<Client*>(p); }));
        return kept;
    }
    // The object enabler's implementation in the definition's chain.
    static VexiPixaDefImpImpRasterImageDef* enablerOf(DrDbRasterImageDef* definition)
    {
        // Walks the chain from its head and takes the first implementation of the wanted type,
        // however many others stand in front of it.
        for (RasterImageDefImp* imp = definition->imageImp(); imp; imp = imp->nextImageImp())
            if (auto* enabler = dynamic_cast<VexiPixaDefImpImpRasterImageDef*>(imp))
                return enabler;
        // A fatal assertion needs a function returning void, so the failure is recorded here and
        // null is returned.
        ADD_FAILURE() << "no implementation of the object enabler";
        return nullptr;
    }
    static bool hasReactor(const DrDbObject* object, const void* reactor)
    {
        // The list is searched by address and nothing is written through the pointer; the cast
        // just satisfies the parameter type.
        return object->reactors()->contains(const_cast<void*>(reactor));
    }
    bool hasReactor(DrDbObjectId id, const void* reactor)
    {
        // Stays false unless the object is opened and the callback runs.
        bool has = false;
        // The last argument lets erased objects be opened as well, which the checks after an erase
        // depend on.
        drawing->with(id, DrDb::kForRead, [&](DrDbObject* object) { has = hasReactor(object, reactor); }, true);
        return has;
    }

    std::unique_ptr<hostexttest::TestDrawing> drawing;
    // Shared by all clients of a test, so it also shows the order between them. Tests clear it
    // between steps to compare one step at a time.
    std::vector<std::string> log;

private:
    // Declared after the log, so the clients are destroyed before the log they point to.
    std::vector<std::shared_ptr<void>> m_clients;
};

TEST_F(Managers, EachIsARuntimeClassOfItsHostBaseWithItsNotificationsInPlace)
{
    // One row per manager: the instance, its own class descriptor and the descriptor of the host
    // class it should derive from.
    const struct {
        DrRxObject* manager;
        DrRxClass* cls;
        DrRxClass* base;
    } managers[] = {
        {VexiDatabaseReactorManager::instance(), VexiDatabaseReactorManager::desc(), DrDbDatabaseReactor::desc()},
        {VexiImageReactorManager::instance(), VexiImageReactorManager::desc(), DrDbEntityReactor::desc()},
        {VexiImageDefReactorManager::instance(), VexiImageDefReactorManager::desc(),
         VexiImpRasterImageDefTransReactor::desc()},
        {VexiDefObjectReactorManager::instance(), VexiDefObjectReactorManager::desc(), DrDbObjectReactor::desc()},
    };
    for (const auto& m : managers) {
        ASSERT_NE(m.manager, nullptr);
        ASSERT_NE(m.cls, nullptr);
        EXPECT_EQ(m.manager->isA(), m.cls) << m.cls->name();
        // The parent is compared by name, as the class descriptor gives it, while isKindOf below
        // follows the class tree itself.
        EXPECT_STREQ(m.cls->parentName(), m.base->name());
        EXPECT_TRUE(m.manager->isKindOf(m.base)) << m.cls->name();
    }

    // Slots as the host numbers them (one destructor slot); the compiler's table has one more.
    using D = VexiDatabaseReactorManager;
    const long database[] = {itaniumIndex(&D::isA),
                             itaniumIndex(&D::objectAppended),         itaniumIndex(&D::objectUnAppended),
                             itaniumIndex(&D::objectReAppended),       itaniumIndex(&D::objectOpenedForModify),
                             itaniumIndex(&D::objectModified),         itaniumIndex(&D::objectErased),
                             itaniumIndex(&D::headerSysVarWillChange), itaniumIndex(&D::headerSysVarChanged)};
    // Host slots in the order of the array above. For example, objectAppended has host slot 6 and
    // must be found at index 7 of the compiler's table.
    const long databaseSlots[] = {1, 6, 7, 8, 9, 10, 11, 12, 13};
    for (size_t i = 0; i < std::size(database); ++i)
        EXPECT_EQ(database[i], databaseSlots[i] + 1) << "database slot " << databaseSlots[i];

    using I = VexiImageReactorManager;
    // The order matters: the entry at position n belongs to host slot n + 6, so cancelled is slot
    // 6 and modifiedGraphics, the thirteenth entry, is slot 18.
    const long object[] = {itaniumIndex(&I::cancelled),      itaniumIndex(&I::copied),
                           itaniumIndex(&I::erased),         itaniumIndex(&I::goodbye),
                           itaniumIndex(&I::openedForModify), itaniumIndex(&I::modified),
                           itaniumIndex(&I::subObjModified), itaniumIndex(&I::modifyUndone),
                           itaniumIndex(&I::modifiedXData),  itaniumIndex(&I::unappended),
                           itaniumIndex(&I::reappended),     itaniumIndex(&I::objectClosed),
                           itaniumIndex(&I::modifiedGraphics)};
    for (long slot = 6; slot <= 18; ++slot)
        EXPECT_EQ(object[slot - 6], slot + 1) << "entity slot " << slot;
    // Index 18 is host slot 17, the same place objectClosed has in the entity manager, so these
    // two managers share that layout up to this point.
    EXPECT_EQ(itaniumIndex(&VexiDefObjectReactorManager::objectClosed), 18);
    EXPECT_EQ(itaniumIndex(&VexiImageDefReactorManager::objectClosed), 18);

    using F = VexiImageDefReactorManager;
    using E = DrDbRasterImageDefReactor::DeleteImageEvent;
    // The casts pick one overload each. They take host slots 18 and 19, right after objectClosed,
    // with the engine's image first; swapping their declarations would swap the slots.
    EXPECT_EQ(itaniumIndex(static_cast<int (F::*)(const DrDbRasterImageDef*, const QrImg*, E, int)>(&F::onDeleteImage)),
              19);
    EXPECT_EQ(
        itaniumIndex(static_cast<int (F::*)(const DrDbRasterImageDef*, Pixa::Image*, E, int)>(&F::onDeleteImage)), 20);
}

// Covers null and repeated registration, the order of clients, and silence after unregistering or
// detaching.
TEST_F(Managers, DrawingNotificationsReachTheClientsOnce)
{
    VexiDatabaseReactorManager* manager = VexiDatabaseReactorManager::instance();
    DatabaseClient& first = client<DatabaseClient>("a");
    DatabaseClient& second = client<DatabaseClient>("b");
    manager->registerReactor(&first);
    manager->registerReactor(nullptr);
    manager->registerReactor(&second);
    // A repeat must not add a second entry: the expected log has one "a:" line per event, and "a"
    // still before "b".
    manager->registerReactor(&first);
    manager->attach(nullptr);
    manager->attach(drawing->db.get());

    const DrDbObjectId line = drawing->append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0)));
    drawing->erase(line);
    // Takes the erase back, which arrives as the same notification with the flag 0.
    drawing->erase(line, false);
    ASSERT_EQ(drawing->db->setInsunits(DrDb::kUnitsMeters), Drft::eOk);
    const std::vector<std::string> events{"appended " + s(line), "erased " + s(line) + " 1",
                                          "erased " + s(line) + " 0", "willChange INSUNITS", "changed INSUNITS 1"};
    std::vector<std::string> expected;
    // Five events for two clients give ten entries, with both clients told of one event before the
    // next event begins.
    for (const std::string& event : events)
        for (const char* name : {"a:", "b:"})
            expected.push_back(name + event);
    EXPECT_EQ(log, expected);

    log.clear();
    manager->unregisterReactor(&second);
    // Unregistering a client that is already gone must leave the remaining one in place.
    manager->unregisterReactor(&second);
    drawing->erase(line);
    EXPECT_EQ(log, (std::vector<std::string>{"a:erased " + s(line) + " 1"}));

    log.clear();
    manager->detach(nullptr);
    manager->detach(drawing->db.get());
    drawing->append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(0, 1, 0)));
    EXPECT_TRUE(log.empty()) << "a detached drawing is not heard";
    manager->unregisterReactor(&first);
}

// Attaching works by id, where the manager opens the entity itself, or by a pointer to an entity
// the caller has open. Both ways are checked, along with the ids it must refuse.
TEST_F(Managers, ImageEntityNotificationsAndAttaching)
{
    VexiImageReactorManager* manager = VexiImageReactorManager::instance();
    EntityClient& listener = client<EntityClient>("a");
    manager->registerReactor(nullptr);
    manager->registerReactor(&listener);
    const DrDbObjectId image = drawing->append(new DrDbRasterImage);
    const DrDbObjectId line = drawing->append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0)));

    EXPECT_EQ(manager->attach(image), Drft::eOk);
    EXPECT_TRUE(hasReactor(image, manager));
    // The assertion inside the lambda leaves just the lambda; the log comparison below still runs.
    drawing->with<DrDbEntity>(image, DrDb::kForWrite,
                              [](DrDbEntity* entity) { ASSERT_EQ(entity->setColorIndex(3), Drft::eOk); });
    EXPECT_EQ(log, (std::vector<std::string>{"a:graphics " + s(image)}));

    EXPECT_EQ(manager->detach(image), Drft::eOk);
    EXPECT_FALSE(hasReactor(image, manager));
    log.clear();
    drawing->with<DrDbEntity>(image, DrDb::kForWrite, [](DrDbEntity* entity) { entity->setColorIndex(4); });
    EXPECT_TRUE(log.empty());

    // By pointer; an erased entity is attached to by pointer only, detached by id too.
    drawing->with<DrDbRasterImage>(image, DrDb::kForRead, [&](DrDbRasterImage* opened) {
        // Being open for read is enough to attach.
        EXPECT_EQ(manager->attach(opened), Drft::eOk);
    });
    drawing->erase(image);
    // The erase is told first and the graphics change after it.
    EXPECT_EQ(log, (std::vector<std::string>{"a:erased " + s(image) + " 1", "a:graphics " + s(image)}));
    EXPECT_EQ(manager->attach(image), Drft::eNullObjectPointer);
    EXPECT_EQ(manager->detach(image), Drft::eOk);
    EXPECT_FALSE(hasReactor(image, manager));

    // Ids that do not lead to a raster image. They must be refused with the same status as a null
    // pointer.
    const struct {
        const char* what;
        DrDbObjectId id;
    } unopened[] = {{"null id", DrDbObjectId()}, {"no raster image", line}};
    for (const auto& u : unopened) {
        EXPECT_EQ(manager->attach(u.id), Drft::eNullObjectPointer) << u.what;
        EXPECT_EQ(manager->detach(u.id), Drft::eNullObjectPointer) << u.what;
    }
    // A refused attach must not leave the manager on the line's list of reactors.
    EXPECT_FALSE(hasReactor(line, manager));
    // The cast selects the overload that takes an opened entity rather than the one for ids.
    EXPECT_EQ(manager->attach(static_cast<DrDbRasterImage*>(nullptr)), Drft::eNullObjectPointer);
    EXPECT_EQ(manager->detach(static_cast<DrDbRasterImage*>(nullptr)), Drft::eNullObjectPointer);
    manager->unregisterReactor(&listener);
}

// Switching the manager off silences its clients without detaching it, so the definition does not
// have to be attached again afterwards.
TEST_F(Managers, DefinitionNotificationsOnlyWhileEnabled)
{
    VexiImageDefReactorManager* manager = VexiImageDefReactorManager::instance();
    DefinitionClient& listener = client<DefinitionClient>("a");
    manager->registerReactor(nullptr);  // kept, never told
    manager->registerReactor(&listener);
    const DrDbObjectId definition = drawing->add(new DrDbRasterImageDef);

    // A change as the definition's own setters record it.
    const auto change = [&] {
        drawing->with(definition, DrDb::kForWrite, [](DrDbObject* opened) { opened->assertWriteEnabled(); });
    };
    EXPECT_EQ(manager->isEnabled(), 1);
    EXPECT_EQ(manager->attach(definition), eOk);
    change();
    EXPECT_EQ(log, (std::vector<std::string>{"a:modified " + s(definition)}));
    log.clear();
    drawing->erase(definition);
    EXPECT_EQ(log, (std::vector<std::string>{"a:deleteImage " + s(definition) + " 2 none",
                                             "a:erased " + s(definition) + " 1", "a:modified " + s(definition)}))
        << "an erased definition lets its image go, loaded or not";

    log.clear();
    // The manager stays on the definition; the un-erase and the change below reach it but must not
    // be passed on.
    EXPECT_EQ(manager->setIsEnabled(0), eOk);
    drawing->erase(definition, false);
    change();
    EXPECT_TRUE(log.empty());
    // The null definition tests the switch too: the client's entry reads the definition's id, so
    // passing this call on would dereference null.
    EXPECT_EQ(manager->onDeleteImage(nullptr, static_cast<Pixa::Image*>(nullptr), DrDbRasterImageDefReactor::kUnload,
                                     1),
              0);
    EXPECT_TRUE(log.empty());
    // Switched on again before the next check, so that its zero answer and empty log come from the
    // kind of image and not from the switch.
    EXPECT_EQ(manager->setIsEnabled(1), eOk);

    // The engine's image is never passed on.
    EXPECT_EQ(manager->onDeleteImage(nullptr, static_cast<const QrImg*>(nullptr), DrDbRasterImageDefReactor::kErase,
                                     1),
              0);
    EXPECT_TRUE(log.empty());

    // The definition was un-erased above, so it is erased again to have detach() open an erased
    // one by id.
    drawing->erase(definition);
    EXPECT_EQ(manager->detach(definition), eOk) << "erased definitions are opened too";
    EXPECT_FALSE(hasReactor(definition, manager));
    EXPECT_EQ(manager->attach(DrDbObjectId()), VexErrorCode(15));
    EXPECT_EQ(manager->detach(DrDbObjectId()), VexErrorCode(15));
    EXPECT_EQ(manager->attach(static_cast<DrDbRasterImageDef*>(nullptr)), VexErrorCode(15));
    // Unlike attach(), detaching a null pointer counts as success, and unlike the entity manager,
    // which reports an error for both.
    EXPECT_EQ(manager->detach(static_cast<DrDbRasterImageDef*>(nullptr)), eOk);
    manager->unregisterReactor(&listener);
    // Takes out the null entry registered at the start, which this manager keeps in its list.
    manager->unregisterReactor(nullptr);
}

// A definition of the object enabler unloading its image asks the clients in order until
// one answers non-zero, which vetoes the unload.
TEST_F(Managers, AnUnloadingDefinitionHandsItsImageToTheClients)
{
    PixaTest::TemporaryFolder folder;
    const std::string file = folder.file("small.tif");
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 8x6 gradient:red-blue -depth 8 '" + file + "'"));
    VexiImageDefReactorManager* manager = VexiImageDefReactorManager::instance();
    DefinitionClient& first = client<DefinitionClient>("a");
    DefinitionClient& second = client<DefinitionClient>("b");
    manager->registerReactor(&first);
    manager->registerReactor(&second);
    const DrDbObjectId id = drawing->add(new DrDbRasterImageDef);
    ASSERT_EQ(manager->attach(id), eOk);

    // Stays open for write through all cases, since load() and unload() are called on it directly;
    // it is closed at the end.
    DrDbObject* object = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForWrite), Drft::eOk);
    auto* definition = static_cast<DrDbRasterImageDef*>(object);
    ASSERT_EQ(definition->setSourceFileName(file.c_str()), Drft::eOk);
    // Each case gives the two answers, the switch, the expected result and who is asked. With
    // answers 1 and 0 the first client vetoes and the second is not asked. With 0 and 5 both are
    // asked and 5 vetoes just as 1 does. In the last case both would veto, but the manager is off,
    // so nobody is asked and the unload succeeds.
    const struct {
        int firstAnswer, secondAnswer;
        int enabled;
        Drft::ErrorStatus unload;
        std::vector<std::string> asked;
    } cases[] = {
        {0, 0, 1, Drft::eOk, {"a:deleteImage " + s(id) + " 1 image", "b:deleteImage " + s(id) + " 1 image"}},
        {1, 0, 1, Drft::eVetoed, {"a:deleteImage " + s(id) + " 1 image"}},
        {0, 5, 1, Drft::eVetoed, {"a:deleteImage " + s(id) + " 1 image", "b:deleteImage " + s(id) + " 1 image"}},
        {1, 1, 0, Drft::eOk, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(definition->load(), Drft::eOk);
        // Without this the clients would be handed no image. The copy belongs to the caller, so it
        // is deleted at once.
        delete enablerOf(definition)->imageCopyA(1);  // the image is made when first asked for
        first.answer = c.firstAnswer;
        second.answer = c.secondAnswer;
        manager->setIsEnabled(c.enabled);
        // Drops anything noted before the unload, so the comparison covers the unload alone.
        log.clear();
        EXPECT_EQ(definition->unload(1), c.unload) << c.firstAnswer << c.secondAnswer << c.enabled;
        EXPECT_EQ(log, c.asked) << c.firstAnswer << c.secondAnswer << c.enabled;
        // After a veto the image is still loaded. Switching the manager off lets it unload without
        // asking, so that the next case starts from an unloaded definition; that case then sets
        // the switch for itself.
        if (definition->isLoaded()) {
            manager->setIsEnabled(0);
            ASSERT_EQ(definition->unload(1), Drft::eOk);
        }
    }
    manager->setIsEnabled(1);
    // Detached while still open, so the close that follows is not passed on to the clients.
    EXPECT_EQ(manager->detach(definition), eOk);
    EXPECT_FALSE(hasReactor(definition, manager));
    definition->close();
    manager->unregisterReactor(&first);
    manager->unregisterReactor(&second);
}

// Here the manager is put on the object with the host's own addReactor() and removeReactor(), not
// with an attach() of its own.
TEST_F(Managers, ObjectNotificationsOfObjectsOtherModulesAttachTo)
{
    VexiDefObjectReactorManager* manager = VexiDefObjectReactorManager::instance();
    ObjectClient& listener = client<ObjectClient>("a");
    manager->registerReactor(nullptr);
    manager->registerReactor(&listener);
    // The second registration must not count, as the log below holds a single entry for the erase.
    manager->registerReactor(&listener);
    const DrDbObjectId definition = drawing->add(new DrDbRasterImageDef);
    drawing->with(definition, DrDb::kForRead, [&](DrDbObject* object) { object->addReactor(manager); });
    drawing->erase(definition);
    EXPECT_EQ(log, (std::vector<std::string>{"a:erased " + s(definition) + " 1"}));
    // The definition is erased by now, so it has to be opened with the flag that admits erased
    // objects.
    drawing->with(definition, DrDb::kForRead, [&](DrDbObject* object) { object->removeReactor(manager); }, true);
    manager->unregisterReactor(&listener);
}

// While the first client is told, it unregisters itself and the third and registers a
// fourth: the second is still told, the third not, the fourth from the next notification
// on. A walk over the live list would read past its end or pass clients over.
TEST_F(Managers, ClientsThatComeAndGoWhileTold)
{
    VexiImageDefReactorManager* definitions = VexiImageDefReactorManager::instance();
    VexiDatabaseReactorManager* databases = VexiDatabaseReactorManager::instance();
    const DrDbObjectId definition = drawing->add(new DrDbRasterImageDef);
    ASSERT_EQ(definitions->attach(definition), eOk);
    // Both managers now hear of the same erase, one from the definition and the other from the
    // drawing, so one step tests both walks.
    databases->attach(drawing->db.get());

    DefinitionClient* d[4];
    DatabaseClient* b[4];
    // Makes four pairs of clients named a to d. The two clients of a pair log under the same name,
    // so "a:erased" can come from either manager, and the position in the log tells which. The
    // fourth pair is made but not registered yet.
    for (int i = 0; i < 4; ++i) {
        const std::string name(1, char('a' + i));
        d[i] = &client<DefinitionClient>(name);
        b[i] = &client<DatabaseClient>(name);
        if (i < 3) {
            definitions->registerReactor(d[i]);
            databases->registerReactor(b[i]);
        }
    }
    // An erase asks about the image first. Waiting for "erased" lets a, b and c all hear
    // deleteImage before the list changes.
    d[0]->toldOf = "erased";
    d[0]->whileTold = [&] {
        // The client leaves the list while its own action is running. That works because the
        // fixture, not the manager, owns the client.
        definitions->unregisterReactor(d[0]);
        definitions->unregisterReactor(d[2]);
        definitions->registerReactor(d[3]);
    };
    // No event is named here because the erase is the first thing these clients hear.
    b[0]->whileTold = [&] {
        databases->unregisterReactor(b[0]);
        databases->unregisterReactor(b[2]);
        databases->registerReactor(b[3]);
    };
    drawing->erase(definition);
    const std::string on = s(definition);
    // In both walks c is dropped before its turn and d joins too late to hear of the erase. By the
    // close the definition's list is b and d, so those two hear modified.
    EXPECT_EQ(log, (std::vector<std::string>{"a:deleteImage " + on + " 2 none", "b:deleteImage " + on + " 2 none",
                                             "c:deleteImage " + on + " 2 none", "a:erased " + on + " 1",
                                             "b:erased " + on + " 1", "a:erased " + on + " 1",
                                             "b:erased " + on + " 1", "b:modified " + on, "d:modified " + on}))
        << "the definition's clients, then the drawing's, then the close";
    log.clear();
    drawing->erase(definition, false);
    // The changed lists are now in use from the start: b and d hear each event in that order, and
    // a, no longer registered, does not repeat its action.
    EXPECT_EQ(log, (std::vector<std::string>{"b:erased " + on + " 0", "d:erased " + on + " 0", "b:erased " + on + " 0",
                                             "d:erased " + on + " 0", "b:modified " + on, "d:modified " + on}));

    ASSERT_EQ(definitions->detach(definition), eOk);
    databases->detach(drawing->db.get());
    // Covers all four pairs, although a and c have already left; unregistering them again has no
    // effect.
    for (int i = 0; i < 4; ++i) {
        definitions->unregisterReactor(d[i]);
        databases->unregisterReactor(b[i]);
    }
}

}  // namespace
