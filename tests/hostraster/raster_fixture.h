#pragma once
// A working drawing for each test, a violation handler that throws, and the census: a test
// that leaves an object open, an implementation or an engine image alive fails.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/drdb/database.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "host/qr80/qr80.h"
#include "host/testkit/hosttest.h"

namespace rastertest {

struct Violation : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void throwViolation(const char* what) { throw Violation(what); }

// The image's pixels as red, green, blue, alpha bytes, through its colour space.
inline std::vector<std::uint8_t> rgbaOf(const QrImg& image)
{
    std::vector<std::uint8_t> out;
    const QrSize size = image.size();
    const CsSpace space = image.colorSpace();
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* row = image.row(y);
        if (!row)
            return {};
        for (std::int32_t x = 0; x < size.width; ++x) {
            CsRgb8 c;
            switch (image.pixTyp()) {
            case qrPixTyp1: c = space.entry((row[x >> 3] >> (7 - (x & 7))) & 1); break;
            case qrPixTyp8: c = space.colourOf(row[x]); break;
            default: c = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]}; break;
            }
            out.insert(out.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return out;
}

class RasterTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = drdbSetViolationHandler(throwViolation);
        db = std::make_unique<DrDbDatabase>();
        hosttest::servicesAnswers().workingDatabase = db.get();
        hosttest::clearCreatorEvents();
    }
    void TearDown() override
    {
        for (const hosttest::OpenObject& open : hosttest::openObjects())
            ADD_FAILURE() << "object " << open.serial << " left open (mode " << open.mode << ")";
        db.reset();
        hosttest::resetServicesAnswers();
        EXPECT_EQ(hosttest::liveImageImplementations(), 0) << "implementations left alive";
        EXPECT_EQ(hosttest::liveEngineImages(), 0) << "engine images left alive";
        drdbSetViolationHandler(previous_);
    }

    // A new definition of the drawing, added to the image dictionary under the name;
    // closed.
    DrDbObjectId addDefinition(const std::string& name, const std::string& file = "", DrDbDatabase* into = nullptr)
    {
        DrDbObjectId dictionaryId, id;
        EXPECT_EQ(DrDbRasterImageDef::createImageDictionary(into ? into : db.get(), dictionaryId), Drft::eOk);
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, dictionaryId, DrDb::kForWrite), Drft::eOk);
        auto* dictionary = static_cast<DrDbDictionary*>(object);
        auto* definition = new DrDbRasterImageDef;
        EXPECT_EQ(dictionary->setAt(name.c_str(), definition, id), Drft::eOk);
        if (!file.empty()) {
            EXPECT_EQ(definition->setSourceFileName(file.c_str()), Drft::eOk);
        }
        definition->close();
        dictionary->close();
        return id;
    }

    template <typename T>
    T* open(DrDbObjectId id, DrDb::OpenMode mode)
    {
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, id, mode), Drft::eOk);
        return dynamic_cast<T*>(object);
    }

    // An image entity showing the definition, tied to it by a definition reactor as the
    // host ties them, on the layer unless it is null; closed.
    DrDbObjectId addEntity(DrDbObjectId definitionId, DrDbObjectId layer = {}, DrDbObjectId* reactorOut = nullptr)
    {
        auto* entity = new DrDbRasterImage;
        DrDbObjectId entityId, reactorId;
        EXPECT_EQ(db->addDrDbObject(entityId, entity), Drft::eOk);
        EXPECT_EQ(entity->setImageDefId(definitionId), Drft::eOk);
        if (!layer.isNull()) {
            EXPECT_EQ(entity->setLayer(layer), Drft::eOk);
        }
        DrDbRasterImageDefReactor* reactor = RasterImageDefImp::getCreateReactor()->createReactor();
        EXPECT_EQ(db->addDrDbObject(reactorId, reactor), Drft::eOk);
        reactor->setOwnerId(entityId);
        reactor->close();
        entity->setReactorId(reactorId);
        entity->close();
        auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
        definition->addPersistentReactor(reactorId);
        definition->close();
        if (reactorOut)
            *reactorOut = reactorId;
        return entityId;
    }

    std::unique_ptr<DrDbDatabase> db;

private:
    DrDbViolationHandler previous_ = nullptr;
};

}  // namespace rastertest
