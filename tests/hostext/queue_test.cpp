// The deferred object queue: retry limits, what a run counts and removes, barred classes and
// disabled adding, removal by drawing, and the queue's position counter as the places of
// new entries show it.
#include "hostext/framework/queue/vexi_queue.h"

#include "host/drdb/curves.h"
#include "tests/hostext/drawing_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// What the callbacks were called with, in order.
std::vector<std::pair<std::uint32_t, int32_t>> g_calls;

// Returning true marks the entry as done, so a run counts and removes it. The call is recorded
// first, which lets a test check the order of the calls as well as their number.
bool succeeds(const DrDbObjectId& id, int32_t data)
{
    g_calls.emplace_back(id.serial(), data);
    return true;
}

// Returning false keeps the entry queued for another run until its retry limit is reached, and
// adds nothing to the run's count.
bool fails(const DrDbObjectId& id, int32_t data)
{
    g_calls.emplace_back(id.serial(), data);
    return false;
}

class Queue : public testing::Test {
protected:
    void SetUp() override
    {
        // The record is a global shared by both callbacks and outlives each fixture, so calls from
        // an earlier test would otherwise show up in this one's comparison.
        g_calls.clear();
        line = drawing.append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0)));
        image = drawing.append(new DrDbRasterImage);
    }

    hostexttest::TestDrawing drawing;
    DrDbObjectId line, image;
};

TEST_F(Queue, FailingEntriesLeaveWhenTheirRetriesReachTheLimit)
{
    // With limit 3 the entry survives runs 1 and 2 and leaves in run 3. Limits 0 and 1 both give a
    // single try. For -1, which sets no limit, 20 is just the number of runs tried.
    const struct {
        int maxRetry;
        int runsKept;  // runs after which the entry is still queued
    } cases[] = {{0, 0}, {1, 0}, {3, 2}, {-1, 20}};
    for (const auto& c : cases) {
        VexiQueue queue(c.maxRetry);
        queue.append(&fails, line, 1);
        for (int run = 1; run <= c.runsKept; ++run) {
            EXPECT_EQ(queue.process(), 0);
            EXPECT_EQ(queue.length(), 1) << "limit " << c.maxRetry << ", run " << run;
        }
        if (c.maxRetry != -1) {
            EXPECT_EQ(queue.process(), 0);
            EXPECT_EQ(queue.length(), 0) << "limit " << c.maxRetry;
        }
    }
}

TEST_F(Queue, ARunCountsTheDoneCallbacksAndRemovesThemAndEntriesWithoutOne)
{
    // A limit of 5 lets the failing entry outlast the single run below.
    VexiQueue queue(5);
    EXPECT_EQ(queue.process(), 0) << "an empty queue";
    const VexiQueueId first = queue.append(&succeeds, line, 1);
    queue.append(&fails, image, 2);
    queue.append(VexiQueueId());  // no callback
    const VexiQueueId last = queue.append(&succeeds, image, 3);
    // Four entries go in: two succeed and are counted, the one without a callback leaves
    // uncounted, and the failing one stays, so the result is 2 and the length 1.
    EXPECT_EQ(queue.process(), 2);
    EXPECT_EQ(g_calls, (std::vector<std::pair<std::uint32_t, int32_t>>{
                           {line.serial(), 1}, {image.serial(), 2}, {image.serial(), 3}}));
    ASSERT_EQ(queue.length(), 1);
    VexiQueueId current;
    ASSERT_TRUE(queue.currentId(current));
    EXPECT_EQ(current.data(), 2);

    // Removed from the last to the first, the counter ends at the lowest removed place: the
    // next entry takes the first one's place (entries compare by place, class, object and
    // callback, not by data).
    const VexiQueueId next = queue.append(&succeeds, line, 9);
    EXPECT_EQ(next, first);
    // Class, object and callback match those of the earlier entry, so the place alone makes the
    // difference: that one had three entries ahead of it, this one has two.
    EXPECT_NE(queue.append(&succeeds, image, 9), last) << "after that, the counter is the length again";
}

TEST_F(Queue, EntriesCarryTheirObjectsClassWhenQueued)
{
    VexiQueue queue(1);
    const VexiQueueId entry = queue.append(&fails, image, 4);
    EXPECT_EQ(entry.objectType(), DrDbRasterImage::desc());
    EXPECT_EQ(entry.objectId(), image);
    EXPECT_EQ(entry.data(), 4);
    drawing.erase(line);
    EXPECT_EQ(queue.append(&fails, line, 0).objectType(), DrDbLine::desc()) << "erased objects are opened too";
    // A null id yields no class, yet the entry is still queued with its data, which makes the
    // length 3.
    const VexiQueueId unopened = queue.append(&fails, DrDbObjectId(), 5);
    EXPECT_EQ(unopened.objectType(), nullptr);
    EXPECT_EQ(unopened.data(), 5);
    EXPECT_EQ(queue.length(), 3);
    // Reading an object's class means opening it, so each append has to close what it opened,
    // erased objects included.
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(Queue, DisabledAddingAndBarredClasses)
{
    VexiQueue queue(1);
    // A null class switches off adding as a whole, for ready-made entries too, and is separate
    // from the list of barred classes.
    queue.disableAdd(nullptr);
    EXPECT_EQ(queue.append(&succeeds, line, 1), VexiQueueId()) << "nothing queued: an all-zero entry";
    queue.append(VexiQueueId(DrDbLine::desc(), &succeeds, line, 1));
    EXPECT_EQ(queue.length(), 0);
    queue.enableAdd(nullptr);
    queue.append(&succeeds, line, 1);
    EXPECT_EQ(queue.length(), 1);

    // Classes are barred as themselves: barring entities does not bar lines.
    queue.disableAdd(DrDbEntity::desc());
    queue.append(&succeeds, line, 2);
    EXPECT_EQ(queue.length(), 2);
    queue.disableAdd(DrDbLine::desc());
    queue.disableAdd(DrDbLine::desc());
    queue.append(&succeeds, line, 3);
    queue.append(VexiQueueId(DrDbLine::desc(), &succeeds, line, 3));
    queue.append(&succeeds, image, 3);
    EXPECT_EQ(queue.length(), 3) << "only the image";
    queue.enableAdd(DrDbLine::desc());
    queue.append(&succeeds, line, 4);
    EXPECT_EQ(queue.length(), 4) << "a class barred twice is barred once";

    queue.disableAdd(nullptr);
    queue.disableAdd(DrDbRasterImage::desc());
    queue.reset();
    EXPECT_EQ(queue.length(), 0);
    // Adding was off and this very class was barred, so the entry gets in only if the reset lifted
    // both.
    const VexiQueueId atStart = queue.append(&succeeds, image, 5);
    EXPECT_EQ(queue.length(), 1) << "reset enables adding and forgets the barred classes";
    EXPECT_NE(atStart, queue.append(&succeeds, image, 6)) << "different places";
    queue.reset();
    EXPECT_EQ(queue.append(&succeeds, image, 7), atStart) << "reset puts the counter back";
}

TEST_F(Queue, RemovingEntries)
{
    hostexttest::TestDrawing other;
    // This line lives in a second drawing, so clearing the first drawing's entries must leave it
    // queued.
    const DrDbObjectId foreign = other.append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(0, 1, 0)));
    VexiQueue queue(1);
    VexiQueueId current;
    EXPECT_FALSE(queue.currentId(current));
    const VexiQueueId a = queue.append(&fails, line, 1);
    queue.append(&fails, foreign, 2);
    const VexiQueueId c = queue.append(&fails, image, 3);
    queue.append(&fails, foreign, 4);

    queue.removeEntries(drawing.db.get());
    ASSERT_EQ(queue.length(), 2);
    ASSERT_TRUE(queue.currentId(current));
    EXPECT_EQ(current.objectId(), foreign);
    EXPECT_EQ(current.data(), 2);

    queue.remove(a);  // not queued any more: nothing happens
    EXPECT_EQ(queue.length(), 2);
    // Both remaining entries share class, object and callback, so only the place tells which one
    // to remove.
    queue.remove(current);
    ASSERT_TRUE(queue.currentId(current));
    EXPECT_EQ(current.data(), 4);
    // This clears the queue; it does not ask whether it is empty.
    queue.empty();
    EXPECT_EQ(queue.length(), 0);
    EXPECT_NE(a, c);
}

TEST(QueueId, EqualityLeavesOutTheDataAndTheRetries)
{
    // The ids are made from plain numbers and no entry is queued or run, so no drawing is needed.
    // Each unequal case below changes exactly one field.
    const DrDbObjectId id(5);
    const VexiQueueId entry(DrDbLine::desc(), &succeeds, id, 1);
    EXPECT_EQ(entry, VexiQueueId(DrDbLine::desc(), &succeeds, id, 2));
    EXPECT_NE(entry, VexiQueueId(DrDbEntity::desc(), &succeeds, id, 1));
    EXPECT_NE(entry, VexiQueueId(DrDbLine::desc(), &fails, id, 1));
    EXPECT_NE(entry, VexiQueueId(DrDbLine::desc(), &succeeds, DrDbObjectId(6), 1));
    // A default entry is also what a refused append returns.
    const VexiQueueId zero;
    EXPECT_EQ(zero.objectType(), nullptr);
    EXPECT_TRUE(zero.objectId().isNull());
    EXPECT_EQ(zero.data(), 0);
}

}  // namespace
