// The tool base and the edit set over the keyed Metadata elements of forged containers:
// which edits each key state allows, reading payloads, and committed edits written into
// a new container that a walk written here reads back.

#include "mg3_meta_fixtures.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_metadata_edit_set.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_metadata_reader.h"

#include <gtest/gtest.h>

using namespace Nimbrel;
using namespace Mg3MetaFixtures;
using PixaTest::forgeImageInfo;
using PixaTest::MemoryKernelStream;
using PixaTest::Mg3Forge;

namespace {

// One status for several refusals: an edit that the state of its key forbids, a read of a key that
// is absent or held twice, and a commit without a destination.
constexpr int32_t kNoKey = 2009;

// The first three keys are those of threeKeys(); kNew and kStranger occur in no forged source. The
// values are the subtype, the sub-subtype and the image number, in that order.
const Mg3PacketKey kClassical{1, 0, 0};
const Mg3PacketKey kGeo{3, 0, 0};
const Mg3PacketKey kOther{5, 5, 5};
const Mg3PacketKey kNew{7, 1, 2};
const Mg3PacketKey kStranger{9, 9, 9};

// Leaves out the terminating zero, so payload lengths equal the visible characters.
Bytes text(const char* value)
{
    return Bytes(value, value + std::strlen(value));
}

// Holds four elements, not three: the image header comes first and is not among the keys a scan
// lists.
Bytes threeKeys()
{
    return Mg3Forge()
        .header(forgeImageInfo(0, 64, 64, 1))
        .metadata(1, 0, 0, text("alpha"))
        .metadata(3, 0, 0, {0})
        .metadata(5, 5, 5, text("0123456789"))
        .bytes();
}

// Writes its text; replacing, the text followed by the old payload.
class TextProducer : public Mg3PayloadProducer {
public:
    explicit TextProducer(const char* value) : m_text(text(value)) {}
    int32_t writeTo(const Mg3PacketKey&, KernelStream& destination) override
    {
        // A short write counts as a failure and becomes status 2002.
        return destination.write(m_text.data(), uint32_t(m_text.size())) == m_text.size() ? 0 : 2002;
    }
    // The overload for replacements, which also receives the old payload. It writes the new text
    // through the other overload first, so "new:" over "0123456789" becomes "new:0123456789". The
    // copy goes byte by byte until a read no longer delivers one.
    int32_t writeTo(const Mg3PacketKey& key, KernelStream& input, KernelStream& destination) override
    {
        if (const int32_t status = writeTo(key, destination))
            return status;
        uint8_t byte;
        while (input.read(&byte, 1) == 1)
            if (destination.write(&byte, 1) != 1)
                return 2002;
        return 0;
    }

private:
    Bytes m_text;
};

// The two results differ from each other and from 0, so a test can tell that the tool passes on
// what its callback returned. The starting value -1 lies outside the fractions reported here, so
// it cannot be mistaken for a report.
class CountingCallbacks : public Mg3ProgressCallback, public Mg3InterruptCallback {
public:
    int32_t progress(float fraction) override
    {
        last = fraction;
        return 7;
    }
    int32_t interrupted() override { return 1; }
    float last = -1.0f;
};

Bytes written(Mg3PacketDatabase& database)
{
    MemoryKernelStream out;
    EXPECT_EQ(database.write(out), 0);
    return out.bytes();
}

}  // namespace

TEST(Mg3Tool, InitialisesOnceAndAsksItsCallbacksOnlyWhenSet)
{
    Mg3Tool tool;
    // Without callbacks both calls answer 0, which means carry on, and they work before
    // initialize().
    EXPECT_EQ(tool.reportProgress(0.5f), 0);
    EXPECT_EQ(tool.checkInterrupt(), 0);
    EXPECT_EQ(tool.initialize(), 0);
    // A second call is refused with 2010, and the tool stays initialised.
    EXPECT_EQ(tool.initialize(), 2010);
    EXPECT_TRUE(tool.isInitialized());

    CountingCallbacks callbacks;
    tool.setProgressCallback(&callbacks);
    tool.setInterruptCallback(&callbacks);
    EXPECT_EQ(tool.reportProgress(0.25f), 7);
    EXPECT_FLOAT_EQ(callbacks.last, 0.25f);
    EXPECT_EQ(tool.checkInterrupt(), 1);
}

// Runs one list of edits against a single set, so the order of the steps is part of the test: each
// one meets the state left by those before it. A key can be added only while it is not current,
// kept only if the source has it and it is not current, and removed only while it is current.
// Replacing needs a key that is current and also present in the source, so a key just added does
// not qualify.
TEST(Mg3MetadataEditSet, ScheduleEditsByTheStateOfTheirKeys)
{
    OpenedContainer opened(threeKeys());
    ASSERT_EQ(opened.status, 0);
    Mg3MetadataEditSet set(&opened.container);
    ASSERT_EQ(set.scan(), 0);
    EXPECT_EQ(set.sourceKeys(), (std::vector<Mg3PacketKey>{kClassical, kGeo, kOther}));
    // A scan lists the source's keys but makes none of them current.
    EXPECT_FALSE(set.contains(kClassical));
    // With true the source's keys become current without any edit being scheduled, as the pending
    // count of 0 after the first step shows.
    ASSERT_EQ(set.markAll(true), 0);
    TextProducer producer("new");

    struct Step {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the keys they
        // use are constants at namespace scope.
        int32_t (*run)(Mg3MetadataEditSet&, Mg3PayloadProducer*);
        int32_t status;
    };
    const Step steps[] = {
        {"add a current key", [](auto& s, auto* p) { return s.add(kClassical, p); }, kNoKey},
        {"add a new key", [](auto& s, auto* p) { return s.add(kNew, p); }, 0},
        {"add it again", [](auto& s, auto* p) { return s.add(kNew, p); }, kNoKey},
        {"keep a current key", [](auto& s, auto*) { return s.keep(kClassical); }, kNoKey},
        {"keep a key of no source", [](auto& s, auto*) { return s.keep(kStranger); }, kNoKey},
        {"replace a key not current", [](auto& s, auto* p) { return s.replace(kStranger, p); }, kNoKey},
        {"replace an added key", [](auto& s, auto* p) { return s.replace(kNew, p); }, kNoKey},
        {"replace a source key", [](auto& s, auto* p) { return s.replace(kOther, p); }, 0},
        {"remove a key not current", [](auto& s, auto*) { return s.remove(kStranger); }, kNoKey},
        {"remove a source key", [](auto& s, auto*) { return s.remove(kGeo); }, 0},
        {"remove it again", [](auto& s, auto*) { return s.remove(kGeo); }, kNoKey},
        {"replace the removed key", [](auto& s, auto* p) { return s.replace(kGeo, p); }, kNoKey},
        {"keep the removed key", [](auto& s, auto*) { return s.keep(kGeo); }, 0},
    };
    std::size_t pending = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(step.run(set, &producer), step.status) << step.what;
        // Only accepted edits count, so a refused one must leave the number of pending edits as it
        // was.
        pending += step.status == 0;
        EXPECT_EQ(set.pendingEdits(), pending) << step.what;
    }
    // kGeo lost its place when it was removed and came back at the end when it was kept; the
    // replaced kOther stayed where it was.
    EXPECT_EQ(set.currentKeys(), (std::vector<Mg3PacketKey>{kClassical, kOther, kNew, kGeo}));
    EXPECT_EQ(set.commit(nullptr), kNoKey);
}

TEST(Mg3MetadataEditSet, ReadsASourcePayloadWholeOrFails)
{
    OpenedContainer opened(Mg3Forge()
                               .metadata(5, 5, 5, text("0123456789"))
                               .metadata(6, 0, 0, text("one"))
                               .metadata(6, 0, 0, text("two"))
                               .bytes());
    ASSERT_EQ(opened.status, 0);
    Mg3MetadataEditSet set(&opened.container);
    ASSERT_EQ(set.scan(), 0);

    MemoryKernelStream whole;
    EXPECT_EQ(set.read(kOther, whole), 0);
    EXPECT_EQ(whole.bytes(), text("0123456789"));
    MemoryKernelStream narrow;
    // Only 4 of the 10 bytes fit, so the read must report a failure instead of a partial success.
    narrow.setWriteLimit(4);
    EXPECT_EQ(set.read(kOther, narrow), 2002);
    MemoryKernelStream none;
    EXPECT_EQ(set.read(kStranger, none), kNoKey);
    // A key held twice names no single element.
    EXPECT_EQ(set.read({6, 0, 0}, none), kNoKey);
    // Both refused reads used this stream, and neither may have written to it.
    EXPECT_TRUE(none.bytes().empty());
}

TEST(Mg3MetadataEditSet, CommitsKeepsReplacesRemovesAndAddsIntoANewContainer)
{
    OpenedContainer opened(threeKeys());
    ASSERT_EQ(opened.status, 0);
    Mg3MetadataEditSet set(&opened.container);
    ASSERT_EQ(set.scan(), 0);
    // With false each source key is scheduled to be kept. The destination starts empty, so this is
    // what carries "alpha" over.
    ASSERT_EQ(set.markAll(false), 0);
    // The producers are handed over by address and live on the stack, so the set must not take
    // ownership of them, and they have to last until the commit.
    TextProducer replacement("new:");
    TextProducer added("delta");
    ASSERT_EQ(set.replace(kOther, &replacement), 0);
    ASSERT_EQ(set.remove(kGeo), 0);
    ASSERT_EQ(set.add(kNew, &added), 0);

    Mg3PacketDatabase destination;
    ASSERT_EQ(destination.init(), 0);
    ASSERT_EQ(set.commit(&destination), 0);
    // A successful commit clears the list of edits.
    EXPECT_EQ(set.pendingEdits(), 0u);

    const std::vector<WalkedElement> elements = walkContainer(written(destination));
    // Keep, replace and add yield one element each. The removed key is gone, and the image header
    // is not carried over, because the set handles Metadata elements alone.
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ((Mg3PacketKey{elements[0].subType, elements[0].subSubType, elements[0].imageNumber}), kClassical);
    EXPECT_EQ(elements[0].body, metadataBody(text("alpha")));
    EXPECT_EQ((Mg3PacketKey{elements[1].subType, elements[1].subSubType, elements[1].imageNumber}), kOther);
    EXPECT_EQ(elements[1].body, metadataBody(text("new:0123456789")));
    EXPECT_EQ((Mg3PacketKey{elements[2].subType, elements[2].subSubType, elements[2].imageNumber}), kNew);
    EXPECT_EQ(elements[2].body, metadataBody(text("delta")));
    for (const WalkedElement& element : elements)
        EXPECT_EQ(element.type, 2u);
}

// The reader brings its own copy of the container, so the edits are applied in place instead of
// being written to an empty destination. The key must be removed before it is added, since adding
// a current key is refused.
TEST(Mg3MetadataEditSet, RemoveThenAddOfOneKeyReplacesTheElementInThatOrder)
{
    OpenedContainer opened(threeKeys());
    ASSERT_EQ(opened.status, 0);
    Mg3MetadataReader reader(opened.container);
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(reader.open(), 2010);
    TextProducer producer("omega");
    ASSERT_EQ(reader.remove(kClassical), 0);
    ASSERT_EQ(reader.add(kClassical, &producer), 0);

    // The copy the reader took holds the source's elements.
    ASSERT_NE(reader.database(), nullptr);
    ASSERT_EQ(reader.commit(reader.database()), 0);
    const std::vector<WalkedElement> elements = walkContainer(written(*reader.database()));
    // The header stays first and the two untouched keys follow in their old order. The new element
    // goes to the end, so the first key has moved from second place to last.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].type, 1u);
    EXPECT_EQ(elements[1].subType, 3u);
    EXPECT_EQ(elements[2].subType, 5u);
    EXPECT_EQ(elements[3].subType, 1u);
    EXPECT_EQ(elements[3].body, metadataBody(text("omega")));
}

TEST(Mg3MetadataEditSet, AFailingEditEndsTheCommitAndStaysPending)
{
    OpenedContainer opened(Mg3Forge()
                               .metadata(6, 0, 0, text("one"))
                               .metadata(6, 0, 0, text("two"))
                               .metadata(5, 5, 5, text("five"))
                               .bytes());
    ASSERT_EQ(opened.status, 0);
    Mg3MetadataEditSet set(&opened.container);
    ASSERT_EQ(set.scan(), 0);
    // Scheduling accepts a key that the source holds twice; it is the commit that fails, because
    // the key names no single element.
    ASSERT_EQ(set.keep({6, 0, 0}), 0);
    ASSERT_EQ(set.keep(kOther), 0);

    Mg3PacketDatabase destination;
    ASSERT_EQ(destination.init(), 0);
    EXPECT_EQ(set.commit(&destination), kNoKey);
    // The commit stops at the first edit, so the valid one behind it is not carried out either.
    // Both stay pending and the destination remains empty.
    EXPECT_EQ(set.pendingEdits(), 2u);
    EXPECT_EQ(destination.countObjects(), 0u);

    // Removing what the destination does not hold fails the same way.
    Mg3MetadataEditSet removal(&opened.container);
    ASSERT_EQ(removal.scan(), 0);
    // Makes the keys current without scheduling keeps, so the removal is accepted here and fails
    // only against the empty destination.
    ASSERT_EQ(removal.markAll(true), 0);
    ASSERT_EQ(removal.remove(kOther), 0);
    EXPECT_EQ(removal.commit(&destination), kNoKey);
}
