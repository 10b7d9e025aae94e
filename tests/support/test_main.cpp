// main() of the engine's test programs: the registrations of the engine folders the program links
// (startup/registerfolders.h; RegisterEngine() for a program that links the whole engine), the
// consistency checks on, then GoogleTest.

#include <gtest/gtest.h>

#include "platform/check.h"
#include "startup/registerfolders.h"

int main(int argc, char** argv) {
    RegisterLinkedFolders();
    SetConsistencyChecks(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
