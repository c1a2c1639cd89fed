#pragma once
// Up to three single-band row providers shown as one colour image: each band, taken as
// 8-bit gray, becomes one channel of 32-bit RGB rows with opaque alpha. A channel without
// a usable band holds the fill level; it still borrows another channel's input so that
// every channel has a size, and the output is the least of the three sizes.

#include "enabler/export.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

class VEXI_ENABLER_API MultiBandToRGB : public Pixa::ImageFilter {
public:
    // Takes every band it is given (each may be null). A band that is not valid or cannot
    // be shown as gray counts as missing. Without any usable band the construction throws
    // the ImageFilterException "No valid inputs".
    MultiBandToRGB(Pixa::RowProviderInterface* red, Pixa::RowProviderInterface* green,
                   Pixa::RowProviderInterface* blue, Pixa::ImagePixel fill);
    ~MultiBandToRGB() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;

private:
    bool connectBand(Pixa::RowProviderInterface* band);

    Pixa::RowProviderInterface* m_redInput = nullptr;
    Pixa::RowProviderInterface* m_greenInput = nullptr;
    Pixa::RowProviderInterface* m_blueInput = nullptr;
    int32_t m_rowsRemaining = 0;
    int32_t m_width = 0;
    Pixa::DataBuffer m_redRow;
    Pixa::DataBuffer m_greenRow;
    Pixa::DataBuffer m_blueRow;
    int32_t m_redIndex = -1;
    int32_t m_greenIndex = -1;
    int32_t m_blueIndex = -1;
    Pixa::ImagePixel m_fill;
    std::unique_ptr<Pixa::PixelCopier> m_fillCopier;
    bool m_redPresent = false;
    bool m_greenPresent = false;
    bool m_bluePresent = false;
    // Bands handed over that could not be connected: owned, never read.
    std::vector<std::unique_ptr<Pixa::RowProviderInterface>> m_refused;
};
