// The benchmark program's start: runs the benchmarks asked for, then ends at once. The App
// benchmarks leave their engines' threads and the App's detached workers running, which must
// not meet the static destructors.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}
