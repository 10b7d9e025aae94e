// Every fuzz target's initialiser: the registrations of the engine folders the target links
// (startup/registerfolders.h) before the first input. libFuzzer calls it before its first run; the
// replay driver (replay_main.cpp) calls it the same way.

#include "startup/registerfolders.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    RegisterLinkedFolders();
    return 0;
}
