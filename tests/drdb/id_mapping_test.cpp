// Id mappings: pairs by key, 10 for a key assigned twice, changes in place, and a walk in
// the order of assignment that meets pairs assigned while it runs.
#include <gtest/gtest.h>

#include <functional>

#include "host/drdb/database.h"
#include "host/drdb/id_mapping.h"

namespace {

DrDbObjectId id(std::uint32_t serial) { return DrDbObjectId(serial); }

std::vector<std::uint32_t> walk(DrDbIdMapping& mapping, const std::function<void(const DrDbIdPair&)>& during = {})
{
    std::vector<std::uint32_t> keys;
    DrDbIdMappingIter it(mapping);
    for (it.start(); !it.done(); it.next()) {
        DrDbIdPair pair;
        EXPECT_TRUE(it.getMap(pair));
        keys.push_back(pair.key().serial());
        if (during)
            during(pair);
    }
    DrDbIdPair none;
    EXPECT_FALSE(it.getMap(none));
    return keys;
}

TEST(IdMapping, PairsByKeyInTheOrderAssigned)
{
    DrDbIdMapping mapping;
    DrDbDatabase* db = nullptr;
    EXPECT_EQ(mapping.destDb(db), Drft::eNoDatabase);
    EXPECT_EQ(mapping.deepCloneContext(), DrDb::kDcCopy);
    ASSERT_EQ(mapping.assign(DrDbIdPair(id(30), id(31), true, true, false)), Drft::eOk);
    ASSERT_EQ(mapping.assign(DrDbIdPair(id(10), id(11), false)), Drft::eOk);
    // A key assigned again: 10 and the first pair stays.
    EXPECT_EQ(mapping.assign(DrDbIdPair(id(30), id(99), false)), Drft::eAlreadyMapped);
    EXPECT_EQ(mapping.assign(DrDbIdPair(DrDbObjectId::kNull, id(1), false)), Drft::eNullObjectId);
    DrDbIdPair pair(id(30), DrDbObjectId::kNull, false);
    ASSERT_TRUE(mapping.compute(pair));
    EXPECT_EQ(pair.value(), id(31));
    EXPECT_TRUE(pair.isCloned() && pair.isPrimary() && !pair.isOwnerXlated());
    // A change keeps the pair's place.
    pair.setIsOwnerXlated(true);
    ASSERT_TRUE(mapping.change(pair));
    DrDbIdPair again(id(30), DrDbObjectId::kNull, false);
    mapping.compute(again);
    EXPECT_TRUE(again.isOwnerXlated());
    EXPECT_EQ(walk(mapping), (std::vector<std::uint32_t>{30, 10}));
    DrDbIdPair unknown(id(77), id(1), false);
    EXPECT_FALSE(mapping.compute(unknown));
    EXPECT_FALSE(mapping.change(unknown));
    EXPECT_EQ(unknown.value(), id(1));
}

TEST(IdMapping, AWalkMeetsPairsAssignedWhileItRunsAndPassesTakenOnesOver)
{
    DrDbIdMapping mapping;
    for (std::uint32_t k : {1u, 2u, 3u})
        mapping.assign(DrDbIdPair(id(k), id(k + 100), true));
    // Each pair of the first three assigns one more, as a reactor merging during the walk.
    const std::vector<std::uint32_t> keys = walk(mapping, [&](const DrDbIdPair& pair) {
        if (pair.key().serial() < 10)
            mapping.assign(DrDbIdPair(id(pair.key().serial() + 10), id(0), false, false, true));
    });
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{1, 2, 3, 11, 12, 13}));
    EXPECT_TRUE(mapping.del(id(2)));
    EXPECT_FALSE(mapping.del(id(2)));
    EXPECT_EQ(walk(mapping), (std::vector<std::uint32_t>{1, 3, 11, 12, 13}));
    EXPECT_EQ(mapping.numPairs(), 5);
    // A key taken out can be assigned again, at the end.
    EXPECT_EQ(mapping.assign(DrDbIdPair(id(2), id(5), false)), Drft::eOk);
    EXPECT_EQ(walk(mapping).back(), 2u);
}

}  // namespace
