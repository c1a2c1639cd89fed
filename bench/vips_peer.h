#pragma once
// The benchmarks that run libvips beside our code start it the same way: in this process,
// on one thread, with its operation cache off, since every operation runs once per
// iteration and the cache would answer the second.

#include "imaging/core/kernels/processor_features.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

inline int runBesideVips(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    Pixa::detectProcessorFeatures();
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return runBenchmarks(argc, argv, reporter);
}
