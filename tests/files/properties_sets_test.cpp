/*
 * Checks the containers of codec properties: the inclusive and exclusive sets and the list with a
 * cursor. Each stores clones of what it is given and hands out pointers to them, with null for an
 * empty slot. The number of properties includes empty slots, and a set may have allocated more
 * slots than it counts. The helpers build int properties with a chosen id and value, so the tests
 * can tell which member sits in which slot after replacing, appending and copying.
 */
#include "imaging/core/codec/format_codec_properties.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Pixa;

namespace {

// The set classes are bases; a codec's set supplies clone.
class CodecSet : public FormatCodecInclusivePropertySetInterface {
public:
    CodecSet() = default;
    // The slots asked for here count as properties from the start, even while they are empty.
    explicit CodecSet(int slots) : FormatCodecInclusivePropertySetInterface(slots) {}
    FormatCodecPropertyInterface* clone() const override { return new CodecSet(*this); }
    // Shows the allocated slots, which getNumProperties does not reveal.
    size_t capacity() const { return m_entries.size(); }
};

class CodecChoice : public FormatCodecExclusivePropertySetInterface {
public:
    CodecChoice() = default;
    FormatCodecPropertyInterface* clone() const override { return new CodecChoice(*this); }
};

// An int property with an id, so members can be told apart by id and by value.
FormatCodecIntProperty member(int id, int value)
{
    // m_id is set from inside a derived class. Using value as minimum, maximum and default makes
    // it the current value without a later setValue.
    struct Numbered : FormatCodecIntProperty {
        Numbered(int id, int value) : FormatCodecIntProperty(value, value, value) { m_id = id; }
    };
    // Returning by value slices Numbered to its base; id and value survive because both are stored
    // in the base part.
    return Numbered(id, value);
}

int valueOf(FormatCodecPropertyInterface* p)
{
    // dynamic_cast of a null pointer gives null, so -1 stands for an empty slot as well as for a
    // property of another type. Test members therefore use values of 0 and up.
    auto* number = dynamic_cast<FormatCodecIntProperty*>(p);
    return number ? number->getValue() : -1;
}

}  // namespace

TEST(FormatCodecInclusivePropertySet, StoresClonesInSlots)
{
    CodecSet set(3);
    EXPECT_EQ(set.getNumProperties(), 3);
    EXPECT_EQ(set.getDataType(), FormatCodecPropertyInterface::kInclusiveSetData);
    EXPECT_EQ(set.getProperty(1), nullptr) << "a slot never filled";

    const FormatCodecIntProperty given = member(20, 1);
    set.setProperty(1, given);
    EXPECT_NE(set.getProperty(1), &given) << "the set keeps a clone";
    EXPECT_EQ(valueOf(set.getProperty(1)), 1);
    set.setProperty(1, member(20, 2));
    EXPECT_EQ(valueOf(set.getProperty(1)), 2);
    // Index 3 equals the count and is already out of range. setProperty ignores it, as it does -1;
    // only append makes the set longer.
    set.setProperty(3, member(20, 3));
    set.setProperty(-1, member(20, 3));
    EXPECT_EQ(set.getNumProperties(), 3);
    EXPECT_EQ(set.getProperty(3), nullptr);
    EXPECT_EQ(set.getProperty(-1), nullptr);

    set.append(member(20, 4));
    EXPECT_EQ(set.getNumProperties(), 4);
    // Slots 0 and 2 are still empty, but append does not fill gaps in a set: it goes behind the
    // last slot, and the storage grows from 3 to 3 + 10 = 13.
    EXPECT_EQ(set.capacity(), 13u) << "a full set grows by ten slots";
    EXPECT_EQ(valueOf(set.getProperty(3)), 4);
}

TEST(FormatCodecInclusivePropertySet, AppendKeepsMembersSetPastTheCount)
{
    CodecSet set;
    set.append(member(20, 1));
    ASSERT_EQ(set.capacity(), 10u);
    set.setProperty(1, member(20, 2));  // allocated but not counted
    EXPECT_EQ(set.getNumProperties(), 1);
    // The count is 1, yet slot 1 is occupied. Appending at the count would destroy that member, so
    // the new one goes to slot 2 and the count jumps to 3.
    set.append(member(20, 3));
    EXPECT_EQ(set.getNumProperties(), 3);
    EXPECT_EQ(valueOf(set.getProperty(1)), 2);
    EXPECT_EQ(valueOf(set.getProperty(2)), 3);
}

TEST(FormatCodecInclusivePropertySet, CopiesAreDeepAndListTheSameMembers)
{
    auto original = std::make_unique<CodecSet>(3);
    original->setProperty(1, member(20, 1));
    original->setProperty(2, member(20, 2));

    std::unique_ptr<FormatCodecPropertyInterface> clone(original->clone());
    CodecSet assigned;
    // The target already holds a member, so assignment has to replace its contents rather than add
    // to them.
    assigned.append(member(20, 9));
    assigned = *original;

    dynamic_cast<FormatCodecIntProperty*>(original->getProperty(1))->setValue(1);
    // Replacing a member and then destroying the source would leave copies that shared its
    // pointers with wrong or dangling ones.
    original->setProperty(2, member(20, 7));
    original.reset();

    // The cast gives both elements the type CodecSet*, which the braced list needs for its type to
    // be deduced.
    for (auto* set : {static_cast<CodecSet*>(clone.get()), &assigned}) {
        EXPECT_EQ(set->getNumProperties(), 3) << "a gap does not hide the members after it";
        EXPECT_EQ(set->getProperty(0), nullptr);
        EXPECT_EQ(valueOf(set->getProperty(1)), 1);
        EXPECT_EQ(valueOf(set->getProperty(2)), 2);
        set->append(member(20, 5));
        EXPECT_EQ(valueOf(set->getProperty(3)), 5);
    }
}

TEST(FormatCodecExclusivePropertySet, CopiesKeepTheSelection)
{
    CodecChoice choice;
    EXPECT_EQ(choice.getDataType(), FormatCodecPropertyInterface::kExclusiveSetData);
    choice.append(member(20, 1));
    choice.append(member(20, 2));
    EXPECT_EQ(choice.getSelection(), 0);
    // Moves the selection away from the default of 0, so the copy must carry the two separately.
    choice.setSelection(1);
    std::unique_ptr<FormatCodecPropertyInterface> clone(choice.clone());
    auto& copy = dynamic_cast<CodecChoice&>(*clone);
    EXPECT_EQ(copy.getSelection(), 1);
    EXPECT_EQ(copy.getDefaultSelection(), 0);
    EXPECT_EQ(valueOf(copy.getProperty(copy.getSelection())), 2);
}

TEST(FormatCodecPropertySetIterator, AppendFillsEmptySlotsBeforeGrowing)
{
    FormatCodecPropertySetIterator list(3);
    for (int i = 0; i < 3; ++i) {
        list.append(member(20, i));
        EXPECT_EQ(list.numProperties(), 3);
        // Replacing a filled slot must not make it look free: the next append still has to go to
        // slot i + 1.
        list.setProperty(i, member(20, 10 + i));  // in range: replaced
    }
    list.append(member(20, 3));
    EXPECT_EQ(list.numProperties(), 4);
    list.setProperty(4, member(20, 99));  // out of range: ignored
    EXPECT_EQ(list.numProperties(), 4);

    int expected[] = {10, 11, 12, 3};
    int i = 0;
    for (list.start(); !list.endOfList(); list.step())
        EXPECT_EQ(valueOf(list.current()), expected[i++]);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(list.current(), nullptr);
    EXPECT_EQ(list.step(), 4) << "step stops at the end";
}

TEST(FormatCodecPropertySetIterator, AppendAfterTheLastFilledSlot)
{
    FormatCodecPropertySetIterator list(4);
    list.setProperty(1, member(20, 1));
    list.append(member(20, 2));  // slot 0 is empty: it comes first
    list.append(member(20, 3));  // then the slot after the highest filled one
    list.append(member(20, 4));
    EXPECT_EQ(list.numProperties(), 4);
    // The slots go from {empty, 1, empty, empty} to {2, 1, empty, empty}, then {2, 1, 3, empty}
    // and {2, 1, 3, 4}; the count stays 4 throughout.
    int expected[] = {2, 1, 3, 4};
    list.start();
    for (int value : expected) {
        EXPECT_EQ(valueOf(list.current()), value);
        list.step();
    }
}

TEST(FormatCodecPropertySetIterator, FindsTheFirstPropertyOfAnId)
{
    FormatCodecPropertySetIterator list(1);  // an empty slot to skip
    // Two members share id 7; the search runs in list order, so the one with value 1 is found.
    list.append(member(7, 1));
    list.append(member(7, 2));
    list.append(member(3, 3));
    EXPECT_EQ(valueOf(list.getPropertyById(7)), 1);
    EXPECT_EQ(valueOf(list.getPropertyById(3)), 3);
    EXPECT_EQ(list.getPropertyById(4), nullptr);
}

TEST(FormatCodecPropertySetIterator, CopiesAreDeepAndStartOver)
{
    auto original = std::make_unique<FormatCodecPropertySetIterator>(2);
    original->setProperty(1, member(20, 1));
    // The last slot is taken, so this append adds slot 2 and raises the count to 3, although slot
    // 0 is empty.
    original->append(member(20, 2));
    original->step();
    original->step();

    FormatCodecPropertySetIterator copy(*original);
    FormatCodecPropertySetIterator assigned;
    assigned.append(member(20, 9));
    // Both the source and this target have moved their cursors; after the assignment the cursor
    // must be back at slot 0.
    assigned.step();
    assigned = *original;
    original.reset();

    for (auto* list : {&copy, &assigned}) {
        EXPECT_EQ(list->numProperties(), 3);
        EXPECT_FALSE(list->endOfList());
        EXPECT_EQ(list->current(), nullptr) << "an empty slot stays empty";
        list->step();
        EXPECT_EQ(valueOf(list->current()), 1);
        list->step();
        EXPECT_EQ(valueOf(list->current()), 2);
    }
}
