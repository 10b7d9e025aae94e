// Every fuzz target's initialiser: the engine's composition before the first input. libFuzzer calls
// it before its first run; the replay driver (replay_main.cpp) calls it the same way.

#include "startup/registerengine.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    RegisterEngine();
    return 0;
}
