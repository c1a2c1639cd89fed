#pragma once
// The subband tree of a generation 2 decode request: the root is the requested
// rectangle at scale s, each inner node has the four subbands of the next coarser level
// as children, and the leaves are the file's subbands the request touches, numbered in
// file order. Every node carries its support, the rectangle of its subband the request
// needs widened by the reach of the synthesis filter.

#include "mrsid/mg2/mg2_array2d.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace Nimbrel {

struct Mg2Support {
    int32_t x0, x1, y0, y1;
};

class Subband : public Array2D<float> {
public:
    static constexpr float kK = 1.1496044f;
    static constexpr double kInverseK = 0.8698644206960049;
    static constexpr float kR = 1.3215904f;
    static constexpr double kMagnifyR = 1.321590367859372;

    // A node of an image of the given size at level s of L; a root without parent
    // builds the whole tree below it. Supports outside the level, and scales outside
    // 0 .. L (or above L when magnifying) throw InvalidArgumentException.
    Subband(int32_t imageWidth, int32_t imageHeight, int32_t numPlanes, int32_t numLevels, int32_t level,
            const Mg2Support& support, bool magnify, Subband* parent, int32_t h, int32_t v);
    ~Subband() override;

    int32_t getIndex() const { return m_index; }
    int32_t getLevelWidth() const { return m_levelWidth; }
    int32_t getLevelHeight() const { return m_levelHeight; }
    float getGain() const { return m_gain; }
    const std::optional<Mg2Support>& getSupport() const { return m_support; }
    bool isLeaf() const { return !m_children[0][0]; }
    // h: 0 low-pass, 1 high-pass across columns; v the same down rows.
    Subband* child(int32_t h, int32_t v) const { return m_children[h][v].get(); }
    Subband* getParent() const { return m_parent; }
    bool getMagnify() const { return m_magnify; }
    void deleteChildren();

    Subband* firstLeaf();
    Subband* nextLeaf();

    // Copies the rows other holds into this tree (same shape); other's planes are consumed.
    void copy(Subband* other);
    // The rows both trees hold, or null.
    static Subband* intersect(Subband* a, Subband* b, Subband* parent = nullptr);
    // The rows of a below b.
    static Subband* difference(Subband* a, Subband* b, Subband* parent = nullptr);

private:
    // A node of a tree made by intersect or difference.
    Subband(const Subband& shape, const std::optional<Mg2Support>& support, Subband* parent);
    void buildChildren(int32_t numLevels, int32_t level);
    void numberLeaves();

    int32_t m_index = 0;
    int32_t m_levelWidth = 0;
    int32_t m_levelHeight = 0;
    float m_gain = 1.0f;
    std::optional<Mg2Support> m_support;
    std::array<std::array<std::unique_ptr<Subband>, 2>, 2> m_children;
    Subband* m_parent = nullptr;
    int32_t m_h = 0;
    int32_t m_v = 0;
    bool m_magnify = false;
};

}  // namespace Nimbrel
