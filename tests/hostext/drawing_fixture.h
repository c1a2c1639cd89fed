#pragma once
// A working drawing for a test, a violation handler that fails the test, and the census at
// the end: a test that leaves an object open fails. Objects are added closed.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "host/testkit/hosttest.h"
#include "tests/support/drawing_tables.h"

namespace hostexttest {

struct Violation : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void throwViolation(const char* what) { throw Violation(what); }

class TestDrawing {
public:
    TestDrawing() : m_previous(drdbSetViolationHandler(throwViolation))
    {
        db = std::make_unique<DrDbDatabase>();
        hosttest::servicesAnswers().workingDatabase = db.get();
    }
    ~TestDrawing()
    {
        for (const hosttest::OpenObject& open : hosttest::openObjects())
            ADD_FAILURE() << "object " << open.serial << " left open (mode " << open.mode << ")";
        db.reset();
        hosttest::resetServicesAnswers();
        drdbSetViolationHandler(m_previous);
    }
    TestDrawing(const TestDrawing&) = delete;
    TestDrawing& operator=(const TestDrawing&) = delete;

    // The entity appended to model space, closed.
    DrDbObjectId append(DrDbEntity* entity)
    {
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, testdrawing::block(*db, "*Model_Space"), DrDb::kForWrite), Drft::eOk);
        DrDbObjectId id;
        EXPECT_EQ(static_cast<DrDbBlockTableRecord*>(object)->appendDrDbEntity(id, entity), Drft::eOk);
        entity->close();
        object->close();
        return id;
    }
    // The object added to the drawing without an owner, closed.
    DrDbObjectId add(DrDbObject* object)
    {
        DrDbObjectId id;
        EXPECT_EQ(db->addDrDbObject(id, object), Drft::eOk);
        object->close();
        return id;
    }
    // Opens the object, has change work on it and closes it again.
    template <typename T = DrDbObject, typename Change>
    void with(DrDbObjectId id, DrDb::OpenMode mode, Change change, bool openErased = false)
    {
        DrDbObject* object = nullptr;
        ASSERT_EQ(drdbOpenDrDbObject(object, id, mode, openErased), Drft::eOk);
        change(dynamic_cast<T*>(object));
        object->close();
    }
    void erase(DrDbObjectId id, bool erasing = true)
    {
        with(id, DrDb::kForWrite, [&](DrDbObject* object) { EXPECT_EQ(object->erase(erasing), Drft::eOk); }, true);
    }

    std::unique_ptr<DrDbDatabase> db;

private:
    DrDbViolationHandler m_previous;
};

}  // namespace hostexttest
