// Row shearers: the factory's choice at its byte thresholds, the vector forms against
// the plain ones (equal but for the last pixel of a row), the exact block structure of
// the vector forms with any table, and the column shear.
#include "imaging/core/kernels/pixel_kernels.h"
#include "platform/cpu.h"
#include "tests/kernels/kernel_reference.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

using namespace Pixa;
using namespace kernel_test;

namespace {

// These short names stand for the pixel types in the factory's cases and in the loops below; a
// pixel takes 1 byte under k8 and 4 bytes under k32.
constexpr auto k8 = DataModelAttributes::kEightBit;
constexpr auto k32 = DataModelAttributes::kThirtyTwoBit;

// Lets the factory's choice be compared as text: typeid on the reference gives the dynamic class,
// not the base. The demangler answers a malloc'd buffer, hence std::free as the deleter. If
// demangling fails, the raw type name is returned, which matches no expected string.
std::string className(const RowShearer& shearer)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(shearer).name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? name.get() : typeid(shearer).name();
}

// A table of a fraction f as the shear filters build it: T[v] = trunc(v * f).
std::vector<uint8_t> fractionTable(double f)
{
    // For f from 0 up to but not including 1, each entry is at most its index, and v - T[v] + T[w]
    // stays within 0 to 255 for any samples v and w. With f = 0.5, T[201] is 100, and the largest
    // sum is 255 - 127 + 127 = 255. The tests that compare plain and vector results rest on this.
    std::vector<uint8_t> table(256);
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(v * f);
    return table;
}

uint8_t saturated(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// What the vector forms compute, whatever the table: saturating bytes from the last whole
// block of 8 bytes leftwards, the last pixel its own neighbour, the pixels left of the
// blocks in wrapping arithmetic. pixelBytes is 1 or 4.
std::vector<uint8_t> vectorShear(const std::vector<uint8_t>& row, const uint8_t* table,
                                 int pixelBytes)
{
    const int pixels = int(row.size()) / pixelBytes;
    // A block of 8 bytes holds 8 pixels of one byte or 2 pixels of four. A row of 303 8-bit pixels
    // has lead = 7, so the blocks cover pixels 7 to 302 and pixels 0 to 6 are left over.
    const int lead = pixels % (8 / pixelBytes);
    // The clamp to the last pixel makes x + 1 at the row's end read the pixel's own share, which
    // is how the last pixel becomes its own neighbour.
    const auto shareOf = [&](int pixel, int byte) {
        return table[row[std::min(pixel, pixels - 1) * pixelBytes + byte]];
    };
    std::vector<uint8_t> out(row.size());
    for (int x = lead; x < pixels; ++x)
        for (int b = 0; b < pixelBytes; ++b) {
            const int i = x * pixelBytes + b;
            // The clamp after the subtraction has to come before the addition. For a sample 10
            // with own share 50 and next share 20, the difference is held at 0 and the result is
            // 20; clamping just the final sum would give 0.
            out[i] = saturated(saturated(row[i] - shareOf(x, b)) + shareOf(x + 1, b));
        }
    for (int x = 0; x < lead; ++x) {
        // Wrapping arithmetic on the whole pixel, as the plain form.
        uint32_t p = 0, own = 0, next = 0;
        for (int b = 0; b < pixelBytes; ++b) {
            // Byte 0 of the pixel goes into the lowest bits, so a carry or borrow runs towards the
            // higher byte addresses of the same pixel.
            p |= uint32_t(row[x * pixelBytes + b]) << 8 * b;
            own |= uint32_t(shareOf(x, b)) << 8 * b;
            next |= uint32_t(shareOf(x + 1, b)) << 8 * b;
        }
        // The sum is taken modulo 2^32, so a byte that falls below 0 borrows from the byte above
        // it. A low byte 10 with own share 50 and next share 20 becomes 236, and the second byte
        // loses one. For 8-bit rows the upper bits are dropped by the cast below.
        const uint32_t v = next - own + p;
        for (int b = 0; b < pixelBytes; ++b)
            out[x * pixelBytes + b] = uint8_t(v >> 8 * b);
    }
    return out;
}

// The processor features one factory case pretends to have.
struct Flags {
    bool mmx, sse2;
};

}  // namespace

TEST(RowShearers, FactoryPicksByWidthAndFeatures)
{
    const Flags all{true, true}, mmxOnly{true, false}, none{false, false};
    struct Case {
        DataModelAttributes::PixelType type;
        int width;
        bool eager;
        Flags flags;
        const char* expected;
    };
    // Widths are in bytes, and the rows sit on both sides of each threshold. Eager 8-bit rows
    // leave the plain form above 256 and eager 32-bit rows above 64, while the others wait until
    // 512. Without eager, SSE2 takes over 8-bit rows from 1280; 32-bit rows get the MMX form even
    // when SSE2 is usable.
    const Case cases[] = {
        {k8, 256, true, all, "EightBitRowShearer"},
        {k8, 257, true, all, "EightBitRowSSE2Shearer"},
        {k8, 257, true, mmxOnly, "EightBitRowMMXShearer"},
        {k8, 511, false, all, "EightBitRowShearer"},
        {k8, 512, false, all, "EightBitRowMMXShearer"},
        {k8, 1279, false, all, "EightBitRowMMXShearer"},
        {k8, 1280, false, all, "EightBitRowSSE2Shearer"},
        {k8, 4096, true, none, "EightBitRowShearer"},
        {k32, 64, true, all, "ThirtyTwoBitRowShearer"},
        {k32, 65, true, all, "ThirtyTwoBitRowMMXShearer"},
        {k32, 511, false, all, "ThirtyTwoBitRowShearer"},
        {k32, 512, false, all, "ThirtyTwoBitRowMMXShearer"},
        {k32, 4096, true, none, "ThirtyTwoBitRowShearer"},
    };
    // The feature flags are global and shared with the other tests, so the state found here is
    // kept and put back at the end.
    const ProcessorFeatureFlags saved = g_processorFeatures;
    for (const Case& c : cases) {
        // Writing the flags directly makes the expected class independent of the processor the
        // test runs on.
        g_processorFeatures.mmx = c.flags.mmx ? kFeatureUsable : kFeatureUnusable;
        g_processorFeatures.sse2 = c.flags.sse2 ? kFeatureUsable : kFeatureUnusable;
        auto shearer = RowShearer::create(c.type, c.width, c.eager);
        ASSERT_TRUE(shearer);
        EXPECT_EQ(className(*shearer), c.expected) << c.width << (c.eager ? " eager" : "");
    }

    // A processor whose SSE does not run falls back to the MMX form.
    platform::forceCpuFeaturesOff(platform::kCpuSse | platform::kCpuSse2);
    // The last case has left both features marked unusable. Starting from a default value keeps
    // that out of the detection, which then sees the processor with SSE and SSE2 masked.
    g_processorFeatures = ProcessorFeatureFlags();
    detectProcessorFeatures();
#if defined(__x86_64__)
    // Limited to x86-64, where MMX is part of the base instruction set. With SSE2 present, an
    // eager 8-bit row of 2048 bytes would get the SSE2 form.
    EXPECT_EQ(className(*RowShearer::create(k8, 2048, true)), "EightBitRowMMXShearer");
#endif
    platform::forceCpuFeaturesOff(0);
    g_processorFeatures = saved;
}

TEST(RowShearers, VectorFormsEqualThePlainButForTheLastPixel)
{
    Random r(3);
    for (auto type : {k8, k32})
        for (int trial = 0; trial < 40; ++trial) {
            const int pixelBytes = type == k8 ? 1 : 4;
            // At least 300 pixels means at least 300 bytes for 8-bit and 1200 for 32-bit rows.
            // Both are above the eager thresholds of 256 and 64, so create() picks a vector form
            // whenever the features are on.
            const int width = pixelBytes * (300 + r.below(2500));
            const auto table = fractionTable(r.below(256) / 256.0);
            std::vector<uint8_t> row(width), plain(width), vector(width);
            for (uint8_t& v : row)
                v = uint8_t(r.below(256));

            std::unique_ptr<RowShearer> shearers[2];
            for (bool on : {false, true}) {
                // This object lives for one turn of the loop, so the setting counts at the moment
                // of create(). Both shearers are used after it is gone: index 0 holds the plain
                // form, index 1 the vector form.
                VectorKernels flags(on);
                shearers[on] = RowShearer::create(type, width, true);
            }
            shearers[0]->shearRow(plain.data(), row.data(), table.data());
            shearers[1]->shearRow(vector.data(), row.data(), table.data());
            // The expected value is an int that is never narrowed. Since a fraction table keeps it
            // within a byte, saturating and wrapping arithmetic must agree. With a fraction of
            // 0.5, a sample 201 followed by 51 gives 201 - 100 + 25 = 126.
            for (int i = 0; i < width - pixelBytes; ++i) {
                // destination[i] = source[i] - T[source[i]] + T[source[i + 1]]
                const int expected = row[i] - table[row[i]] + table[row[i + pixelBytes]];
                ASSERT_EQ(plain[i], expected) << "byte " << i << " trial " << trial;
                ASSERT_EQ(vector[i], expected) << "byte " << i << " trial " << trial;
            }
            // The two forms differ here by design of the test. At a fraction of 0.5 a last sample
            // of 201 becomes 101 in the plain form, which gives its share away and receives none,
            // and stays 201 in the vector form, which gets its own share back.
            for (int i = width - pixelBytes; i < width; ++i) {
                EXPECT_EQ(plain[i], row[i] - table[row[i]]);
                EXPECT_EQ(vector[i], row[i]);
            }

            // In place, the destination being the source moved right by whole pixels.
            for (bool on : {false, true}) {
                // The destination overlaps the source to its right, so a shearer has to work from
                // the row's end to its start. Going the other way would overwrite samples not yet
                // read. The result must equal the one written to a separate row.
                const int shift = pixelBytes * (1 + r.below(20));
                std::vector<uint8_t> buffer(width + shift);
                std::copy(row.begin(), row.end(), buffer.begin());
                shearers[on]->shearRow(buffer.data() + shift, buffer.data(), table.data());
                ASSERT_TRUE(std::equal(buffer.begin() + shift, buffer.end(),
                                       (on ? vector : plain).begin()))
                    << "in place, trial " << trial;
            }
        }
}

TEST(RowShearers, VectorBlocksSaturateWithAnyTable)
{
    Random r(8);
    // Stays in force for the whole test, so each create() below sees the vector kernels switched
    // on.
    VectorKernels flags(true);
    for (auto type : {k8, k32})
        for (int trial = 0; trial < 20; ++trial) {
            const int pixelBytes = type == k8 ? 1 : 4;
            const int width = pixelBytes * (300 + r.below(2500));
            std::vector<uint8_t> table(256), row(width), out(width);
            // Entries may exceed their index here, so differences go below 0 and sums above 255.
            // That is where saturation in the blocks and wrapping in the leading pixels give
            // different bytes.
            for (uint8_t& v : table)
                v = uint8_t(r.below(256));
            for (uint8_t& v : row)
                v = uint8_t(r.below(256));
            RowShearer::create(type, width, true)->shearRow(out.data(), row.data(), table.data());
            ASSERT_EQ(out, vectorShear(row, table.data(), pixelBytes)) << "trial " << trial;
        }
}

TEST(RowShearers, ColumnShearCarriesFromRowToRow)
{
    Random r(21);
    for (auto type : {k8, k32})
        for (bool vector : {false, true}) {
            VectorKernels flags(vector);
            const int pixelBytes = type == k8 ? 1 : 4;
            // 700 is no multiple of 8, so the 8-bit row ends with four pixels outside whole 8-byte
            // blocks.
            const int pixels = 700, width = pixels * pixelBytes;
            auto shearer = RowShearer::create(type, width, true);
            std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(width));
            for (auto& row : rows)
                for (uint8_t& v : row)
                    v = uint8_t(r.below(256));
            const void* rowPointers[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
            // One table of 256 entries per column, laid end to end: the table of column x starts
            // at 256 * x and serves all bytes of that pixel.
            std::vector<uint8_t> tables;
            for (int x = 0; x < pixels; ++x) {
                const auto t = fractionTable(r.below(256) / 256.0);
                tables.insert(tables.end(), t.begin(), t.end());
            }
            auto* carry = static_cast<uint8_t*>(shearer->allocateBuffer(width));
            ASSERT_TRUE(carry);
            // The carry holds the share each byte passes down to the next output row. It must be
            // zero before the first row, which has nothing coming from above.
            std::fill(carry, carry + width, 0);
            std::vector<uint8_t> expectedCarry(width, 0), out(width);
            for (int pass = 0; pass < 2; ++pass) {
                // Each column takes its sample from a row of its own choice, as a vertical shear
                // does when the offset changes along the row.
                std::vector<int> index(pixels);
                for (int& i : index)
                    i = r.below(3);
                shearer->shearColumns(out.data(), rowPointers, index.data(), tables.data(), carry);
                for (int x = 0; x < pixels; ++x)
                    for (int b = 0; b < pixelBytes; ++b) {
                        const int i = x * pixelBytes + b;
                        // With a fraction of 0.5, a sample 200 and no carry give 100 and leave a
                        // carry of 100. If the next sample in that column is 60, the output is 60
                        // - 30 + 100 = 130 and the carry becomes 30. The old carry must be used
                        // before it is replaced.
                        const uint8_t v = rows[index[x]][i];
                        const uint8_t share = tables[256 * x + v];
                        ASSERT_EQ(out[i], uint8_t(v - share + expectedCarry[i])) << "byte " << i;
                        expectedCarry[i] = share;
                    }
                // The carry is both input and output, so it must match after each pass; the second
                // pass starts from what the first one left.
                ASSERT_TRUE(std::equal(carry, carry + width, expectedCarry.begin()));
            }
            shearer->releaseBuffer(carry);
        }
}

TEST(RowShearers, FactorsGiveEveryEntryOfAFractionTable)
{
    Random r(5);
    std::vector<double> fractions = {0.0, 1.0 / 256, 0.5, 255.0 / 256, 0.999999, 1.0 / 3, 2.0 / 3};
    // Dropping 11 bits and dividing by 2^53 gives a double that stays below 1, as a fraction must.
    for (int i = 0; i < 2000; ++i)
        fractions.push_back(double(r.word() >> 11) / double(uint64_t(1) << 53));
    for (double f : fractions) {
        const auto table = fractionTable(f);
        uint16_t factor = 0;
        ASSERT_TRUE(fractionFactor(table.data(), factor)) << f;
        // More than one factor can fit a table, so the entries are compared and not the factor.
        // For 0.5 anything from 32768 to 32896 works: 201 * 32768 >> 16 is 100, as in the table.
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ((v * factor) >> 16, table[v]) << "fraction " << f << " sample " << v;
    }
    // A table no fraction makes has no factor.
    std::vector<uint8_t> uneven = fractionTable(0.5);
    // The entry was 100. Reaching 7 at 200 needs a factor below 2622, while 99 at 199 needs one
    // above 32000, so no single factor serves both.
    uneven[200] = 7;
    uint16_t factor = 0;
    EXPECT_FALSE(fractionFactor(uneven.data(), factor));
}

// The factors' column shear against the tables' (the plain form with tables is the
// oracle), plain and vector, over columns that are no multiple of four and rows whose
// carries run on; a factor 0 leaves its byte as it is.
TEST(RowShearers, ColumnShearByFactorsIsTheShearByTables)
{
    Random r(34);
    for (bool vector : {false, true}) {
        VectorKernels flags(vector);
        // 703 is 4 * 175 + 3, which leaves three columns after the last group of four.
        const int pixels = 703, width = pixels * 4;
        auto shearer = RowShearer::create(k32, width, true);
        std::vector<std::vector<uint32_t>> rows(4, std::vector<uint32_t>(pixels));
        for (auto& row : rows)
            for (uint32_t& v : row)
                v = uint32_t(r.word());
        const void* rowPointers[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
        std::vector<uint8_t> tables;
        std::vector<uint16_t> factors;
        for (int x = 0; x < pixels; ++x) {
            const auto t = fractionTable(r.below(1 << 20) / double(1 << 20));
            uint16_t factor = 0;
            ASSERT_TRUE(fractionFactor(t.data(), factor));
            tables.insert(tables.end(), t.begin(), t.end());
            // Factors come four to a pixel, one per byte, unlike the tables, of which a column has
            // one. Byte 3 of each odd column gets factor 0, so it has no share to pass on.
            for (int b = 0; b < 4; ++b)
                factors.push_back(b == 3 && x % 2 ? 0 : factor);
        }
        std::vector<uint32_t> carry(pixels), expectedCarry(pixels), out(pixels);
        // The first carry is random and not made by the column's table, so a byte may overflow: a
        // sample 255 with no share and a carry of 63 gives 62 and adds one to the byte above.
        for (int x = 0; x < pixels; ++x)
            carry[x] = expectedCarry[x] = uint32_t(r.word()) & 0x3F3F3F3F;
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<int> index(pixels);
            for (int& i : index)
                i = r.below(4);
            shearer->shearColumnsByFactors(out.data(), rowPointers, index.data(), factors.data(), carry.data(), pixels);
            for (int x = 0; x < pixels; ++x) {
                const uint32_t v = rows[index[x]][x];
                uint32_t share = 0;
                for (int b = 0; b < 4; ++b)
                    if (b < 3 || x % 2 == 0)
                        share |= uint32_t(tables[256 * x + (v >> 8 * b & 0xFF)]) << 8 * b;
                // The sum is formed on the whole 32-bit pixel, so both forms must pass such an
                // overflow on to the next byte instead of wrapping or clamping each byte.
                ASSERT_EQ(out[x], v - share + expectedCarry[x]) << "column " << x << (vector ? " vector" : " plain");
                expectedCarry[x] = share;
            }
            ASSERT_EQ(carry, expectedCarry);
        }
    }
}

TEST(RowShearers, CarryBuffers)
{
    VectorKernels flags(false);
    auto plain = RowShearer::create(k8, 1024, true);
    void* own = plain->allocateBuffer(1024);
    // The own buffer goes to one borrower at a time and never beyond its size.
    void* second = plain->allocateBuffer(1024);
    // Four times the width the shearer was created for, and asked for while its own buffer is
    // still lent out.
    void* large = plain->allocateBuffer(4096);
    EXPECT_NE(second, own);
    EXPECT_NE(large, own);
    // Buffers of either kind go back through the same call, the shearer's own one and the extra
    // ones alike.
    for (void* b : {own, second, large})
        plain->releaseBuffer(b);
    // Once released, the own buffer is lent again, also for a request much smaller than its size.
    EXPECT_EQ(plain->allocateBuffer(16), own);
    plain->releaseBuffer(own);

    // Declared while the first setting is still alive. Locals are destroyed in reverse order, so
    // this one ends first.
    VectorKernels vector(true);
    auto sse2 = RowShearer::create(k8, 2048, true);
    void* aligned = sse2->allocateBuffer(2047);
    // SSE2's aligned loads and stores need addresses that are multiples of 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
    sse2->releaseBuffer(aligned);
}
