// main() of the engine's test programs: the engine's composition, the consistency checks on, then
// GoogleTest.

#include <gtest/gtest.h>

#include "platform/check.h"
#include "startup/registerengine.h"

int main(int argc, char** argv) {
    RegisterEngine();
    SetConsistencyChecks(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
