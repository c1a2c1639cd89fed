#pragma once
// Elevation rows for the elevation tests: grids held in memory and handed out as a row
// provider of a chosen model, with a count of the rows read; and the rows of filters
// drained into grids.
#include "enabler/dem/float_rows.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/whole_row_provider.h"

#include <cstring>
#include <memory>
#include <vector>

namespace demtest {

using DMA = Pixa::DataModelAttributes;
constexpr float kVoid = kVexiVoidFloat;

// A grid of samples, row by row from the north.
struct Grid {
    int width = 0;
    int height = 0;
    std::vector<float> v;
    float& at(int x, int y) { return v[size_t(y) * size_t(width) + size_t(x)]; }
    float at(int x, int y) const { return v[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Grid makeGrid(int width, int height, float (*f)(int x, int y))
{
    Grid g{width, height, std::vector<float>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g.at(x, y) = f(x, y);
    return g;
}

// Hands out a grid's rows in the given model: floats for the generic 32-bit model, bytes
// or 16-bit words (the samples truncated) for the integer models. Counts the rows read,
// into *reads when given (the count outlives the provider).
class GridRows : public PixaTest::WholeRowProvider {
public:
    GridRows(Grid grid, std::unique_ptr<Pixa::DataModel> model, int* reads = nullptr)
        : m_grid(std::move(grid)), m_model(std::move(model)), m_reads(reads)
    {
    }
    static GridRows* floats(Grid grid, int* reads = nullptr)
    {
        return new GridRows(std::move(grid), std::make_unique<Pixa::DataModel>(DMA::kGeneric, DMA::kThirtyTwoBit, 32),
                            reads);
    }
    void getNextRow(Pixa::DataBuffer& row) override
    {
        if (m_reads)
            ++*m_reads;
        const int y = m_next++;
        unsigned char* out = row.data();
        for (int x = 0; x < m_grid.width; ++x) {
            const float s = m_grid.at(x, y);
            switch (m_model->basicPixelType()) {
            case DMA::kThirtyTwoBit:
                std::memcpy(out + 4 * x, &s, 4);
                break;
            case DMA::kSixteenBit: {
                const uint16_t w = uint16_t(s);
                std::memcpy(out + 2 * x, &w, 2);
                break;
            }
            default:
                out[x] = uint8_t(s);
                break;
            }
        }
    }
    int rowsRemaining() override { return m_grid.height - m_next; }
    Pixa::Size size() override { return Pixa::Size(m_grid.width, m_grid.height); }
    const Pixa::DataModel* dataModel() override { return m_model.get(); }
    int bytesPerRow() override { return DMA::bytesPerRow(m_grid.width, m_model->basicPixelType()); }

private:
    Grid m_grid;
    std::unique_ptr<Pixa::DataModel> m_model;
    int* m_reads;
    int m_next = 0;
};

// Every row of a provider of floats.
inline Grid drainFloats(Pixa::RowProviderInterface& rows)
{
    const Pixa::Size size = rows.size();
    Grid g{size.width, size.height, std::vector<float>(size_t(size.width) * size_t(size.height))};
    Pixa::DataBuffer row(std::max(rows.bytesPerRow(), 8));
    for (int y = 0; y < size.height; ++y) {
        rows.getNextRow(row);
        std::memcpy(&g.at(0, y), row.data(), 4 * size_t(size.width));
    }
    return g;
}

// Every row of a provider of 32-bit RGBA pixels.
inline std::vector<Pixa::RgbColor> drainColors(Pixa::RowProviderInterface& rows)
{
    const Pixa::Size size = rows.size();
    std::vector<Pixa::RgbColor> out(size_t(size.width) * size_t(size.height));
    Pixa::DataBuffer row(std::max(rows.bytesPerRow(), 8));
    for (int y = 0; y < size.height; ++y) {
        rows.getNextRow(row);
        std::memcpy(&out[size_t(y) * size_t(size.width)], row.data(), 4 * size_t(size.width));
    }
    return out;
}

}  // namespace demtest
