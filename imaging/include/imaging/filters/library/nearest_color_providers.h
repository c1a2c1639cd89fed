#pragma once
// Nearest palette entry of a colour: the service behind every mapping of true colours onto
// a fixed palette. Distance is the squared Euclidean distance over red, green and blue;
// alpha takes no part.

#include "imaging/core/export.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace PixaFilters {

class TEV_IMAGING_API NearestColorProviderInterface {
public:
    virtual ~NearestColorProviderInterface();
    // Index of the entry nearest to color; the lowest index on ties.
    virtual unsigned char nearestIndex(Pixa::RgbColor color) const = 0;
    // Index of the entry nearest to entry index, never index itself (0 for a palette of
    // fewer than two entries, which has no other entry).
    virtual unsigned char indexNearestTo(unsigned char index) const = 0;
};

// Answers from a table of 32 x 32 x 32 colour cells (five bits per channel), each holding
// the entry nearest to the cell's centre: one table read per colour, so the answer is
// exact for the centre of the colour's cell rather than for the colour itself.
class TEV_IMAGING_API InverseColormap : public NearestColorProviderInterface {
public:
    static constexpr int kCells = 32768;

    // Copies count entries (at most 256) and fills the cell table.
    InverseColormap(const Pixa::RgbColor* entries, int count);
    ~InverseColormap() override;

    unsigned char nearestIndex(Pixa::RgbColor color) const override;
    unsigned char indexNearestTo(unsigned char index) const override;
    int getNumColors() const;
    const Pixa::RgbColor* getColors() const;

    // The cell of a colour: red in bits 10-14, green in bits 5-9, blue in bits 0-4.
    static int cellOf(Pixa::RgbColor color)
    {
        return (color.red >> 3) << 10 | (color.green >> 3) << 5 | color.blue >> 3;
    }

private:
    void fill();

    std::unique_ptr<uint8_t[]> m_cells;
    Pixa::RgbColor m_entries[256];
    int32_t m_count;
};

// Answers by searching the whole palette for every colour: exact for every colour, one
// pass over the palette per question.
class TEV_IMAGING_API NearestNeighborColormap : public NearestColorProviderInterface {
public:
    // Copies count entries (at most 256).
    NearestNeighborColormap(const Pixa::RgbColor* entries, int count);
    ~NearestNeighborColormap() override;

    unsigned char nearestIndex(Pixa::RgbColor color) const override;
    unsigned char indexNearestTo(unsigned char index) const override;

private:
    Pixa::RgbColor m_entries[256];
    int32_t m_count;
};

}  // namespace PixaFilters
