// planora's display: images asked for and laid over white, answers checked before they are
// read, frames as one-pixel lines, the PNG read back by Pillow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "host/app/display.h"
#include "host/drdb/entity.h"
#include "host/drdb/gi.h"
#include "host/drdb/symbol_tables.h"
#include "tests/app/gradient.h"
#include "tests/app/pillow_png.h"
#include "tests/support/fixture_files.h"

namespace {

// An image entity of w x h pixels with its lower-left corner at the origin and one drawing
// unit a pixel: it draws its frame, then hands the image to the device.
class ImageEntity : public DrDbEntity {
public:
    ImageEntity(int w, int h, DrGePoint3d origin) : w_(w), h_(h), origin_(origin) {}
    bool worldDraw(DrGiWorldDraw*) override { return false; }
    void viewportDraw(DrGiViewportDraw* draw) override
    {
        const DrGeVector3d u(w_, 0, 0), v(0, h_, 0);
        const DrGePoint3d frame[5] = {origin_, origin_ + u, origin_ + u + v, origin_ + v, origin_};
        draw->geometry().polyline(5, frame);
        // Pixel (-0.5, -0.5) at the upper-left corner, x along u, y down along -v.
        DrGeMatrix2d pixelToEye;
        pixelToEye.setCoordSystem({origin_.x + 0.5, origin_.y + h_ - 0.5}, {1, 0}, {0, -1});
        draw->geometry().rasterImageDc(origin_, u, v, pixelToEye, objectId(), kDrGiRGBA, w_, h_, 32, false,
                                       kDrGiFromEntity, origin_.asVector(), kDrGiRGBA, pixelToEye, w_, h_);
    }

private:
    int w_, h_;
    DrGePoint3d origin_;
};

// The test image's size.
constexpr int kW = 13, kH = 7;

using apptest::gradientAt;

// Answers every request with the gradient, keeping the requests it was asked.
class GradientSource : public ScanLineSource {
public:
    DrGiSentScanLines* getScanLines(DrDbObjectId, const DrGiRequestScanLines& request) override
    {
        requests.push_back(request);
        return apptest::gradientAnswer(request, request.requestTransform.inverse(), kW, kH, alpha);
    }
    void freeScanLines(DrDbObjectId, DrGiSentScanLines* lines) override
    {
        delete[] lines->pixelBuffer;
        delete lines;
        ++freed;
    }
    std::vector<DrGiRequestScanLines> requests;
    int freed = 0;
    std::uint8_t alpha = 255;
};

class Display : public testing::Test {
protected:
    void SetUp() override
    {
        DrDbBlockTable* blocks = nullptr;
        ASSERT_EQ(db.getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
        DrDbSymbolTableRecord* record = nullptr;
        ASSERT_EQ(blocks->getAt(kDrDbModelSpace, record, DrDb::kForWrite), Drft::eOk);
        blocks->close();
        auto* entity = new ImageEntity(kW, kH, {10, 20, 0});
        entity->setDatabaseDefaults(&db);
        ASSERT_EQ(static_cast<DrDbBlockTableRecord*>(record)->appendDrDbEntity(entity), Drft::eOk);
        entity->close();
        record->close();
    }
    DrDbDatabase db;
    PixaTest::TemporaryFolder folder;
};

// The picture holds the gradient at the given scale, one pixel of margin all round, the
// frame in black on the margin, exactly as computed here.
void expectGradient(const apptest::Picture& picture, int scale)
{
    ASSERT_EQ(picture.width, kW * scale + 2);
    ASSERT_EQ(picture.height, kH * scale + 2);
    for (int y = 1; y <= kH * scale; ++y)
        for (int x = 1; x <= kW * scale; ++x) {
            auto c = gradientAt((x - 1) / scale, (y - 1) / scale, kW, kH);
            const std::uint8_t* p = picture.at(x, y);
            ASSERT_TRUE(p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) << "at " << x << "," << y;
        }
    for (int x = 0; x < picture.width; ++x) {
        EXPECT_EQ(picture.at(x, 0)[0], 0) << x;
        EXPECT_EQ(picture.at(x, picture.height - 1)[1], 0) << x;
    }
    for (int y = 0; y < picture.height; ++y) {
        EXPECT_EQ(picture.at(0, y)[2], 0) << y;
        EXPECT_EQ(picture.at(picture.width - 1, y)[0], 0) << y;
    }
}

// Drawn in bands of a few rows, the picture is the one drawn whole: each band asks the
// image for its own rows, and the image counts once.
TEST_F(Display, BandsOfRowsMakeThePictureDrawnWhole)
{
    for (int rows : {1, 4, 9}) {
        GradientSource source;
        DisplayOptions options;
        options.output = folder.file("banded.png");
        options.scale = 3;
        options.bandBytes = 3 * (kW * 3 + 2) * rows;
        DisplayResult result = display(&db, options, &source);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.imagesDrawn, 1);
        const size_t bands = size_t((kH * 3 + 2 + rows - 1) / rows);
        // Bands of the margin rows alone show no image.
        EXPECT_EQ(source.requests.size(), rows == 1 ? bands - 2 : bands) << rows;
        EXPECT_EQ(source.freed, int(source.requests.size()));
        expectGradient(apptest::readWithPillow(options.output), 3);
    }
}

TEST_F(Display, AnAsymmetricGradientReachesThePngAtOneToOneAndTwoToOneWithAndWithoutTheEngine)
{
    for (int scale : {1, 2})
        for (bool engine : {false, true}) {
            GradientSource source;
            DisplayOptions options;
            options.output = folder.file("view.png");
            options.scale = scale;
            options.engine = engine;
            DisplayResult result = display(&db, options, &source);
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.imagesDrawn, 1);
            ASSERT_EQ(source.requests.size(), 1u);
            const DrGiRequestScanLines& request = source.requests[0];
            EXPECT_EQ(request.organization, 3);
            EXPECT_EQ(request.deliveryMode, engine ? 1 : 0);
            EXPECT_EQ(request.requestScale, 1.0);
            EXPECT_EQ(request.orientation, kDrGiXLeftToRightTopFirst);
            EXPECT_EQ(request.pixelMaxX - request.pixelMinX + 1, kW * scale);
            EXPECT_EQ(request.pixelMaxY - request.pixelMinY + 1, kH * scale);
            EXPECT_EQ(request.regionLowerLeft.x, -0.5);
            EXPECT_EQ(request.regionLowerLeft.y, kH * scale - 0.5);
            EXPECT_EQ(request.regionUpperRight.x, kW * scale - 0.5);
            EXPECT_EQ(request.regionUpperRight.y, -0.5);
            EXPECT_EQ(source.freed, 1);
            expectGradient(apptest::readWithPillow(options.output), scale);
        }
}

TEST_F(Display, RowsAreLaidOverWhiteByAlpha)
{
    GradientSource source;
    source.alpha = 64;
    DisplayOptions options;
    options.output = folder.file("faint.png");
    ASSERT_TRUE(display(&db, options, &source).ok);
    apptest::Picture picture = apptest::readWithPillow(options.output);
    ASSERT_EQ(picture.width, kW + 2);
    auto c = gradientAt(5, 3, kW, kH);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(picture.at(6, 4)[k], (c[size_t(k)] * 64 + 255 * 191 + 127) / 255) << k;
}

TEST_F(Display, AWindowShowsItsPartAtTheScale)
{
    GradientSource source;
    DisplayOptions options;
    options.output = folder.file("part.png");
    options.window = {{12, 22, 16, 25}};
    ASSERT_TRUE(display(&db, options, &source).ok);
    apptest::Picture picture = apptest::readWithPillow(options.output);
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 3);
    // The window's upper-left pixel is the image's pixel (2, 7 - 5).
    auto c = gradientAt(2, 2, kW, kH);
    EXPECT_EQ(picture.at(0, 0)[0], c[0]);
    EXPECT_EQ(picture.at(0, 0)[1], c[1]);
}

// An answer that does not fit its request is refused before a byte of it is read.
TEST(DisplayAnswers, AnswersThatDoNotFitTheirRequestAreRefused)
{
    DrGiRequestScanLines request;
    request.pixelMaxX = 3;
    request.pixelMaxY = 1;
    request.organization = kDrGiRGBA;
    struct Case {
        const char* name;
        std::int32_t status, rowBytes;
        std::uint32_t bufferBytes;
        std::int16_t failed;
        bool buffer;
    };
    const Case cases[] = {
        {"fits", 0, 16, 32, 0, true},
        {"status 1", 1, 16, 32, 0, true},
        {"failed", 0, 16, 32, 1, true},
        {"no rows", 0, 16, 32, 0, false},
        {"short rows", 0, 12, 32, 0, true},
        {"short buffer", 0, 16, 31, 0, true},
        {"negative row bytes", 0, -16, 32, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rows(32, 0);  // opaque-less black: alpha 0 keeps white
        for (size_t i = 3; i < rows.size(); i += 4)
            rows[i] = 255;
        DrGiSentScanLines answer;
        answer.status = c.status;
        answer.rowBytes = c.rowBytes;
        answer.bufferBytes = c.bufferBytes;
        answer.failed = c.failed;
        answer.pixelBuffer = c.buffer ? rows.data() : nullptr;
        Canvas canvas(4, 2);
        std::string error;
        const bool fits = std::string(c.name) == "fits";
        EXPECT_EQ(composite(canvas, 0, 0, request, &answer, error), fits) << c.name;
        EXPECT_EQ(canvas.rgb[0], fits ? 0 : 255) << c.name;
        EXPECT_EQ(error.empty(), fits) << c.name;
    }
    Canvas canvas(4, 2);
    std::string error;
    EXPECT_FALSE(composite(canvas, 0, 0, request, nullptr, error));
}

TEST(DisplayAnswers, EachOrganisationIsReadInItsByteOrder)
{
    // Pure red at alpha 255 in each organisation's order.
    const std::vector<std::vector<std::uint8_t>> red = {
        {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 0}, {255, 0, 0, 255}, {0, 0, 255}, {255, 0, 0}};
    for (int org = 3; org <= 8; ++org) {
        DrGiRequestScanLines request;
        request.organization = DrGiImageOrg(org);
        std::vector<std::uint8_t> pixel = red[size_t(org - 3)];
        pixel.resize(4);
        DrGiSentScanLines answer;
        answer.rowBytes = 4;
        answer.bufferBytes = 4;
        answer.pixelBuffer = pixel.data();
        Canvas canvas(1, 1);
        std::string error;
        ASSERT_TRUE(composite(canvas, 0, 0, request, &answer, error)) << org << error;
        EXPECT_EQ(canvas.rgb, (std::vector<std::uint8_t>{255, 0, 0})) << org;
    }
}

TEST(DisplayPng, APngThatCannotBeWrittenLeavesNoFile)
{
    PixaTest::TemporaryFolder folder;
    Canvas canvas(2, 2);
    EXPECT_FALSE(writePng(canvas, folder.file("missing/view.png")).empty());
    // A folder in the way: the picture is written beside it and then cannot take its place.
    std::filesystem::create_directory(folder.file("taken.png"));
    EXPECT_FALSE(writePng(canvas, folder.file("taken.png")).empty());
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_TRUE(writePng(canvas, folder.file("view.png")).empty());
    EXPECT_EQ(apptest::readWithPillow(folder.file("view.png")).width, 2);
    // A regular file is replaced; a pipe, or a link to one, in the way is refused and stays.
    EXPECT_TRUE(writePng(canvas, folder.file("view.png")).empty());
    ASSERT_EQ(::mkfifo(folder.file("pipe.png").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder.file("pipe.png"), folder.file("link.png"));
    for (const char* name : {"pipe.png", "link.png"}) {
        EXPECT_NE(writePng(canvas, folder.file(name)).find("not a regular file"), std::string::npos) << name;
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder.file(name)))) << name;
    }
    entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 4u);
}

}  // namespace
