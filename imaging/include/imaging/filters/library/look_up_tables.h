#pragma once
// Look-up-table filters: every byte of a row replaced by its entry in a table of 256,
// one table for 8-bit rows, one per byte for RGB rows.

#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>

namespace PixaFilters {

class TEV_IMAGING_API LUT8 : public Pixa::ImageFilter {
public:
    // Rows in the input's model. Takes the input over. Valid only for 8-bit rows; table
    // entries from count on map each byte to itself.
    LUT8(Pixa::RowProviderInterface* input, const unsigned char* table, int count);
    // Rows announced in model (for instance a palette over the mapped indexes), which must
    // be an 8-bit model as well.
    LUT8(Pixa::RowProviderInterface* input, const Pixa::DataModel& model, const unsigned char* table,
         int count);
    ~LUT8() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;
    bool isValid() override;

private:
    void setUp(Pixa::RowProviderInterface* input, const Pixa::DataModel* model, const unsigned char* table,
               int count);

    uint8_t m_table[256];
    int32_t m_width = 0;
    int32_t m_rowsRemaining = 0;
    bool m_valid = false;
};

class TEV_IMAGING_API LUT32 : public Pixa::ImageFilter {
public:
    // Alpha bytes stay as they are. Takes the input over; valid only for RGB rows.
    LUT32(Pixa::RowProviderInterface* input, const unsigned char* red, const unsigned char* green,
          const unsigned char* blue, int count);
    LUT32(Pixa::RowProviderInterface* input, const unsigned char* red, const unsigned char* green,
          const unsigned char* blue, const unsigned char* alpha, int count);
    ~LUT32() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;
    bool isValid() override;

private:
    uint8_t mapped(int channel, uint8_t value) const { return m_tables[channel][value]; }

    uint8_t m_tables[4][256];  // red, green, blue, alpha
    int32_t m_width = 0;
    int32_t m_rowsRemaining = 0;
    bool m_valid = false;
};

}  // namespace PixaFilters
