// Palettes by octree: every opaque colour is filed under its red, green and blue bits, one
// bit of each a level, down to the colour itself; then the least used groups of the
// deepest level are merged until as many colours remain as were asked for.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"
#include "host/qr80/qr_pixels_p.h"

namespace {

constexpr int kDepth = 8;
// Past this many colours the least used groups are merged while pixels are still being
// filed, which bounds the tree; images of fewer colours keep every one of them.
constexpr std::int64_t kMostLeaves = 16384;

struct Node {
    // A leaf stands for one colour of the palette: the pixels filed under it.
    bool leaf = false;
    std::uint64_t pixels = 0, red = 0, green = 0, blue = 0;
    std::array<std::int32_t, 8> children{-1, -1, -1, -1, -1, -1, -1, -1};
};

class Octree {
public:
    Octree() : nodes_(1), inner_(kDepth) { inner_[0].push_back(0); }

    void add(const CsRgb8& c)
    {
        std::int32_t at = 0;
        for (int level = 0; level < kDepth && !nodes_[size_t(at)].leaf; ++level) {
            const int shift = 7 - level;
            const auto child = size_t(((c.r >> shift) & 1) << 2 | ((c.g >> shift) & 1) << 1 | ((c.b >> shift) & 1));
            std::int32_t next = nodes_[size_t(at)].children[child];
            if (next < 0) {
                next = newNode(level + 1 == kDepth);
                nodes_[size_t(at)].children[child] = next;
                if (level + 1 < kDepth)
                    inner_[size_t(level + 1)].push_back(next);
            }
            at = next;
        }
        Node& leaf = nodes_[size_t(at)];
        ++leaf.pixels;
        leaf.red += c.r;
        leaf.green += c.g;
        leaf.blue += c.b;
        if (leaves_ > kMostLeaves)
            reduceTo(kMostLeaves / 2, false);
    }

    std::int64_t leaves() const { return leaves_; }

    // Merges groups until at most count colours remain: the groups of the deepest level
    // first, those of fewest pixels first. With exact, the last merge takes only as many
    // of a group's colours as it must, so that count remain.
    void reduceTo(std::int64_t count, bool exact)
    {
        while (leaves_ > count) {
            int level = kDepth - 1;
            while (level > 0 && inner_[size_t(level)].empty())
                --level;
            if (inner_[size_t(level)].empty())
                return;
            std::vector<std::int32_t>& nodes = inner_[size_t(level)];
            for (std::int32_t n : nodes)
                total(n);
            std::stable_sort(nodes.begin(), nodes.end(), [&](std::int32_t a, std::int32_t b) {
                return nodes_[size_t(a)].pixels < nodes_[size_t(b)].pixels;
            });
            size_t merged = 0;
            while (merged < nodes.size() && leaves_ > count && merge(nodes[merged], count, exact))
                ++merged;
            nodes.erase(nodes.begin(), nodes.begin() + std::ptrdiff_t(merged));
        }
    }

    std::vector<CsRgb8> colours() const
    {
        std::vector<CsRgb8> out;
        collect(0, out);
        return out;
    }

private:
    std::int32_t newNode(bool leaf)
    {
        std::int32_t n;
        if (!free_.empty()) {
            n = free_.back();
            free_.pop_back();
            nodes_[size_t(n)] = Node{};
        } else {
            n = std::int32_t(nodes_.size());
            nodes_.emplace_back();
        }
        nodes_[size_t(n)].leaf = leaf;
        leaves_ += leaf;
        return n;
    }

    // The pixels under a node of the deepest inner level, whose children are leaves.
    void total(std::int32_t n)
    {
        Node& node = nodes_[size_t(n)];
        node.pixels = node.red = node.green = node.blue = 0;
        for (std::int32_t c : node.children)
            if (c >= 0) {
                const Node& child = nodes_[size_t(c)];
                node.pixels += child.pixels;
                node.red += child.red;
                node.green += child.green;
                node.blue += child.blue;
            }
    }

    // True when the node became a leaf; false when only some of its colours were merged
    // (count then reached).
    bool merge(std::int32_t n, std::int64_t count, bool exact)
    {
        std::array<std::int32_t, 8>& children = nodes_[size_t(n)].children;
        std::vector<std::int32_t> kids;
        for (std::int32_t c : children)
            if (c >= 0)
                kids.push_back(c);
        const auto k = std::int64_t(kids.size());
        if (!exact || leaves_ - (k - 1) >= count) {
            for (std::int32_t& c : children)
                if (c >= 0) {
                    free_.push_back(c);
                    c = -1;
                }
            nodes_[size_t(n)].leaf = true;
            leaves_ -= k - 1;
            return true;
        }
        // Only the leaves_ - count + 1 least used colours become one, in the first of them.
        std::sort(kids.begin(), kids.end(), [&](std::int32_t a, std::int32_t b) {
            return nodes_[size_t(a)].pixels < nodes_[size_t(b)].pixels;
        });
        const auto m = size_t(leaves_ - count + 1);
        Node& into = nodes_[size_t(kids[0])];
        for (size_t i = 1; i < m; ++i) {
            const std::int32_t from = kids[i];
            into.pixels += nodes_[size_t(from)].pixels;
            into.red += nodes_[size_t(from)].red;
            into.green += nodes_[size_t(from)].green;
            into.blue += nodes_[size_t(from)].blue;
            std::replace(children.begin(), children.end(), from, -1);
            free_.push_back(from);
        }
        leaves_ = count;
        return false;
    }

    void collect(std::int32_t n, std::vector<CsRgb8>& out) const
    {
        const Node& node = nodes_[size_t(n)];
        if (node.leaf) {
            if (node.pixels > 0) {
                auto mean = [&](std::uint64_t sum) { return std::uint8_t((sum + node.pixels / 2) / node.pixels); };
                out.push_back({mean(node.red), mean(node.green), mean(node.blue), 255});
            }
            return;
        }
        for (std::int32_t c : node.children)
            if (c >= 0)
                collect(c, out);
    }

    std::vector<Node> nodes_;
    std::vector<std::int32_t> free_;
    std::vector<std::vector<std::int32_t>> inner_;  // inner nodes by level
    std::int64_t leaves_ = 0;
};

class OctreeInfo : public QrPalGenInfo {
public:
    explicit OctreeInfo(std::int32_t colours) : colours_(colours) {}
    std::int32_t colours() const override { return colours_; }
    const CsSpace& colorSpace() const override { return space_; }

    std::int32_t generate(Qrf& rows)
    {
        Octree tree;
        const QrSize size = rows.size();
        const QrPixTyp type = rows.pixTyp();
        const CsSpace space = rows.colorSpace();
        for (std::int32_t y = 0; y < size.height; ++y) {
            const std::uint8_t* row = rows.getNextRow();
            if (!row)
                return 0;
            for (std::int32_t x = 0; x < size.width; ++x) {
                const CsRgb8 c = qr80::pixelColour(row, x, type, space);
                if (c.a != 0)
                    tree.add(c);
            }
        }
        if (tree.leaves() == 0)
            return 0;
        tree.reduceTo(colours_, true);
        const std::vector<CsRgb8> made = tree.colours();
        std::unique_ptr<CsSpace> palette(
            csSpaceRepConstructor1(csRgb, std::int32_t(made.size()), 0, made.data(), 0));
        if (!palette)
            return 0;
        space_ = *palette;
        return space_.count();
    }

private:
    std::int32_t colours_;
    CsSpace space_;
};

}  // namespace

QrPalGenInfo* newQrPalGenInfoOctree(std::int32_t type, std::int32_t colours)
{
    if (qr80::factoryFails(hosttest::EngineFactory::palGenInfoOctree) || type != 2 || colours < 1 || colours > 256)
        return nullptr;
    return new (std::nothrow) OctreeInfo(colours);
}

std::int32_t qrGeneratePalette(QrPalGenInfo* info, Qrf* rows)
{
    auto* octree = dynamic_cast<OctreeInfo*>(info);
    if (qr80::factoryFails(hosttest::EngineFactory::generatePalette) || !octree || !rows || !rows->isValid())
        return 0;
    try {
        return octree->generate(*rows);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
