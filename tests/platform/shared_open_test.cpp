// Deny-writers opens between processes: a forked child holds the claim while the parent tries.
#include "platform/shared_open.h"

#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Runs holder's open in a child that keeps the descriptor until the parent's check ran.
template <class Check>
void whileAnotherProcessHolds(const std::string& path, int flags, Check check)
{
    // ready carries the child's result to the parent. release carries no data: closing its write
    // end is the signal to leave.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The descriptor is not kept in a variable, as it just has to stay open until the child
        // exits and the claim ends with it.
        const char opened = platform::openDenyWriters(path.c_str(), flags, 0644) >= 0 ? 1 : 0;
        (void)!::write(ready[1], &opened, 1);
        // Blocks until the parent closes its end. The child closed its own copy above; with that
        // still open the end of file would never come.
        char wait;
        (void)!::read(release[0], &wait, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char opened = 0;
    // If the child dies early, its end closes and the read returns 0, so the test fails instead of
    // hanging.
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 1);
    check();
    ::close(release[1]);
    ::close(ready[0]);
    // Waiting for the child's exit means the claim is gone when this helper returns, which the
    // open after it relies on.
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(SharedOpen, AWriterKeepsEveryOtherDenyWritersOpenOut)
{
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("claimed");
    whileAnotherProcessHolds(path, O_RDWR | O_CREAT, [&] {
        for (int flags : {O_RDWR, O_RDONLY, O_WRONLY | O_CREAT}) {
            // Cleared so that an EACCES left from the round before cannot pass for a new one.
            errno = 0;
            EXPECT_EQ(platform::openDenyWriters(path.c_str(), flags, 0644), -1) << flags;
            EXPECT_EQ(errno, EACCES);
        }
        // Advisory: a plain open is not kept out.
        const int plain = ::open(path.c_str(), O_RDWR);
        EXPECT_GE(plain, 0);
        ::close(plain);
    });
    const int after = platform::openDenyWriters(path.c_str(), O_RDWR, 0644);
    EXPECT_GE(after, 0) << "the claim ends with its holder";
    ::close(after);
}

TEST(SharedOpen, ReadersShareButKeepWritersOut)
{
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("read");
    ASSERT_TRUE(PixaTest::writeFileBytes(path, {1, 2, 3}));
    whileAnotherProcessHolds(path, O_RDONLY, [&] {
        const int reader = platform::openDenyWriters(path.c_str(), O_RDONLY, 0);
        EXPECT_GE(reader, 0);
        ::close(reader);
        // The parent's own reader is closed by now, so the refusal is due to the child's claim.
        EXPECT_EQ(platform::openDenyWriters(path.c_str(), O_RDWR, 0), -1);
        EXPECT_EQ(errno, EACCES);
    });
}

TEST(SharedOpen, WritesRunWholeOrFailByTheHook)
{
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("written");
    const int fd = platform::openDenyWriters(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::writeFile(fd, "abc", 3), 3);
    platform::overrideWriteFailure(EIO);
    errno = 0;
    EXPECT_EQ(platform::writeFile(fd, "def", 3), -1);
    EXPECT_EQ(errno, EIO);
    platform::overrideWriteFailure(0);
    ::close(fd);
    // The failed write left nothing behind, not even a part of "def".
    EXPECT_EQ(PixaTest::readFileBytes(path), (PixaTest::Bytes {'a', 'b', 'c'}));
    // The first descriptor is closed, so O_EXCL meets an existing file and not a held claim:
    // EEXIST, not EACCES.
    EXPECT_EQ(platform::openDenyWriters(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644), -1);
    EXPECT_EQ(errno, EEXIST);
}

}  // namespace
