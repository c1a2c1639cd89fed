#pragma once
// The MrSID analyzer and reader of the raster engine: the analyzer recognises files the
// kit opens as MrSID images; a reader serves one image as tiles of 128 x 128 pixels with
// 8-bit samples (one for gray images, four for the others, the fourth 0xFF) at the
// resolution level the engine picks by width, and answers the image's attributes under
// TIFF tag numbers.

#include "host/qr80/qr_plugin.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {
class MrSIDNavigator;
class SidFileImage;
}  // namespace Nimbrel

class SidFileAnalyzer final : public QrFileAnalyzer {
public:
    SidFileAnalyzer();
    ~SidFileAnalyzer() override;
    // 2 when the kit opens the file as a MrSID image, 0 otherwise.
    std::int32_t identifyFile(QrFileObject* file, std::int32_t flags) override;
    // Null when the kit cannot open the image.
    QrFileReader* createReader(QrFileObject* file) override;
    const char* getTypeName() override;
    const char* getReaderName() override;
    const char* const* getExtensions() override;
    const char* getNotice() override;
    std::int32_t supportsCode(std::int32_t code, std::int32_t flags) override;
};

class SidFileReader final : public QrFileReader {
public:
    static constexpr std::int32_t kTileSize = 128;

    explicit SidFileReader(QrFileObject* file);
    ~SidFileReader() override;

    // Opens the image and its navigator; false on a kit failure.
    bool attach();

    std::int32_t open(std::int32_t image) override;
    // 0 for a tile before a level was chosen or outside the grid, and when the decode fails.
    std::int32_t readTile(std::uint32_t tile, void* buffer) override;
    std::int32_t getAttribute(std::int32_t tag, void* value) override;
    // Tag 256: the coarsest level at least the wanted width wide, -1 the full size.
    std::int32_t setAttribute(std::int32_t tag, void* value) override;

    // The level the last width chose.
    std::int32_t level() const { return m_level; }

private:
    bool decodeWindow(void* buffer);

    std::unique_ptr<Nimbrel::SidFileImage> m_image;
    std::unique_ptr<Nimbrel::MrSIDNavigator> m_navigator;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_bitsPerSample = 0;
    std::int32_t m_samplesPerPixel = 0;
    std::int32_t m_level = 0;
    std::uint32_t m_tilesAcross = 0;
    std::uint32_t m_tilesDown = 0;
    std::unique_ptr<std::uint32_t[]> m_tileByteCounts;
};
