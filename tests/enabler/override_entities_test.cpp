// The entities that show a definition, counted through the definition reactors that tie
// them to it, with the layer lock of the ones counted.
#include <gtest/gtest.h>

#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::EnablerTest;

PixaTest::SharedFixture g_image("enabler-override-entities", [](const std::string& folder) {
    return PixaTest::runCommand("/usr/bin/convert -size 8x6 xc:teal -depth 8 '" + folder + "/teal.tif'");
});

using Entities = EnablerTest;

TEST_F(Entities, CountedThroughTheirReactorsWithTheLockedLayerFlag)
{
    const DrDbObjectId id = addDefinition("teal", g_image.file("teal.tif"));
    addEntity(id);
    DrDbObjectId erasedReactor;
    addEntity(id, {}, &erasedReactor);
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    int locked = 7;
    EXPECT_EQ(definition->entityCount(&locked), 2);
    EXPECT_EQ(locked, 0);
    definition->close();

    addEntity(id, lockedLayer());
    auto* reactor = open<DrDbObject>(erasedReactor, DrDb::kForWrite);
    reactor->erase();
    reactor->close();
    definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    EXPECT_EQ(definition->entityCount(&locked), 2) << "an erased reactor is passed over";
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(definition->entityCount(nullptr), 2);
    // A reactor gone (81) is passed over like an erased one: the first entity is not counted.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eObjectGone);
    EXPECT_EQ(definition->entityCount(&locked), 1);
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere);
    EXPECT_EQ(definition->entityCount(&locked), -1) << "a reactor that cannot be opened otherwise";
    hosttest::clearDatabaseFaults();
    definition->close();
}

}  // namespace
