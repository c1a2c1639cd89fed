// The engine's subband source: subblocks coded by the plane forge come back through the
// row cache one subblock row at a time, finished with the DC shift and the colour
// transform's inverse; rectangles, errors, the component list and the in-memory path.

#include "engine_fixtures.h"

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_component_transforms.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_subband_row_cache.h"
#include "tests/support/mrsid/mg3_counting_plane_store.h"

#include <gtest/gtest.h>

#include <random>

using namespace EngineTest;
using PixaTest::CountingPlaneStore;
using PixaTest::SubbandPlanes;

namespace {

// Sample (row, column) of the subband's component as forged.
int32_t forged(const SubbandPlanes& planes, const Mg3ImageInfo& info, uint32_t subband,
               uint16_t component, int32_t row, int32_t column)
{
    // The forged planes hold a band row by row without padding, so the band's width is also the
    // distance between rows.
    return planes[subband][component][std::size_t(row) * info.subbands()[subband].width +
                                      std::size_t(column)];
}

// Compares one row of all components. The row pointers start at the first requested column, not at
// column 0 of the band, hence the x - first.
void expectRow(const SubbandPlanes& planes, const Mg3ImageInfo& info, const int32_t* const* rows,
               uint32_t subband, int32_t row, int32_t first, int32_t last)
{
    for (uint16_t c = 0; c < info.numComponents; ++c)
        for (int32_t x = first; x <= last; ++x)
            ASSERT_EQ(rows[c][x - first], forged(planes, info, subband, c, row, x))
                << "subband " << subband << " component " << c << " row " << row << " column " << x;
}

}  // namespace

TEST(Mg3SubbandRowCache, DecodesOncePerSubblockRowAndColumnRange)
{
    // One level of 200 × 200: subband 1 is 100 × 100 in 2 × 2 subblocks of 64.
    const Mg3ImageInfo info = engineImage(200, 200, 1, 2, 64);
    // Random samples make a row or column that is off by one show up as a wrong value.
    const SubbandPlanes planes = PixaTest::randomSubbands(info, 1, 12);
    CountingPlaneStore store(info, planes);
    DecodeBase engine(info, store, nullptr, nullptr);
    const int32_t* rows[2] = {};

    for (int32_t row = 0; row < 64; ++row) {
        ASSERT_EQ(engine.getSubbandRows(rows, 1, row, 0, 99), 0);
        expectRow(planes, info, rows, 1, row, 0, 99);
    }
    // 64 requests cost two decodes: columns 0..99 span the subblocks at 0..63 and 64..99, and rows
    // 0..63 lie in the same subblock row. The count is per subblock, not per component, as the
    // image has two components.
    EXPECT_EQ(store.decodesOf(1), 2u) << "both subblocks of the first row, once";

    // The last subblock row holds rows 64..99 only.
    for (int32_t row = 64; row < 100; ++row) {
        ASSERT_EQ(engine.getSubbandRows(rows, 1, row, 0, 99), 0);
        expectRow(planes, info, rows, 1, row, 0, 99);
    }
    EXPECT_EQ(store.decodesOf(1), 4u);

    // Other columns decode again, even for a row the window holds; a cut subblock
    // gives its part only.
    ASSERT_EQ(engine.getSubbandRows(rows, 1, 70, 10, 70), 0);
    expectRow(planes, info, rows, 1, 70, 10, 70);
    EXPECT_EQ(store.decodesOf(1), 6u);
    ASSERT_EQ(engine.getSubbandRows(rows, 1, 71, 10, 70), 0);
    expectRow(planes, info, rows, 1, 71, 10, 70);
    EXPECT_EQ(store.decodesOf(1), 6u);
    EXPECT_EQ(store.decodes(), 6u) << "no other subband was touched";
}

TEST(Mg3SubbandRowCache, DcShiftFollowsTheDynamicRange)
{
    struct Case {
        int32_t minimum, maximum, shift;
    };
    // For a minimum of 0 the shift is minus half the smallest power of two above the maximum: 255
    // gives 256 / 2 = 128, while 256 already needs 512 / 2 = 256. A maximum of 0 is treated like 1
    // and gives -1, and a range with a negative minimum is not shifted at all.
    for (const Case& c : {Case{0, 255, -128}, Case{0, 65535, -32768}, Case{0, 256, -256},
                          Case{0, 1, -1}, Case{0, 0, -1}, Case{-5, 100, 0}})
        EXPECT_EQ(dcShiftFor(c.minimum, c.maximum), c.shift) << c.minimum << ".." << c.maximum;
}

TEST(Mg3SubbandRowCache, FinishesWindowsAsTheColourTransformAsks)
{
    // 3 components; band 0 is 13 × 10 in one subblock, the bands of the finest level
    // 25 × 20 in two.
    struct Case {
        Mg3ColorTransform transform;
        // Added to band 0, per component; the other bands get nothing.
        int32_t shift[3];
    };
    // The range 0..255 has a DC shift of -128, and finishing takes it back by adding 128. The
    // non-chrominance variant does so for component 0 only, out of these three.
    const Case cases[] = {{Mg3ColorTransform::kIdentity, {0, 0, 0}},
                          {Mg3ColorTransform::kDcShift, {128, 128, 128}},
                          {Mg3ColorTransform::kDcShiftNonChrominance, {128, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.transform));
        const Mg3ImageInfo info = engineImage(50, 40, 2, 3, 16, c.transform);
        const SubbandPlanes planes = PixaTest::randomSubbands(info, 7, 10);
        CountingPlaneStore store(info, planes);
        DecodeBase engine(info, store, nullptr, nullptr);
        const int32_t* rows[3] = {};
        for (uint32_t s = 0; s < info.subbands().size(); ++s) {
            const Mg3SubbandInfo& band = info.subbands()[s];
            for (int32_t y = 0; y < int32_t(band.height); ++y) {
                ASSERT_EQ(engine.getSubbandRows(rows, s, y, 0, int32_t(band.width) - 1), 0);
                // Only band 0 is expected to move: a constant offset of the image ends up in the
                // low band, while the high bands hold differences, in which it cancels.
                for (uint16_t k = 0; k < 3; ++k)
                    for (int32_t x = 0; x < int32_t(band.width); ++x)
                        ASSERT_EQ(rows[k][x], forged(planes, info, s, k, y, x) + (s == 0 ? c.shift[k] : 0))
                            << "subband " << s << " component " << k << " at " << x << "," << y;
            }
        }
    }
}

TEST(Mg3SubbandRowCache, RgbToYiqImagesGetTheInverseLiftingOnEveryBand)
{
    const Mg3ImageInfo info = engineImage(40, 24, 1, 3, 8, Mg3ColorTransform::kRgbToYiq);
    // The source triples, stored as the encoder stores them: forward lifted.
    SubbandPlanes source = PixaTest::randomSubbands(info, 3, 14, 20);
    // The lifting works in place, so it runs on a copy and source keeps the values that the engine
    // has to give back.
    SubbandPlanes stored = source;
    for (auto& band : stored) {
        // The lifting combines the three components of one sample position and no neighbours, so a
        // whole band can be passed as one run of samples, whatever its width.
        int32_t* planes[3] = {band[0].data(), band[1].data(), band[2].data()};
        forwardYiqLifting(planes, 3, 1, int32_t(band[0].size()));
    }
    CountingPlaneStore store(info, stored);
    DecodeBase engine(info, store, nullptr, nullptr);
    const int32_t* rows[3] = {};
    for (uint32_t s = 0; s < info.subbands().size(); ++s) {
        const Mg3SubbandInfo& band = info.subbands()[s];
        for (int32_t y = 0; y < int32_t(band.height); ++y) {
            ASSERT_EQ(engine.getSubbandRows(rows, s, y, 0, int32_t(band.width) - 1), 0);
            // The comparison is with the plain source in band 0 as well: this transform gets the
            // inverse lifting and no DC shift on top.
            expectRow(source, info, rows, s, y, 0, int32_t(band.width) - 1);
        }
    }
}

TEST(Mg3SubbandRowCache, HookReceivesTheWindowInsteadOfTheFinishing)
{
    // Static, because the hook is a lambda without captures and can reach only variables of static
    // storage. The counter is reset below so that a repeated run of the test in one process starts
    // from zero.
    static int calls;
    static Mg3DecodeRect seen;
    calls = 0;
    const Mg3ImageInfo info = engineImage(20, 20, 1, 3, 4, Mg3ColorTransform::kDcShift);
    const SubbandPlanes planes = PixaTest::randomSubbands(info, 5, 8);
    CountingPlaneStore store(info, planes);
    DecodeBase engine(info, store, nullptr, nullptr);
    engine.setSubbandHook([](int32_t* const*, uint32_t, uint16_t components, const Mg3DecodeRect& rect) {
        ++calls;
        seen = rect;
        EXPECT_EQ(components, 3);
    });
    const int32_t* rows[3] = {};
    ASSERT_EQ(engine.getSubbandRows(rows, 0, 5, 2, 9), 0);
    expectRow(planes, info, rows, 0, 5, 2, 9);  // no DC shift
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.firstColumn, 2);
    EXPECT_EQ(seen.lastColumn, 9);
    // The hook gets the whole decoded window, not just the row asked for: with subblocks of 4, row
    // 5 lies in the subblock row 4..7. The columns stay as requested, 2..9.
    EXPECT_EQ(seen.firstRow, 4);
    EXPECT_EQ(seen.lastRow, 7);
}

TEST(DecodeBase, DecodeRectWritesOnlyTheRectangle)
{
    // Subband 4 of one level of 75 × 58 is 37 × 29: subblocks of 16, the last ones
    // 5 wide and 13 high. Rectangles cut subblocks, hold them whole, or end in the ragged
    // ones; each is written with a step and a pitch wider than the rectangle, and nothing
    // else is touched.
    const Mg3ImageInfo info = engineImage(75, 58, 1, 2, 16);
    const SubbandPlanes planes = PixaTest::randomSubbands(info, 11, 16);
    CountingPlaneStore store(info, planes);
    DecodeBase engine(info, store, nullptr, nullptr);
    // Each rectangle lists first and last column, then first and last row, all inclusive. The
    // second is exactly one inner subblock, the third the whole band, the fourth lies in the
    // ragged corner and the last is a single sample.
    const Mg3DecodeRect rects[] = {{3, 20, 5, 17}, {16, 31, 0, 15}, {0, 36, 0, 28},
                                   {33, 36, 27, 28}, {17, 17, 9, 9}};
    for (const Mg3DecodeRect& rect : rects) {
        SCOPED_TRACE(::testing::Message() << rect.firstColumn << ".." << rect.lastColumn << " x "
                                          << rect.firstRow << ".." << rect.lastRow);
        for (uint32_t step : {1u, 2u}) {
            // Pitch and step count samples, not bytes. The 3 extra samples at the end of each row,
            // and the gaps that a step of 2 leaves, must keep the fill value -7777.
            const uint32_t pitch = uint32_t(rect.width()) * step + 3;
            std::vector<std::vector<int32_t>> out(2, std::vector<int32_t>(pitch * rect.height(), -7777));
            int32_t* destination[2] = {out[0].data(), out[1].data()};
            ASSERT_EQ(engine.decodeRect(4, destination, rect, pitch, step), 0);
            for (uint16_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < out[c].size(); ++i) {
                    const int32_t y = int32_t(i / pitch);
                    const uint32_t at = i % pitch;
                    // Maps a buffer position back to a column. For columns 3..20 with step 2 the
                    // pitch is 18 * 2 + 3 = 39: position 34 is column 3 + 17 = 20, position 35 is
                    // a gap, and position 36 would be the 19th column and so is padding.
                    const bool inside = at % step == 0 && at / step < uint32_t(rect.width());
                    const int32_t expected =
                        inside ? forged(planes, info, 4, c, rect.firstRow + y,
                                        rect.firstColumn + int32_t(at / step))
                               : -7777;
                    ASSERT_EQ(out[c][i], expected) << "component " << c << " sample " << i;
                }
        }
    }
}

TEST(DecodeBase, EachRowOfSubblocksIsAnnouncedBeforeItsDecodes)
{
    // Subband 4 of one level of 75 × 58 is 37 × 29 in 3 × 2 subblocks of 16: a rectangle
    // over columns 3..20 and rows 5..17 takes subblocks 0, 1, then 3, 4; one in the last
    // column and row subblock 5 alone.
    const Mg3ImageInfo info = engineImage(75, 58, 1, 1, 16);
    CountingPlaneStore store(info, PixaTest::randomSubbands(info, 12, 8));
    DecodeBase engine(info, store, nullptr, nullptr);
    // Sized for the larger rectangle, 18 columns by 13 rows; the second one, 4 by 2, reuses the
    // buffer, since only the announcements matter here.
    std::vector<int32_t> out(18 * 13);
    int32_t* destination[1] = {out.data()};
    ASSERT_EQ(engine.decodeRect(4, destination, Mg3DecodeRect{3, 20, 5, 17}), 0);
    ASSERT_EQ(engine.decodeRect(4, destination, Mg3DecodeRect{33, 36, 27, 28}), 0);
    using Run = CountingPlaneStore::Run;
    // A run holds the subband, its first and last subblock and the number of decodes made before
    // it was announced. The counts 0, 2 and 4 show that each announcement precedes the decodes of
    // its own row and follows those of the row before. Subblocks are numbered row by row, so
    // column 2 of row 1 is 1 * 3 + 2 = 5.
    EXPECT_EQ(store.runs(), (std::vector<Run>{{4, 0, 1, 0}, {4, 3, 4, 2}, {4, 5, 5, 4}}));
}

TEST(DecodeBase, RowsOutsideTheSubbandsAndFailuresAnswerStatuses)
{
    const Mg3ImageInfo info = engineImage(30, 20, 1, 1, 8);
    const SubbandPlanes planes = PixaTest::randomSubbands(info, 2, 8);
    CountingPlaneStore store(info, planes);
    DecodeBase engine(info, store, nullptr, nullptr);
    const int32_t sentinel = 5;
    const int32_t* rows[1] = {&sentinel};
    // Subband 1 is 15 × 10.
    EXPECT_EQ(engine.getSubbandRows(rows, 5, 0, 0, 3), 0);
    EXPECT_EQ(rows[0], &sentinel) << "a band beyond the table leaves the rows alone";
    // The limits are tried just past the edge: row 10 of 10, column 15 of 15, row -1, and a first
    // column behind the last. All give 2009 before the store is asked for anything, unlike a band
    // beyond the table, which gives 0.
    EXPECT_EQ(engine.getSubbandRows(rows, 1, 10, 0, 3), 2009);
    EXPECT_EQ(engine.getSubbandRows(rows, 1, 0, 0, 15), 2009);
    EXPECT_EQ(engine.getSubbandRows(rows, 1, -1, 0, 3), 2009);
    EXPECT_EQ(engine.getSubbandRows(rows, 1, 0, 4, 3), 2009);
    EXPECT_EQ(store.decodes(), 0u);

    // A status from the store comes back to the caller unchanged.
    store.failWith(2001);
    EXPECT_EQ(engine.getSubbandRows(rows, 1, 0, 0, 14), 2001);

    // The interrupt is asked after every subblock: the third answer stops the decode.
    CountingPlaneStore fresh(info, planes);
    // Answers 0 twice and 77 from the third question on. Row 0 needs two subblocks and uses up the
    // two zeros; row 8 starts the next subblock row, where the first decode is followed by 77, so
    // the fourth subblock is never decoded and the store counts 3.
    CountdownInterrupt interrupt(2, 77);
    DecodeBase interrupted(info, fresh, nullptr, &interrupt);
    EXPECT_EQ(interrupted.getSubbandRows(rows, 2, 0, 0, 14), 0);  // two subblocks
    EXPECT_EQ(interrupted.getSubbandRows(rows, 2, 8, 0, 14), 77);
    EXPECT_EQ(fresh.decodes(), 3u);
}

TEST(DecodeBase, SubblockModesWithoutADecoderStop)
{
    Mg3ImageInfo info = engineImage(30, 20, 1, 1, 8);
    const SubbandPlanes planes = PixaTest::randomSubbands(info, 2, 8);
    CountingPlaneStore store(info, planes);
    const int32_t* rows[1] = {};
    // Modes 1 and 2 throw, mode 3 answers a status. Each engine is queried before the mode is
    // changed again, so that the result belongs to the mode it was built with.
    info.subblockMode = 1;
    DecodeBase first(info, store, nullptr, nullptr);
    EXPECT_EQ(thrownText([&] { first.getSubbandRows(rows, 0, 0, 0, 3); }),
              "[4][2202]Unimplemented method - file:DecodeBase line:449.");
    info.subblockMode = 2;
    DecodeBase second(info, store, nullptr, nullptr);
    EXPECT_EQ(thrownText([&] { second.getSubbandRows(rows, 0, 0, 0, 3); }),
              "[4][2202]Unimplemented method - file:DecodeBase line:458.");
    info.subblockMode = 3;
    DecodeBase third(info, store, nullptr, nullptr);
    EXPECT_EQ(third.getSubbandRows(rows, 0, 0, 0, 3), 2014);
}

TEST(DecodeBase, SpectralComponentListMustIncrease)
{
    const Mg3ImageInfo info = engineImage(30, 20, 1, 3, 8);
    const SubbandPlanes planes = PixaTest::randomSubbands(info, 2, 8);
    CountingPlaneStore store(info, planes);
    DecodeBase engine(info, store, nullptr, nullptr);
    EXPECT_EQ(engine.setSpectralComponents({0, 1, 2}), 3);
    // Gaps are allowed, and so are numbers beyond the image's three components; the list only has
    // to increase strictly and have one entry per component. The lists below break this by a
    // repeat, a fall, a missing entry and by being empty.
    EXPECT_EQ(engine.setSpectralComponents({0, 4, 9}), 3);
    for (const std::vector<int32_t>& list :
         {std::vector<int32_t>{0, 2, 2}, {2, 1, 3}, {0, 1}, {}})
        EXPECT_EQ(thrownText([&] { engine.setSpectralComponents(list); }),
                  "DecodeBase: spectral components list invalid.");

    const Mg3ImageInfo gray = engineImage(30, 20, 1, 1, 8);
    CountingPlaneStore grayStore(gray, PixaTest::randomSubbands(gray, 2, 8));
    DecodeBase single(gray, grayStore, nullptr, nullptr);
    EXPECT_EQ(single.setSpectralComponents({7}), 1);
}

TEST(DecodeBase, PredecodedBandsAnswerWithoutTheStore)
{
    const Mg3ImageInfo info = engineImage(45, 33, 2, 2, 8, Mg3ColorTransform::kDcShift);
    const SubbandPlanes planes = PixaTest::randomSubbands(info, 9, 10);
    CountingPlaneStore store(info, planes);
    DecodeBase cached(info, store, nullptr, nullptr);
    DecodeBase predecoded(info, store, nullptr, nullptr);
    // Decodes all bands into memory once; a second call succeeds without touching the store, which
    // the unchanged count shows.
    ASSERT_EQ(predecoded.predecodeAll(), 0);
    const uint64_t decodes = store.decodes();
    EXPECT_GT(decodes, 0u);
    EXPECT_EQ(predecoded.predecodeAll(), 0);
    EXPECT_EQ(store.decodes(), decodes);

    const int32_t* memory[2] = {};
    const int32_t* viaCache[2] = {};
    for (uint32_t s = 0; s < info.subbands().size(); ++s) {
        const Mg3SubbandInfo& band = info.subbands()[s];
        for (int32_t y = 0; y < int32_t(band.height); ++y) {
            // The first column changes from row to row, so the in-memory path has to offset its
            // row pointers just as the cache does.
            const int32_t first = y % 3;
            const int32_t last = int32_t(band.width) - 1;
            ASSERT_EQ(predecoded.getSubbandRows(memory, s, y, first, last), 0);
            // Asked twice on purpose: if finishing were applied to the stored samples at every
            // request, the second answer would carry the DC shift twice and differ from the cached
            // engine's.
            ASSERT_EQ(predecoded.getSubbandRows(memory, s, y, first, last), 0);
            ASSERT_EQ(cached.getSubbandRows(viaCache, s, y, first, last), 0);
            for (uint16_t c = 0; c < 2; ++c)
                for (int32_t x = 0; x <= last - first; ++x)
                    ASSERT_EQ(memory[c][x], viaCache[c][x]) << s << " " << c << " " << x << "," << y;
        }
    }
    // Both engines share one store and the cached one has been decoding in the loop, so the count
    // is taken afresh before the predecoded engine is asked once more.
    const uint64_t afterCached = store.decodes();
    const int32_t* again[2] = {};
    ASSERT_EQ(predecoded.getSubbandRows(again, 3, 2, 0, 5), 0);
    EXPECT_EQ(store.decodes(), afterCached) << "the predecoded engine reads the store no more";

    // A failing store leaves the engine on the cached path.
    CountingPlaneStore failing(info, planes);
    failing.failWith(2001);
    DecodeBase broken(info, failing, nullptr, nullptr);
    EXPECT_EQ(broken.predecodeAll(), 2001);
    // The 2001 shows that the request went to the store again rather than to bands left half
    // filled by the failed predecode.
    EXPECT_EQ(broken.getSubbandRows(again, 0, 0, 0, 3), 2001);
}
