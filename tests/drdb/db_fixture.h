#pragma once
// A drawing for each test, a violation handler that throws, and the census: a test that
// leaves an object open fails.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "host/drdb/database.h"
#include "host/testkit/hosttest.h"

namespace dbtest {

struct Violation : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void throwViolation(const char* what) { throw Violation(what); }

inline void expectNothingOpen()
{
    for (const hosttest::OpenObject& open : hosttest::openObjects())
        ADD_FAILURE() << "object " << open.serial << " left open (mode " << open.mode << ", "
                      << open.opens << " opens)";
}

class DbTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = drdbSetViolationHandler(throwViolation);
        hosttest::clearDatabaseFaults();
        db = std::make_unique<DrDbDatabase>();
        hosttest::recordDbEvents();
    }
    void TearDown() override
    {
        expectNothingOpen();
        hosttest::clearDatabaseFaults();
        db.reset();
        drdbSetViolationHandler(previous_);
    }

    // Opens an object the test expects to open.
    template <typename T = DrDbObject>
    T* open(DrDbObjectId id, DrDb::OpenMode mode, bool openErased = false)
    {
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, id, mode, openErased), Drft::eOk);
        return dynamic_cast<T*>(object);
    }

    std::unique_ptr<DrDbDatabase> db;

private:
    DrDbViolationHandler previous_ = nullptr;
};

}  // namespace dbtest
