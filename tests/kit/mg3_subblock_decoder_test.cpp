// The subblock bit-plane decoder: subblocks coded by the forge decode to their values,
// exactly down to plane 31 and rounded when stopped earlier; the context tables against
// the standard's rules; the coded rectangle; raw planes; destinations with a step.

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_contexts.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_decoder.h"
#include "tests/support/mrsid/mg3_forge.h"
#include "tests/support/mrsid/mg3_plane_forge.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>

using namespace Nimbrel;
using PixaTest::PlaneCoding;

namespace {

// One level of `size` × `size`: subbands 1..4 of (size/2)² with one subblock each when the
// subblock size is at least size/2.
Mg3ImageInfo imageOf(uint32_t width, uint32_t height, uint8_t levels, uint16_t subblockSize,
                     uint16_t components = 1, uint8_t planes = 32)
{
    Mg3ImageInfo info = PixaTest::forgeImageInfo(0, width, height, levels, subblockSize);
    info.numComponents = components;
    info.numPlanes = planes;
    info.kernelType = Mg3KernelType::k53HV;
    return info;
}

// Values whose magnitudes use the planes first..31 only.
std::vector<int32_t> randomValues(std::mt19937& random, std::size_t count, uint8_t first,
                                  int densityPercent)
{
    std::vector<int32_t> values(count, 0);
    // Plane p holds bit 31 - p of the magnitude, so the planes first..31 allow values up to 2^(32
    // - first) - 1; first = 4 gives 2^28 - 1. Plane 1 is already bit 30, the highest that a
    // positive int32_t has, so 0 and 1 share one limit. For 0 the shift would also be by 32, which
    // is undefined.
    const uint32_t limit = first <= 1 ? 0x7FFFFFFFu : (uint32_t(1) << (32 - first)) - 1;
    for (int32_t& value : values) {
        if (int(random() % 100) >= densityPercent)
            continue;
        // Mostly small values, some large, as wavelet coefficients are.
        const uint32_t bits = 1 + random() % std::bit_width(limit);
        // Keeps a random number of low bits, from 1 up to the width of the limit: a draw of 3 bits
        // gives a magnitude of 0..7. Small values become common this way, and a value that passed
        // the density test can still be 0.
        uint32_t magnitude = uint32_t(random()) & ((bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1)) & limit;
        value = random() % 2 ? -int32_t(magnitude) : int32_t(magnitude);
    }
    return values;
}

// The planes are consecutive and planes[0] is bit plane `first`. The planes before it are not
// stored here; planeSetOf turns them into records without data.
struct CodedComponent {
    std::vector<PixaTest::ForgedPlane> planes;
    uint8_t first;
};

// A plane set owning copies of the forged planes of every component.
std::unique_ptr<Mg3PlaneSet> planeSetOf(const std::vector<CodedComponent>& components)
{
    auto set = std::make_unique<Mg3PlaneSet>(uint16_t(components.size()));
    for (uint16_t c = 0; c < components.size(); ++c) {
        auto list = std::make_unique<Mg3PlaneList>(32);
        const CodedComponent& coded = components[c];
        // The number of the last coded plane: first = 5 with five planes gives 9. Without planes
        // it is -1, so the loop below does not run and the component gets an empty list.
        const int last = coded.planes.empty() ? -1 : coded.first + int(coded.planes.size()) - 1;
        // Starts at plane 0 and not at `first`, because the list refuses an index that is not the
        // next one.
        for (int plane = 0; plane <= last; ++plane) {
            Mg3PlaneRecord record;
            if (plane >= coded.first) {
                const auto& forged = coded.planes[std::size_t(plane - coded.first)];
                std::unique_ptr<uint8_t[]> bytes(new uint8_t[forged.bytes.size() + 1]);
                std::copy(forged.bytes.begin(), forged.bytes.end(), bytes.get());
                record.adopt(std::move(bytes), uint32_t(forged.bytes.size()), forged.raw);
            }
            // append writes to this flag and clears it when the record has no bytes to hand over,
            // so it is set anew for each record.
            bool take = true;
            EXPECT_TRUE(list->append(uint8_t(plane), record, take));
        }
        set->set(c, std::move(list));
    }
    return set;
}

// One component decoded from the list into a destination of the subblock's size that
// starts out non-zero.
std::vector<int32_t> decodeOne(const Mg3SubblockGeometry& geometry, std::unique_ptr<Mg3PlaneList> list)
{
    Mg3PlaneSet set(1);
    set.set(0, std::move(list));
    std::vector<int32_t> out(std::size_t(geometry.width) * geometry.height, 9);
    int32_t* destination[1] = {out.data()};
    Mg3SubblockDecoder(geometry, nullptr, 1).decodeInto(set, destination);
    return out;
}

// `first` and `last` bound the coded planes, and `raw` names those among them stored as raw bits.
// A `last` below 31 leaves low bits undecoded, so the expected values then include rounding.
struct RoundTrip {
    const char* name;
    uint16_t width;
    uint16_t height;
    int density;
    uint8_t first;
    uint8_t last;
    std::vector<uint8_t> raw;
};

}  // namespace

TEST(Mg3SubblockDecoder, ContextTablesFollowTheStandardsRules)
{
    // Significance contexts as the standard's table lists them: for horizontal count,
    // vertical count and diagonal count (-1 for any), the context; first match wins.
    struct Row {
        int h, v, d, context;
    };
    // The rows for h = 1 list v = 1 and v = 2 apart, because -1 would also match v = 0, where the
    // context depends on d. For example h = 1, v = 0, d = 3 finds 6.
    const std::vector<Row> lowPass = {{2, -1, -1, 8}, {1, 1, -1, 7}, {1, 2, -1, 7}, {1, 0, 1, 6},
                                      {1, 0, 2, 6},   {1, 0, 3, 6},  {1, 0, 4, 6},  {1, 0, 0, 5},
                                      {0, 2, -1, 4},  {0, 1, -1, 3}, {0, 0, 2, 2},  {0, 0, 3, 2},
                                      {0, 0, 4, 2},   {0, 0, 1, 1},  {0, 0, 0, 0}};
    const auto lookUp = [&](int h, int v, int d) {
        for (const Row& row : lowPass)
            if (row.h == h && (row.v < 0 || row.v == v) && (row.d < 0 || row.d == d))
                return row.context;
        // The rows cover h and v of 0..2 and d of 0..4 completely, so -1 would mean a hole in the
        // list and fail the comparison.
        return -1;
    };
    const auto diagonal = [](int hv, int d) {
        // The standard's diagonal-band table, by diagonal count then horizontal + vertical.
        if (d >= 3) return 8;
        if (d == 2) return hv >= 1 ? 7 : 6;
        if (d == 1) return hv == 0 ? 3 : hv == 1 ? 4 : 5;
        return hv == 0 ? 0 : hv == 1 ? 1 : 2;
    };
    // The sign table: (horizontal, vertical) contribution to context and prediction.
    const std::map<std::pair<int, int>, std::pair<int, int>> signs = {
        {{1, 1}, {13, 0}},  {{1, 0}, {12, 0}},  {{1, -1}, {11, 0}},
        {{0, 1}, {10, 0}},  {{0, 0}, {9, 0}},   {{0, -1}, {10, 1}},
        {{-1, 1}, {11, 1}}, {{-1, 0}, {12, 1}}, {{-1, -1}, {13, 1}}};
    const Mg3SubblockContexts& tables = kMg3SubblockContexts;
    for (uint32_t word = 0; word < 256; ++word) {
        // Bits 0..3 are the diagonal neighbours, 4 and 5 the horizontal and 6 and 7 the vertical
        // ones. Word 0x31 has h = 2, v = 0 and d = 1: context 8 in table A, 4 in B, where the
        // directions are exchanged, and 5 in C.
        const int h = !!(word & 0x10) + !!(word & 0x20);
        const int v = !!(word & 0x40) + !!(word & 0x80);
        const int d = std::popcount(word & 0xF);
        EXPECT_EQ(tables.zeroA[word], lookUp(h, v, d)) << word;
        EXPECT_EQ(tables.zeroB[word], lookUp(v, h, d)) << word;
        EXPECT_EQ(tables.zeroC[word], diagonal(std::min(h + v, 2), d)) << word;
        EXPECT_EQ(tables.refinement[word], word == 0 ? 14 : 15) << word;

        // As a sign index: bits 0..3 significance of right, left, above, below; 4..7 their
        // positive signs.
        const auto contribution = [word](uint32_t significant, uint32_t positive) {
            return (word & significant) ? ((word & positive) ? 1 : -1) : 0;
        };
        // Two neighbours of the same sign count once and opposite signs cancel. Word 0x33, both
        // horizontal neighbours positive, gives hs = 1 and vs = 0, so context 12 and prediction 0.
        // In word 0x13 the left one is negative, so hs = 0 and the context is 9.
        const int hs = std::clamp(contribution(0x1, 0x10) + contribution(0x2, 0x20), -1, 1);
        const int vs = std::clamp(contribution(0x4, 0x40) + contribution(0x8, 0x80), -1, 1);
        const auto expected = signs.at({hs, vs});
        EXPECT_EQ(tables.sign[word], expected.first) << word;
        EXPECT_EQ(tables.signPrediction[word], expected.second) << word;
    }
    // Horizontally high-pass bands exchange the directions, diagonal bands use their own.
    EXPECT_EQ(mg3ZeroCodingTable(0), tables.zeroA);
    EXPECT_EQ(mg3ZeroCodingTable(6), tables.zeroB);
    EXPECT_EQ(mg3ZeroCodingTable(7), tables.zeroA);
    EXPECT_EQ(mg3ZeroCodingTable(8), tables.zeroC);
    EXPECT_EQ(mg3ZeroCodingTable(5), tables.zeroA);
}

TEST(Mg3SubblockDecoder, ForgedSubblocksDecodeToTheirValues)
{
    std::vector<uint8_t> someRaw;
    // Planes 1, 4, 7 and so on up to 31, which makes the decoder change between raw and coded
    // planes again and again within one subblock.
    for (uint8_t plane = 1; plane <= 31; plane += 3)
        someRaw.push_back(plane);
    std::vector<uint8_t> allRaw;
    for (uint8_t plane = 1; plane <= 31; ++plane)
        allRaw.push_back(plane);
    // The sizes reach the edges of the neighbourhood: 1x1 has no neighbours and the column no
    // horizontal ones. The last case puts raw planes at both ends of its run, 3 and 12, as well as
    // inside it.
    const std::vector<RoundTrip> cases = {
        {"1x1", 1, 1, 100, 1, 31, {}},
        {"64x64 dense", 64, 64, 90, 1, 31, {}},
        {"64x64 sparse", 64, 64, 3, 1, 31, {}},
        {"ragged 37x5", 37, 5, 60, 4, 31, {}},
        {"column 1x40", 1, 40, 70, 8, 31, {}},
        {"mixed raw", 33, 17, 50, 1, 31, someRaw},
        {"all raw", 16, 16, 50, 1, 31, allRaw},
        {"stopped at 20", 30, 30, 80, 2, 20, {}},
        {"stopped at 12, mixed", 30, 11, 80, 3, 12, {3, 5, 12}},
    };
    // One generator with a fixed seed runs through all cases, so a failure repeats exactly, but
    // inserting a case changes the values of those after it.
    std::mt19937 random(178);
    for (const RoundTrip& trip : cases) {
        // One level of twice the size: every subband is one subblock of the trip's size;
        // 0 and 3 take table A, 2 table B and 4 table C.
        for (uint8_t subband : {uint8_t(0), uint8_t(2), uint8_t(3), uint8_t(4)}) {
            SCOPED_TRACE(std::string(trip.name) + " in subband " + std::to_string(subband));
            const Mg3ImageInfo info = imageOf(uint32_t(trip.width) * 2, uint32_t(trip.height) * 2,
                                              1, 64, 2);
            Mg3SubblockGeometry geometry(info, subband, 0);
            // The forge below is given the trip's own size and the full rectangle, so the geometry
            // must agree with both before a decoded value means anything. The rectangle's ends are
            // inclusive, hence width - 1.
            ASSERT_EQ(geometry.width, trip.width);
            ASSERT_EQ(geometry.height, trip.height);
            const auto rectangle = geometry.codedRectangle();
            ASSERT_EQ(rectangle, (Mg3SubblockGeometry::Rectangle{0, trip.width - 1, 0, trip.height - 1}));

            std::vector<std::vector<int32_t>> values;
            std::vector<CodedComponent> coded;
            for (int component = 0; component < 2; ++component) {
                // The two components get different values, so a decoder that mixes them up fails.
                values.push_back(randomValues(random, std::size_t(trip.width) * trip.height,
                                              trip.first, trip.density));
                PlaneCoding coding{trip.first, trip.last, trip.raw};
                coded.push_back({PixaTest::forgeComponentPlanes(values.back(), trip.width, trip.height,
                                                                subband, 0, trip.width - 1, 0,
                                                                trip.height - 1, coding),
                                 trip.first});
            }
            const auto set = planeSetOf(coded);
            // The fill of 7 exposes coefficients that the decoder leaves unwritten, above all
            // those that should be 0.
            std::vector<int32_t> out0(values[0].size(), 7);
            std::vector<int32_t> out1(values[1].size(), 7);
            int32_t* planes[2] = {out0.data(), out1.data()};
            Mg3SubblockDecoder decoder(geometry, nullptr, 2);
            decoder.decodeInto(*set, planes);
            for (std::size_t i = 0; i < values[0].size(); ++i) {
                ASSERT_EQ(out0[i], PixaTest::expectedReconstruction(values[0][i], trip.last, uint32_t(i))) << i;
                ASSERT_EQ(out1[i], PixaTest::expectedReconstruction(values[1][i], trip.last, uint32_t(i))) << i;
            }
        }
    }
}

TEST(Mg3SubblockDecoder, PlanesFiveToNineRoundByHalfTheLastBit)
{
    const Mg3ImageInfo info = imageOf(16, 16, 1, 64);
    Mg3SubblockGeometry geometry(info, 1, 0);
    ASSERT_EQ(geometry.width, 8);
    // Magnitudes in bits 26..22 only.
    std::vector<int32_t> values(64, 0);
    // Plane 5 is bit 26 and plane 9 is bit 22, so these values use the first and the last coded
    // plane.
    values[0] = 1 << 26;
    values[1] = -(1 << 22);
    values[2] = (1 << 26) | (1 << 22);
    values[9] = -((1 << 25) | (1 << 23));
    const auto planes = PixaTest::forgeComponentPlanes(values, 8, 8, 1, 0, 7, 0, 7, PlaneCoding{5, 9, {}});
    const auto set = planeSetOf({{planes, 5}});
    std::vector<int32_t> out(64, 1);
    int32_t* destination[1] = {out.data()};
    Mg3SubblockDecoder(geometry, nullptr, 1).decodeInto(*set, destination);
    const int32_t half = 1 << 21;
    // The lowest decoded bit is 22, so half of it is 2^21. Rounding goes away from zero for both
    // signs. The even indices 0 and 2 get half - 1 and the odd ones 1 and 9 the full half.
    EXPECT_EQ(out[0], (1 << 26) + half - 1);
    EXPECT_EQ(out[1], -((1 << 22) + half));
    EXPECT_EQ(out[2], (1 << 26) + (1 << 22) + half - 1);
    EXPECT_EQ(out[9], -((1 << 25) + (1 << 23) + half));
    // A coefficient that never became significant gets no rounding.
    EXPECT_EQ(out[3], 0);
}

TEST(Mg3SubblockDecoder, ComponentsWithoutPlanesStayZero)
{
    const Mg3ImageInfo info = imageOf(16, 16, 1, 64, 2);
    Mg3SubblockGeometry geometry(info, 2, 0);
    Mg3PlaneSet set(2);
    // Component 0 has a list without records and component 1 no list at all; both must give zeros
    // over the old contents.
    set.set(0, std::make_unique<Mg3PlaneList>(32));
    std::vector<int32_t> a(64, 5), b(64, 6);
    int32_t* destination[2] = {a.data(), b.data()};
    Mg3SubblockDecoder(geometry, nullptr, 2).decodeInto(set, destination);
    EXPECT_EQ(a, std::vector<int32_t>(64, 0));
    EXPECT_EQ(b, std::vector<int32_t>(64, 0));
}

TEST(Mg3SubblockDecoder, RawPlanesOfZerosAndOnes)
{
    const Mg3ImageInfo info = imageOf(8, 2, 1, 64);
    Mg3SubblockGeometry geometry(info, 1, 0);
    ASSERT_EQ(geometry.width, 4);
    ASSERT_EQ(geometry.height, 1);
    // Two bytes are more than enough: even with all bits 1, the four coefficients take a
    // significance bit and a sign bit each, eight in all.
    const std::vector<uint8_t> zeros = {0x00, 0x00};
    const std::vector<uint8_t> ones = {0xFF, 0xFF};
    const auto decodeWith = [&](const std::vector<uint8_t>& bytes) {
        auto list = std::make_unique<Mg3PlaneList>(32);
        Mg3PlaneRecord empty;
        bool take = false;
        list->append(0, empty, take);
        Mg3PlaneRecord record;
        // The bytes stay with `zeros` and `ones`, which outlive the decoding, and `take` is false
        // so that the list does not ask for ownership.
        record.set(bytes.data(), uint32_t(bytes.size()), Mg3PlaneRecord::kPresent | Mg3PlaneRecord::kRaw);
        list->append(1, record, take);
        return decodeOne(geometry, std::move(list));
    };
    EXPECT_EQ(decodeWith(zeros), std::vector<int32_t>(4, 0));
    // Every coefficient significant; the sign bit 1 makes it negative where nothing
    // predicts a negative sign: first alone, then alternating with its left neighbour.
    const int32_t top = (1 << 30) + (1 << 29);
    // The magnitude is bit 30, which is plane 1, plus half of it, less one at the even indices.
    // The prediction applies to raw sign bits too: coefficient 1 has a negative left neighbour,
    // which predicts 1, and 1 xor 1 makes it positive. Coefficient 2 then has a positive one,
    // which predicts 0, so its sign bit 1 stays negative.
    EXPECT_EQ(decodeWith(ones), (std::vector<int32_t>{-(top - 1), top, -(top - 1), top}));
}

TEST(Mg3SubblockDecoder, ShortRawPlanesAndMissingRecordsReadNothingOutside)
{
    const Mg3ImageInfo info = imageOf(16, 16, 1, 64);
    Mg3SubblockGeometry geometry(info, 1, 0);
    // Plane 1 raw, one byte of 1-bits for 64 coefficients; then, when asked, plane 2
    // absent or empty and plane 3 empty.
    const auto decodeWith = [&](int morePlanes, bool secondPresent) {
        // Exactly one byte is allocated, so reading on for the other 60 coefficients would leave
        // the allocation.
        auto byte = std::make_unique<uint8_t[]>(1);
        byte[0] = 0xFF;
        auto list = std::make_unique<Mg3PlaneList>(32);
        Mg3PlaneRecord empty;
        bool take = true;
        list->append(0, empty, take);
        Mg3PlaneRecord raw;
        raw.adopt(std::move(byte), 1, true);
        take = true;
        list->append(1, raw, take);
        EXPECT_TRUE(take);
        for (int plane = 2; plane < 2 + morePlanes; ++plane) {
            Mg3PlaneRecord record;
            // Plane 3 is present with size 0 in any case, plane 2 on request. Otherwise plane 2
            // stays a default record without data, the gap inside the run.
            if (plane == 3 || secondPresent)
                record.adopt(std::make_unique<uint8_t[]>(0), 0, false);
            take = true;
            list->append(uint8_t(plane), record, take);
        }
        return decodeOne(geometry, std::move(list));
    };
    // Four coefficients take the byte's eight bits; the bits after it read as 0.
    const auto rawOnly = decodeWith(0, false);
    EXPECT_EQ(std::count(rawOnly.begin(), rawOnly.end(), 0), 60);
    // The four non-zero values are the first four of the top row, so the walk begins along that
    // row.
    EXPECT_EQ(std::count(rawOnly.begin(), rawOnly.begin() + 4, 0), 0);
    // A record missing inside the run decodes as an empty segment.
    EXPECT_EQ(decodeWith(2, false), decodeWith(2, true));
}

TEST(Mg3SubblockDecoder, TheCodedRectangleBoundsTheWalk)
{
    // A support region whose left part only is coded: coefficients right of it stay 0
    // and count as insignificant neighbours.
    Mg3ImageInfo info = imageOf(64, 64, 1, 32);
    info.hasVirtualImageProps = true;
    // The support spans x 0..29 and y 10..50 with both ends included, which halves to about
    // columns 0..14 and rows 5..25 of the 32 × 32 bands.
    info.virtualSupport = {0, 10, 29, 50};
    for (uint8_t subband = 1; subband <= 4; ++subband) {
        SCOPED_TRACE(int(subband));
        Mg3SubblockGeometry geometry(info, subband, 0);
        const auto r = geometry.codedRectangle();
        // Without a margin on the right and above, no coefficient there would lie outside the
        // rectangle and the comparison would show nothing about it.
        ASSERT_LT(r.x1, geometry.width - 1);
        ASSERT_GT(r.y0, 0);
        std::mt19937 random(subband);
        const auto values = randomValues(random, std::size_t(geometry.width) * geometry.height, 1, 70);
        std::vector<int32_t> inside(values.size(), 0);
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                inside[std::size_t(y) * geometry.width + x] = values[std::size_t(y) * geometry.width + x];
        // The forge receives values for the whole subblock together with the bounds of the part to
        // code. The planes go down to 31, so the result is compared exactly, without rounding.
        const auto planes = PixaTest::forgeComponentPlanes(values, geometry.width, geometry.height, subband,
                                                           r.x0, r.x1, r.y0, r.y1, PlaneCoding{1, 31, {}});
        const auto set = planeSetOf({{planes, 1}});
        std::vector<int32_t> out(values.size(), 4);
        int32_t* destination[1] = {out.data()};
        Mg3SubblockDecoder(geometry, nullptr, 1).decodeInto(*set, destination);
        // Outside the rectangle the fill of 4 has to become 0, so the decoder must clear what it
        // does not walk.
        EXPECT_EQ(out, inside);
    }
}

TEST(Mg3SubblockDecoder, DecodesIntoInterleavedDestinations)
{
    const Mg3ImageInfo info = imageOf(40, 26, 1, 64, 3);
    Mg3SubblockGeometry geometry(info, 3, 0);
    const uint16_t w = geometry.width;
    const uint16_t h = geometry.height;
    std::mt19937 random(3);
    std::vector<CodedComponent> coded;
    std::vector<std::vector<int32_t>> values;
    for (int c = 0; c < 3; ++c) {
        values.push_back(randomValues(random, std::size_t(w) * h, 2, 50));
        coded.push_back({PixaTest::forgeComponentPlanes(values.back(), w, h, 3, 0, w - 1, 0, h - 1,
                                                        PlaneCoding{2, 25, {7}}),
                         2});
    }
    const auto set = planeSetOf(coded);
    // Three components interleaved in rows wider than the subblock.
    const uint32_t pitch = 3 * w + 5;
    // The band is 20 × 13, so a row has 3 * 20 + 5 = 65 entries, the last five of them padding.
    std::vector<int32_t> buffer(std::size_t(pitch) * h, 77);
    int32_t* destination[3] = {buffer.data(), buffer.data() + 1, buffer.data() + 2};
    // Step and pitch count int32_t values, not bytes: coefficient (x, y) of component c lies at y
    // * 65 + 3 * x + c.
    Mg3SubblockDecoder(geometry, nullptr, 3).decodeInto(*set, destination, 3, pitch);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                ASSERT_EQ(buffer[y * pitch + 3 * x + c],
                          PixaTest::expectedReconstruction(values[c][y * w + x], 25, y * w + x));
        // The padding must keep its 77, so the decoder may not clear whole rows of the destination
        // at once.
        for (uint32_t pad = 3 * w; pad < pitch; ++pad)
            ASSERT_EQ(buffer[y * pitch + pad], 77);
    }
}
