#pragma once
// Coordinate-wise comparisons of the host's points and vectors for the geometry tests.
#include <gtest/gtest.h>

#define EXPECT_PT3(p, ex, ey, ez, tol)   \
    do {                                 \
        EXPECT_NEAR((p).x, (ex), (tol)); \
        EXPECT_NEAR((p).y, (ey), (tol)); \
        EXPECT_NEAR((p).z, (ez), (tol)); \
    } while (0)
#define EXPECT_PT2(p, ex, ey, tol)       \
    do {                                 \
        EXPECT_NEAR((p).x, (ex), (tol)); \
        EXPECT_NEAR((p).y, (ey), (tol)); \
    } while (0)
