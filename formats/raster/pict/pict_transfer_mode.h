#pragma once
// QuickDraw's transfer modes: how a bitmap's colour combines with what is already drawn.

#include "formats/framework/export.h"

#include <cstdint>

struct PictColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    bool operator==(const PictColor&) const = default;
};

class TEV_FORMATS_API PictTransferMode {
public:
    // The operation colour weighs the blend (mode 32) and pins the sums and differences
    // (modes 33 and 35); QuickDraw's own default is black.
    explicit PictTransferMode(int32_t mode, PictColor operation = {});

    // The colour that replaces destination when source is drawn over it.
    PictColor apply(const PictColor& source, const PictColor& destination) const;

private:
    int32_t m_mode;
    PictColor m_black{0, 0, 0};
    PictColor m_white{0xFFFF, 0xFFFF, 0xFFFF};
    PictColor m_operation;
};
