#pragma once
// The benchmarks that run beside a peer print the usual table and then a table of ratios;
// this reporter keeps the time of every run by name so that table can look them up. Under
// --benchmark_repetitions a plain name stands for its median, which follows the single runs.
// A run whose output failed its check has no time, and fails the program.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

// FNV-1a over 64-bit words, then the bytes left: quick enough to check every decode. A
// hash given goes on over more bytes.
inline uint64_t decodedChecksum(const uint8_t* data, size_t size, uint64_t hash = 14695981039346656037ull)
{
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, data + at, 8);
        hash = (hash ^ word) * 1099511628211ull;
    }
    for (; at < size; ++at)
        hash = (hash ^ data[at]) * 1099511628211ull;
    return hash;
}

class TimeKeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            m_failed = m_failed || run.error_occurred;
            if (!run.error_occurred)
                for (const std::string& name : namesOf(run)) {
                    m_times[name] = run.GetAdjustedRealTime();
                    m_cpuTimes[name] = run.GetAdjustedCPUTime();
                }
        }
    }

    bool anyFailed() const { return m_failed; }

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
    // The same with the processor time the run measured; 0 when it did not run.
    double cpuTimeOf(const std::string& name) const
    {
        const auto found = m_cpuTimes.find(name);
        return found == m_cpuTimes.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpuTimes;
    bool m_failed = false;
};

// The same, and the "peak MB" and "cpu ms" counters of every run that has them (a child
// process's peak and processor time).
class PeakKeepingReporter : public TimeKeepingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        TimeKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (auto [counter, kept] : {std::pair{"peak MB", &m_peaks}, {"cpu ms", &m_childCpu}})
                if (const auto found = run.counters.find(counter); found != run.counters.end())
                    for (const std::string& name : namesOf(run))
                        (*kept)[name] = found->second;
    }

protected:
    // The named run's peak; 0 when it has none.
    double peakOf(const std::string& name) const { return keptOf(m_peaks, name); }
    // The named run's "cpu ms"; 0 when it has none.
    double childCpuOf(const std::string& name) const { return keptOf(m_childCpu, name); }

private:
    static double keptOf(const std::map<std::string, double>& kept, const std::string& name)
    {
        const auto found = kept.find(name);
        return found == kept.end() ? 0 : found->second;
    }

    std::map<std::string, double> m_peaks;
    std::map<std::string, double> m_childCpu;
};

// A running checksum of bytes, four words at a time: about what summing the pixels costs
// a peer, and it changes with any byte. Start from 0; the sum of the same bytes in the same
// pieces is the same.
inline uint32_t checksumOf(uint32_t sum, const void* data, size_t bytes)
{
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {sum, sum + 1, sum + 2, sum + 3};
    const auto* p = static_cast<const unsigned char*>(data);
    for (; bytes >= 32; bytes -= 32, p += 32)
        for (int i = 0; i < 4; ++i) {
            uint64_t word;
            std::memcpy(&word, p + 8 * i, 8);
            lane[i] = (lane[i] ^ word) * kOdd;
        }
    for (; bytes > 0; --bytes)
        lane[0] = (lane[0] ^ *p++) * kOdd;
    const uint64_t folded = ((lane[0] * kOdd ^ lane[1]) * kOdd ^ lane[2]) * kOdd ^ lane[3];
    return uint32_t(folded ^ folded >> 32);
}

// Runs the benchmarks the command line selects through the reporter; prepare, when given,
// runs once after the arguments are read and before the first benchmark. Answers the
// program's exit status: 1 when a run failed.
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
    const auto* keeping = dynamic_cast<const TimeKeepingReporter*>(&reporter);
    return keeping && keeping->anyFailed() ? 1 : 0;
}
