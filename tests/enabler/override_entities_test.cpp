// The entities that show a definition, counted through the definition reactors that tie
// them to it, with the layer lock of the ones counted.
#include <gtest/gtest.h>

#include "host/drdb/symbol_tables.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::EnablerTest;

PixaTest::SharedFixture g_image("enabler-override-entities", [](const std::string& folder) {
    return PixaTest::runCommand("/usr/bin/convert -size 8x6 xc:teal -depth 8 '" + folder + "/teal.tif'");
});

class Entities : public EnablerTest {
protected:
    DrDbObjectId lockedLayer()
    {
        DrDbLayerTable* layers = nullptr;
        EXPECT_EQ(db->getSymbolTable(layers, DrDb::kForWrite), Drft::eOk);
        auto* layer = new DrDbLayerTableRecord;
        EXPECT_EQ(layer->setName("Locked"), Drft::eOk);
        DrDbObjectId id;
        EXPECT_EQ(layers->add(id, layer), Drft::eOk);
        layer->setIsLocked(true);
        layer->close();
        layers->close();
        return id;
    }
};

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
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere);
    EXPECT_EQ(definition->entityCount(&locked), -1) << "a reactor that cannot be opened otherwise";
    hosttest::clearDatabaseFaults();
    definition->close();
}

}  // namespace
