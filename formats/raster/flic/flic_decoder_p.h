#pragma once
// The first frame of a FLIC animation (FLI and FLC forms) decoded into palette indexes
// and a palette. Every count, skip and delta of the file is checked against the frame and
// its chunk: data that would reach past either makes the file damaged.

#include "formats/framework/file_handle.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace PixaFormats {

constexpr size_t kFlicHeaderBytes = 128;

struct FlicHeader {
    int type = 0;  // 0xAF11 FLI, 0xAF12 FLC
    int frames = 0;
    int width = 0;
    int height = 0;
};

// The header of a FLIC file; nothing when it is short or of another type.
std::optional<FlicHeader> readFlicHeader(const FileHandle& file);

struct FlicImage {
    int width = 0;
    int height = 0;
    std::array<uint8_t, 768> palette{};  // red, green, blue per entry
    // One row of width indexes each; rows nothing was written to are empty and read 0,
    // so the memory taken follows the data decoded.
    std::vector<std::vector<uint8_t>> rows;

    uint8_t* row(int y);
    void clear() { rows.assign(rows.size(), {}); }
};

// Frame 0 of the file; nothing when the file is damaged or holds no frame.
std::optional<FlicImage> decodeFirstFlicFrame(const FileHandle& file, const FlicHeader& header);

}  // namespace PixaFormats
