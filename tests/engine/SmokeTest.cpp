/*
 * Constructs the shared test rig and reads one preset variable back.
 */
#include <gtest/gtest.h>
#include "fakes/Fakes.h"
TEST(Smoke, Builds) { qelvo::test::Rig rig; EXPECT_EQ(rig.Var("AUTHOR"), "Pelorin"); }
