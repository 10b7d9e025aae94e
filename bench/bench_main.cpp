// main() of the benchmark programs: the registrations of the engine folders the program links
// (startup/registerfolders.h), then Google Benchmark.

#include <benchmark/benchmark.h>

#include "startup/registerfolders.h"

int main(int argc, char** argv) {
    RegisterLinkedFolders();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
