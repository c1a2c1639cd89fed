// Pixel kernels beside the C library's memcpy and memset moving the same bytes, on rows
// of 8192 pixels: copy, fill, keyed copy and blend per pixel width, one-bit copies at
// unaligned offsets on sparse and dense rows, and the 8-bit row shear. Each kernel is
// followed by its peer, and a table of time ratios (kernel / peer) closes the run.
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/kernels/processor_features.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kPixels = 8192;
using PixelType = DataModelAttributes::PixelType;

PixelType typeOfBits(int bits)
{
    switch (bits) {
    case 1:
        return DataModelAttributes::kOneBit;
    case 8:
        return DataModelAttributes::kEightBit;
    case 16:
        return DataModelAttributes::kSixteenBit;
    case 32:
        return DataModelAttributes::kThirtyTwoBit;
    default:
        return DataModelAttributes::kSixtyFourBit;
    }
}

size_t rowBytes(int bits)
{
    return size_t(kPixels) * bits / 8;
}

// Random rows; every other pixel of a keyed row (about) equals the key 0, and a sparse
// one-bit row has a handful of long runs.
std::vector<uint64_t> makeRow(int bits, bool keyed, bool sparse = false)
{
    std::vector<uint64_t> words(rowBytes(bits) / 8 + 2);
    std::mt19937_64 random(bits);
    for (uint64_t& w : words)
        w = random();
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    if (keyed)
        for (size_t p = 0; p < rowBytes(bits) / (bits / 8); p += 2 + random() % 2)
            std::memset(bytes + p * bits / 8, 0, size_t(bits / 8));
    if (sparse)
        for (size_t i = 0; i < words.size() * 8; ++i)
            bytes[i] = (i / 128) % 2 ? 0xFF : 0x00;
    return words;
}

void setBytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Fails the run unless the row's first bytes are the expected ones.
void checkRow(benchmark::State& state, const void* row, const void* expected, size_t bytes)
{
    if (std::memcmp(row, expected, bytes) != 0)
        state.SkipWithError("the row differs from a plain loop's");
}

// The row a byte-wise loop makes: every pixel of the given width the value's low bytes.
std::vector<uint8_t> filledRow(int bits, uint64_t value)
{
    std::vector<uint8_t> row(rowBytes(bits));
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uint8_t(value >> (8 * (i % size_t(bits / 8))));
    return row;
}

struct VectorFlag {
    explicit VectorFlag(bool on) : saved(g_processorFeatures)
    {
        g_processorFeatures.sse2 = on ? kFeatureUsable : kFeatureUnusable;
        g_processorFeatures.mmx = g_processorFeatures.sse = g_processorFeatures.sse2;
    }
    ~VectorFlag() { g_processorFeatures = saved; }
    ProcessorFeatureFlags saved;
};

void Copy(benchmark::State& state)
{
    const int bits = int(state.range(0));
    auto source = makeRow(bits, false), destination = makeRow(bits, false);
    auto copier = PixelCopier::construct(typeOfBits(bits), false, nullptr);
    for (auto _ : state) {
        copier->copy(destination.data(), 0, source.data(), 0, kPixels);
        benchmark::DoNotOptimize(destination.data());
    }
    checkRow(state, destination.data(), source.data(), rowBytes(bits));
    setBytes(state, rowBytes(bits));
}

void Memcpy(benchmark::State& state)
{
    const int bits = int(state.range(0));
    auto source = makeRow(bits, false), destination = makeRow(bits, false);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), rowBytes(bits));
        benchmark::DoNotOptimize(destination.data());
    }
    checkRow(state, destination.data(), source.data(), rowBytes(bits));
    setBytes(state, rowBytes(bits));
}

void Fill(benchmark::State& state)
{
    const int bits = int(state.range(0));
    VectorFlag vector(state.range(1));
    auto destination = makeRow(bits, false);
    auto copier = PixelCopier::construct(typeOfBits(bits), false, nullptr);
    const ImagePixel value(typeOfBits(bits), 0x0123456789ABCDEFull);
    for (auto _ : state) {
        copier->fill(destination.data(), 0, value, kPixels);
        benchmark::DoNotOptimize(destination.data());
    }
    checkRow(state, destination.data(), filledRow(bits, 0x0123456789ABCDEFull).data(), rowBytes(bits));
    setBytes(state, rowBytes(bits));
}

void Memset(benchmark::State& state)
{
    const int bits = int(state.range(0));
    auto destination = makeRow(bits, false);
    for (auto _ : state) {
        std::memset(destination.data(), 0x5A, rowBytes(bits));
        benchmark::DoNotOptimize(destination.data());
    }
    checkRow(state, destination.data(), filledRow(bits, 0x5A5A5A5A5A5A5A5Aull).data(), rowBytes(bits));
    setBytes(state, rowBytes(bits));
}

void KeyedCopy(benchmark::State& state)
{
    const int bits = int(state.range(0));
    VectorFlag vector(state.range(1));
    auto source = makeRow(bits, true), destination = makeRow(bits, false);
    const ImagePixel key(typeOfBits(bits), 0);
    auto copier = PixelCopier::construct(typeOfBits(bits), true, &key);
    for (auto _ : state) {
        copier->copy(destination.data(), 0, source.data(), 0, kPixels);
        benchmark::DoNotOptimize(destination.data());
    }
    // The key's pixels leave the destination as it was.
    std::vector<uint8_t> expected(rowBytes(bits));
    const auto before = makeRow(bits, false);
    const size_t width = size_t(bits / 8);
    const uint8_t zero[8] = {};
    for (size_t p = 0; p < expected.size(); p += width) {
        const auto* from = reinterpret_cast<const uint8_t*>(source.data()) + p;
        std::memcpy(&expected[p], std::memcmp(from, zero, width) == 0 ? reinterpret_cast<const uint8_t*>(before.data()) + p : from, width);
    }
    checkRow(state, destination.data(), expected.data(), expected.size());
    setBytes(state, rowBytes(bits));
}

void Blend(benchmark::State& state)
{
    auto source = makeRow(32, false), destination = makeRow(32, false);
    auto blender = PixelCopier::createBlender(160, state.range(0), ImagePixel());
    for (auto _ : state) {
        blender->copy(destination.data(), 0, source.data(), 0, kPixels);
        benchmark::DoNotOptimize(destination.data());
    }
    // A blend at a level strictly between none and all moves every channel toward the
    // source, and never past it (but for the weights' rounding): a blender that did
    // nothing is caught, and one that went astray.
    const auto before = makeRow(32, false);
    const auto* from = reinterpret_cast<const uint8_t*>(source.data());
    const auto* was = reinterpret_cast<const uint8_t*>(before.data());
    const auto* now = reinterpret_cast<const uint8_t*>(destination.data());
    size_t moved = 0, past = 0;
    for (size_t i = 0; i < rowBytes(32); ++i) {
        if (i % 4 == 3)
            continue;
        moved += now[i] != was[i];
        past += now[i] + 2 < std::min(was[i], from[i]) || now[i] > std::max(was[i], from[i]) + 2;
    }
    if (past > 0 || moved < rowBytes(32) / 2)
        state.SkipWithError("the blend is no blend");
    setBytes(state, rowBytes(32));
}

// One-bit copy from source bit 3 to destination bit 5: every byte needs a shift.
void OneBitCopy(benchmark::State& state)
{
    const bool sparse = state.range(0);
    auto source = makeRow(8, false, sparse), destination = makeRow(8, false);
    auto copier = PixelCopier::construct(DataModelAttributes::kOneBit, state.range(1), nullptr);
    const int pixels = kPixels * 8 - 16;
    for (auto _ : state) {
        copier->copy(destination.data(), 5, source.data(), 3, pixels);
        benchmark::DoNotOptimize(destination.data());
    }
    // A transparent copy ORs the source in.
    const auto before = makeRow(8, false);
    const auto* from = reinterpret_cast<const uint8_t*>(source.data());
    const auto* was = reinterpret_cast<const uint8_t*>(before.data());
    const auto* to = reinterpret_cast<const uint8_t*>(destination.data());
    auto bit = [](const uint8_t* row, int i) { return row[i / 8] >> (7 - i % 8) & 1; };
    for (int i = 0; i < pixels; ++i)
        if (bit(to, i + 5) != (bit(from, i + 3) | (state.range(1) ? bit(was, i + 5) : 0))) {
            state.SkipWithError("the bits differ from a plain loop's");
            break;
        }
    setBytes(state, rowBytes(8));
}

void Shear(benchmark::State& state)
{
    VectorFlag vector(state.range(0));
    auto source = makeRow(8, false), destination = makeRow(8, false);
    unsigned char table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(v * 0.3);
    auto shearer = RowShearer::create(DataModelAttributes::kEightBit, kPixels, true);
    for (auto _ : state) {
        shearer->shearRow(destination.data(), source.data(), table);
        benchmark::DoNotOptimize(destination.data());
    }
    // The forms agree but at the last pixel.
    std::vector<uint8_t> expected(kPixels - 1);
    const auto* from = reinterpret_cast<const uint8_t*>(source.data());
    for (int i = 0; i + 1 < kPixels; ++i)
        expected[size_t(i)] = uint8_t(from[i] - table[from[i]] + table[from[i + 1]]);
    checkRow(state, destination.data(), expected.data(), expected.size());
    setBytes(state, rowBytes(8));
}

// Each kernel with the peer it is measured against; the ratio table pairs them by name.
struct Pair {
    const char* kernel;
    const char* peer;
};
const Pair kPairs[] = {
    {"Copy/8", "Memcpy/8"},       {"Copy/16", "Memcpy/16"},     {"Copy/32", "Memcpy/32"},
    {"Copy/64", "Memcpy/64"},     {"Fill/8/0", "Memset/8"},     {"Fill/8/1", "Memset/8"},
    {"Fill/16/0", "Memset/16"},   {"Fill/16/1", "Memset/16"},   {"Fill/32/0", "Memset/32"},
    {"Fill/32/1", "Memset/32"},   {"Fill/64/0", "Memset/64"},   {"Fill/64/1", "Memset/64"},
    {"KeyedCopy/8/0", "Memcpy/8"}, {"KeyedCopy/8/1", "Memcpy/8"}, {"KeyedCopy/16/0", "Memcpy/16"},
    {"KeyedCopy/16/1", "Memcpy/16"}, {"KeyedCopy/32/0", "Memcpy/32"},
    {"KeyedCopy/32/1", "Memcpy/32"}, {"KeyedCopy/64/0", "Memcpy/64"},
    {"KeyedCopy/64/1", "Memcpy/64"}, {"Blend/0", "Memcpy/32"},   {"Blend/1", "Memcpy/32"},
    {"OneBitCopy/0/0", "Memcpy/8"}, {"OneBitCopy/1/0", "Memcpy/8"},
    {"OneBitCopy/0/1", "Memcpy/8"}, {"OneBitCopy/1/1", "Memcpy/8"}, {"Shear/0", "Memcpy/8"},
    {"Shear/1", "Memcpy/8"},
};

BENCHMARK(Copy)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(Memcpy)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(Fill)->ArgsProduct({{8, 16, 32, 64}, {0, 1}});
BENCHMARK(Memset)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(KeyedCopy)->ArgsProduct({{8, 16, 32, 64}, {0, 1}});
BENCHMARK(Blend)->Arg(0)->Arg(1);
BENCHMARK(OneBitCopy)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(Shear)->Arg(0)->Arg(1);

// Prints the usual table, then kernel time / peer time for every pair that ran.
class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-18s %-10s %s\n", "kernel", "peer", "time ratio (kernel / peer)");
        for (const Pair& p : kPairs) {
            const double kernel = timeOf(p.kernel), peer = timeOf(p.peer);
            if (kernel > 0 && peer > 0)
                std::printf("%-18s %-10s %.2f\n", p.kernel, p.peer, kernel / peer);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    detectProcessorFeatures();
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
