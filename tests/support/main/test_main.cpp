// The main of every test program: runs the tests, or with --make-fixtures makes the
// area's shared fixtures and nothing else (the area's fixture step).

#include "test_paths.h"
#include "tests/support/shared_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    PixaTest::setSharedFixtureRoot(VEXI_BUILD_DIR "/test-fixtures/" VEXI_TEST_AREA);
    if (argc == 2 && std::strcmp(argv[1], "--make-fixtures") == 0)
        return PixaTest::SharedFixture::makeAll() ? 0 : 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
