// Image lock files between two processes: the second is a forked child that takes or holds
// a lock under another user's name, as a colleague on the same share would.
#include "hostext/raster/objects/file_lock.h"

#include "hostext/framework/app/hooks.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/raster/objects/locker_name_p.h"
#include "platform/shared_open.h"
#include "platform/user.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <string>
#include <vector>

namespace {

using PixaTest::Bytes;

// The content a lock file has for a user: the name and a closing zero byte, so "alice" gives six
// bytes. The tests use it both to plant lock files and to check them.
Bytes nameBytes(const std::string& name)
{
    Bytes bytes(name.begin(), name.end());
    bytes.push_back(0);
    return bytes;
}

// A child process under another user's name: takes the lock in mode, tells the parent
// through a pipe, and keeps it until the parent closes its end.
class OtherUser {
public:
    // Returns only after the child has reported the result of its lock attempt, so a test can rely
    // on the lock's state from then on. Both pipes must exist before the fork for the two
    // processes to share them.
    OtherUser(const std::string& image, const std::string& user, Vexi::FileLockMode mode)
    {
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // The fork gave the child its own memory, so the parent goes on under its own user
            // name.
            platform::overrideUserName(user);
            VexiFileLock lock(image.c_str());
            VexiFileLockHandle handle;
            // Sent as a single byte, which the parent widens again.
            const char status = static_cast<char>(lock.lock(mode, handle, false));
            (void)!::write(ready[1], &status, 1);
            // No byte is ever sent: the read ends when the parent closes the last write end, which
            // is why the child closed its own copy above. Leaving through _exit runs no
            // destructors, so the lock file stays on disk with the user's name in it.
            char wait;
            (void)!::read(release[0], &wait, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        // If the child dies before it reports, the read returns 0 instead of blocking, because the
        // parent has closed its own write end. The expectation then fails and the status becomes
        // 255.
        char status = -1;
        EXPECT_EQ(::read(ready[0], &status, 1), 1);
        ::close(ready[0]);
        // Goes through unsigned char because a status can exceed 127: where char is signed, 246
        // arrives as -10 and would not match the enumerator.
        m_status = static_cast<unsigned char>(status);
    }
    // Closing comes first, as the child waits for it and waitpid would otherwise block forever.
    // Once this returns the process is gone, and with it the hold on its lock file.
    ~OtherUser()
    {
        ::close(m_release);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    int status() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    int m_status = -1;
};

// Makes this process "alice" and gives each test a fresh folder with the paths of an image and its
// lock file. The image itself is not created; locking needs only its name.
class FileLocks : public testing::Test {
protected:
    void SetUp() override { platform::overrideUserName("alice"); }
    // The overrides outlast a test object, so they are taken back here even when a test stops
    // early on a failed assertion.
    void TearDown() override
    {
        platform::overrideUserName(std::nullopt);
        platform::overrideWriteFailure(0);
    }

    // Must stay declared before the two paths, whose initializers call it.
    PixaTest::TemporaryFolder folder;
    const std::string image = folder.file("site.tif");
    const std::string lockFile = folder.file("site.l_k");
};

TEST(FileLockNames, BesideTheImageOrInTheLockDirectory)
{
    // A lock directory counts only up to its last separator, so "D:\locks\" is used whole while
    // "D:\locks" puts the file in "D:\". Only the last extension is replaced, and a dot in a
    // folder name, as in "/img.d/site", is not taken for one.
    struct Case {
        const char* image;
        const char* directory;
        const char* lockFile;
    } cases[] = {
        {"C:\\img\\site.tif", "", "C:\\img\\site.l_k"},
        {"C:\\img\\site.tif", "D:\\locks\\", "D:\\locks\\site.l_k"},
        {"C:\\img\\site.tif", "D:\\locks", "D:\\site.l_k"},
        {"/img/site.tif", "", "/img/site.l_k"},
        {"/img/site.tif", "/srv/locks/", "/srv/locks/site.l_k"},
        {"/img/site.tif", "/srv/locks", "/srv/site.l_k"},
        {"/img/site.png", "", "/img/site.l_k"},  // the image's extension is dropped
        {"/img.d/site", "", "/img.d/site.l_k"},
        {"/img/site.v2.tif", "", "/img/site.v2.l_k"},
        {"site.tif", "", "site.l_k"},
    };
    for (const Case& c : cases) {
        VexiFileLock lock(c.image);
        lock.setLockDirectory(c.directory);
        EXPECT_STREQ(lock.generateLockFileName(), c.lockFile) << c.image << " in " << c.directory;
    }
}

TEST(FileLockNames, HandleIsValidUntilAModeAwaitsItsLock)
{
    VexiFileLockHandle handle;
    EXPECT_TRUE(handle.isValid());
    // A fresh handle has -1, whereas 0 is what a handle holds after an unlock or after a lock that
    // needed no file.
    EXPECT_EQ(handle.fileHandle(), -1);
    handle.setLockMode(Vexi::kMarkerFileLock);
    EXPECT_FALSE(handle.isValid());
}

TEST(LockerNames, UpToTheNulWithoutTrailingSpace)
{
    // The length is passed separately, so the bytes after an embedded zero are really offered to
    // the function and must be ignored.
    EXPECT_EQ(vexiLockerNameFrom("bob\0junk", 8), "bob");
    EXPECT_EQ(vexiLockerNameFrom("bob \t\r\n", 7), "bob");
    EXPECT_EQ(vexiLockerNameFrom("bob", 3), "bob");
    EXPECT_EQ(vexiLockerNameFrom("\0bob", 4), "");
    EXPECT_EQ(vexiLockerNameFrom("", 0), "");
}

TEST_F(FileLocks, MarkerLockWritesTheNameAndUnlockRemovesIt)
{
    VexiFileLock lock(image.c_str());
    VexiFileLockHandle handle;
    EXPECT_EQ(lock.lock(Vexi::kMarkerFileLock, handle, false), VexiFileLock::kLocked);
    EXPECT_TRUE(handle.isValid());
    EXPECT_GT(handle.fileHandle(), 0);
    EXPECT_EQ(std::string(handle.name()), lockFile);
    EXPECT_EQ(PixaTest::readFileBytes(lockFile), nameBytes("alice"));
    EXPECT_STREQ(lock.lockedBy(), "alice");

    lock.unlock(handle);
    // The 0 marks the handle as having no file, and the second unlock below therefore deletes
    // nothing.
    EXPECT_EQ(handle.fileHandle(), 0);
    EXPECT_FALSE(PixaTest::fileExists(lockFile));

    // Unlocked already: a lock file someone made since is theirs and stays.
    ASSERT_TRUE(PixaTest::writeFileBytes(lockFile, nameBytes("bob")));
    lock.unlock(handle);
    EXPECT_TRUE(PixaTest::fileExists(lockFile));
}

TEST_F(FileLocks, ModesWithoutAFileAndInvalidModes)
{
    VexiFileLock lock(image.c_str());
    VexiFileLockHandle handle;
    EXPECT_EQ(lock.lock(Vexi::kNoFileLock, handle, false), VexiFileLock::kLocked);
    EXPECT_EQ(handle.fileHandle(), 0);
    // Mode 5 lies outside the modes the lock accepts and is refused before a file is made.
    EXPECT_EQ(lock.lock(static_cast<Vexi::FileLockMode>(5), handle, false), VexiFileLock::kInvalidMode);
    EXPECT_FALSE(PixaTest::fileExists(lockFile));

    VexiFileLock unnamed;
    VexiFileLockHandle none;
    // Without an image name there is nothing to lock: the call reports success though no file
    // exists, so kLocked alone does not prove that one was made.
    EXPECT_EQ(unnamed.lock(Vexi::kMarkerFileLock, none, false), VexiFileLock::kLocked);
    EXPECT_EQ(none.fileHandle(), 0);
    EXPECT_TRUE(none.isValid());
}

TEST_F(FileLocks, FailuresToCreateOrWrite)
{
    VexiFileLock lock(image.c_str());
    VexiFileLockHandle handle;
    // The lock file can still be created, but writing the name into it fails as on a full disk.
    platform::overrideWriteFailure(ENOSPC);
    EXPECT_EQ(lock.lock(Vexi::kMarkerFileLock, handle, false), VexiFileLock::kCannotWriteName);
    EXPECT_FALSE(PixaTest::fileExists(lockFile)) << "the half-made lock file is deleted";
    EXPECT_FALSE(handle.isValid());
    platform::overrideWriteFailure(0);

    // A lock file that does not open for a reason other than a lock: here it is a program
    // running (ETXTBSY), and its first bytes read as a name that is not ours.
    ASSERT_TRUE(PixaTest::runCommand("cp /bin/sleep '" + lockFile + "'"));
    const pid_t running = ::fork();
    if (running == 0) {
        ::execl(lockFile.c_str(), "sleep", "20", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The child's exec may wait long for a processor on a busy machine.
    for (int tries = 0; tries < 3000; ++tries) {
        // Opening for writing fails with ETXTBSY once the child runs the copy, which shows that
        // the exec has happened. Up to 3000 tries of 10 ms give it about 30 seconds.
        const int fd = ::open(lockFile.c_str(), O_RDWR);
        if (fd < 0 && errno == ETXTBSY)
            break;
        if (fd >= 0)
            ::close(fd);
        ::usleep(10000);
    }
    EXPECT_EQ(lock.lock(Vexi::kHeldFileLock, handle, false), VexiFileLock::kCannotCreate);
    EXPECT_FALSE(handle.isValid());
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    // A missing lock directory reads as a lock file without a name.
    VexiFileLock elsewhere(image.c_str());
    // The closing slash matters: without it "missing" would be dropped and the lock file would
    // land in the existing folder.
    elsewhere.setLockDirectory(folder.file("missing/").c_str());
    EXPECT_EQ(elsewhere.lock(Vexi::kHeldFileLock, handle, false), VexiFileLock::kLockerUnknown);
}

TEST_F(FileLocks, UnknownLockers)
{
    VexiFileLock lock(image.c_str());
    VexiFileLockHandle handle;
    ASSERT_TRUE(PixaTest::writeFileBytes(lockFile, {}));
    EXPECT_EQ(lock.lock(Vexi::kMarkerFileLock, handle, false), VexiFileLock::kLockerUnknown);

    ASSERT_TRUE(PixaTest::writeFileBytes(lockFile, nameBytes("bob")));
    // With no name of its own the process cannot tell whether the lock is its own, so it leaves
    // bob's file as it was.
    platform::overrideUserName("");
    EXPECT_EQ(lock.lock(Vexi::kMarkerFileLock, handle, false), VexiFileLock::kLockerUnknown);
    EXPECT_EQ(PixaTest::readFileBytes(lockFile), nameBytes("bob"));
}

TEST_F(FileLocks, OwnLockFilesAreRenewedWhateverTheNamesLength)
{
    // A lock file left behind with the user's own name does not block, in either mode. The second
    // name has 27 characters, to show that a long name is compared and written back whole.
    for (const std::string user : {"alice", "alexandra.constantinopoulou"}) {
        platform::overrideUserName(user);
        for (Vexi::FileLockMode mode : {Vexi::kMarkerFileLock, Vexi::kHeldFileLock}) {
            ASSERT_TRUE(PixaTest::writeFileBytes(lockFile, nameBytes(user)));
            VexiFileLock lock(image.c_str());
            VexiFileLockHandle handle;
            EXPECT_EQ(lock.lock(mode, handle, false), VexiFileLock::kLocked) << user << " mode " << mode;
            EXPECT_GT(handle.fileHandle(), 0);
            EXPECT_EQ(PixaTest::readFileBytes(lockFile), nameBytes(user));
            lock.unlock(handle);
            EXPECT_FALSE(PixaTest::fileExists(lockFile));
        }
    }
}

TEST_F(FileLocks, AnotherUsersMarkerLockIsWaitedForTwice)
{
    OtherUser bob(image, "bob", Vexi::kMarkerFileLock);
    ASSERT_EQ(bob.status(), VexiFileLock::kLocked);
    VexiFileLock lock(image.c_str());
    VexiFileLockHandle handle;
    std::vector<int> waits;
    // The trace writes into a local vector, so it is switched off again before the vector goes
    // away.
    hostext::traceLockWaits(&waits);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock.lock(Vexi::kMarkerFileLock, handle, false), VexiFileLock::kLockedByOtherUser);
    const auto waited = std::chrono::steady_clock::now() - start;
    hostext::traceLockWaits(nullptr);
    // Two waits for the calendar second to turn; the second lasts a whole second.
    EXPECT_EQ(waits, (std::vector<int>{1, 1}));
    // The first wait may be very short, depending on when in the second it starts, so only the
    // full second of the other one can be counted on.
    EXPECT_GT(waited, std::chrono::seconds(1));
    EXPECT_FALSE(handle.isValid());
    EXPECT_EQ(PixaTest::readFileBytes(lockFile), nameBytes("bob"));
    EXPECT_STREQ(lock.lockedBy(), "bob");
}

TEST_F(FileLocks, AHeldLockRefusesAtOnceAndIsFreeAfterItsHolderEnds)
{
    {
        OtherUser bart(image, "bartholomew", Vexi::kHeldFileLock);
        ASSERT_EQ(bart.status(), VexiFileLock::kLocked);
        VexiFileLock lock(image.c_str());
        VexiFileLockHandle handle;
        std::vector<int> waits;
        hostext::traceLockWaits(&waits);
        EXPECT_EQ(lock.lock(Vexi::kHeldFileLock, handle, false), VexiFileLock::kLockedByOtherUser);
        hostext::traceLockWaits(nullptr);
        // Unlike a marker lock, a lock held by a living process is refused without any wait.
        EXPECT_TRUE(waits.empty());
        EXPECT_EQ(PixaTest::readFileBytes(lockFile), nameBytes("bartholomew"));
    }
    // Bartholomew's process ended without unlocking: the file names him but nobody holds it. A held
    // lock over it overwrites the name in front and keeps what follows.
    VexiFileLock lock(image.c_str());
    VexiFileLockHandle handle;
    EXPECT_EQ(lock.lock(Vexi::kHeldFileLock, handle, false), VexiFileLock::kLocked);
    // "alice" and its zero byte replace the six bytes "bartho" of the twelve in the file, which
    // leaves "lomew" and the old zero byte behind. Readers stop at the first zero, so the locker
    // is still "alice".
    PixaTest::Bytes overwritten = nameBytes("alice");
    for (char c : std::string("lomew"))
        overwritten.push_back(PixaTest::Bytes::value_type(c));
    overwritten.push_back(0);
    EXPECT_EQ(PixaTest::readFileBytes(lockFile), overwritten);
    EXPECT_STREQ(lock.lockedBy(), "alice");
    OtherUser carol(image, "carol", Vexi::kHeldFileLock);
    EXPECT_EQ(carol.status(), VexiFileLock::kLockedByOtherUser);
    lock.unlock(handle);
    EXPECT_FALSE(PixaTest::fileExists(lockFile));
}

class LockStatusRecorder : public VexiBaseReactor {
public:
    // Flattens each call into one string, so that a single comparison covers the contents, number
    // and order of the events.
    void imageFileLockStatus(const char* fileName, const char* lockerName, VexiFileLock::Status status) override
    {
        events.push_back(std::string(fileName) + "|" + lockerName + "|" + std::to_string(status));
    }
    std::vector<std::string> events;
};

TEST_F(FileLocks, EveryAttemptIsAnnouncedWhenAsked)
{
    // The manager has to exist before instance() is used, and the recorder, a local object, is
    // unregistered before the manager is destroyed.
    VexiBaseReactorManager::create();
    LockStatusRecorder recorder;
    VexiBaseReactorManager::instance()->registerReactor(&recorder);
    {
        OtherUser bob(image, "bob", Vexi::kHeldFileLock);
        VexiFileLock lock(image.c_str());
        VexiFileLockHandle handle;
        lock.lock(Vexi::kHeldFileLock, handle, true);
        // Fails like the attempt before it but passes false, so it must add no event to the list.
        lock.lock(Vexi::kHeldFileLock, handle, false);
    }
    VexiFileLock lock(image.c_str());
    VexiFileLockHandle handle;
    lock.lock(Vexi::kHeldFileLock, handle, true);
    lock.unlock(handle);
    VexiBaseReactorManager::instance()->unregisterReactor(&recorder);
    VexiBaseReactorManager::destroy();
    // 246 is the refusal because of bob and 0 the success after his process has ended. The events
    // name the image, not the lock file, and the unlock adds none.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string> {image + "|bob|246", image + "|alice|0"}));
}

}  // namespace
