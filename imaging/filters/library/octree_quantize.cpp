#include "imaging/filters/library/color_quantize.h"

#include "imaging/filters/library/quantize_source_p.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace PixaFilters {

// Sums are 64-bit: a node high in the tree of a large image sees more pixels than 32-bit
// channel sums can add up.
struct OctreeQuantize::Node {
    int32_t level = 0;
    bool isLeaf = false;
    bool listed = false;  // in the reducible list of its level
    uint64_t pixels = 0;
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
    int32_t paletteIndex = -1;
    int32_t childCount = 0;
    Node* children[8] = {};
    Node* next = nullptr;
    Node* previous = nullptr;
};

// Nodes come and go by the thousand while the tree is reduced; they are recycled through
// a free list instead of the heap, and all go with the pool.
class OctreeQuantize::NodePool {
public:
    Node* make(int level)
    {
        if (!m_free)
            grow();
        Node* node = m_free;
        m_free = node->next;
        *node = Node();
        node->level = level;
        return node;
    }
    void release(Node* node)
    {
        node->next = m_free;
        m_free = node;
    }

private:
    static constexpr size_t kBlock = 1024;

    void grow()
    {
        m_blocks.push_back(std::make_unique<Node[]>(kBlock));
        Node* block = m_blocks.back().get();
        for (size_t i = 0; i < kBlock; ++i)
            release(&block[i]);
    }

    std::vector<std::unique_ptr<Node[]>> m_blocks;
    Node* m_free = nullptr;
};

namespace {

constexpr int kMaxColors = 256;
constexpr int kOctreeLevels = 8;

int childIndex(Pixa::RgbColor color, int level)
{
    const int shift = 7 - level;
    return (color.red >> shift & 1) << 2 | (color.green >> shift & 1) << 1 | (color.blue >> shift & 1);
}

}  // namespace

OctreeQuantize::OctreeQuantize(Pixa::RowProviderInterface* source, int maxColors)
    : m_maxColors(maxColors > kMaxColors || maxColors < 3 ? kMaxColors : maxColors)
{
    for (auto& entry : m_palette)
        entry = Pixa::RgbColor(0, 0, 0, 255);
    std::unique_ptr<Pixa::RowProviderInterface> rows = rgbRowsOf(source);
    try {
        m_pool = std::make_unique<NodePool>();
        m_root = m_pool->make(0);
        if (rows) {
            const Pixa::Size size = rows->size();
            m_width = size.width;
            m_height = size.height;
            readRgbRows(*rows, [this](const uint8_t* row, int width) {
                for (int x = 0; x < width; ++x, row += 4) {
                    addColor(Pixa::RgbColor(row[0], row[1], row[2]));
                    if (m_leafCount > m_maxColors)
                        reduce();
                }
            });
        }
        makePalette(m_root);
    } catch (const std::bad_alloc&) {
        // No room for the tree: no colours.
        m_pool.reset();
        m_root = nullptr;
        std::memset(m_reducible, 0, sizeof(m_reducible));
        m_leafCount = 0;
        m_colorCount = 0;
    }
}

OctreeQuantize::~OctreeQuantize() = default;

void OctreeQuantize::addColor(Pixa::RgbColor color)
{
    Node* node = m_root;
    for (;;) {
        node->pixels += 1;
        node->red += color.red;
        node->green += color.green;
        node->blue += color.blue;
        if (node->isLeaf || node->level >= m_leafLevel)
            return;
        Node*& child = node->children[childIndex(color, node->level)];
        if (!child) {
            child = m_pool->make(node->level + 1);
            ++node->childCount;
            if (child->level >= m_leafLevel) {
                child->isLeaf = true;
                ++m_leafCount;
            }
            if (node->childCount > 1 && !node->listed) {
                node->listed = true;
                node->next = m_reducible[node->level];
                if (node->next)
                    node->next->previous = node;
                m_reducible[node->level] = node;
            }
        }
        node = child;
    }
}

// Merges the least used branching node of the deepest level still above the leaves into
// one leaf; the most recently listed wins on equal counts.
void OctreeQuantize::reduce()
{
    int level = m_leafLevel - 1;
    while (level >= 0 && !m_reducible[level])
        --level;
    if (level < 0)
        return;
    Node* least = m_reducible[level];
    for (Node* node = least->next; node; node = node->next)
        if (node->pixels < least->pixels)
            least = node;
    unlist(least);
    deleteChildren(least);
    least->isLeaf = true;
    ++m_leafCount;
    if (least->level < m_leafLevel - 1)
        m_leafLevel = least->level + 1;
}

void OctreeQuantize::unlist(Node* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        m_reducible[node->level] = node->next;
    if (node->next)
        node->next->previous = node->previous;
    node->next = node->previous = nullptr;
    node->listed = false;
}

void OctreeQuantize::deleteChildren(Node* node)
{
    for (Node*& child : node->children) {
        if (!child)
            continue;
        deleteChildren(child);
        if (child->isLeaf)
            --m_leafCount;
        // A deeper branching node may still be listed although the leaf level rose past it.
        if (child->listed)
            unlist(child);
        m_pool->release(child);
        child = nullptr;
    }
    node->childCount = 0;
}

bool OctreeQuantize::isPaletteNode(const Node* node) const
{
    return node->isLeaf || node->level == m_leafLevel;
}

void OctreeQuantize::makePalette(Node* node)
{
    if (isPaletteNode(node)) {
        if (m_colorCount >= kMaxColors || node->pixels == 0)
            return;
        node->paletteIndex = m_colorCount;
        m_palette[m_colorCount++] = Pixa::RgbColor(uint8_t(node->red / node->pixels), uint8_t(node->green / node->pixels),
                                                   uint8_t(node->blue / node->pixels), 255);
        return;
    }
    for (Node* child : node->children)
        if (child)
            makePalette(child);
}

unsigned char OctreeQuantize::paletteIndex(Pixa::RgbColor color) const
{
    const Node* node = m_root;
    while (node && !isPaletteNode(node)) {
        const int wanted = childIndex(color, node->level);
        const Node* next = node->children[wanted];
        // Off the tree: go on into the branch that differs from the colour's in the
        // fewest channels, so the answer is an entry of the deepest node that exists.
        if (!next) {
            int fewest = 4;
            for (int i = 0; i < kOctreeLevels; ++i) {
                const int differing = std::popcount(unsigned(i ^ wanted));
                if (node->children[i] && differing < fewest) {
                    next = node->children[i];
                    fewest = differing;
                }
            }
        }
        if (!next)
            break;
        node = next;
    }
    return node && node->paletteIndex >= 0 ? uint8_t(node->paletteIndex) : 0;
}

int OctreeQuantize::getColors(Pixa::RgbColor* colors) const
{
    if (colors)
        std::memcpy(colors, m_palette, sizeof(Pixa::RgbColor) * size_t(m_colorCount));
    return m_colorCount;
}

int OctreeQuantize::numColors() const
{
    return m_colorCount;
}

}  // namespace PixaFilters
