// The lock files a definition takes through its implementation: at every load, when its
// file changes, counted over the open drawings, released for it, and announced.
#include "tests/hostext/image_chain_fixture.h"

#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/file_lock.h"
#include "platform/user.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using hostexttest::ImageChainTest;

// The drawing and its sentinel as the product's main module reports them.
class OneDrawingServices : public VexiHostApplicationServices {
public:
    VexErrorCode getDatabaseArray(DrArray<DrDbDatabase*>& databases) override
    {
        // Adds to the caller's array without clearing it, so entries already there stay.
        databases.append(db);
        return eOk;
    }
    // Any other drawing gets a null pointer, so only objects of the one drawing can be counted.
    VexiSentinel* getSentinel(const DrDbDatabase* database) override { return database == db ? sentinel : nullptr; }

    // Neither pointer is owned here; the test sets both before it registers the services.
    DrDbDatabase* db = nullptr;
    VexiSentinel* sentinel = nullptr;
};

class LockAnnouncements : public VexiBaseReactor {
public:
    void imageFileLockStatus(const char* file, const char* locker, VexiFileLock::Status status) override
    {
        // Joins file, locker and status number with blanks, as in "site.png surveyor 0". An empty
        // locker leaves two blanks in a row, which one of the tests relies on.
        heard.push_back(std::string(file) + " " + locker + " " + std::to_string(int(status)));
    }
    std::vector<std::string> heard;
};

class DefinitionLocks : public ImageChainTest {
protected:
    void SetUp() override
    {
        ImageChainTest::SetUp();
        // The lock file holds the user's name, so a fixed name makes its bytes and the
        // announcements predictable on every machine.
        platform::overrideUserName(std::string("surveyor"));
        image = file("site.png");
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 8x6 xc:red '" + image + "'"));
        VexiBaseReactorManager::instance()->registerReactor(&announcements);
    }
    void TearDown() override
    {
        // The manager was given the address of a member of this fixture, so the reactor has to be
        // withdrawn before the fixture is destroyed.
        VexiBaseReactorManager::instance()->unregisterReactor(&announcements);
        platform::overrideUserName(std::nullopt);
        ImageChainTest::TearDown();
    }

    // A definition of the image whose implementation locks in the mode; closed.
    DrDbObjectId lockingDefinition(const std::string& name, Vexi::FileLockMode mode)
    {
        // The mode is set on the implementation before any load, because the load is what takes
        // the lock. The definition is closed again so that the tests can open it themselves.
        const DrDbObjectId id = addDefinition(name, image);
        VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForWrite, false);
        EXPECT_NE(imp, nullptr);
        if (imp) {
            imp->setLockMode(mode);
            imp->close();
        }
        return id;
    }
    Drft::ErrorStatus load(const DrDbObjectId& id)
    {
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        // The status is kept in a variable so that the definition can be closed before returning,
        // whether or not the load succeeded.
        const Drft::ErrorStatus status = definition->load();
        definition->close();
        return status;
    }
    VexiFileLockHandle handleOf(const DrDbObjectId& id)
    {
        VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForRead, false);
        // A copy, made while the definition is open, so a test can compare it with a later state.
        VexiFileLockHandle handle = *imp->lockHandle();
        imp->close();
        return handle;
    }
    // Cuts off the last four characters and adds the lock's ending: "site.png" gives "site.l_k".
    // This fits only names with a three-letter extension.
    std::string lockFile() const { return image.substr(0, image.size() - 4) + ".l_k"; }

    std::string image;
    LockAnnouncements announcements;
};

TEST_F(DefinitionLocks, ALoadTakesTheLockAndAnnouncesIt)
{
    const DrDbObjectId id = lockingDefinition("site", Vexi::kMarkerFileLock);
    ASSERT_EQ(load(id), Drft::eOk);
    // The file holds the eight letters of the name and a closing zero byte, nine bytes in all.
    EXPECT_EQ(PixaTest::readFileBytes(lockFile()), (PixaTest::Bytes{'s', 'u', 'r', 'v', 'e', 'y', 'o', 'r', 0}));
    EXPECT_EQ(announcements.heard, std::vector<std::string>{image + " surveyor 0"});
    const VexiFileLockHandle held = handleOf(id);
    EXPECT_TRUE(held.isValid());
    EXPECT_STREQ(held.name(), lockFile().c_str());

    // The lock made by id carries the definition's handle and file; its release leaves the
    // definition's own handle as it was.
    VexiFileLock byId(id);
    EXPECT_STREQ(byId.fileName(), image.c_str());
    EXPECT_EQ(byId.lockHandle().fileHandle(), held.fileHandle());
    // Removes the lock file from disk although the lock was taken by the load and not by this
    // object, which only picked it up through the id.
    byId.unlock();
    EXPECT_NE(::access(lockFile().c_str(), F_OK), 0);
    EXPECT_EQ(handleOf(id).fileHandle(), held.fileHandle());
    // With no services registered there is no list of drawings to search, and the definition
    // itself still counts as one. The cast is needed because the handle is passed as a reference
    // that may be written to.
    EXPECT_EQ(byId.defsPerFileLock(id, *const_cast<VexiFileLockHandle*>(&held)), 1) << "no drawings reported";

    // A second load finds the lock gone and takes it again; with no mode nothing is locked.
    announcements.heard.clear();
    ASSERT_EQ(load(id), Drft::eOk);
    EXPECT_EQ(::access(lockFile().c_str(), F_OK), 0);
    const DrDbObjectId free = lockingDefinition("free", Vexi::kNoFileLock);
    ASSERT_EQ(load(free), Drft::eOk);
    EXPECT_EQ(announcements.heard.back(), image + "  0") << "nothing locked, nobody named";
    EXPECT_EQ(handleOf(free).fileHandle(), 0);
}

TEST_F(DefinitionLocks, AnotherUsersLockKeepsTheDefinitionUnlockedButLoaded)
{
    // Written in the form a load leaves behind, name and zero byte, so the lock looks like one
    // held by another user.
    ASSERT_TRUE(PixaTest::writeFileBytes(lockFile(), PixaTest::Bytes{'c', 'o', 'l', 'l', 'e', 'a', 'g', 'u', 'e', 0}));
    const DrDbObjectId id = lockingDefinition("site", Vexi::kMarkerFileLock);
    ASSERT_EQ(load(id), Drft::eOk) << "the lock does not stop the load";
    // The locker's name comes from the existing file and not from the current user; 246 is the
    // status for this case, against 0 after a successful lock.
    EXPECT_EQ(announcements.heard, std::vector<std::string>{image + " colleague 246"});
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForWrite, false);
    ASSERT_NE(imp, nullptr);
    EXPECT_FALSE(imp->isKdxLocked());
    ::unlink(lockFile().c_str());
    // No load lies between the two questions, so the call itself must try for the lock again and
    // succeed once the file is gone.
    EXPECT_TRUE(imp->isKdxLocked()) << "asked again once the colleague let go";
    imp->close();
}

TEST_F(DefinitionLocks, DefinitionsOfTheSameFileAreCountedOverTheOpenDrawings)
{
    VexiSentinel sentinel(db());
    sentinel.addObjectList(DrDbRasterImageDef::desc(), nullptr, 0, true);
    auto* services = new OneDrawingServices;
    services->db = db();
    services->sentinel = &sentinel;
    VexiHostApplicationServices::setService(services);

    const DrDbObjectId first = lockingDefinition("first", Vexi::kMarkerFileLock);
    const DrDbObjectId second = lockingDefinition("second", Vexi::kMarkerFileLock);
    const std::string other = file("other.png");
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 4x4 xc:blue '" + other + "'"));
    // Definitions are found through the sentinel, so both have to be entered there before they can
    // be counted.
    for (const DrDbObjectId& id : {first, second})
        ASSERT_EQ(sentinel.putObject(id, false), eOk);
    // Only the second definition is loaded and so holds a lock. The query below starts from the
    // first, which has no valid handle of its own to return.
    ASSERT_EQ(load(second), Drft::eOk);

    VexiFileLock lock(first, image.c_str());
    VexiFileLockHandle found;
    // Both definitions name the same image file, which makes two; the handle comes back through
    // the second argument.
    EXPECT_EQ(lock.defsPerFileLock(first, found), 2);
    EXPECT_STREQ(found.name(), lockFile().c_str()) << "the other definition's valid handle";
    EXPECT_TRUE(found.isValid());

    // The file of the locked definition changes: its old lock goes (no other definition uses
    // the new file), the new file is locked.
    auto* definition = open<DrDbRasterImageDef>(second, DrDb::kForWrite);
    ASSERT_EQ(definition->setActiveFileName(other.c_str()), Drft::eOk);
    // The new name alone is not relied on to move the lock; this call, made while the definition
    // is open for writing, gives up the old file and takes the new one.
    static_cast<VexiImpRasterImageDef*>(definition->imageImp())->lockIt(false);
    definition->close();
    EXPECT_NE(::access(lockFile().c_str(), F_OK), 0);
    EXPECT_EQ(::access((other.substr(0, other.size() - 4) + ".l_k").c_str(), F_OK), 0);
    // The services point to the sentinel on this function's stack, so they must be withdrawn
    // before it goes out of scope.
    VexiHostApplicationServices::setService(nullptr);
}

}  // namespace
