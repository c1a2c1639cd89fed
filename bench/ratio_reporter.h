#pragma once
// The benchmarks that run beside a peer print the usual table and then a table of ratios;
// this reporter keeps the time of every run by name so that table can look them up. Under
// --benchmark_repetitions a plain name stands for its median, which follows the single runs.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimeKeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                for (const std::string& name : namesOf(run))
                    m_times[name] = run.GetAdjustedRealTime();
    }

protected:
    // The run's own name, and its plain name when it is a median.
    static std::vector<std::string> namesOf(const Run& run)
    {
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            return {run.benchmark_name(), run.run_name.str()};
        return {run.benchmark_name()};
    }

    // The adjusted real time of the named run; 0 when it did not run.
    double timeOf(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_times;
};

// The same, and the "peak MB" counter of every run that has one.
class PeakKeepingReporter : public TimeKeepingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        TimeKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (const auto found = run.counters.find("peak MB"); found != run.counters.end())
                for (const std::string& name : namesOf(run))
                    m_peaks[name] = found->second;
    }

protected:
    // The named run's peak; 0 when it has none.
    double peakOf(const std::string& name) const
    {
        const auto found = m_peaks.find(name);
        return found == m_peaks.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_peaks;
};

// Runs the benchmarks the command line selects through the reporter; prepare, when given,
// runs once after the arguments are read and before the first benchmark.
inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                         void (*prepare)() = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
