// main() of the benchmark programs: the engine's composition, then Google Benchmark.

#include <benchmark/benchmark.h>

#include "startup/registerengine.h"

int main(int argc, char** argv) {
    RegisterEngine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
