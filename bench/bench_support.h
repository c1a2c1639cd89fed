#pragma once
// What the benchmarks share: an imaging session over a paging volume in a folder of its
// own, and the counters of a run timed beside a plain copy of the same bytes.

#include "imaging/core/session/session.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

// The session and the folder go when it does.
class BenchSession {
public:
    BenchSession()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        const std::string volume = m_folder + "/TevImageBench";
        m_session = Pixa::createSession(
            Pixa::FileSpecifier(Pixa::AsciiStringBuffer(volume.c_str()), Pixa::FileSpecifier::kPath), 0);
    }
    ~BenchSession()
    {
        Pixa::destroySession();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    Pixa::PIXASession& session() { return *m_session; }

private:
    std::string m_folder;
    Pixa::PIXASession* m_session = nullptr;
};

// MB/s of ours and of the plain copy over all iterations, and "ratio", our time over the
// copy's.
inline void setCopyRatioCounters(benchmark::State& state, double bytesPerIteration, double oursSeconds,
                                 double plainSeconds)
{
    const double megabytes = bytesPerIteration * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = benchmark::Counter(oursSeconds > 0 ? megabytes / oursSeconds : 0);
    state.counters["plain_MB/s"] = benchmark::Counter(plainSeconds > 0 ? megabytes / plainSeconds : 0);
    state.counters["ratio"] = benchmark::Counter(plainSeconds > 0 ? oursSeconds / plainSeconds : 0);
}
