#pragma once
// Colour quantisers: each reads a whole true-colour image once, when it is made, and
// derives a palette of at most 256 colours with a palette index for every colour of that
// image. Median cut splits boxes of a 15-bit colour histogram; the octree is reduced while
// it is built, so its memory is bounded by the colour count rather than by the image.

#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace PixaFilters {

class TEV_IMAGING_API QuantizeColorInterface {
public:
    virtual ~QuantizeColorInterface();
    virtual unsigned char paletteIndex(Pixa::RgbColor color) const = 0;
};

class TEV_IMAGING_API MedianCutQuantize : public QuantizeColorInterface {
public:
    static constexpr int kCells = 32768;
    static constexpr int kMaxColors = 256;

    // Reads the source to its end and deletes it: the source is the quantiser's from here
    // on. Rows that are not 32-bit RGB are converted first. A count below 1 makes one
    // entry, one above 256 makes at most 256; an image without pixels gives one black
    // entry.
    MedianCutQuantize(Pixa::RowProviderInterface* source, int numColors);
    ~MedianCutQuantize() override;

    // The entry of the colour's cell (0 for a cell the image did not use).
    unsigned char paletteIndex(Pixa::RgbColor color) const override;
    // Copies numColors entries; returns their count.
    int getColors(Pixa::RgbColor* colors) const;
    int numColors() const;

    // The cell of a colour: the top five bits of red in bits 10-14, green 5-9, blue 0-4.
    static int cellOf(Pixa::RgbColor color)
    {
        return (color.red >> 3) << 10 | (color.green >> 3) << 5 | color.blue >> 3;
    }

private:
    struct ColorBox;

    void countCells(Pixa::RowProviderInterface& source);
    void splitBoxes(int numColors);
    void makePalette();

    std::unique_ptr<uint64_t[]> m_histogram;  // pixels per cell; then palette index per cell
    std::unique_ptr<int32_t[]> m_cells;       // occupied cells, reordered box by box
    std::unique_ptr<ColorBox[]> m_boxes;      // only while the quantiser is made
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::unique_ptr<Pixa::RgbColor[]> m_palette;
    int32_t m_boxCount = 0;
};

class TEV_IMAGING_API OctreeQuantize : public QuantizeColorInterface {
public:
    // Reads the source to its end and deletes it, as MedianCutQuantize does. A maximum
    // above 256 or below 3 is taken as 256. When memory runs out the quantiser ends up
    // with no colours.
    OctreeQuantize(Pixa::RowProviderInterface* source, int maxColors);
    ~OctreeQuantize() override;

    // The entry of the leaf the colour leads to. A colour the image did not hold may lead
    // off the tree: it then gets an entry of the deepest node on its way that exists.
    unsigned char paletteIndex(Pixa::RgbColor color) const override;
    int getColors(Pixa::RgbColor* colors) const;
    int numColors() const;

private:
    struct Node;
    class NodePool;

    void addColor(Pixa::RgbColor color);
    void reduce();
    void deleteChildren(Node* node);
    void unlist(Node* node);
    void makePalette(Node* node);
    bool isPaletteNode(const Node* node) const;

    int32_t m_leafLevel = 8;
    int32_t m_leafCount = 0;
    Node* m_reducible[8] = {};
    int32_t m_colorCount = 0;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_maxColors = 256;
    Node* m_root = nullptr;
    Pixa::RgbColor m_palette[256];
    std::unique_ptr<NodePool> m_pool;
};

}  // namespace PixaFilters
