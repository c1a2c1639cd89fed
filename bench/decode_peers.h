#pragma once
// What the MrSID decoder benchmarks share with each other: a scratch folder that goes with
// the program, the peak resident memory one decode adds (measured in a child of the still
// small program), OpenJPEG decoding the same areas as the peer, the timed loop and the
// closing table of ratios.

#include "bench/picture_file.h"
#include "bench/ratio_reporter.h"

#include <openjpeg.h>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>


class BenchFolder {
public:
    BenchFolder() = default;
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    ~BenchFolder()
    {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    // A new folder under the temporary one; false when it cannot be made.
    bool create()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return false;
        m_folder = pattern;
        return true;
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }

private:
    std::string m_folder;
};

inline std::uintmax_t fileSizeOf(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Resident kilobytes from /proc/self/status: VmRSS now or VmHWM, the peak.
inline long residentKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(key));
    return 0;
}

// Runs the work in a child and waits for it: true when it answered true.
template <typename Work>
bool inChild(Work work)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        bool done = false;
        try {
            done = work();
        } catch (...) {
        }
        std::fflush(stdout);
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the process has read so far through read() and its kin, from /proc/self/io: the
// bytes (rchar) and the calls (syscr).
struct ReadCount {
    uint64_t bytes = 0;
    uint64_t calls = 0;
};

inline ReadCount readSoFar()
{
    std::ifstream io("/proc/self/io");
    ReadCount count;
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            count.bytes = value;
        else if (key == "syscr:")
            count.calls = value;
    }
    return count;
}

// What one decode costs beside its time: the peak resident memory it adds, in MB, and what
// it reads (each call that reads /proc counted with it: a call and a few hundred bytes).
struct DecodeCost {
    double megabytes = 0;
    ReadCount read;
};

// The cost of one decode on a fresh heap in a child, so that memory a decode before it
// kept cannot hide it; a peak of 0 when the decode fails.
template <typename Decode>
DecodeCost costOf(Decode decode)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentKb("VmRSS:");
        DecodeCost cost;
        cost.megabytes = -1;
        try {
            const ReadCount start = readSoFar();
            if (decode()) {
                const ReadCount end = readSoFar();
                cost.read = {end.bytes - start.bytes, end.calls - start.calls};
                cost.megabytes = double(residentKb("VmHWM:") - before) / 1024;
            }
        } catch (...) {
        }
        const bool written = ::write(channel[1], &cost, sizeof cost) == sizeof cost;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    DecodeCost cost;
    if (child < 0 || ::read(channel[0], &cost, sizeof cost) != sizeof cost)
        cost = {};
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return cost;
}

// The peak resident memory one decode adds, in MB; 0 when the decode fails.
template <typename Decode>
double peakOf(Decode decode)
{
    return costOf(decode).megabytes;
}

// The areas both decoders are timed on: a level, and a window in the middle or the whole
// image at that level.
struct DecodeArea {
    int32_t level;
    bool window;
};

constexpr int32_t kDecodeSide = 4096;
constexpr int32_t kDecodeWindow = 512;
constexpr int32_t kDecodeWindowAt = (kDecodeSide - kDecodeWindow) / 2;
// The whole image, the window and the whole image two levels down.
constexpr DecodeArea kDecodeAreas[] = {{0, false}, {0, true}, {2, false}};

// The command that writes the decoders' picture as an 8-bit PPM of kDecodeSide squared:
// ImageMagick's plasma:fractal, seed 7, or the picture VEXI_BENCH_PICTURE names, scaled.
inline std::string decodePictureCommand(const std::string& ppm)
{
    const std::string side = std::to_string(kDecodeSide);
    if (const PictureFile* picture = PictureFile::given())
        return "/usr/bin/convert '" + picture->path() + "' -resize " + side + "x" + side +
               "! -type TrueColor -depth 8 ppm:" + ppm;
    return "/usr/bin/convert -seed 7 -size " + side + "x" + side + " plasma:fractal -depth 8 ppm:" + ppm;
}

inline int64_t pixelsOf(DecodeArea area)
{
    const int64_t side = area.window ? kDecodeWindow : kDecodeSide >> area.level;
    return side * side;
}

// The run's name as the library gives it: the benchmark's, then its arguments.
inline std::string runName(const char* name, DecodeArea area)
{
    return std::string(name) + "/" + std::to_string(area.level) + (area.window ? "/1" : "/0");
}

// The area of the JPEG 2000 file through libopenjp2, in the calling thread (a pool of one
// would decode in a worker of its own): the reduction, and a decode area in
// full-resolution coordinates for the window. A check, when given, looks at the decoded
// image of the right size and decides.
inline bool decodeOpenJpegArea(const std::string& path, DecodeArea area,
                               const std::function<bool(const opj_image_t&)>& check = {})
{
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_reduce = OPJ_UINT32(area.level);
    opj_image_t* image = nullptr;
    bool decoded = stream && codec && opj_setup_decoder(codec, &parameters) && opj_codec_set_threads(codec, 0) &&
                   opj_read_header(stream, codec, &image);
    if (decoded && area.window)
        decoded = opj_set_decode_area(codec, image, kDecodeWindowAt, kDecodeWindowAt, kDecodeWindowAt + kDecodeWindow,
                                      kDecodeWindowAt + kDecodeWindow);
    decoded = decoded && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    if (decoded) {
        benchmark::DoNotOptimize(image->comps[0].data);
        decoded = image->numcomps == 3 && int64_t(image->comps[0].w) * image->comps[0].h == pixelsOf(area) &&
                  (!check || check(*image));
    }
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return decoded;
}

inline std::map<std::string, double>& decodePeaks()
{
    static std::map<std::string, double> byRun;
    return byRun;
}

// Times the decode of the state's area (arguments: level, window) and reports Mpx/s and
// the peak measured beforehand under the run's name.
inline void timeDecodes(benchmark::State& state, bool ready, const char* name, bool (*decode)(DecodeArea))
{
    if (!ready) {
        state.SkipWithError("the files were not made");
        return;
    }
    const DecodeArea area{int32_t(state.range(0)), state.range(1) != 0};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!decode(area)) {
            state.SkipWithError("the decode did not give the area");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["Mpx/s"] = seconds > 0 ? double(pixelsOf(area)) * double(state.iterations()) / 1e6 / seconds : 0;
    state.counters["peak_RSS_MB"] = decodePeaks()[runName(name, area)];
}

// The usual table, then ours over the peer's clock time, processor time (the steadier
// figure on a loaded machine) and peak for every area.
class DecodeRatioReporter : public TimeKeepingReporter {
public:
    DecodeRatioReporter(const char* ours, const char* peer, const char* title)
        : m_ours(ours), m_peer(peer), m_title(title)
    {
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-26s %s\n", "area (level/window)", m_title);
        for (const DecodeArea area : kDecodeAreas) {
            const std::string ours = runName(m_ours, area);
            const std::string peer = runName(m_peer, area);
            const double oursTime = timeOf(ours);
            const double peerTime = timeOf(peer);
            const double peerCpu = cpuTimeOf(peer);
            const double peerPeak = decodePeaks()[peer];
            if (oursTime > 0 && peerTime > 0)
                std::printf("%-26s %.2f, cpu %.2f, %s\n", ours.substr(std::string(m_ours).size() + 1).c_str(),
                            oursTime / peerTime, peerCpu > 0 ? cpuTimeOf(ours) / peerCpu : 0.0,
                            peerPeak > 0 ? std::to_string(decodePeaks()[ours] / peerPeak).c_str() : "-");
        }
    }

private:
    const char* m_ours;
    const char* m_peer;
    const char* m_title;
};
