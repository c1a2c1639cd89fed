// Despeckle against OpenCV's 4-connected components with their boxes.
#include "edit_fixture.h"

#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/session/session.h"
#include "kernel/edit/despeckle.h"
#include "tests/support/python_oracle.h"

using namespace edittest;

namespace {

// The groups that OpenCV finds, kept when their box is at most size wide and high and
// (for a stopped scan) when their first row lies above stopRow: one run writes the
// expected picture of every size asked (expected-<size>.pgm).
const char* const kComponents = R"(
import sys, cv2, numpy as np
src, stop, sizes = sys.argv[1], int(sys.argv[2]), [int(s) for s in sys.argv[3:]]
ink = (cv2.imread(src, cv2.IMREAD_GRAYSCALE) == 0).astype(np.uint8)
n, labels, stats, _ = cv2.connectedComponentsWithStats(ink, connectivity=4)
for size in sizes:
    keep = np.zeros(n, bool)
    for i in range(1, n):
        x, y, w, h, a = stats[i]
        keep[i] = w <= size and h <= size and y < stop
    out = np.where(keep[labels], 0, 255).astype(np.uint8)
    cv2.imwrite(src + '.expected-%d.pgm' % size, out)
)";

// The expected picture of each size, in the order asked.
std::vector<Picture> expectedSpeckles(PixaTest::TemporaryFolder& folder, const std::vector<int>& sizes, int stop)
{
    std::vector<std::string> arguments = {folder.file("scan.pbm"), std::to_string(stop)};
    for (const int size : sizes)
        arguments.push_back(std::to_string(size));
    EXPECT_TRUE(PixaTest::runPython(kComponents, folder.path(), arguments));
    std::vector<Picture> expected;
    for (const int size : sizes) {
        const Picture gray = readPnm(folder.file("scan.pbm.expected-" + std::to_string(size) + ".pgm"));
        Picture bits(gray.width, gray.height, Pixa::DataModelAttributes::kBitonalModel);
        for (size_t i = 0; i < gray.px.size(); ++i)
            bits.px[i] = gray.px[i] == 0;
        expected.push_back(std::move(bits));
    }
    return expected;
}

Picture speckles(Pixa::Image& image, int size)
{
    VexiDespeckle despeckle;
    despeckle.setImage(&image);
    despeckle.setSpeckleSize(size);
    EXPECT_EQ(despeckle.image(), &image);
    EXPECT_EQ(despeckle.speckleSize(), size);
    std::unique_ptr<Pixa::Image> result(despeckle.speckleImage());
    EXPECT_TRUE(result);
    return result ? readImage(*result) : Picture();
}

void makeScan(PixaTest::TemporaryFolder& folder, int w, int h)
{
    // Text of several sizes under salt-and-pepper noise, thresholded to ink and paper.
    run("/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) +
        " xc:white -fill black -font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf -pointsize 60 -annotate +40+120 'Despeckle 0123 ABC' -pointsize 14 -annotate +30+300 "
        "'small text, tiny dots . : ; i j' -seed 4 -attenuate 0.15 +noise Impulse -threshold 50% " +
        folder.file("scan.pbm"));
}

class StopAt : public Pixa::ProgressCallbackInterface {
public:
    explicit StopAt(int row) : mRow(row) {}
    bool onProcessRow(int done, int) override { return done < mRow; }

private:
    int mRow;
};

}  // namespace

// Bitonal images are tiled 512 pixels square: 1040 x 1040 has a tile with neighbours on
// every side and rows ending in half a word, 1003 x 517 rows ending in 11 bits and a
// bottom row of tiles 5 rows high. Every noise group is a seed fill, which under the
// sanitizers costs as much as the rest of the test: larger scans show nothing more.
TEST(DespeckleTest, KeepsTheSmallFourConnectedGroupsThatOpenCvFinds)
{
    const std::vector<int> sizes = {0, 1, 3, 8};
    for (const auto& [w, h] : {std::pair(1040, 1040), std::pair(1003, 517)}) {
        PixaTest::TemporaryFolder folder;
        makeScan(folder, w, h);
        const Picture scan = readPnm(folder.file("scan.pbm"));
        const std::vector<Picture> expected = expectedSpeckles(folder, sizes, h);
        ASSERT_EQ(expected.size(), sizes.size());
        auto image = makeImage(scan);
        for (size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " size " << sizes[i]);
            const Picture got = speckles(*image, sizes[i]);
            EXPECT_TRUE(got == expected[i]);
            if (sizes[i] == 0) {
                EXPECT_EQ(got, Picture(w, h, scan.type));
            }
        }
        // The source is left as it was.
        EXPECT_TRUE(readImage(*image) == scan);
    }
}

TEST(DespeckleTest, SmallCasesAtCornersAndWordEdges)
{
    // Two pixels touching at a corner are two groups; a 3 x 3 box is a speckle at 3, a
    // 4 x 3 one is not; groups start in the last, partial word of the row.
    Picture p(70, 12, Pixa::DataModelAttributes::kBitonalModel);
    p.at(1, 1) = p.at(2, 2) = 1;
    for (int x = 10; x < 13; ++x)
        p.at(x, 1) = p.at(x, 3) = 1;
    p.at(10, 2) = 1;
    for (int x = 20; x < 24; ++x)
        p.at(x, 5) = 1;
    p.at(20, 6) = p.at(20, 7) = 1;
    p.at(66, 9) = p.at(67, 9) = p.at(69, 10) = 1;
    p.at(31, 0) = p.at(32, 0) = 1;  // across a word edge
    auto image = makeImage(p);

    Picture at1 = Picture(70, 12, p.type);
    at1.at(1, 1) = at1.at(2, 2) = at1.at(69, 10) = 1;
    EXPECT_EQ(speckles(*image, 1), at1);

    Picture at3 = p;
    for (int x = 20; x < 24; ++x)
        at3.at(x, 5) = 0;
    at3.at(20, 6) = at3.at(20, 7) = 0;
    EXPECT_EQ(speckles(*image, 3), at3);
}

TEST(DespeckleTest, StoppedScanKeepsWholeGroupsBegunBeforeTheStop)
{
    PixaTest::TemporaryFolder folder;
    makeScan(folder, 600, 400);
    auto image = makeImage(readPnm(folder.file("scan.pbm")));
    StopAt stop(150);
    Pixa::ProgressCallbackInterface* previous = Pixa::getSession()->setProgressCallback(&stop);
    const Picture got = speckles(*image, 8);
    Pixa::getSession()->setProgressCallback(previous);
    EXPECT_TRUE(got == expectedSpeckles(folder, {8}, 150).at(0));
}
