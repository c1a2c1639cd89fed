#pragma once
// Test hooks of QR80, gathered for tests by host/testkit/hosttest.h.
#include <string>
#include <vector>

#include "host/base/export.h"

namespace hosttest {

// Engine representations alive now: images and colour spaces other than the constants,
// and filters.
QR80_API int liveEngineImages();
QR80_API int liveEngineSpaces();
QR80_API int liveEngineFilters();
// Rows the engine's filters have given since the process started.
QR80_API long long engineRowsMade();
// Rows the look-up tables (newQrfLut8, newQrfLut32) have made since the process started.
QR80_API long long engineRowsTabled();
// The most bytes of their filters' rows that the engine's images held at once since the
// last call (images over filters keep a band of rows while they are read, all the rows
// once they are changed).
QR80_API long long mostEngineImageRowBytes();
// Bytes the engine's file objects have read from files since the process started (the
// readers' own reads and those of the libraries they read through).
QR80_API long long engineFileBytesRead();

// The engine's factories (qrGeneratePalette among them) whose failure can be injected.
enum class EngineFactory {
    anyAffine,
    colorAdjustTable,
    colorAdjust,
    diffuse,
    lut8,
    lut32,
    convert,
    paletteMapTable,
    colorToAnyPaletteConvert,
    palGenInfoOctree,
    generatePalette,
    clipToPolygon,
    chunkEncoder,
    imageOverFilter,  // qrImgRepConstructor3
};
// The next count calls of the factory fail (null, or 0 from qrGeneratePalette) after skip
// calls that succeed.
QR80_API void failEngineFactory(EngineFactory factory, int count = 1, int skip = 0);
// The next count calls of a filter factory (not the tables, the palette generation or the
// encoder) answer a filter that took its input and reports itself invalid, as an engine
// whose step cannot work may, after skip calls that work.
QR80_API void invalidateEngineFactory(EngineFactory factory, int count = 1, int skip = 0);
// The user stops the engine's next long run (a paste, an encoding) at its progress report
// after the first `after` reports, as a non-zero answer of the progress callback would.
QR80_API void interruptEngine(int after = 0);
// Forgets injected failures and interrupts.
QR80_API void clearEngineFaults();

// What the engine made of each file in the folders of QR80_PLUGIN_PATH, in the order it
// asks them: loaded (with the module's first service name), or skipped with the reason.
struct EnginePlugin {
    std::string file;
    bool loaded = false;
    std::string service;
    std::string reason;
};
QR80_API std::vector<EnginePlugin> enginePlugins();
// The plug-ins are looked for again at the next identification (a module stays loaded
// while a descriptor or reader of its files lives).
QR80_API void rescanEnginePlugins();

}  // namespace hosttest
