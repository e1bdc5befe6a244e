// The main of the benchmarks that sound: SDL's disk driver into /dev/null,
// which calls back at a real device's pace with no device at all.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int RunWithDiskAudio(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
