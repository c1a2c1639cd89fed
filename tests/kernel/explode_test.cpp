// Explode: selections against OpenCV's components, crossings of a path, arcs as points.
#include "edit_fixture.h"

#include "kernel/edit/explode.h"

#include <cmath>

using namespace edittest;

namespace {

// The 4-connected non-zero components holding the seeds, cut to their box.
const char* const kSelection = R"(
import sys, cv2, numpy as np
src, dst = sys.argv[1], sys.argv[2]
seeds = [tuple(map(int, s.split(','))) for s in sys.argv[3:]]
ink = (cv2.imread(src, cv2.IMREAD_GRAYSCALE) == 0).astype(np.uint8)
n, labels = cv2.connectedComponents(ink, connectivity=4)
chosen = {labels[y, x] for x, y in seeds} - {0}
mask = np.isin(labels, list(chosen))
ys, xs = np.nonzero(mask)
box = mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
cv2.imwrite(dst, np.where(box, 0, 255).astype(np.uint8))
print(xs.min(), ys.min(), xs.max(), ys.max())
)";

DrArray<DrGePoint2d> points(std::initializer_list<DrGePoint2d> list)
{
    DrArray<DrGePoint2d> out(0, 8);
    for (const auto& p : list)
        out.append(p);
    return out;
}

// Pairs compare exactly and can be printed by the test library. Exact comparison suits the
// crossings, which are whole pixels.
std::vector<std::pair<double, double>> asPairs(const DrArray<DrGePoint2d>& a)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& p : a)
        out.emplace_back(p.x, p.y);
    return out;
}

}  // namespace

TEST(ExplodeTest, SelectionEqualsTheComponentsHoldingTheSeeds)
{
    PixaTest::TemporaryFolder folder;
    // The line runs from the corner of the first rectangle into the disc: 120,90 is about 32 from
    // the centre 150,100, within its radius of 40. The second rectangle gets no seed and must stay
    // out of the selection; the point is a component of a single pixel.
    run("/usr/bin/convert -size 300x200 xc:white -fill black -draw 'rectangle 10,10 60,40' -draw 'circle 150,100 150,140' "
        "-draw 'line 60,40 120,90' -draw 'rectangle 220,20 290,30' -draw 'point 5,190' " +
        folder.file("scan.pbm"));
    const std::string script = folder.file("select.py");
    PixaTest::writeFileBytes(script, PixaTest::Bytes(kSelection, kSelection + strlen(kSelection)));
    // The script prints the box of its selection, which the shell sends to box.txt; the cut-out
    // mask goes to sel.pgm.
    run("/usr/bin/python3 " + script + " " + folder.file("scan.pbm") + " " + folder.file("sel.pgm") +
        " 20,20 150,100 5,190 > " + folder.file("box.txt"));
    auto image = makeImage(readPnm(folder.file("scan.pbm")));

    VexiExplode explode(image.get());
    // Lies in the first rectangle whether it is rounded or cut to whole pixels, and so matches the
    // script's seed 20,20.
    explode.setSeeds(DrGePoint2d(20.7, 20.2));
    // (100, 180) is on paper and is not passed to the script, so it must add nothing to the
    // selection. The other two are the script's remaining seeds.
    explode.setSeeds(points({DrGePoint2d(150, 100), DrGePoint2d(100, 180), DrGePoint2d(5, 190)}));
    Pixa::BoundingBox box;
    const Picture got = readRows(explode.getSelection(box));

    // Both temporary byte buffers live to the end of this declaration, by which time the string
    // has copied them.
    std::istringstream boxText(std::string(reinterpret_cast<const char*>(PixaTest::readFileBytes(folder.file("box.txt")).data()),
                                           PixaTest::readFileBytes(folder.file("box.txt")).size()));
    Pixa::BoundingBox expectedBox;
    // The script prints the largest column and row themselves, so the maxima are inclusive.
    boxText >> expectedBox.minX >> expectedBox.minY >> expectedBox.maxX >> expectedBox.maxY;
    EXPECT_EQ(box, expectedBox);
    const Picture gray = readPnm(folder.file("sel.pgm"));
    Picture expected(gray.width, gray.height, Pixa::DataModelAttributes::kBitonalModel);
    // The script writes chosen pixels as 0 and the rest as 255, while a bitonal picture has ink as
    // 1; hence the comparison with 0.
    for (size_t i = 0; i < gray.px.size(); ++i)
        expected.px[i] = gray.px[i] == 0;
    EXPECT_TRUE(got == expected);

    // Seeds on paper select nothing: the single pixel (0, 0) and its box.
    VexiExplode none(image.get());
    none.setSeeds(DrGePoint2d(100, 180));
    const Picture empty = readRows(none.getSelection(box));
    EXPECT_EQ(box, Pixa::BoundingBox());
    EXPECT_EQ(empty, Picture(1, 1, Pixa::DataModelAttributes::kBitonalModel));
}

TEST(ExplodeTest, CrossingsOfAPath)
{
    // Row 10 holds runs at columns 5 to 7, 15 to 16 and 25 to 28; row 4 holds one at 30 to 35.
    Picture p(40, 20, Pixa::DataModelAttributes::kBitonalModel);
    for (const int x : {5, 6, 7, 15, 16, 25, 26, 27, 28})
        p.at(x, 10) = 1;
    for (int x = 30; x < 36; ++x)
        p.at(x, 4) = 1;
    auto image = makeImage(p);
    using Hits = std::vector<std::pair<double, double>>;
    struct Case {
        const char* what;
        DrArray<DrGePoint2d> path;
        Hits hits;
    };
    // A crossing is a step from paper onto ink, or ink under the path's first point. In the fifth
    // case the joint (25, 10) is itself the first pixel of its run, and neither stretch reports
    // it. In the sixth, (30.9, 4.5) gives (30, 4), so coordinates are cut down, not rounded.
    const Case cases[] = {
        {"three runs, each at its first pixel met", points({DrGePoint2d(0, 10), DrGePoint2d(39, 10)}),
         Hits{{5, 10}, {15, 10}, {25, 10}}},
        {"met from the right", points({DrGePoint2d(39, 10), DrGePoint2d(0, 10)}), Hits{{28, 10}, {16, 10}, {7, 10}}},
        {"a path starting on ink", points({DrGePoint2d(6, 10), DrGePoint2d(20, 10)}), Hits{{6, 10}, {15, 10}}},
        {"a joint inside a run counts once", points({DrGePoint2d(0, 10), DrGePoint2d(26, 10), DrGePoint2d(39, 10)}),
         Hits{{5, 10}, {15, 10}, {25, 10}}},
        {"a run starting at an inner point is not counted",
         points({DrGePoint2d(20, 10), DrGePoint2d(25, 10), DrGePoint2d(39, 10)}), Hits{}},
        {"one point", points({DrGePoint2d(30.9, 4.5)}), Hits{{30, 4}}},
        {"a path leaving the image", points({DrGePoint2d(20, 4), DrGePoint2d(60, 4)}), Hits{{30, 4}}},
        {"no path", points({}), Hits{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrArray<DrGePoint2d> out(0, 8);
        // A last argument of 0 drops nothing: these runs are one pixel high and are all expected.
        VexiExplode::intersectWith(image.get(), c.path, out, 0);
        EXPECT_EQ(asPairs(out), c.hits);
    }
}

TEST(ExplodeTest, SmallHitsAreDroppedAlsoAtTheImageEdge)
{
    Picture p(30, 12, Pixa::DataModelAttributes::kBitonalModel);
    p.at(3, 5) = p.at(4, 5) = p.at(3, 6) = p.at(4, 6) = 1;  // a 2 x 2 blob
    p.at(10, 5) = p.at(11, 5) = p.at(12, 5) = 1;             // a 3 x 1 line
    p.at(0, 0) = p.at(1, 0) = p.at(0, 1) = 1;                 // small, in the corner
    for (int y = 8; y < 12; ++y)
        p.at(29, y) = 1;  // long, at the far edge
    auto image = makeImage(p);
    DrArray<DrGePoint2d> out(0, 8);
    // With a limit of 3 the 2 x 2 blob goes, but the 3 x 1 line stays: reaching the limit in one
    // direction is enough.
    VexiExplode::intersectWith(image.get(), points({DrGePoint2d(0, 5), DrGePoint2d(20, 5)}), out, 3);
    EXPECT_EQ(asPairs(out), (std::vector<std::pair<double, double>>{{10, 5}}));

    // The windows around hits in a corner and at the far edge reach past the image.
    out.removeAll();
    // The corner shape measures 2 x 2, below the limit. It leaves the array empty, so the next
    // call can use it without clearing.
    VexiExplode::intersectWith(image.get(), points({DrGePoint2d(0, 0), DrGePoint2d(0, 5)}), out, 3);
    EXPECT_EQ(asPairs(out), (std::vector<std::pair<double, double>>{}));
    // The path ends at column 35 of an image 30 wide. The stroke in column 29 covers rows 8 to 11,
    // 4 pixels, and is kept.
    VexiExplode::intersectWith(image.get(), points({DrGePoint2d(20, 10), DrGePoint2d(35, 10)}), out, 3);
    EXPECT_EQ(asPairs(out), (std::vector<std::pair<double, double>>{{29, 10}}));
}

TEST(ExplodeTest, TesselateWalksTheArcByItsChord)
{
    DrArray<DrGePoint2d> out(0, 8);
    const DrGePoint2d centre(50, 50);
    // On radius 100 a chord of 10 spans 2 * asin(10 / 200), about 0.100 radians, so the quarter
    // turn of 1.571 holds 15.7 of them. The 16 expected points make 15 stretches: 14 of exactly
    // 10, and a last one that takes up the rest, about 17.
    VexiExplode::tesselate(centre, DrGePoint2d(150, 50), M_PI / 2, 10.0, out);
    ASSERT_EQ(out.length(), 16);
    for (const DrGePoint2d& p : out)
        EXPECT_NEAR(p.distanceTo(centre), 100.0, 1e-9);
    // Stops before the last point, whose distance from its neighbour is not the chord.
    for (int i = 1; i + 1 < out.length(); ++i)
        EXPECT_NEAR(out[i].distanceTo(out[i - 1]), 10.0, 1e-9);
    // From (150, 50) a positive quarter turn ends at (50, -50): y falls, so the arc goes up the
    // image.
    EXPECT_NEAR(out.last().x, 50, 1e-9);
    EXPECT_NEAR(out.last().y, -50, 1e-9);
    // Every intermediate point lies on the way towards the end point.
    EXPECT_LT(out[1].y, 50);

    struct Case {
        const char* what;
        DrGePoint2d start;
        double sweep, chord;
    };
    // None of these can be divided into chords; 201, for one, exceeds the diameter of 200. Each is
    // expected to give two points, of which only the first, the start, is checked.
    for (const Case c : {Case{"negative sweep", DrGePoint2d(150, 50), -M_PI / 2, 10.0},
                         Case{"chord 0", DrGePoint2d(150, 50), M_PI, 0.0},
                         Case{"chord over the diameter", DrGePoint2d(150, 50), M_PI, 201.0},
                         Case{"start on the centre", centre, M_PI, 10.0},
                         Case{"sweep not a number", DrGePoint2d(150, 50), NAN, 10.0}}) {
        SCOPED_TRACE(c.what);
        out.removeAll();
        VexiExplode::tesselate(centre, c.start, c.sweep, c.chord, out);
        ASSERT_EQ(out.length(), 2);
        EXPECT_EQ(out[0], c.start);
    }
}
