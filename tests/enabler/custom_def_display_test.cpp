// Custom definitions on screen and as thumbnails: a DEM shown through a palette colour map
// and three band files through a band assignment, their scan lines against the colour
// map's own image and against a standard definition of that image's pixels, and their
// thumbnails and bitmaps (read back by Pillow).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "enabler/bridge/row_bridges.h"
#include "enabler/custom/colormap.h"
#include "enabler/custom/custom_def_imp.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/override/dib_image.h"
#include "host/drdb/host_services.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/color_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "tests/enabler/custom_def_fixture.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

namespace {

using overridetest::Answer;
using PixaTest::runCommand;
using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

// Size of both source rasters in pixels. The commands below repeat it as 40x30, so these constants
// and the command texts have to change together.
constexpr int kDemW = 40, kDemH = 30;
// Common start of the three band file names. The band code and extension follow it, so band 1
// becomes L71017033_03320020610_B10.TIF.
const char* const kScene = "L71017033_03320020610_";

// A USGS DEM of a plasma 0 to 1500 m on 10 m cells, and three Landsat bands of a picture.
PixaTest::SharedFixture g_files("enabler-custom-display", [](const std::string& folder) {
    // Gives a path in single quotes with a leading space, so that it can be appended straight to a
    // command line.
    auto at = [&](const std::string& name) { return " '" + folder + "/" + name + "'"; };
    // The corners span 400 m by 300 m, which over 40 x 30 pixels gives the 10 m cells.
    const std::string place = " -a_srs EPSG:32617 -a_ullr 500000 4400000 500400 4399700";
    // The commands are joined by && because the later ones read what the earlier ones wrote:
    // dem.png becomes dem.tif, and both terrain.dem and heights.tif are made from that. The first
    // failure stops the chain. The scaling maps grey 0 to 65535 onto 0 to 1500 in 16-bit integers.
    bool made =
        runCommand("/usr/bin/convert -size 40x30 -seed 5 plasma:fractal -colorspace gray -depth 16" + at("dem.png")) &&
        PixaTest::runGdal("gdal_translate -q -ot Int16 -scale 0 65535 0 1500" + place + at("dem.png") + at("dem.tif")) &&
        PixaTest::runGdal("gdal_translate -q -of USGSDEM" + at("dem.tif") + at("terrain.dem")) &&
        PixaTest::runGdal("gdal_translate -q -ot Float32" + at("dem.tif") + at("heights.tif")) &&
        runCommand("/usr/bin/convert -size 40x30 -seed 9 plasma:fractal -depth 8" + at("scene.png")) &&
        PixaTest::runGdal("gdal_translate -q" + place + at("scene.png") + at("scene.tif"));
    // Cuts one file per band out of scene.tif. After a failure the && skips the remaining
    // gdal_translate calls and made stays false.
    for (int band = 1; band <= 3; ++band)
        made = made && PixaTest::runGdal("gdal_translate -q -b " + std::to_string(band) + at("scene.tif") +
                                  at(std::string(kScene) + "B" + std::to_string(band) + "0.TIF"));
    return made;
});

// Image pixels to screen pixels at a scale, pixel centres on whole numbers.
DrGeMatrix2d scaling(double s)
{
    // Sets the diagonal and the offset. The offset keeps pixel edges aligned although coordinates
    // name pixel centres: at s = 0.5 it is -0.25, so image pixels 0 and 1 land on -0.25 and 0.25,
    // evenly about screen pixel 0. At s = 1 it is 0 and the mapping is the identity.
    DrGeMatrix2d m;
    m.entry[0][0] = m.entry[1][1] = s;
    m.entry[0][2] = m.entry[1][2] = 0.5 * s - 0.5;
    return m;
}

// Makes a request for a whole width x height screen area with the engine bypassed. Tests that want
// another path change engineBypass and deliveryMode afterwards.
DrGiRequestScanLines requestOf(int width, int height, int organization)
{
    DrGiRequestScanLines request;
    // The maxima are inclusive, hence the minus one: a width of 40 asks for pixels 0 to 39.
    request.pixelMaxX = width - 1;
    request.pixelMaxY = height - 1;
    request.organization = DrGiImageOrg(organization);
    request.background = 0xFFFFFF;
    request.foreground = 0;
    request.engineBypass = 1;
    return request;
}

// Red, green, blue of pixel x of a row of the organisation.
std::array<std::uint8_t, 3> colorAt(const std::uint8_t* row, int x, int organization)
{
    // This offset holds for organisations 3 and 4 with four bytes per pixel. Organisations 7 and 8
    // pack three bytes and index the row by 3 * x instead. In 4 and 7 blue comes first, so the
    // order is turned round.
    const std::uint8_t* p = row + 4 * x;
    switch (organization) {
    case 4: return {p[2], p[1], p[0]};
    case 7: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case 8: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    default: return {p[0], p[1], p[2]};
    }
}

// The image's pixels as red, green, blue, through its model's conversion to RGB.
std::vector<std::uint8_t> rgbOf(Pixa::Image& image)
{
    // An empty result stands for an image that cannot be converted. Callers therefore check the
    // size of the result before they compare pixels, since two empty vectors would compare equal.
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep)
        return {};
    Pixa::RgbModel rgb(32);
    // The conversion to RGB belongs to the colour model interface, so a data model without that
    // interface, such as plain elevations, ends here, as do one-bit images.
    const auto* model = dynamic_cast<const Pixa::ColorModelInterface*>(rep->dataModel());
    if (!model || rep->dataModel()->basicPixelType() == Pixa::DataModelAttributes::kOneBit)
        return {};
    // Builds a reader over the whole image that converts each row on its way out. The unique_ptr
    // deletes it on each return path.
    std::unique_ptr<Pixa::RowProviderInterface> rows(
        model->getModelConversionTo(&rgb, rep->read(rep->size(), Pixa::Offset(0, 0))));
    // The loop below steps four bytes per pixel, so a provider with another pixel size has to be
    // turned away first.
    if (!rows || rows->dataModel()->basicPixelType() != Pixa::DataModelAttributes::kThirtyTwoBit)
        return {};
    std::vector<std::uint8_t> out;
    // One buffer of a row's size is filled again for each row. Three of each pixel's four bytes
    // are kept, so a 40 pixel row adds 120 bytes to the result.
    Pixa::DataBuffer row(rows->bytesPerRow());
    const int width = rows->size().width;
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        for (int x = 0; x < width; ++x)
            out.insert(out.end(), row.data() + 4 * x, row.data() + 4 * x + 3);
    }
    return out;
}

// Fixture for both tests: it builds the custom definitions, and the standard definitions that
// serve as their reference, from the rasters in g_files.
class CustomDisplay : public customtest::CustomDefTest {
protected:
    void SetUp() override
    {
        CustomDefTest::SetUp();
        // An empty folder name means the rasters are not there. A fatal failure in SetUp keeps the
        // test body from running, so the tests do not go on with missing files.
        ASSERT_FALSE(g_files.folder().empty());
    }
    // The DEM through a 16-class colour map of the working drawing, equal classes, with or
    // without hillshade.
    VexiCustomRasterImageDefImp* dem(bool hillshade, Record& record)
    {
        // The two kinds go under different names, because a map found by name is used as it is and
        // its post process is not set again.
        const std::string name = hillshade ? "SHADED" : "CLASSES";
        DrDbObjectId id;
        // Looks the map up first with false as the last argument and asks again with true when
        // that gives null. A second call with the same kind thus reuses the map that the first one
        // filled.
        VexiDbColormap* map = VexiDbColormap::openVexiDbColormap(name.c_str(), id, false);
        if (!map) {
            map = VexiDbColormap::openVexiDbColormap(name.c_str(), id, true);
            EXPECT_NE(map, nullptr);
            // Sixteen opaque colours that differ in each channel from class to class and stay
            // within a byte: class 0 is 0, 255, 90 and class 15 is 240, 60, 225.
            Pixa::RgbColor colors[16];
            for (int k = 0; k < 16; ++k)
                colors[k] = Pixa::RgbColor(std::uint8_t(16 * k), std::uint8_t(255 - 13 * k), std::uint8_t(90 + 9 * k),
                                           255);
            map->setColors(16, colors);
            for (int k = 0; k < 16; ++k)
                map->setIsVisible(k, true);
            // An empty range list gives no class limits of its own, which leaves the equal classes
            // to the map.
            map->setRanges(DrArray<double>());
            map->setInterpretation(VexiDbColormap::Interpretation(0));
            map->setDistribution(VexiDbColormap::Distribution(0));
            map->setPostProcess(VexiDbColormap::PostProcess(hillshade ? 1 : 0));
        }
        // Closed whether it was found or made, before a definition refers to it by name.
        map->close();
        VexiCustomRasterImageDefImp* custom = customDefinition();
        DrArray<VexiRmCString> names;
        names.append(VexiRmCString(g_files.file("terrain.dem").c_str()));
        custom->setFileNames(names);
        // Clears what the caller's record held, so that the fields not set here have their
        // defaults.
        record = Record();
        record.type = ColorMapImp::kPalette;
        // A palette record refers to its colour map by name, so this text has to match the name
        // the map was opened under.
        std::strcpy(record.name, name.c_str());
        custom->setColorMap(record);
        return custom;
    }
    // Makes a definition of the three band files with a band assignment, and hands the record back
    // through the parameter.
    VexiCustomRasterImageDefImp* threeBands(Record& record)
    {
        VexiCustomRasterImageDefImp* custom = customDefinition();
        DrArray<VexiRmCString> names;
        for (int band = 1; band <= 3; ++band)
            names.append(VexiRmCString(g_files.file(std::string(kScene) + "B" + std::to_string(band) + "0.TIF").c_str()));
        custom->setFileNames(names);
        record = Record();
        record.type = ColorMapImp::kBandAssignment;
        record.bandCount = 3;
        // The indices count from 0 in the order of the file names, so the channels take the files
        // B30, B10 and B20. The order is neither straight nor reversed, so a mix-up of channels
        // changes the picture.
        record.bandIndex[0] = 2;
        record.bandIndex[1] = 0;
        record.bandIndex[2] = 1;
        record.channelFlags[0] = record.channelFlags[1] = record.channelFlags[2] = 1;
        std::strcpy(record.name, "false colour");
        custom->setColorMap(record);
        return custom;
    }
    // A standard definition of an image's RGB pixels, written by Pillow.
    DrDbObjectId standardOf(const std::vector<std::uint8_t>& rgb, int width, int height, const std::string& name)
    {
        // Both files are named after the definition and lie in the test's own folder.
        // Image.frombytes needs exactly width * height * 3 bytes, so the caller passes pixels
        // whose count it has checked.
        const std::string raw = folder.file(name + ".rgb"), tif = folder.file(name + ".tif");
        EXPECT_TRUE(PixaTest::writeFileBytes(raw, PixaTest::Bytes(rgb.begin(), rgb.end())));
        EXPECT_TRUE(runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "Image.frombytes('RGB', (" + std::to_string(width) + ", " + std::to_string(height) +
                               "), open(sys.argv[1], 'rb').read()).save(sys.argv[2])\" '" + raw + "' '" + tif + "'"));
        const DrDbObjectId id = addDefinition(name, tif);
        // Opened for writing to load it and closed again, so that a test can open it in the mode
        // it needs.
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        definition->close();
        return id;
    }

    // Takes the files a test writes itself, apart from the rasters in g_files that the tests
    // share.
    PixaTest::TemporaryFolder folder;
};

TEST_F(CustomDisplay, ScanLinesShowTheColourMapsImage)
{
    Record demRecord, bandRecord;
    VexiCustomRasterImageDefImp* terrain = dem(false, demRecord);
    VexiCustomRasterImageDefImp* bands = threeBands(bandRecord);
    ASSERT_EQ(terrain->numBands(), 1);
    ASSERT_EQ(bands->numBands(), 3);
    // Holds a definition with the record read back from it. The record's id is what colorMapImage
    // is asked for below.
    struct Shown {
        VexiCustomRasterImageDefImp* custom;
        Record record;
        const char* name;
    } shown[] = {{terrain, terrain->getColorMapAt(0), "dem"}, {bands, bands->getColorMapAt(0), "bands"}};

    for (const Shown& s : shown) {
        SCOPED_TRACE(s.name);
        Pixa::Image* image = s.custom->colorMapImage(s.record.id);
        ASSERT_NE(image, nullptr);
        const Pixa::Size size = Pixa::Image::rep(*image)->size();
        ASSERT_EQ(size.width, kDemW);
        ASSERT_EQ(size.height, kDemH);
        const std::vector<std::uint8_t> pixels = rgbOf(*image);
        ASSERT_EQ(pixels.size(), std::size_t(3 * kDemW * kDemH));
        // The same pixels in a standard definition give a reference that went through a TIFF file
        // and the standard class rather than through the colour map.
        const DrDbObjectId standard = standardOf(pixels, kDemW, kDemH, s.name);

        // The screen size follows the scale, so the whole image is requested both times: 40 x 30
        // at 1.0 and 20 x 15 at 0.5.
        for (double scale : {1.0, 0.5}) {
            const int w = int(kDemW * scale), h = int(kDemH * scale);
            for (int organization : {3, 4, 7, 8}) {
                // Each organisation is asked for twice: once with memory allocated for the answer
                // and once with memory the caller brings.
                for (bool callers : {false, true}) {
                    SCOPED_TRACE("scale " + std::to_string(scale) + ", organisation " + std::to_string(organization) +
                                 (callers ? ", caller's buffer" : ", made buffer"));
                    const int bytes = organization >= 7 ? 3 : 4;
                    // Both buffers start with the same odd value instead of zero, so a byte that
                    // one side writes and the other leaves alone is likely to show up in the
                    // comparison.
                    std::vector<std::uint8_t> mine(std::size_t(bytes * w * h), 0x5A), theirs = mine;
                    DrGiRequestScanLines request = requestOf(w, h, organization);
                    if (callers) {
                        request.buffer = mine.data();
                        request.bufferRowBytes = bytes * w;
                        request.bufferRows = h;
                    }
                    Answer answer(s.custom->makeScanLinesA(&request, scaling(scale), nullptr, 1, 0, 50, 50, 0,
                                                           s.record));
                    ASSERT_TRUE(answer);
                    ASSERT_EQ(answer->status, 0);
                    // The same request goes to the reference with nothing but the buffer changed.
                    // Without the change the reference would overwrite the rows it is to be
                    // compared with.
                    if (callers)
                        request.buffer = theirs.data();
                    auto* definition = open<DrDbRasterImageDef>(standard, DrDb::kForRead);
                    Answer reference(definition->makeScanLines(&request, scaling(scale), nullptr, 1, 0, 50, 50, 0));
                    definition->close();
                    ASSERT_TRUE(reference);
                    EXPECT_EQ(answer->rowBytes, reference->rowBytes);
                    EXPECT_EQ(answer->bufferBytes, reference->bufferBytes);
                    // With a caller's buffer the pixels are looked for there and not in the
                    // answer.
                    const std::uint8_t* rows = callers ? mine.data() : answer->pixelBuffer;
                    const std::uint8_t* expected = callers ? theirs.data() : reference->pixelBuffer;
                    // Caller's rows are packed, for instance 3 * 20 = 60 bytes at half scale. A
                    // made buffer has the row length the answer states, which may include padding.
                    const int rowBytes = callers ? bytes * w : answer->rowBytes;
                    ASSERT_NE(rows, nullptr);
                    // Compares whole rows up to the row length, so padding bytes of a made buffer
                    // have to agree as well.
                    EXPECT_EQ(std::memcmp(rows, expected, std::size_t(rowBytes) * std::size_t(h)), 0);
                    // At 1:1 the colour map's pixels themselves.
                    for (int y = 0; scale == 1.0 && y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const auto c = colorAt(rows + std::size_t(y) * std::size_t(rowBytes), x, organization);
                            // The reference pixels are packed RGB: pixel 3 of row 2 starts at 3 *
                            // (2 * 40 + 3) = 249. ASSERT stops at the first wrong pixel instead of
                            // reporting up to 1200 of them.
                            const std::uint8_t* p = &pixels[std::size_t(3 * (y * kDemW + x))];
                            ASSERT_EQ(c, (std::array<std::uint8_t, 3>{p[0], p[1], p[2]})) << x << "," << y;
                        }
                }
            }
        }
    }

    // No image: null. A custom definition without bands, a record of no known kind.
    DrGiRequestScanLines request = requestOf(10, 10, 3);
    VexiCustomRasterImageDefImp* empty = customDefinition();
    EXPECT_EQ(empty->makeScanLinesA(&request, scaling(1), nullptr, 1, 0, 50, 50, 0, demRecord), nullptr);
    // Both the type and the id are changed, so that the record cannot be matched to the stored one
    // by its id.
    Record unknown = bandRecord;
    unknown.type = 9;
    unknown.id = 99;
    EXPECT_EQ(bands->makeScanLinesA(&request, scaling(1), nullptr, 1, 0, 50, 50, 0, unknown), nullptr);
    // With its second row zero the linear part has determinant 0, so there is no way back from
    // screen to image pixels.
    DrGeMatrix2d singular = scaling(1);
    singular.entry[1][1] = 0;
    singular.entry[1][0] = 0;
    EXPECT_EQ(bands->makeScanLinesA(&request, singular, nullptr, 1, 0, 50, 50, 0, bandRecord), nullptr)
        << "a singular matrix";

    // Without the engine bypass and without a delivery mode the own renderers draw.
    for (const Shown& s : shown) {
        // The answer with the bypass set is taken first as the expectation. The same request
        // without it then has to give the same bytes.
        DrGiRequestScanLines own = requestOf(20, 15, 3);
        Answer expected(s.custom->makeScanLinesA(&own, scaling(0.5), nullptr, 1, 0, 50, 50, 0, s.record));
        ASSERT_TRUE(expected);
        own.engineBypass = 0;
        own.deliveryMode = 0;
        Answer answer(s.custom->makeScanLinesA(&own, scaling(0.5), nullptr, 1, 0, 50, 50, 0, s.record));
        ASSERT_TRUE(answer) << s.name;
        ASSERT_EQ(answer->status, 0);
        ASSERT_EQ(answer->bufferBytes, expected->bufferBytes);
        EXPECT_EQ(std::memcmp(answer->pixelBuffer, expected->pixelBuffer, std::size_t(expected->bufferBytes)), 0)
            << s.name;
    }

    // With a delivery mode, an image the engine cannot take goes to the own renderers, and
    // the answer is theirs: elevations shown as stored (samples in a model of no colour),
    // which they refuse as well.
    VexiCustomRasterImageDefImp* heights = customDefinition();
    DrArray<VexiRmCString> names;
    names.append(VexiRmCString(g_files.file("heights.tif").c_str()));
    heights->setFileNames(names);
    ASSERT_EQ(heights->numBands(), 1);
    Record asStored;
    // Type is the one field set here. The id used below is the one the record has after
    // setColorMap.
    asStored.type = ColorMapImp::kDisplayable;
    heights->setColorMap(asStored);
    Pixa::Image* stored = heights->colorMapImage(asStored.id);
    ASSERT_NE(stored, nullptr);
    Pixa::ImageRep* storedRep = Pixa::Image::rep(*stored);
    // This check and the next secure the conditions of the loop. If the elevations had a colour
    // model or the bridge could take them, the fallback would not be what is tested.
    ASSERT_EQ(dynamic_cast<const Pixa::ColorModelInterface*>(storedRep->dataModel()), nullptr)
        << "the elevations have colours";
    PixatoQr bridge(storedRep->read(storedRep->size(), Pixa::Offset(0, 0)));
    ASSERT_FALSE(bridge.isValid()) << "the engine takes the elevations";
    for (int organization : {3, 4, 7, 8}) {
        DrGiRequestScanLines own = requestOf(20, 15, organization);
        Answer expected(heights->makeScanLinesA(&own, scaling(0.5), nullptr, 1, 0, 50, 50, 0, asStored));
        ASSERT_TRUE(expected) << organization;
        // A refusal is an answer with its failed flag set, unlike the null results above where
        // there was no image or no usable matrix.
        EXPECT_EQ(expected->failed, 1) << organization;
        own.engineBypass = 0;
        // With the bypass off and a delivery mode set, the request now qualifies for the engine,
        // and it must still end in the same status and flags.
        own.deliveryMode = 1;
        Answer answer(heights->makeScanLinesA(&own, scaling(0.5), nullptr, 1, 0, 50, 50, 0, asStored));
        ASSERT_TRUE(answer) << organization;
        EXPECT_EQ(answer->status, expected->status) << organization;
        EXPECT_EQ(answer->failed, expected->failed) << organization;
        EXPECT_EQ(answer->cancelled, expected->cancelled) << organization;
        EXPECT_EQ(answer->pixelBuffer, nullptr) << organization;
    }
}


// The bitmap's pixels as red, green, blue, top row first: 32-bit rows, bottom-up.
std::vector<std::uint8_t> rgbOfBitmap(const BITMAPINFO* info, const void* bits)
{
    // The header supplies the size. At 32 bits a row is always a multiple of four bytes, so rows
    // follow each other without padding and biWidth * 4 is the row length.
    const BITMAPINFOHEADER& h = info->bmiHeader;
    EXPECT_EQ(h.biBitCount, 32);
    const auto* p = static_cast<const std::uint8_t*>(bits);
    std::vector<std::uint8_t> out;
    // Walks from the last stored row to the first, which puts the top row in front. The stored
    // byte order is blue, green, red, so it is turned round below.
    for (int y = int(h.biHeight) - 1; y >= 0; --y)
        for (int x = 0; x < int(h.biWidth); ++x) {
            const std::uint8_t* q = p + std::size_t(y) * std::size_t(h.biWidth) * 4 + std::size_t(x) * 4;
            out.insert(out.end(), {q[2], q[1], q[0]});
        }
    return out;
}

TEST_F(CustomDisplay, ThumbnailsComeFromTheDefaultColourMapsImage)
{
    Record demRecord, bandRecord;
    VexiCustomRasterImageDefImp* terrain = dem(false, demRecord);
    VexiCustomRasterImageDefImp* bands = threeBands(bandRecord);
    for (VexiCustomRasterImageDefImp* custom : {terrain, bands}) {
        SCOPED_TRACE(custom == terrain ? "dem" : "bands");
        const std::vector<std::uint8_t> pixels = rgbOf(*custom->colorMapImage(custom->defaultColorMap()));
        ASSERT_EQ(pixels.size(), std::size_t(3 * kDemW * kDemH));

        // Boxes fitted as the standard definitions fit theirs.
        struct Box {
            // Box offered and size expected back. The 4:3 image keeps its shape and the tighter
            // side decides: 100 x 100 gives 100 x 75, and in 8 x 30 the width limits it to 8 x 6.
            std::uint16_t width, height, fittedWidth, fittedHeight;
        } boxes[] = {{100, 100, 100, 75}, {20, 20, 20, 15}, {40, 40, 40, 30}, {8, 30, 8, 6}};
        for (const Box& box : boxes) {
            // The sizes go in as the box and come back as the fitted size, so each box needs fresh
            // copies.
            std::uint16_t w = box.width, h = box.height;
            ASSERT_EQ(custom->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
            EXPECT_EQ(w, box.fittedWidth) << box.width << "x" << box.height;
            EXPECT_EQ(h, box.fittedHeight) << box.width << "x" << box.height;
        }

        // At the image's own size the thumbnail is its pixels, in a bitmap Pillow reads.
        std::uint16_t w = 40, h = 40;
        ASSERT_EQ(custom->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
        BITMAPINFO* info = nullptr;
        // The settings 50, 50, 0 are neutral: the pixels have to come out unchanged. The call sets
        // info as well as returning the bits.
        void* bits = custom->createThumbnailBitmap(info, 50, 50, 0);
        ASSERT_NE(bits, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(rgbOfBitmap(info, bits), pixels);
        const BITMAPINFOHEADER& header = info->bmiHeader;
        const std::string bmp = folder.file("thumbnail.bmp"), rgb = folder.file("pillow.rgb");
        // A bitmap in memory has no file header, so one is put together here: the two letters,
        // then total size, a reserved zero and the offset of the pixels, each as four
        // little-endian bytes.
        PixaTest::Bytes file = {'B', 'M'};
        // File header 14, info header 40 and one colour entry of 4 make the offset 58. With 40 *
        // 30 * 4 = 4800 bytes of pixels the total is 4858.
        const std::uint32_t offset = 14 + 40 + 4, total = offset + header.biSizeImage;
        for (std::uint32_t v : {total, 0u, offset})
            for (int i = 0; i < 4; ++i)
                file.push_back(std::uint8_t(v >> (8 * i)));
        const auto* head = reinterpret_cast<const std::uint8_t*>(info);
        // The 44 bytes are the info header and the single colour entry, which has to be written
        // because the offset counts it.
        file.insert(file.end(), head, head + 44);
        file.insert(file.end(), static_cast<const std::uint8_t*>(bits),
                    static_cast<const std::uint8_t*>(bits) + header.biSizeImage);
        ASSERT_TRUE(PixaTest::writeFileBytes(bmp, file));
        ASSERT_TRUE(runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" '" +
                               bmp + "' '" + rgb + "'"));
        const PixaTest::Bytes pillow = PixaTest::readFileBytes(rgb);
        EXPECT_EQ(std::vector<std::uint8_t>(pillow.begin(), pillow.end()), pixels);

        // The custom adjustment: full brightness is white, none black.
        for (const auto& [brightness, level] : {std::pair<int, int>{100, 255}, std::pair<int, int>{0, 0}}) {
            bits = custom->createThumbnailBitmap(info, std::uint8_t(brightness), 50, 0);
            ASSERT_NE(bits, nullptr);
            EXPECT_EQ(rgbOfBitmap(info, bits), std::vector<std::uint8_t>(pixels.size(), std::uint8_t(level)))
                << brightness;
        }

        // A smaller box gives what a standard definition of the same pixels gives.
        const DrDbObjectId standard = standardOf(pixels, kDemW, kDemH, custom == terrain ? "dem" : "bands");
        // The variables hold the fitted size of the last call, so the box is set anew.
        w = 20, h = 20;
        ASSERT_EQ(custom->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
        bits = custom->createThumbnailBitmap(info, 50, 50, 0);
        ASSERT_NE(bits, nullptr);
        const std::vector<std::uint8_t> mine = rgbOfBitmap(info, bits);
        auto* definition = open<DrDbRasterImageDef>(standard, DrDb::kForWrite);
        // Its display image made, as the custom definition's colour map has made its own:
        // both thumbnails are drawn from an image.
        DrGiRequestScanLines request = requestOf(4, 4, 3);
        // A small request is enough, as the image is needed and not the answer.
        Answer drawn(definition->makeScanLines(&request, scaling(1), nullptr, 1, 0, 50, 50, 0));
        ASSERT_TRUE(drawn);
        std::uint16_t sw = 20, sh = 20;
        ASSERT_EQ(definition->loadThumbnail(sw, sh, nullptr, 0), Drft::eOk);
        BITMAPINFO* theirInfo = nullptr;
        void* theirBits = definition->createThumbnailBitmap(theirInfo, 50, 50, 0);
        ASSERT_NE(theirBits, nullptr);
        EXPECT_EQ(mine, rgbOfBitmap(theirInfo, theirBits));
        definition->close();
    }

    // No bands: nothing to show.
    VexiCustomRasterImageDefImp* empty = customDefinition();
    std::uint16_t w = 20, h = 20;
    EXPECT_EQ(empty->loadThumbnail(w, h, nullptr, 0), Drft::eInvalidInput);
    BITMAPINFO* info = nullptr;
    EXPECT_EQ(empty->createThumbnailBitmap(info, 50, 50, 0), nullptr);
    // A refused bitmap must leave the caller's pointer untouched.
    EXPECT_EQ(info, nullptr);
    // Here the definition has bands, so the zero width alone is the reason for the refusal.
    w = 0;
    EXPECT_EQ(terrain->loadThumbnail(w, h, nullptr, 0), Drft::eInvalidInput);
}

}  // namespace
