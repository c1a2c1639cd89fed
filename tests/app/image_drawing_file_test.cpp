// A drawing with an image attached as the host attaches one (definition in the image
// dictionary, entity, definition reactor) over a TIFF made by convert: saved, reopened, its
// image loaded again from the name kept, and saved byte for byte the same.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/app/image_attach.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "tests/support/fixture_files.h"

namespace {

std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageDrawingFile, DefinitionAndEntityReopenLoadedAndSaveTheSameBytes)
{
    PixaTest::TemporaryFolder folder;
    const std::string tiff = folder.file("site.tif");
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x24 gradient:red-blue -type TrueColor -depth 8 '" +
                                     tiff + "'"));
    DrDbDatabase db;
    DrDbObjectId entityId;
    ASSERT_EQ(attachImage(&db, tiff, 5, 6, 2, 0, &entityId), "");
    const std::string first = folder.file("a.pld"), second = folder.file("b.pld");
    ASSERT_EQ(drdbSaveDrawing(&db, first.c_str()), Drft::eOk);

    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(read, first.c_str()), Drft::eOk);
    std::unique_ptr<DrDbDatabase> reopened(read);
    DrDbObjectId readEntityId;
    ASSERT_EQ(reopened->getDrDbObjectId(readEntityId, false, entityId.handle()), Drft::eOk);
    DrDbObject* object = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(object, readEntityId, DrDb::kForRead), Drft::eOk);
    auto* entity = dynamic_cast<DrDbRasterImage*>(object);
    ASSERT_NE(entity, nullptr);
    const DrDbObjectId definitionId = entity->imageDefId();
    const DrDbObjectId reactorId = entity->reactorId();
    entity->close();

    // The definition is the image dictionary's, loaded from the file, with the entity's
    // reactor on it.
    DrDbObject* dictionary = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(dictionary, DrDbRasterImageDef::imageDictionary(reopened.get()), DrDb::kForRead),
              Drft::eOk);
    EXPECT_TRUE(static_cast<DrDbDictionary*>(dictionary)->has(definitionId));
    dictionary->close();
    const std::string saved = bytesOf(first);
    ASSERT_EQ(drdbOpenDrDbObject(object, definitionId, DrDb::kForWrite), Drft::eOk);
    auto* definition = dynamic_cast<DrDbRasterImageDef*>(object);
    ASSERT_NE(definition, nullptr);
    EXPECT_STREQ(definition->sourceFileName(), tiff.c_str());
    // The host loads the image when it is asked for, from the name the file kept.
    EXPECT_FALSE(definition->isLoaded());
    EXPECT_EQ(definition->load(), Drft::eOk);
    EXPECT_TRUE(definition->isLoaded());
    EXPECT_EQ(definition->size().x, 40);
    EXPECT_EQ(definition->size().y, 24);
    bool listens = false;
    for (void* entry : *definition->reactors())
        listens = listens || drdbPersistentReactorObjectId(entry) == reactorId;
    EXPECT_TRUE(listens);
    definition->close();

    ASSERT_EQ(drdbSaveDrawing(reopened.get(), second.c_str()), Drft::eOk);
    EXPECT_EQ(bytesOf(second), saved);
}

}  // namespace
