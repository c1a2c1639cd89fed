/*
 * Checks pixels and lookup tables as values: which samples a copy receives, how a band map picks
 * them, and which table entry lies nearest to a colour. The nearest-entry search is tested by
 * hand-worked cases and by random tables compared with an exhaustive search written here. Expected
 * errors run through a helper that turns a thrown Exception into its message, so whole texts can
 * be compared. Each test builds its own objects, and no state passes between tests.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/pixel.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

// Catches Exception alone, so a throw of an unrelated type escapes to the test framework. An
// action that returns normally yields a fixed text, which turns a missing throw into an ordinary
// mismatch.
std::string thrownBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "nothing thrown";
}

// The nearest entry by exhaustive search in long double, ties to the lowest index.
template <typename T>
int32_t bruteForceNearest(const std::vector<T>& entries, int32_t samples, const T* wanted)
{
    int32_t nearest = -1;
    // The starting bound is 2^31 - 1, so an entry at that squared distance or beyond is not
    // chosen. With 16-bit samples one difference of 46341 is enough (46341 squared is 2147488281),
    // so the result can be -1 for a table that has entries, and the table must agree.
    long double best = 2147483647.0L;
    for (std::size_t i = 0; i * samples < entries.size(); ++i) {
        long double distance = 0;
        for (int32_t k = 0; k < samples; ++k) {
            const long double d = (long double)wanted[k] - (long double)entries[i * samples + k];
            distance += d * d;
        }
        if (distance < best) {
            best = distance;
            nearest = int32_t(i);
        }
    }
    return nearest;
}

// Builds 40 tables of 1 to 64 entries from a fixed seed and probes each 50 times. A failing
// ASSERT_EQ leaves this helper but not the test that called it.
template <typename T, typename Draw>
void expectNearestMatchesBruteForce(int32_t dataType, Draw draw)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        const int32_t count = 1 + int32_t(random() % 64);
        std::vector<T> entries(std::size_t(count) * 3);
        for (T& sample : entries)
            sample = draw(random);
        const LookupTable table(ColorSpace(kRGB), count, dataType, entries.data());
        for (int probe = 0; probe < 50; ++probe) {
            const T wanted[3] = {draw(random), draw(random), draw(random)};
            ASSERT_EQ(table.findNearestEntry(wanted), bruteForceNearest(entries, 3, wanted));
        }
    }
}

}  // namespace

TEST(Pixel, SamplesAreZeroedCopiedAndPickedThroughTheBandMap)
{
    const Pixel none;
    EXPECT_EQ(none.getSamples(), nullptr);
    EXPECT_EQ(none.getWindow(), FLT_MAX);
    EXPECT_EQ(none.getLevel(), 0.0f);
    const Pixel copy = none;
    ASSERT_NE(copy.getSamples(), nullptr) << "a copy of a pixel without samples gets zeroed ones";
    EXPECT_EQ(std::vector<uint8_t>(copy.getSamples(), copy.getSamples() + 3),
              (std::vector<uint8_t>{0, 0, 0}));

    PixelProperties stored;
    stored.setNumSamples(4);
    // The map reads sample 2 first, so 10, 20, 30, 40 becomes 30, 20, 10 and the fourth sample is
    // dropped. The picked samples already lie in colour order, which is why the new pixel's own
    // map starts at 0.
    const int32_t bgr[] = {2, 1, 0};
    stored.setBandMap(bgr);
    const uint8_t samples[] = {10, 20, 30, 40};
    const Pixel picked(samples, stored, 5.0f, 2.0f);
    EXPECT_EQ(picked.getProperties().getNumSamples(), 3);
    EXPECT_EQ(picked.getProperties().getBandMap()[0], 0);
    EXPECT_EQ(std::vector<uint8_t>(picked.getSamples(), picked.getSamples() + 3),
              (std::vector<uint8_t>{30, 20, 10}));
    EXPECT_EQ(picked.getWindow(), 5.0f);
    EXPECT_EQ(Pixel(nullptr, stored, 0, 0).getSamples(), nullptr);

    Pixel changed = picked;
    changed.getSamples()[0] = 99;
    EXPECT_EQ(picked.getSamples()[0], 30);
    const uint16_t wide[] = {1, 2, 3};
    Pixel sixteen(PixelProperties(0, ColorSpace(kRGB), kUint16));
    // The result counts bytes: three samples of two bytes give 6, and a null source gives 0.
    EXPECT_EQ(sixteen.setSamples(wide), 6);
    EXPECT_EQ(sixteen.setSamples(nullptr), 0);
}

TEST(LookupTable, NearestEntries)
{
    const LookupTable gray(ColorSpace(kGrayscale), 256, kUint8, nullptr);
    const uint8_t seven = 7;
    EXPECT_EQ(gray.findNearestEntry(&seven), 0) << "all at one distance: the first wins";
    EXPECT_EQ(gray.getProperties().getBitsPerSample(), 8);

    const uint8_t entries[] = {0, 0, 0, 255, 0, 0, 250, 10, 0};
    const LookupTable rgb(ColorSpace(kRGB), 3, kUint8, entries);
    // Squared distances decide. From {251, 5, 0} entry 1 is 16 + 25 = 41 away and entry 2 is 1 +
    // 25 = 26; from {253, 5, 0} they are 4 + 25 = 29 and 9 + 25 = 34.
    const uint8_t near2[] = {251, 5, 0}, near1[] = {253, 5, 0};
    EXPECT_EQ(rgb.findNearestEntry(near2), 2);
    EXPECT_EQ(rgb.findNearestEntry(near1), 1);

    EXPECT_EQ(LookupTable(ColorSpace(kRGB), 0, kUint8, nullptr).findNearestEntry(near1), -1);
    EXPECT_EQ(LookupTable().findNearestEntry(near1), -1);
}

TEST(LookupTable, NearestEntryEqualsBruteForceForEverySampleType)
{
    expectNearestMatchesBruteForce<uint8_t>(kUint8, [](std::mt19937& r) { return uint8_t(r()); });
    expectNearestMatchesBruteForce<uint16_t>(kUint16, [](std::mt19937& r) { return uint16_t(r()); });
    expectNearestMatchesBruteForce<float>(kFloat32, [](std::mt19937& r) {
        return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(r);
    });
}

TEST(LookupTable, TypedEntriesAreChecked)
{
    EXPECT_EQ(thrownBy([] { LookupTable(ColorSpace(kRGB), 4, kFloat64, nullptr); }),
              "[4][2392]Illegal sample type.");
    LookupTable eight(ColorSpace(kRGB), 4, kUint8, nullptr);
    const uint16_t wide[] = {1, 2, 3};
    // Index 0 is valid, so the sample type alone causes this failure. The outer message wraps the
    // inner one and adds its own full stop, hence the two at the end.
    EXPECT_EQ(thrownBy([&] { eight.setEntry(0, wide); }),
              "[4][2334]Invalid argument passed to function: [4][2393]Attempt to add incompatible "
              "data type to LUT..");
    LookupTable sixteen(ColorSpace(kRGB), 4, kUint16, nullptr);
    const std::string outOfBounds =
        "[4][2334]Invalid argument passed to function: [4][2394]LUT index out of bounds..";
    EXPECT_EQ(thrownBy([&] { sixteen.setEntry(4, wide); }), outOfBounds);
    EXPECT_EQ(thrownBy([&] { sixteen.setEntry(-1, wide); }), outOfBounds);
    sixteen.setEntry(3, wide);
    const uint16_t* entry = nullptr;
    sixteen.getEntry(3, entry);
    EXPECT_EQ(std::vector<uint16_t>(entry, entry + 3), (std::vector<uint16_t>{1, 2, 3}));

    const float reds[] = {1.5f, 0, 0};
    LookupTable floats(ColorSpace(kRGB), 2, kFloat32, nullptr);
    floats.setEntry(1, reds);
    EXPECT_EQ(floats.findNearestEntry(reds), 1);
    Pixel pixel(PixelProperties(0, ColorSpace(kRGB), kUint8));
    pixel.getSamples()[1] = 9;
    eight.setEntry(2, pixel);
    const uint8_t* bytes = nullptr;
    eight.getEntry(2, bytes);
    EXPECT_EQ(bytes[1], 9);
}

TEST(LookupTable, CopiesOwnTheirEntriesAndFinder)
{
    const uint8_t entries[] = {0, 0, 0, 255, 255, 255};
    LookupTable source(ColorSpace(kRGB), 2, kUint8, entries);
    LookupTable copy = source;
    const uint8_t white[] = {250, 250, 250};
    // Writes the white entry over the copy's black one. The tie then goes to index 0, while the
    // source must still answer 1.
    copy.setEntry(0, entries + 3);
    EXPECT_EQ(copy.findNearestEntry(white), 0) << "both entries of the copy are white";
    EXPECT_EQ(source.findNearestEntry(white), 1) << "the source keeps its own entries";
    copy = source;
    EXPECT_EQ(copy.findNearestEntry(white), 1) << "the cloned finder searches the copy";
    // Assigning a table to itself must leave its entries in place.
    LookupTable& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.getNumEntries(), 2);
    EXPECT_EQ(LookupTable(ColorSpace(kRGB), -5, kUint8, nullptr).getNumEntries(), 0);
}
