/*
 * Works out which samples of each subband a requested rectangle needs, and moves samples between
 * the resulting trees. Constructing a root derives its level size and gain, builds the children
 * recursively with widened and clamped ranges, and finally numbers the leaves. copy, intersect and
 * difference walk two trees of the same shape in step: intersect takes samples where both supports
 * overlap, difference describes the rows left over, and copy brings rows into a tree that spans
 * them. Supports are inclusive at both ends throughout.
 */
#include "mrsid/mg2/mg2_subband.h"

#include <algorithm>
#include <cmath>

namespace Nimbrel {

namespace {

constexpr uint32_t kInvalidSubbandSupport = makeStatus(1, 24);   // [4][2026]
constexpr uint32_t kScaleMagnify = makeStatus(1, 25);     // [4][2027]
constexpr uint32_t kScale = makeStatus(1, 44);            // [4][2028]
constexpr uint32_t kCopyShape = makeStatus(1, 26);        // [4][2029]
constexpr uint32_t kCopyRows = makeStatus(1, 27);         // [4][2030]
constexpr uint32_t kIntersectPlanes = makeStatus(1, 36);  // [4][2039]
constexpr uint32_t kIntersectShape = makeStatus(1, 37);   // [4][2040]
constexpr uint32_t kIntersectLeaf = makeStatus(1, 38);    // [4][2041]
constexpr uint32_t kDifferenceRows = makeStatus(1, 41);   // [4][2044]
constexpr uint32_t kDifferencePlanes = makeStatus(1, 42); // [4][2045]
constexpr uint32_t kDifferenceShape = makeStatus(1, 43);  // [4][2046]

[[noreturn]] void throwInvalidArgument(uint32_t status)
{
    throw InvalidArgumentException(MessageCatalogue::getText(status));
}

// Integer division truncates towards zero, so negative values need their own branch: -3 gives -2,
// where -3 / 2 would give -1.
int64_t floorHalfWide(int64_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Negating before and after turns the floor into a ceiling: 7 gives 4 and -3 gives -1.
int64_t ceilHalfWide(int64_t v)
{
    return -floorHalfWide(-v);
}

// The range of a child (c = 0 low-pass, 1 high-pass) that a node's range a..b needs.
void childRange(int32_t a, int32_t b, int32_t c, int32_t childSize, int32_t& start, int32_t& end)
{
    // For a range of 10 to 20 the low-pass child needs 4 to 11 and the high-pass child 3 to 11. A
    // narrow range is stretched to five samples before clamping: 10 to 10 gives 4 to 8 in the
    // low-pass child. A child of size 0 gets an end of -1, an inverted range that the constructor
    // refuses.
    const int64_t s = ceilHalfWide(int64_t(a) - (c == 0 ? 3 : 5));
    int64_t e = std::max(floorHalfWide(int64_t(b) + 3), s + 4);
    start = int32_t(std::max<int64_t>(s, 0));
    end = int32_t(std::min<int64_t>(e, int64_t(childSize) - 1));
}

// Compares this pair of nodes only; the recursion of the callers reaches the rest of the trees.
bool sameShape(const Subband* a, const Subband* b)
{
    return a->isLeaf() == b->isLeaf();
}

// Runs before the constructor has validated the support, so the subtraction is done in 64 bits.
int32_t spanOf(int32_t from, int32_t to)
{
    return int32_t(int64_t(to) - from + 1);
}

}  // namespace

Subband::Subband(int32_t imageWidth, int32_t imageHeight, int32_t numPlanes, int32_t numLevels, int32_t level,
                 const Mg2Support& support, bool magnify, Subband* parent, int32_t h, int32_t v)
    : Array2D<float>(nullptr, spanOf(support.x0, support.x1), spanOf(support.y0, support.y1), numPlanes),
      m_parent(parent), m_h(h), m_v(v), m_magnify(magnify)
{
    if (parent) {
        // A child's size comes from its parent; imageWidth and imageHeight are ignored. The
        // low-pass side takes the odd sample: 101 columns split into 51 and 50.
        m_levelWidth = h == 0 ? (parent->m_levelWidth + 1) / 2 : parent->m_levelWidth / 2;
        m_levelHeight = v == 0 ? (parent->m_levelHeight + 1) / 2 : parent->m_levelHeight / 2;
        // Each low-pass direction multiplies the gain by kK and each high-pass one by its inverse.
        // kR is kK squared, up to rounding, so a root at level n has about the gain reached by
        // descending n low-pass children.
        m_gain = float(double(parent->m_gain) * (v == 0 ? double(kK) : kInverseK) * (h == 0 ? double(kK) : kInverseK));
    } else {
        int64_t w = imageWidth, hgt = imageHeight;
        // A magnified level too large to address cannot hold any support.
        if (magnify && level < 0) {
            // Limits the shift: a 31-bit size moved up by at most 30 bits still fits in 64 bits
            // for the size test that follows.
            if (level < -30)
                throwInvalidArgument(kInvalidSubbandSupport);
            w <<= -level;
            hgt <<= -level;
            if (w > INT32_MAX || hgt > INT32_MAX)
                throwInvalidArgument(kInvalidSubbandSupport);
        }
        // Halving stops changing anything once both sizes are 1 or less.
        for (int32_t k = 0; k < level && (w > 1 || hgt > 1); ++k) {
            // Rounds up as the low-pass child does: 101, 51, 26, 13.
            w = (w + 1) / 2;
            hgt = (hgt + 1) / 2;
        }
        m_levelWidth = int32_t(w);
        m_levelHeight = int32_t(hgt);
        double gain = 1.0;
        if (level >= 0) {
            float g = 1.0f;
            // The level is compared with numLevels only further down. Until then the cap of 256
            // bounds the loop, and the largest product, about 1e31, still fits a float.
            for (int32_t k = 0; k < level && k < 256; ++k)
                g *= kR;
            gain = g;
        } else {
            // The negative exponent lowers the gain of a magnified level: level -2 gives about
            // 0.57.
            gain = std::pow(kMagnifyR, double(level));
        }
        m_gain = float(gain);
    }

    if (support.x0 < 0 || support.y0 < 0 || support.x1 >= m_levelWidth || support.y1 >= m_levelHeight)
        throwInvalidArgument(kInvalidSubbandSupport);
    if (magnify ? level > numLevels : (level < 0 || level > numLevels))
        throwInvalidArgument(magnify ? kScaleMagnify : kScale);
    if (support.x0 > support.x1 || support.y0 > support.y1)
        throwInvalidArgument(kInvalidSubbandSupport);
    m_support = support;

    // The level is known to be at most numLevels here, so going up by one per low-pass child
    // reaches it and ends the recursion.
    if (level != numLevels)
        buildChildren(numLevels, level);
    // Left to the root, because numbering needs the whole tree to exist.
    if (!parent)
        numberLeaves();
}

// Copies the index along with the shape, so a leaf of the result still stands for the same subband
// of the file. Children and samples are left for the caller to add.
Subband::Subband(const Subband& shape, const std::optional<Mg2Support>& support, Subband* parent)
    : Array2D<float>(nullptr, support ? spanOf(support->x0, support->x1) : 0,
                     support ? spanOf(support->y0, support->y1) : 0, shape.getNumPlanes()),
      m_index(shape.m_index), m_levelWidth(shape.m_levelWidth), m_levelHeight(shape.m_levelHeight),
      m_gain(shape.m_gain), m_support(support), m_parent(parent), m_h(shape.m_h), m_v(shape.m_v),
      m_magnify(shape.m_magnify)
{
}

Subband::~Subband() = default;

void Subband::buildChildren(int32_t numLevels, int32_t level)
{
    // Built in the order (0, 0), (1, 0), (0, 1), (1, 1); the low-pass child continues the
    // pyramid, the other three are leaves at the coarsest level.
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t h = 0; h < 2; ++h) {
            // Repeats the constructor's size rule, because the range must be clamped before the
            // child exists.
            const int32_t childWidth = h == 0 ? (m_levelWidth + 1) / 2 : m_levelWidth / 2;
            const int32_t childHeight = v == 0 ? (m_levelHeight + 1) / 2 : m_levelHeight / 2;
            Mg2Support s;
            childRange(m_support->x0, m_support->x1, h, childWidth, s.x0, s.x1);
            childRange(m_support->y0, m_support->y1, v, childHeight, s.y0, s.y1);
            const int32_t childLevel = h == 0 && v == 0 ? level + 1 : numLevels;
            m_children[h][v] = std::make_unique<Subband>(0, 0, getNumPlanes(), numLevels, childLevel, s, m_magnify,
                                                         this, h, v);
        }
}

// Turns this node into a leaf, since isLeaf tests child (0, 0).
void Subband::deleteChildren()
{
    for (auto& column : m_children)
        for (auto& c : column)
            c.reset();
}

Subband* Subband::firstLeaf()
{
    Subband* node = this;
    while (!node->isLeaf())
        node = node->child(0, 0);
    return node;
}

// Climbs until a node has a later sibling, then descends to that sibling's first leaf; from the
// root it answers null. With two levels below the root the walk visits the four children of the
// coarser node, then the root's other three children.
Subband* Subband::nextLeaf()
{
    Subband* node = this;
    for (int32_t steps = 0; node->m_parent && steps < 100000; ++steps) {
        const int32_t order = node->m_v * 2 + node->m_h;
        if (order < 3) {
            const int32_t next = order + 1;
            return node->m_parent->child(next % 2, next / 2)->firstLeaf();
        }
        node = node->m_parent;
    }
    return nullptr;
}

void Subband::numberLeaves()
{
    int32_t number = 0;
    for (Subband* leaf = firstLeaf(); leaf; leaf = leaf->nextLeaf())
        leaf->m_index = number++;
}

// A null other, or a leaf without support, copies nothing. The rows must span exactly this leaf's
// columns and lie within its rows: rows 40 to 59 land at row 40 of a support that starts at 0.
void Subband::copy(Subband* other)
{
    if (!other)
        return;
    if (!sameShape(this, other))
        throw Exception(kCopyShape);
    if (!isLeaf()) {
        for (int32_t v = 0; v < 2; ++v)
            for (int32_t h = 0; h < 2; ++h)
                child(h, v)->copy(other->child(h, v));
        return;
    }
    if (!other->m_support)
        return;
    const Mg2Support& o = *other->m_support;
    if (!m_support || o.x0 != m_support->x0 || o.x1 != m_support->x1 || o.y0 < m_support->y0 ||
        o.y1 > m_support->y1)
        throw Exception(kCopyRows);
    allocate();
    for (int32_t k = 0; k < getNumPlanes(); ++k) {
        Array2D<float> target(*this, k);
        Array2D<float> source(*other, k);
        if (source.plane(0)) {
            // Started at the row itself: the row's element number, a 32-bit product, can
            // exceed 32 bits in a tall plane.
            BSQIterator at(target, 0, o.y0 - m_support->y0);
            for (int32_t r = 0; r < source.getHeight(); ++r)
                std::memcpy(at.address() + std::size_t(r) * target.getRowStride(), source.row(0, r),
                            std::size_t(source.getWidth()) * sizeof(float));
        }
        set_band(target, k);
    }
}

// Samples come from a; b contributes only its support. The caller owns the returned tree.
Subband* Subband::intersect(Subband* a, Subband* b, Subband* parent)
{
    if (!a || !b)
        return nullptr;
    if (a->getNumPlanes() != b->getNumPlanes())
        throw Exception(kIntersectPlanes);
    if (!sameShape(a, b))
        throw Exception(kIntersectShape);
    std::optional<Mg2Support> support;
    if (a->m_support && b->m_support) {
        const Mg2Support &p = *a->m_support, &q = *b->m_support;
        // The tests are inclusive, so ranges sharing one column overlap: 0 to 99 and 99 to 150
        // give 99 to 99.
        if (p.x0 <= q.x1 && q.x0 <= p.x1 && p.y0 <= q.y1 && q.y0 <= p.y1)
            support = Mg2Support{std::max(p.x0, q.x0), std::min(p.x1, q.x1), std::max(p.y0, q.y0),
                                 std::min(p.y1, q.y1)};
    }
    // In a deeper tree every leaf must overlap; only a tree of a single node can lack an overlap
    // and end as null below.
    if (!support && a->isLeaf() && parent)
        throw Exception(kIntersectLeaf);
    // Held by a unique_ptr, so an exception from a child frees the part of the tree built so far.
    auto node = std::unique_ptr<Subband>(new Subband(*a, support, parent));
    if (!a->isLeaf()) {
        for (int32_t v = 0; v < 2; ++v)
            for (int32_t h = 0; h < 2; ++h)
                node->m_children[h][v].reset(intersect(a->child(h, v), b->child(h, v), node.get()));
    } else if (support) {
        node->allocate();
        const Mg2Support& from = *a->m_support;
        for (int32_t k = 0; k < node->getNumPlanes(); ++k)
            for (int32_t r = 0; r < node->getHeight(); ++r) {
                // The source row counts from a's own first row: if a starts at row 10 and the
                // overlap at row 30, copying starts at row 20. A plane of a without samples gives
                // zeros.
                float* to = node->row(k, r);
                const float* source = a->plane(k);
                if (source)
                    std::memcpy(to, a->row(k, support->y0 - from.y0 + r) + (support->x0 - from.x0),
                                std::size_t(node->getWidth()) * sizeof(float));
                else
                    std::memset(static_cast<void*>(to), 0, std::size_t(node->getWidth()) * sizeof(float));
            }
    }
    if (!parent && !node->firstLeaf()->m_support)
        return nullptr;
    return node.release();
}

// Where b has support, it must have a's columns and first row and end no lower. Rows 0 to 99 less
// 0 to 59 leave 60 to 99, and equal ends leave no support. The new nodes carry shape and support
// but no samples.
Subband* Subband::difference(Subband* a, Subband* b, Subband* parent)
{
    if (b->m_support) {
        const Mg2Support& q = *b->m_support;
        if (!a->m_support || a->m_support->x0 != q.x0 || a->m_support->x1 != q.x1 || a->m_support->y0 != q.y0 ||
            a->m_support->y1 < q.y1)
            throw Exception(kDifferenceRows);
    }
    if (a->getNumPlanes() != b->getNumPlanes())
        throw Exception(kDifferencePlanes);
    if (!sameShape(a, b))
        throw Exception(kDifferenceShape);
    std::optional<Mg2Support> support;
    // a's support can be read once b is known to have one, as the first check has refused the
    // other case.
    if (b->m_support && a->m_support->y1 != b->m_support->y1)
        support = Mg2Support{a->m_support->x0, a->m_support->x1, b->m_support->y1 + 1, a->m_support->y1};
    auto node = std::unique_ptr<Subband>(new Subband(*a, support, parent));
    if (!a->isLeaf())
        for (int32_t v = 0; v < 2; ++v)
            for (int32_t h = 0; h < 2; ++h)
                node->m_children[h][v].reset(difference(a->child(h, v), b->child(h, v), node.get()));
    return node.release();
}

}  // namespace Nimbrel
