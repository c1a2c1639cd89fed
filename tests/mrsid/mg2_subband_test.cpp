// Sample arrays and subband trees.

#include "mg2_failure_text.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/mg2/mg2_plane_recycler.h"
#include "mrsid/mg2/mg2_subband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Nimbrel;
using Mg2Test::failureOf;

namespace {

// Checks how a wavelet tree divides an image rectangle among its bands, how trees exchange rows,
// and how sample arrays hand over and recycle their planes. The tree tests build a root through
// tree() and reach its bands by child() or by leaves(), which follows the firstLeaf() and
// nextLeaf() chain. For the strip test fillRows() stamps samples with their band row and leaf
// index, so a value read after intersect(), difference() and copy() tells where it came from. The
// recycler test depends on the nesting of scopes, because the active recycler decides where a
// freed plane goes.
std::unique_ptr<Subband> tree(int32_t width, int32_t height, int32_t levels, int32_t scale, Mg2Support support,
                              int32_t planes = 1)
{
    // The flag after the support is true only for a negative scale, which the constructor refuses
    // without it.
    return std::make_unique<Subband>(width, height, planes, levels, scale, support, scale < 0, nullptr, 0, 0);
}

std::vector<Subband*> leaves(Subband& root)
{
    // The pointers are borrowed from the tree, so the root must outlive the vector.
    std::vector<Subband*> all;
    for (Subband* leaf = root.firstLeaf(); leaf; leaf = leaf->nextLeaf())
        all.push_back(leaf);
    return all;
}

void expectSupport(const Subband& node, Mg2Support s)
{
    // A failed ASSERT returns from this helper before the empty optional is read; the calling test
    // goes on.
    ASSERT_TRUE(node.getSupport().has_value());
    EXPECT_EQ(node.getSupport()->x0, s.x0);
    EXPECT_EQ(node.getSupport()->x1, s.x1);
    EXPECT_EQ(node.getSupport()->y0, s.y0);
    EXPECT_EQ(node.getSupport()->y1, s.y1);
}

TEST(Mg2Subband, TreeAtTheCoarsestScaleIsOneNode)
{
    // Scale 3 halves 64 x 48 three times to 8 x 6, and with no level left to split the root is its
    // own only leaf.
    auto root = tree(64, 48, 3, 3, {0, 7, 0, 5});
    EXPECT_TRUE(root->isLeaf());
    EXPECT_EQ(root->firstLeaf(), root.get());
    EXPECT_EQ(root->nextLeaf(), nullptr);
    EXPECT_EQ(root->getIndex(), 0);
    EXPECT_EQ(root->getLevelWidth(), 8);
    EXPECT_EQ(root->getLevelHeight(), 6);
}

TEST(Mg2Subband, LeavesAreNumberedInFileOrder)
{
    // One requested pixel still yields the full set of bands: three leaves at level 1 and four at
    // level 2.
    auto root = tree(16, 16, 2, 0, {0, 0, 0, 0});
    const std::vector<Subband*> all = leaves(*root);
    ASSERT_EQ(all.size(), 7u);
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_EQ(all[n]->getIndex(), n);
    // LL, HL, LH, HH of level 2, then HL, LH, HH of level 1.
    Subband* level1 = root.get();
    Subband* level2 = level1->child(0, 0);
    EXPECT_EQ(all[0], level2->child(0, 0));
    EXPECT_EQ(all[1], level2->child(1, 0));
    EXPECT_EQ(all[2], level2->child(0, 1));
    EXPECT_EQ(all[3], level2->child(1, 1));
    EXPECT_EQ(all[6], level1->child(1, 1));
    // For the request 0..0 the high band starts at ceil(-5/2) = -2 and is widened to five samples,
    // -2..2, which cut at zero leaves 0..2. The low band starts at ceil(-3/2) = -1, so -1..3
    // becomes 0..3.
    expectSupport(*all[6], {0, 2, 0, 2});
    expectSupport(*level2, {0, 3, 0, 3});
    EXPECT_EQ(all[6]->getWidth(), 3);
}

TEST(Mg2Subband, ChildSupportsWidenAndClampAtTheLastColumn)
{
    // 20 x 11 at scale 0; the request ends on the last column and row.
    auto root = tree(20, 11, 1, 0, {12, 19, 4, 10});
    expectSupport(*root->child(0, 0), {5, 9, 1, 5});   // low: ceil((12-3)/2) .. min(floor(22/2), 9)
    expectSupport(*root->child(1, 0), {4, 9, 1, 5});   // high across: ceil((12-5)/2) .. min(11, 9)
    expectSupport(*root->child(0, 1), {5, 9, 0, 4});   // high down: ceil(-1/2) .. min(6, 4)
    // The high half gets the smaller part of an odd size: 11 rows divide into 6 low and 5 high,
    // hence the row limits 5 and 4 above.
    EXPECT_EQ(root->child(1, 1)->getLevelWidth(), 10);
    EXPECT_EQ(root->child(1, 1)->getLevelHeight(), 5);
    // A narrow request is still widened to five samples.
    auto narrow = tree(64, 64, 1, 0, {30, 30, 30, 30});
    // Low: ceil(27/2) = 14 to floor(33/2) = 16 is only three samples, so the end moves to 14 + 4 =
    // 18. High starts at ceil(25/2) = 13 and ends at 17.
    expectSupport(*narrow->child(0, 0), {14, 18, 14, 18});
    expectSupport(*narrow->child(1, 1), {13, 17, 13, 17});
}

TEST(Mg2Subband, GainsFollowTheLevelsAndTheFilterSides)
{
    // R is K squared: one level down the low-low side applies the low factor K once across and
    // once down.
    const double K = 1.1496044, R = 1.3215904;
    for (int32_t scale : {0, 1}) {
        auto root = tree(100, 80, 3, scale, {0, 9, 0, 9});
        EXPECT_NEAR(root->getGain(), std::pow(R, scale), 1e-6);
        int32_t levelsDown = 1;
        for (Subband* node = root.get(); !node->isLeaf(); node = node->child(0, 0), ++levelsDown) {
            // This is the gain of node itself, from which its four children are derived.
            const double base = std::pow(R, scale) * std::pow(K, 2 * (levelsDown - 1));
            EXPECT_NEAR(node->child(0, 0)->getGain(), base * K * K, 1e-5 * base);
            // One low and one high side cancel, K * 1/K = 1, so the mixed bands keep the gain of
            // their parent.
            EXPECT_NEAR(node->child(1, 0)->getGain(), base, 1e-5 * base);
            EXPECT_NEAR(node->child(0, 1)->getGain(), base, 1e-5 * base);
            EXPECT_NEAR(node->child(1, 1)->getGain(), base / (K * K), 1e-5 * base);
        }
    }
    // Scale -1 doubles 10 x 10 to 20 x 20 and adds a split: three splits down to scale 2 give 3 *
    // 3 + 1 = 10 leaves.
    auto magnified = tree(10, 10, 2, -1, {0, 19, 0, 19});
    EXPECT_NEAR(magnified->getGain(), 1 / 1.321590367859372, 1e-6);
    EXPECT_EQ(magnified->getLevelWidth(), 20);
    EXPECT_EQ(leaves(*magnified).size(), 10u);
}

TEST(Mg2Subband, ConstructionFailuresCarryTheirTexts)
{
    // The outer message wraps the inner one and adds its own full stop, which is why the expected
    // texts end in an extra one.
    const std::string prefix = "[4][2334]Invalid argument passed to function: ";
    const std::string support = prefix + "[4][2026]Error: invalid image support specified..";
    // With 16 columns the last valid index is 15; a negative start and a start beyond the end are
    // refused as well.
    EXPECT_EQ(failureOf([] { tree(16, 16, 2, 0, {0, 16, 0, 0}); }), support);
    EXPECT_EQ(failureOf([] { tree(16, 16, 2, 0, {-1, 3, 0, 0}); }), support);
    EXPECT_EQ(failureOf([] { tree(16, 16, 2, 0, {5, 3, 0, 0}); }), support);
    EXPECT_EQ(failureOf([] { tree(16, 16, 2, 3, {0, 0, 0, 0}); }),
              prefix + "[4][2028]Error: Incompatible scale parameter input for image synthesis.\n"
                       " Scale is less than 0 or greater than the number of zoom levels in the image.\n.");
    // Built directly, because tree() would set the flag for a negative scale and the lower bound
    // would not be tested.
    EXPECT_EQ(failureOf([] {
                  Subband(16, 16, 1, 2, -1, {0, 0, 0, 0}, false, nullptr, 0, 0);
              }),
              prefix + "[4][2028]Error: Incompatible scale parameter input for image synthesis.\n"
                       " Scale is less than 0 or greater than the number of zoom levels in the image.\n.");
    // With the flag set, a scale above the level count gets a text that names the upper limit
    // alone.
    EXPECT_EQ(failureOf([] {
                  Subband(16, 16, 1, 2, 3, {0, 0, 0, 0}, true, nullptr, 0, 0);
              }),
              prefix + "[4][2027]Error: Incompatible scale parameter input for image synthesis.\n"
                       " scale is greater than the number of zoom levels in the image.\n.");
}

// Fills every leaf with its row numbers so that copies can be traced.
void fillRows(Subband& root)
{
    // Row 5 of leaf 6 reads 6005. A float holds such whole numbers exactly, so the tests can
    // compare for equality.
    for (Subband* leaf : leaves(root)) {
        // difference() can leave a leaf without support, which has nothing to allocate or fill.
        if (!leaf->getSupport())
            continue;
        leaf->allocate();
        for (int32_t r = 0; r < leaf->getHeight(); ++r)
            for (int32_t c = 0; c < leaf->getWidth(); ++c)
                leaf->row(0, r)[c] = float(leaf->getSupport()->y0 + r) + 1000.0f * leaf->getIndex();
    }
}

TEST(Mg2Subband, IntersectDifferenceAndCopyCarryRowsBetweenStrips)
{
    // Two strips one above the other, as the image decoder builds them.
    auto upper = tree(32, 32, 2, 0, {0, 31, 0, 7});
    auto lower = tree(32, 32, 2, 0, {0, 31, 8, 15});
    fillRows(*upper);
    // The caller owns the returned tree. The lower tree is still unfilled, so the values checked
    // below can only come from the upper one.
    std::unique_ptr<Subband> carried(Subband::intersect(upper.get(), lower.get()));
    ASSERT_NE(carried, nullptr);
    const auto lowerLeaves = leaves(*lower);
    const auto carriedLeaves = leaves(*carried);
    ASSERT_EQ(carriedLeaves.size(), lowerLeaves.size());
    for (size_t n = 0; n < carriedLeaves.size(); ++n) {
        const Subband& c = *carriedLeaves[n];
        ASSERT_TRUE(c.getSupport());
        EXPECT_EQ(c.getSupport()->y0, lowerLeaves[n]->getSupport()->y0);
        for (int32_t r = 0; r < c.getHeight(); ++r)
            EXPECT_EQ(c.row(0, r)[0], float(c.getSupport()->y0 + r) + 1000.0f * lowerLeaves[n]->getIndex());
    }

    // The lower strip decodes only the rows below the carried ones, then takes them over.
    std::unique_ptr<Subband> rest(Subband::difference(lower.get(), carried.get()));
    const auto restLeaves = leaves(*rest);
    for (size_t n = 0; n < restLeaves.size(); ++n) {
        // The index has to survive, since fillRows() writes it into the samples that are later
        // checked against the lower tree.
        EXPECT_EQ(restLeaves[n]->getIndex(), lowerLeaves[n]->getIndex());
        // A leaf whose rows were all carried has no support left. In the HH example 2..9 less 2..5
        // leaves 6..9.
        if (restLeaves[n]->getSupport()) {
            EXPECT_EQ(restLeaves[n]->getSupport()->y0, carriedLeaves[n]->getSupport()->y1 + 1);
        }
    }
    fillRows(*rest);
    // The two sources hold disjoint rows that together fill each leaf: 6..9 from rest and 2..5
    // from carried in the HH example.
    lower->copy(rest.get());
    lower->copy(carried.get());
    for (Subband* leaf : lowerLeaves)
        for (int32_t r = 0; r < leaf->getHeight(); ++r)
            ASSERT_EQ(leaf->row(0, r)[leaf->getWidth() - 1], float(leaf->getSupport()->y0 + r) + 1000.0f * leaf->getIndex());

    // A difference over all of a tree's rows leaves nothing to decode.
    std::unique_ptr<Subband> none(Subband::difference(upper.get(), upper.get()));
    for (Subband* leaf : leaves(*none))
        EXPECT_FALSE(leaf->getSupport().has_value());
}

TEST(Mg2Subband, IntersectWithoutOverlap)
{
    // Scale 2 of 2 levels makes both trees single leaves, and for these disjoint rows give null,
    // not an exception.
    auto a = tree(64, 64, 2, 2, {0, 3, 0, 3});
    auto b = tree(64, 64, 2, 2, {0, 3, 8, 12});
    EXPECT_EQ(Subband::intersect(a.get(), b.get()), nullptr);
    // Split trees without common rows throw instead, so a caller has to expect both outcomes.
    auto deepA = tree(256, 256, 2, 0, {0, 255, 0, 15});
    auto deepB = tree(256, 256, 2, 0, {0, 255, 200, 255});
    // The delete frees the result should the call return after all.
    EXPECT_EQ(failureOf([&] { delete Subband::intersect(deepA.get(), deepB.get()); }),
              "[4][2041]Error 3 in Subband::intersect().");
}

TEST(Mg2Subband, TreeOperationFailuresCarryTheirTexts)
{
    // Against this tree, one has no children, twoPlanes changes only the plane count, and shifted
    // keeps the rows but moves the columns.
    auto two = tree(32, 32, 2, 0, {0, 7, 0, 7});
    auto one = tree(32, 32, 2, 2, {0, 3, 0, 3});
    auto twoPlanes = tree(32, 32, 2, 0, {0, 7, 0, 7}, 2);
    auto shifted = tree(32, 32, 2, 0, {8, 15, 0, 7});
    EXPECT_EQ(failureOf([&] { two->copy(one.get()); }), "[4][2029]Error 1 in Subband::copy().");
    EXPECT_EQ(failureOf([&] { two->copy(shifted.get()); }), "[4][2030]Error 2 in Subband::copy().");
    EXPECT_EQ(failureOf([&] { delete Subband::intersect(two.get(), twoPlanes.get()); }),
              "[4][2039]Error 1 in Subband::intersect().");
    EXPECT_EQ(failureOf([&] { delete Subband::intersect(two.get(), one.get()); }),
              "[4][2040]Error 2 in Subband::intersect().");
    // Only rows can be taken away, so columns 8..15 against 0..7 are refused.
    EXPECT_EQ(failureOf([&] { delete Subband::difference(two.get(), shifted.get()); }),
              "[4][2044]Error 3 in Subband::difference().");
    EXPECT_EQ(failureOf([&] { delete Subband::difference(two.get(), twoPlanes.get()); }),
              "[4][2045]Error 4 in Subband::difference().");
    // Supports and plane counts agree here, so the failure comes from the shape: one root is a
    // leaf, the other is split once.
    auto sameLeaf = tree(32, 32, 2, 2, {0, 7, 0, 7});
    auto deeper = tree(32, 32, 2, 1, {0, 7, 0, 7});
    EXPECT_EQ(failureOf([&] { delete Subband::difference(sameLeaf.get(), deeper.get()); }),
              "[4][2046]Error 5 in Subband::difference().");
}

TEST(Mg2Array2D, PlanesMoveBetweenArraysAndFailuresCarryTheirTexts)
{
    Array2D<float> array(nullptr, 4, 3, 2);
    array.allocate();
    array.zero();
    // Two planes have the indexes 0 and 1, so 2 is refused.
    EXPECT_EQ(failureOf([&] { Array2D<float>(array, 2); }), "[4][2320]Error 1 in Array2D ctor 3.");
    // The plane is moved, not copied: its slot in the source stays null until set_band() gives it
    // back.
    Array2D<float> plane(array, 1);
    EXPECT_EQ(array.plane(1), nullptr);
    plane.row(0, 2)[3] = 7.0f;
    Array2D<float> wrong(nullptr, 3, 3, 1);
    EXPECT_EQ(failureOf([&] { array.set_band(wrong, 1); }), "[4][2321]Error 1 in Array2D<T>::set_band().");
    array.set_band(plane, 1);
    EXPECT_EQ(plane.plane(0), nullptr);
    EXPECT_EQ(array.row(1, 2)[3], 7.0f);

    Array2D<float> small(nullptr, 2, 2, 2);
    small.allocate();
    // Samples are 10 * plane + position in row order, so 13 marks plane 1, row 1, column 1.
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t n = 0; n < 4; ++n)
            small.plane(k)[n] = float(10 * k + n);
    // Two columns starting at 3 would end at 4, past the last column 3.
    EXPECT_EQ(failureOf([&] { array.insert(small, 3, 0); }), "[4][2326]Error 1 in Array2D::insert().");
    EXPECT_EQ(failureOf([&] { array.insert(small, -1, 0); }), "[4][2326]Error 1 in Array2D::insert().");
    Array2D<float> onePlane(nullptr, 2, 2, 1);
    EXPECT_EQ(failureOf([&] { array.insert(onePlane, 0, 0); }), "[4][2327]Error 2 in Array2D::insert().");
    // The block fills columns 2..3 and rows 1..2, flush with the far corner, and the source gives
    // up its planes.
    array.insert(small, 2, 1);
    EXPECT_EQ(small.plane(0), nullptr);
    EXPECT_EQ(array.row(0, 1)[2], 0.0f);
    EXPECT_EQ(array.row(1, 2)[3], 13.0f);

    Array2D<float>::BSQIterator it(array);
    // A row has four samples, so a step of 5 lands on row 1, column 1.
    it += 5;
    EXPECT_EQ(&*it, array.row(0, 1) + 1);
    // A further step from there is refused, although sample 6 still lies within the plane's 12.
    EXPECT_EQ(failureOf([&] { it += 1; }), "[4][2328]Error 1 in Array2D::BSQIterator.operator+=");
    int count = 0;
    for (Array2D<float>::BIPIterator bip(array); !bip.atEnd(); ++bip)
        ++count;
    EXPECT_EQ(count, 24);
}

// Large planes freed while a recycler is active come back for the same size; small ones
// and those freed outside go to the allocator; the oldest kept give way when the recycler
// is full, and it frees what it keeps.
TEST(Mg2Array2D, PlanesFreedUnderARecyclerComeBackForTheSameSize)
{
    const int32_t side = 256;
    const size_t plane = size_t(side) * side * sizeof(float);
    Mg2PlaneRecycler recycler;
    std::vector<void*> taken;
    {
        // Declared before the arrays and so destroyed after them: their planes are freed while the
        // recycler is still active.
        const Mg2PlaneRecycler::Scope scope(recycler);
        EXPECT_EQ(Mg2PlaneRecycler::active(), &recycler);
        float* last = nullptr;
        {
            Array2D<float> array(nullptr, side, side, 2);
            array.allocate();
            last = array.plane(1);
        }
        // A kept block of twice the size must not serve this request.
        Array2D<float> half(nullptr, side, side / 2, 1);
        half.allocate();
        EXPECT_NE(half.plane(0), last);
        Array2D<float> same(nullptr, side, side, 1);
        same.allocate();
        EXPECT_EQ(same.plane(0), last);
        Array2D<float> small(nullptr, 8, 8, 1);
        small.allocate();
        {
            Mg2PlaneRecycler inner;
            const Mg2PlaneRecycler::Scope nested(inner);
            EXPECT_EQ(Mg2PlaneRecycler::active(), &inner);
        }
        EXPECT_EQ(Mg2PlaneRecycler::active(), &recycler);
    }
    EXPECT_EQ(Mg2PlaneRecycler::active(), nullptr);
    {
        // With no recycler active this plane goes back to the allocator and does not add to the
        // count below.
        Array2D<float> outside(nullptr, side, side, 1);
        outside.allocate();
    }
    // Kept: the first array's other plane, the half plane and the one taken again.
    while (void* block = recycler.take(plane))
        taken.push_back(block);
    EXPECT_EQ(taken.size(), 2u);
    taken.push_back(recycler.take(plane / 2));
    EXPECT_NE(taken.back(), nullptr);
    EXPECT_EQ(recycler.take(8 * 8 * sizeof(float)), nullptr);
    // take() passes ownership on, so the blocks have to be freed here.
    for (void* block : taken)
        ::operator delete(block);

    size_t kept = 0;
    for (int n = 0; n < 600; ++n)
        kept += recycler.keep(::operator new(plane), plane) ? 1 : 0;
    // keep() accepts a block even when full, since older ones make room for it.
    EXPECT_EQ(kept, 600u);
    size_t left = 0;
    while (void* block = recycler.take(plane)) {
        ::operator delete(block);
        ++left;
    }
    // 128 MiB over planes of 256 * 256 * 4 = 262144 bytes is 512, so 88 of the 600 were dropped.
    EXPECT_EQ(left, (size_t(128) << 20) / plane);
    EXPECT_TRUE(recycler.keep(::operator new(plane), plane));
    recycler.clear();
    EXPECT_EQ(recycler.take(plane), nullptr);
}

}  // namespace
