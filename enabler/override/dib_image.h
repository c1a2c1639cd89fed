#pragma once
// A bottom-up Windows device-independent bitmap made from rows of the imaging library:
// the header with its colour table and the pixel rows, as the host shows thumbnails.
// RGB rows become 32-bit blue, green, red, alpha pixels without a table; palette rows 8-bit
// indexes with the palette's entries; gray rows 8-bit levels with a table of the 256 grays;
// bitonal rows 1-bit pixels with paper (0) white and ink (1) black. Rows of 8 bits or
// fewer keep the imaging library's row padding as extra columns of 0.
#include <cstdint>
#include <memory>

#include "enabler/export.h"
#include "platform/mfc/gdi_types.h"

namespace Pixa {
class Image;
class RowProviderInterface;
}  // namespace Pixa

class VEXI_ENABLER_API DibImage {
public:
    // Consumes rows. Rows that are null, not valid, of another data model or too large to
    // hold give a bitmap without header or bits.
    explicit DibImage(Pixa::RowProviderInterface* rows);
    ~DibImage();
    DibImage(const DibImage&) = delete;
    DibImage& operator=(const DibImage&) = delete;

    // Owned by the bitmap; null when it could not be made.
    BITMAPINFO* bitMapInfo() const;
    void* buffer() const;

private:
    void build(Pixa::RowProviderInterface* rows);

    std::unique_ptr<Pixa::Image> m_image;
    std::unique_ptr<std::uint8_t[]> m_bits;
    std::unique_ptr<std::uint8_t[]> m_header;
};
