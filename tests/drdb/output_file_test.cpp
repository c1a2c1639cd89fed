// The turn a writer takes at a file (FileLock) and the write of the file it then makes: the
// write goes to the very file that was locked, whatever the name leads to meanwhile; a lock
// another holds is waited for as long as asked, and its holder named.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "host/drdb/output_file.h"
#include "tests/support/fixture_files.h"

namespace {

namespace fs = std::filesystem;
using drdb::FileLock;
using std::chrono::milliseconds;

void put(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(PixaTest::writeFileBytes(path, PixaTest::Bytes(text.begin(), text.end())));
}

std::string slurp(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

class OutputFile : public testing::Test {
protected:
    void SetUp() override
    {
        put(drawing, "old");
        put(image, "img");
    }
    // A whole write of the name; empty, or why not.
    static std::string write(const std::string& name)
    {
        drdb::PartialOutput output;
        std::string error = output.open(name);
        if (error.empty())
            error = output.write("new", 3);
        if (error.empty())
            error = output.commit();
        return error;
    }

    PixaTest::TemporaryFolder folder;
    const std::string drawing = folder.file("d.pld"), image = folder.file("img.tif");
};

// While the lock lives, the name swapped for a link to another file, or for another file, or
// gone, takes no write; the other file keeps its bytes. Once the lock is gone, a write
// follows the name again.
TEST_F(OutputFile, AWriteGoesToTheFileLockedOrNowhere)
{
    enum class Swap { link, file, nothing };
    const struct {
        const char* name;
        Swap swap;
    } cases[] = {{"a link to the image", Swap::link}, {"another file", Swap::file}, {"nothing", Swap::nothing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(drawing, "old");
        {
            const FileLock turn(drawing, milliseconds(0));
            ASSERT_EQ(turn.state(), FileLock::State::locked);
            fs::remove(drawing);
            if (c.swap == Swap::link)
                fs::create_symlink(image, drawing);
            else if (c.swap == Swap::file)
                put(drawing, "swap");
            EXPECT_EQ(write(drawing), "it was replaced while the save waited for its turn");
            EXPECT_EQ(slurp(image), "img");
            EXPECT_EQ(slurp(drawing), c.swap == Swap::link ? "img" : c.swap == Swap::file ? "swap" : "");
            EXPECT_EQ(fs::exists(fs::symlink_status(drawing)), c.swap != Swap::nothing);
        }
        EXPECT_EQ(write(drawing), "");
        EXPECT_EQ(slurp(c.swap == Swap::link ? image : drawing), "new");
        fs::remove(drawing);
        put(image, "img");
    }
}

// The file the lock was taken on, written under its lock, is written, and so is another
// name; nothing is locked where no file is yet, and the write makes the file.
TEST_F(OutputFile, TheFileLockedIsWrittenAndANewNameIsMade)
{
    {
        const FileLock turn(drawing, milliseconds(0));
        EXPECT_EQ(turn.state(), FileLock::State::locked);
        // Held: another writer finds it taken.
        const int other = ::open(drawing.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
        ::close(other);
        EXPECT_EQ(write(drawing), "");
        // The lock of one name binds no write of another.
        EXPECT_EQ(write(image), "");
    }
    EXPECT_EQ(slurp(drawing), "new");
    EXPECT_EQ(slurp(image), "new");
    const std::string fresh = folder.file("new.pld");
    const FileLock turn(fresh, milliseconds(0));
    EXPECT_EQ(turn.state(), FileLock::State::unlocked);
    EXPECT_EQ(write(fresh), "");
    EXPECT_EQ(slurp(fresh), "new");
}

// Under the lock rules of other file systems (tests/support/file_system_rules.c, linked
// into this program): where an exclusive lock needs a descriptor open for writing (NFS) the
// file is locked, where no locks are kept it is not; in both the write goes to the very file
// the turn was taken on, or nowhere.
TEST_F(OutputFile, TurnsUnderTheLockRulesOfOtherFileSystems)
{
    const struct {
        const char* rules;
        FileLock::State state;
    } cases[] = {{"nfs", FileLock::State::locked}, {"nolock", FileLock::State::unlocked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        put(drawing, "old");
        ::setenv("VEXI_TEST_FLOCK", c.rules, 1);
        {
            const FileLock turn(drawing, milliseconds(0));
            EXPECT_EQ(turn.state(), c.state);
            fs::remove(drawing);
            fs::create_symlink(image, drawing);
            EXPECT_EQ(write(drawing), "it was replaced while the save waited for its turn");
        }
        ::unsetenv("VEXI_TEST_FLOCK");
        EXPECT_EQ(slurp(image), "img");
        fs::remove(drawing);
    }
}

// A lock another descriptor holds is waited for no longer than asked: the wait is told once,
// with the holder's process id, as the kernel lists it, and so is the giving up.
TEST_F(OutputFile, ALockHeldElsewhereIsWaitedForAsLongAsAskedAndItsHolderNamed)
{
    const int held = ::open(drawing.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    int told = 0;
    pid_t heard = 0;
    {
        const FileLock turn(drawing, milliseconds(0), [&](pid_t holder) {
            ++told;
            heard = holder;
        });
        EXPECT_EQ(turn.state(), FileLock::State::timedOut);
        EXPECT_EQ(turn.holder(), ::getpid());
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(heard, ::getpid());
    // A timed-out wait binds no write.
    EXPECT_EQ(write(drawing), "");
    ::close(held);
    const FileLock turn(drawing, milliseconds(0), [&](pid_t) { ++told; });
    EXPECT_EQ(turn.state(), FileLock::State::locked);
    EXPECT_EQ(told, 1);
}

// A lock waited for, whose holder put a new file in the old one's place and let go: the new
// file is locked in turn, and the write of the waiting thread goes to it.
TEST_F(OutputFile, AFileReplacedWhileWaitedForIsLockedInTurn)
{
    const int held = ::open(drawing.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::promise<void> waiting;
    FileLock::State state = FileLock::State::timedOut;
    std::string written = "not written";
    std::thread saver([&] {
        const FileLock turn(drawing, milliseconds(60000), [&](pid_t) { waiting.set_value(); });
        state = turn.state();
        written = write(drawing);
    });
    waiting.get_future().wait();
    put(folder.file("replacement"), "replacement");
    fs::rename(folder.file("replacement"), drawing);
    ::close(held);
    saver.join();
    EXPECT_EQ(state, FileLock::State::locked);
    EXPECT_EQ(written, "");
    EXPECT_EQ(slurp(drawing), "new");
}

// A file another program puts in the target's place while a write is under way (as its own
// save renames over it) is not replaced: the commit refuses, and the other's file stays.
// A write that goes through tells which file it put in place.
TEST_F(OutputFile, AWriteReplacesNoFilePutInTheTargetsPlaceMeanwhile)
{
    drdb::PartialOutput output;
    ASSERT_EQ(output.open(drawing), "");
    ASSERT_EQ(output.write("new", 3), "");
    put(folder.file("other.pld"), "other's");
    fs::rename(folder.file("other.pld"), drawing);
    EXPECT_EQ(output.commit(), "it was replaced while it was written");
    EXPECT_EQ(slurp(drawing), "other's");

    ASSERT_EQ(write(drawing), "");
    struct stat info {};
    ASSERT_EQ(::stat(drawing.c_str(), &info), 0);
    const drdb::WrittenFile written = drdb::lastWrittenFile();
    EXPECT_TRUE(written.known);
    EXPECT_TRUE(written.device == info.st_dev && written.inode == info.st_ino && written.size == 3 &&
                written.modified.tv_sec == info.st_mtim.tv_sec && written.modified.tv_nsec == info.st_mtim.tv_nsec);
}

}  // namespace
