// Every filter factory of the engine: an injected failure or a refused argument answers
// null and leaves the input with the caller, who goes on with it; nothing is left alive.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"

namespace {

using namespace enginetest;
using hosttest::EngineFactory;

// A filter that never had its size and type: not valid.
class FactoryUninitialised : public QrFilter {
public:
    FactoryUninitialised() : QrFilter(0) {}
    QrBuffer* produceRow() override { return nullptr; }
};

using EngineFactories = EngineTest;

TEST_F(EngineFactories, AFactoryThatFailsLeavesItsInputWithTheCaller)
{
    std::uint8_t levels[6] = {0, 50, 100, 150, 200, 250};
    std::unique_ptr<QrImg> gray(qrImgRepConstructor6(levels, {3, 2}, qrPixTyp8, csGray));
    const std::uint8_t table8[2] = {0, 1};
    const CsRgb8 table32[2] = {csWhite, csBlack};
    const double triangle[6] = {0, 0, 3, 0, 0, 3};
    const char* const raw[] = {"RAW", nullptr};
    std::unique_ptr<QrColorAdjustTable> adjust(newQrColorAdjustTable(60, 50, 0, csBlack));
    std::unique_ptr<QrPaletteMapTable> map(newQrPaletteMapTable(csGray, -1));
    ASSERT_TRUE(adjust && map);
    using Make = std::function<bool(Qrf*)>;  // true when a filter (or encoder) came back
    const struct {
        const char* name;
        EngineFactory factory;
        Make make;
    } factories[] = {
        {"convert", EngineFactory::convert,
         [](Qrf* in) { return std::unique_ptr<Qrf>(newQrfConvert(in, csRgb, qrPixTypRgba, qrPixelNull)) != nullptr; }},
        {"lut8", EngineFactory::lut8,
         [&](Qrf* in) { return std::unique_ptr<Qrf>(newQrfLut8(in, table8, 2)) != nullptr; }},
        {"lut32", EngineFactory::lut32,
         [&](Qrf* in) { return std::unique_ptr<Qrf>(newQrfLut32(in, table32, 2)) != nullptr; }},
        {"colorAdjust", EngineFactory::colorAdjust,
         [&](Qrf* in) { return std::unique_ptr<Qrf>(newQrfColorAdjust(in, adjust.get())) != nullptr; }},
        {"diffuse", EngineFactory::diffuse,
         [](Qrf* in) { return std::unique_ptr<Qrf>(newQrfDiffuse(in, csBitonal)) != nullptr; }},
        {"colorToAnyPaletteConvert", EngineFactory::colorToAnyPaletteConvert,
         [&](Qrf* in) {
             return std::unique_ptr<Qrf>(newQrfColorToAnyPaletteConvert(in, 3, map.get(), 0, 0)) != nullptr;
         }},
        {"clipToPolygon", EngineFactory::clipToPolygon,
         [&](Qrf* in) { return std::unique_ptr<Qrf>(newQrfClipToPolygon(in, triangle, 3, qrPixelZero)) != nullptr; }},
        {"chunkEncoder", EngineFactory::chunkEncoder,
         [&](Qrf* in) { return std::unique_ptr<QrChunkEncoder>(newQrChunkEncoder(in, qrSizeAny, raw)) != nullptr; }},
    };
    for (const auto& f : factories) {
        std::unique_ptr<Qrf> input(gray->reader());
        hosttest::failEngineFactory(f.factory);
        EXPECT_FALSE(f.make(input.get())) << f.name;
        // The caller goes on with its input, whole.
        EXPECT_EQ(rowsOf(input.release()), Bytes(levels, levels + 6)) << f.name;
        // And the next call succeeds, taking the input.
        EXPECT_TRUE(f.make(gray->reader())) << f.name;
    }
    // An input that is not valid is refused as well, and stays the caller's.
    std::unique_ptr<Qrf> invalid(new FactoryUninitialised);
    for (const auto& f : factories)
        EXPECT_FALSE(f.make(invalid.get())) << f.name;
    EXPECT_EQ(newQrfLut8(nullptr, table8, 2), nullptr);
    // The tables and palette generation fail by hook too.
    hosttest::failEngineFactory(EngineFactory::colorAdjustTable);
    EXPECT_EQ(newQrColorAdjustTable(50, 50, 0, csBlack), nullptr);
    hosttest::failEngineFactory(EngineFactory::paletteMapTable);
    EXPECT_EQ(newQrPaletteMapTable(csGray, -1), nullptr);
    hosttest::failEngineFactory(EngineFactory::palGenInfoOctree);
    EXPECT_EQ(newQrPalGenInfoOctree(2, 255), nullptr);
    // A failure after a number of calls that succeed.
    hosttest::failEngineFactory(EngineFactory::lut8, 1, 1);
    EXPECT_NE(std::unique_ptr<Qrf>(newQrfLut8(gray->reader(), table8, 2)), nullptr);
    std::unique_ptr<Qrf> kept(gray->reader());
    EXPECT_EQ(newQrfLut8(kept.get(), table8, 2), nullptr);
}

}  // namespace
