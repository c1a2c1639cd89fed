#pragma once
// The object enabler loaded into the host as the host loads it, over a working drawing,
// with the user's settings in a private registry; and what an imaging-library image holds,
// as red, green, blue, alpha bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_paths.h"
#include "enabler/module/application.h"
#include "enabler/override/def_imp_override.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/services.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/scan_lines.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "platform/registry.h"
#include "tests/hostraster/raster_fixture.h"
#include "tests/hostraster/tiff_oracle.h"
#include "tests/support/fixture_files.h"

namespace overridetest {

inline const char* const kEnabler = "VexiPixaDefImp";

class EnablerTest : public rastertest::RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        platform::setRegistryRoot(registry.path());
        hosttest::setAppFile(kEnabler, ENABLER_MODULE);
        hosttest::captureCommandLine(true);
        hosttest::clearCommandLine();
        if (loadAtStart) {
            ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false)) << linker->lastError();
        }
    }
    void TearDown() override
    {
        while (linker->isAppLoaded(kEnabler) && linker->unloadApp(kEnabler, false)) {}
        // A load whose image support failed keeps its session until the process ends: the
        // next test's load would take it, with its paging in this test's folder.
        Pixa::destroySession();
        hosttest::setAppFile(kEnabler, "");
        hosttest::captureCommandLine(false);
        platform::setRegistryRoot("");
        RasterTest::TearDown();
    }

    // Puts a test's codec into the enabler's imaging session, which must be there.
    static void registerCodec(Pixa::ImageFormatCodec& codec)
    {
        Pixa::PIXASettingsInterface* session = Pixa::getSession();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->registerCodec(&codec));
    }

    // The enabler's implementation at the head of the definition's chain, or null.
    static VexiPixaDefImpImpRasterImageDef* overrideOf(DrDbRasterImageDef* definition)
    {
        for (RasterImageDefImp* imp = definition->imageImp(); imp; imp = imp->nextImageImp())
            if (auto* mine = dynamic_cast<VexiPixaDefImpImpRasterImageDef*>(imp))
                return mine;
        return nullptr;
    }

    // A new layer of the test's drawing, locked.
    DrDbObjectId lockedLayer()
    {
        DrDbLayerTable* layers = nullptr;
        EXPECT_EQ(db->getSymbolTable(layers, DrDb::kForWrite), Drft::eOk);
        auto* layer = new DrDbLayerTableRecord;
        EXPECT_EQ(layer->setName("Locked"), Drft::eOk);
        DrDbObjectId id;
        EXPECT_EQ(layers->add(id, layer), Drft::eOk);
        layer->setIsLocked(true);
        layer->close();
        layers->close();
        return id;
    }

    bool loadAtStart = true;
    PixaTest::TemporaryFolder registry;
    DrRxDynamicLinker* linker = drrxDynamicLinker();
};

// Every pixel of the image as red, green, blue, alpha bytes through its model: bitonal
// ink (1) black, paper white; 16-bit samples by their high byte.
inline std::vector<std::uint8_t> rgbaOf(const Pixa::Image& image)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep)
        return {};
    const Pixa::Size size = rep->size();
    const Pixa::DataModel* model = rep->dataModel();
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep->read(size, Pixa::Offset()));
    Pixa::DataBuffer row(rows->bytesPerRow());
    std::vector<std::uint8_t> out;
    const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model);
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
    Pixa::RgbColor entries[256];
    if (palette)
        palette->getEntries(0, palette->numEntries(), entries);
    for (int y = 0; y < size.height; ++y) {
        rows->getNextRow(row);
        const std::uint8_t* p = row.data();
        for (int x = 0; x < size.width; ++x) {
            switch (model->basicPixelType()) {
            case Pixa::DataModel::kOneBit: {
                const int bit = (p[x >> 3] >> (7 - (x & 7))) & 1;
                const std::uint8_t v = bit ? 0 : 255;
                out.insert(out.end(), {v, v, v, gray ? gray->alpha(std::uint8_t(bit)) : std::uint8_t(255)});
                break;
            }
            case Pixa::DataModel::kEightBit:
                if (palette) {
                    const Pixa::RgbColor& c = entries[p[x]];
                    out.insert(out.end(), {c.red, c.green, c.blue, c.alpha});
                } else {
                    out.insert(out.end(), {p[x], p[x], p[x], gray ? gray->alpha(p[x]) : std::uint8_t(255)});
                }
                break;
            case Pixa::DataModel::kSixteenBit: {
                std::uint16_t v;
                std::memcpy(&v, p + 2 * x, 2);
                const std::uint8_t high = std::uint8_t(v >> 8);
                out.insert(out.end(), {high, high, high, 255});
                break;
            }
            default: out.insert(out.end(), {p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]}); break;
            }
        }
    }
    return out;
}

// Compares what the enabler read with what libtiff reads: colours exactly, alpha too where
// the file has it (libtiff hands it premultiplied).
inline void expectLibtiffPixels(const Pixa::Image& image, const std::string& path, bool withAlpha)
{
    QrSize size;
    const std::vector<std::uint8_t> expected = rastertest::libtiffRgba(path, size);
    const std::vector<std::uint8_t> actual = overridetest::rgbaOf(image);
    ASSERT_FALSE(expected.empty()) << path;
    ASSERT_EQ(actual.size(), expected.size()) << path;
    int differences = 0;
    for (size_t i = 0; i < actual.size(); i += 4) {
        const int alpha = withAlpha ? actual[i + 3] : 255;
        for (size_t c = 0; c < 3; ++c) {
            const int premultiplied = (actual[i + c] * alpha + 127) / 255;
            differences += std::abs(premultiplied - int(expected[i + c])) > 1;
        }
        if (withAlpha)
            differences += actual[i + 3] != expected[i + 3];
    }
    EXPECT_EQ(differences, 0) << path;
}

// Drawings keep the folders of a source name with '\\'.
inline std::string stored(std::string name)
{
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// A scan-line answer the renderers hand over: the answer and its pixel buffer are the
// caller's to delete.
struct AnswerDeleter {
    void operator()(DrGiSentScanLines* answer) const
    {
        delete[] answer->pixelBuffer;
        delete answer;
    }
};
using Answer = std::unique_ptr<DrGiSentScanLines, AnswerDeleter>;

}  // namespace overridetest
