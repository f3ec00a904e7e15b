/*
 * Shows that code using the random source builds, links and runs.
 */
#include <gtest/gtest.h>
#include "common/random.h"
TEST(Smoke, Builds) { kelm::RandomSource r(42); EXPECT_EQ(r.next(), 1546998764402558742ULL); }
