// The two row adapters between the imaging library and the raster engine: rows cross byte
// for byte, each side's pixel layout and colours chosen from the other's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "enabler/bridge/row_bridges.h"
#include "tests/enabler/enabler_fixture.h"
#include "host/qr80/qr80.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

namespace {

// Rows held in memory, in a model the test chooses; each row padded as the library pads.
class MemoryRows : public Pixa::RowProviderInterface {
public:
    // Takes ownership of the model, so callers pass a new one; the rows are taken by value and
    // moved in.
    MemoryRows(Pixa::DataModel* model, Pixa::Size size, std::vector<std::vector<std::uint8_t>> rows)
        : model_(model), size_(size), rows_(std::move(rows))
    {
    }
    void getNextRow(Pixa::DataBuffer& row) override
    {
        // Checked before y_ moves on, so a failing row stays the current one and would fail again
        // if asked for again.
        if (y_ == failAt_)
            Pixa::throwPixa<Pixa::FileIOException>("row lost", Pixa::kFileIOOtherFailure);
        const std::vector<std::uint8_t>& next = rows_[size_t(y_++)];
        // Copies the shorter of the stored row and the buffer, so the test rows may be given
        // without padding; the buffer's remaining bytes keep what they held.
        std::memcpy(row.data(), next.data(), std::min(next.size(), size_t(row.numBytes())));
    }
    int rowsRemaining() override { return size_.height - y_; }
    Pixa::Size size() override { return size_; }
    const Pixa::DataModel* dataModel() override { return model_.get(); }
    bool hasSpans() override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void reset() override { y_ = 0; }
    int numSpans() override { return 1; }
    // The library's padded length, which can exceed the stored row: three RGBA pixels are 12 bytes
    // but take 16.
    int bytesPerRow() override { return Pixa::DataModelAttributes::bytesPerRow(size_.width, model_->basicPixelType()); }
    bool isValid() override { return true; }
    // The row at which getNextRow fails, as a damaged file's does.
    void failAt(int y) { failAt_ = y; }

private:
    std::unique_ptr<Pixa::DataModel> model_;
    Pixa::Size size_;
    std::vector<std::vector<std::uint8_t>> rows_;
    int y_ = 0;
    // No row has this number, so by default none fails.
    int failAt_ = -1;
};

// A null row, as the filter gives past its last, becomes an empty vector, so tests can compare
// rows without a null check. The length is the engine's own and has no padding: two palette pixels
// give two bytes.
std::vector<std::uint8_t> engineRow(QrFilter& filter)
{
    const std::uint8_t* row = filter.getNextRow();
    return row ? std::vector<std::uint8_t>(row, row + filter.bytesPerRow()) : std::vector<std::uint8_t>();
}

TEST(RowBridges, RgbaRowsCrossBothWaysUnchanged)
{
    // The alphas vary and one is 0 over the colour 250, 251, 252, so a bridge that multiplied
    // colours by alpha or cleared transparent pixels would change the bytes.
    const std::vector<std::vector<std::uint8_t>> rows = {{1, 2, 3, 4, 250, 251, 252, 0, 9, 8, 7, 255},
                                                         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}};
    auto* toEngine = new PixatoQr(new MemoryRows(new Pixa::RgbModel(32), {3, 2}, rows));
    ASSERT_TRUE(toEngine->isValid());
    EXPECT_EQ(toEngine->pixTyp(), qrPixTypRgba);
    EXPECT_EQ(toEngine->colorSpace().type(), csTypeRgb);
    EXPECT_EQ(toEngine->size(), (QrSize{3, 2}));
    EXPECT_EQ(toEngine->isActive(), 1);

    // And back: the engine filter read as library rows.
    QrToPixa back(toEngine);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.dataModel()->dataModelType(), Pixa::DataModel::kRgbModel);
    EXPECT_EQ(back.dataModel()->bitsUsed(), 32);
    EXPECT_EQ(back.size(), Pixa::Size(3, 2));
    EXPECT_EQ(back.bytesPerRow(), 16) << "the library's padded row";
    // Whole rows: one span, of the width.
    EXPECT_FALSE(back.hasSpans());
    EXPECT_EQ(back.numSpans(), 1);
    // Values no span would have, to show that both are written even though the call answers false.
    int start = -1, length = -1;
    EXPECT_FALSE(back.getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
    for (const std::vector<std::uint8_t>& expected : rows) {
        Pixa::DataBuffer row(back.bytesPerRow());
        // Filled with a known byte, so that a write past the 12 bytes of the three pixels would
        // show at index 12.
        std::memset(row.data(), 0xEE, size_t(row.numBytes()));
        back.getNextRow(row);
        EXPECT_EQ(std::vector<std::uint8_t>(row.data(), row.data() + 12), expected);
        EXPECT_EQ(row.data()[12], 0xEE) << "bytes past the engine's row are left alone";
    }
    EXPECT_EQ(back.rowsRemaining(), 0);
}

// A bridge that can make its rows anew from a row on starts them at any row and gives the
// rows from there; one that cannot make them, or makes the wrong ones, is not started and
// goes on where it was; a restore starts again from the top.
TEST(RowBridges, ABridgeThatMakesItsRowsAnewStartsThemAnywhere)
{
    const std::vector<std::vector<std::uint8_t>> rows = {
        {0, 1, 2}, {10, 11, 12}, {20, 21, 22}, {30, 31, 32}, {40, 41, 42}};
    // Makes a source that begins at row first and holds only the rows from there on: from(3) has
    // two rows, 30 to 32 and 40 to 42.
    auto from = [&](std::int32_t first) {
        return new MemoryRows(new Pixa::RgbGrayModel, {3, 5 - first},
                              std::vector<std::vector<std::uint8_t>>(rows.begin() + first, rows.end()));
    };
    // Without a function to make the rows anew, the bridge offers no read context at all.
    PixatoQr once(from(0));
    EXPECT_EQ(once.castToReadContext(), nullptr);

    PixatoQr bridge(from(0), from);
    QrReadContext* context = bridge.castToReadContext();
    ASSERT_NE(context, nullptr);
    // One row is read first, so the start below is a jump from the middle of the rows and not from
    // a fresh bridge.
    EXPECT_EQ(engineRow(bridge), rows[0]);
    ASSERT_TRUE(context->startAtRow(3));
    // Counted from the new position: 5 - 3 = 2.
    EXPECT_EQ(bridge.rowsRemaining(), 2);
    EXPECT_EQ(engineRow(bridge), rows[3]);
    EXPECT_EQ(engineRow(bridge), rows[4]);
    EXPECT_TRUE(engineRow(bridge).empty());
    // Row 5 is one past the last of five rows, so there is nothing to start at.
    EXPECT_FALSE(context->startAtRow(5));
    // Works with the rows used up and after a refused start; 0 means success.
    ASSERT_EQ(bridge.restore(), 0);
    EXPECT_EQ(engineRow(bridge), rows[0]);

    // Ignores the row asked for and gives all five rows, where a start at row 2 should leave
    // three.
    PixatoQr wrong(from(0), [&](std::int32_t) { return from(0); });
    EXPECT_EQ(engineRow(wrong), rows[0]);
    EXPECT_FALSE(wrong.castToReadContext()->startAtRow(2));
    // The refused start cost nothing: one of five rows had been read, so four remain and row 1
    // comes next.
    EXPECT_EQ(wrong.rowsRemaining(), 4);
    EXPECT_EQ(engineRow(wrong), rows[1]);
}

TEST(RowBridges, EachLibraryModelGetsItsEngineCounterpart)
{
    // Three different alphas, so that an entry whose alpha was dropped or forced to opaque would
    // be noticed.
    Pixa::RgbColor colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}};
    PixatoQr palette(new MemoryRows(new Pixa::RgbPaletteModel(3, colours), {2, 1}, {{2, 1}}));
    ASSERT_TRUE(palette.isValid());
    EXPECT_EQ(palette.pixTyp(), qrPixTyp8);
    ASSERT_TRUE(palette.colorSpace().isIndexed());
    ASSERT_EQ(palette.colorSpace().count(), 3);
    EXPECT_EQ(palette.colorSpace().entry(1), (CsRgb8{0, 255, 0, 128}));
    EXPECT_EQ(palette.colorSpace().entry(2), (CsRgb8{0, 0, 255, 0}));
    EXPECT_EQ(engineRow(palette), (std::vector<std::uint8_t>{2, 1}));

    PixatoQr gray(new MemoryRows(new Pixa::RgbGrayModel, {3, 1}, {{0, 128, 255}}));
    EXPECT_EQ(gray.pixTyp(), qrPixTyp8);
    EXPECT_EQ(gray.colorSpace().type(), csTypeGray);
    EXPECT_EQ(engineRow(gray), (std::vector<std::uint8_t>{0, 128, 255}));

    // Ten pixels of one bit need two bytes; the last two pixels are the top bits of 0xC0 and the
    // six bits below are spare.
    PixatoQr bits(new MemoryRows(new Pixa::BitonalModel, {10, 1}, {{0xA5, 0xC0}}));
    EXPECT_EQ(bits.pixTyp(), qrPixTyp1);
    EXPECT_EQ(bits.colorSpace().type(), csTypeBitonal);
    EXPECT_EQ(engineRow(bits), (std::vector<std::uint8_t>{0xA5, 0xC0}));

    // Sixteen-bit samples have no engine counterpart.
    PixatoQr wide(new MemoryRows(new Pixa::DataModel(Pixa::DataModel::kSixteenBit, 16), {2, 1}, {{1, 2, 3, 4}}));
    // The row itself is well formed, two pixels of two bytes each, so the refusal comes from the
    // model alone.
    EXPECT_FALSE(wide.isValid());
}

// An engine image of 8-bit pixels over a palette of the given entries.
struct PaletteImage {
    // The four pixels are the indexes 0 to 3, valid in each palette used here. The pixels are
    // declared before the image, so the image, made from their address, is destroyed first.
    explicit PaletteImage(std::vector<CsRgb8> entries) : pixels{0, 1, 2, 3}
    {
        std::unique_ptr<CsSpace> space(csSpaceRepConstructor1(csRgb, std::int32_t(entries.size()), 0, entries.data(), 0));
        image.reset(qrImgRepConstructor6(pixels.data(), QrSize{4, 1}, qrPixTyp8, *space));
    }
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<QrImg> image;
};

// Entry i is the gray i with alpha 255 - i, so each alpha tells which entry it came from.
std::vector<CsRgb8> grayRamp(int count)
{
    std::vector<CsRgb8> ramp;
    for (int i = 0; i < count; ++i)
        ramp.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), std::uint8_t(255 - i)});
    return ramp;
}

TEST(RowBridges, AnEnginePaletteOf256GraysIsAGrayModel)
{
    std::vector<CsRgb8> coloured = grayRamp(256);
    // Off gray by one step of blue, the smallest difference there is: a single such entry must
    // keep the palette a palette.
    coloured[9] = {9, 9, 10, 255};
    struct Case {
        const char* what;
        std::vector<CsRgb8> entries;
        Pixa::DataModel::DataModelType model;
    } cases[] = {{"256 grays", grayRamp(256), Pixa::DataModel::kGrayModel},
                 {"255 grays", grayRamp(255), Pixa::DataModel::kPaletteModel},
                 {"one coloured entry", coloured, Pixa::DataModel::kPaletteModel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaletteImage engine(c.entries);
        ASSERT_NE(engine.image, nullptr);
        QrToPixa rows(engine.image->reader());
        ASSERT_TRUE(rows.isValid());
        ASSERT_EQ(rows.dataModel()->dataModelType(), c.model);
        // The case decides which branch runs, since the model type was asserted just above. A gray
        // model has no entries to read, so its alphas are asked for by level.
        if (const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(rows.dataModel())) {
            EXPECT_EQ(gray->alpha(0), 255);
            // The ramp's entry 200 has alpha 255 - 200 = 55.
            EXPECT_EQ(gray->alpha(200), 55) << "each level takes its entry's alpha";
        } else {
            const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(rows.dataModel());
            ASSERT_NE(palette, nullptr);
            EXPECT_EQ(palette->numEntries(), int(c.entries.size()));
            Pixa::RgbColor nine[1];
            // Entry 9 is the one that differs between the palettes: blue 9 and alpha 246 in the
            // plain ramp, blue 10 and alpha 255 in the coloured one.
            palette->getEntries(9, 1, nine);
            EXPECT_EQ(nine[0].blue, c.entries[9].b);
            EXPECT_EQ(nine[0].alpha, c.entries[9].a);
        }
        Pixa::DataBuffer row(rows.bytesPerRow());
        rows.getNextRow(row);
        // The bytes are the same under either model: in a ramp of 256 grays, index i already is
        // level i.
        EXPECT_EQ(std::vector<std::uint8_t>(row.data(), row.data() + 4), engine.pixels);
    }
}

TEST(RowBridges, EnginePixelTypesChooseTheLibraryModel)
{
    // Sixteen bytes are what the largest case needs, 2 x 2 pixels of four bytes; the others use
    // fewer.
    std::vector<std::uint8_t> pixels(16, 7);
    struct Case {
        QrPixTyp type;
        const CsSpace* space;
        Pixa::DataModel::DataModelType model;
        int bitsUsed;
    } cases[] = {{qrPixTyp1, &csBitonal, Pixa::DataModel::kBitonalModel, 1},
                 {qrPixTyp8, &csGray, Pixa::DataModel::kGrayModel, 8},
                 {qrPixTypRgb, &csRgb, Pixa::DataModel::kRgbModel, 24},
                 {qrPixTypRgba, &csRgb, Pixa::DataModel::kRgbModel, 32}};
    for (const Case& c : cases) {
        std::unique_ptr<QrImg> image(qrImgRepConstructor6(pixels.data(), QrSize{2, 2}, c.type, *c.space));
        ASSERT_NE(image, nullptr);
        QrToPixa rows(image->reader());
        ASSERT_TRUE(rows.isValid()) << c.type;
        EXPECT_EQ(rows.dataModel()->dataModelType(), c.model) << c.type;
        EXPECT_EQ(rows.dataModel()->bitsUsed(), c.bitsUsed) << c.type;
    }
    // A bridge over no filter can still be made and asked: it is invalid and has no rows, so a
    // loop on rowsRemaining ends at once.
    QrToPixa none(nullptr);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.rowsRemaining(), 0);
}

// A library source whose row fails at failAt beneath an engine filter, read back through
// the bridge: the engine's row fails, as a faulty engine filter's does.
std::unique_ptr<QrToPixa> bridgeFailingAt(int failAt, const std::vector<std::vector<std::uint8_t>>& rows)
{
    auto* source = new MemoryRows(new Pixa::RgbGrayModel, {4, int(rows.size())}, rows);
    // With failAt = -1 no row fails, which gives the same chain without the fault.
    source->failAt(failAt);
    // Each adapter is handed the one beneath it, so the caller holds only the outermost and
    // releases that alone.
    return std::make_unique<QrToPixa>(new PixatoQr(source));
}

const std::vector<std::vector<std::uint8_t>> kFourByThree = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};

// The bridge's row fails with a damaged file's error rather than leave the row as it was.
TEST(RowBridges, AnEngineRowThatFailsFailsTheLibraryRow)
{
    for (int failAt : {0, 1, 2}) {
        std::unique_ptr<QrToPixa> bridge = bridgeFailingAt(failAt, kFourByThree);
        ASSERT_TRUE(bridge->isValid());
        Pixa::DataBuffer row(bridge->bytesPerRow());
        // The rows before the fault must still arrive whole; only the one at failAt may throw.
        for (int y = 0; y < failAt; ++y) {
            bridge->getNextRow(row);
            EXPECT_EQ(std::vector<std::uint8_t>(row.data(), row.data() + 4), kFourByThree[size_t(y)]) << failAt;
        }
        // Gives the exception thrown inside, or null if there was none.
        const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { bridge->getNextRow(row); });
        ASSERT_NE(failure, nullptr) << "row " << failAt;
        // The source threw a file error, but the engine between the two bridges passes on only
        // that the row failed; what comes out is therefore the codec's corrupt image error, not
        // the source's own.
        EXPECT_NE(dynamic_cast<const Pixa::FormatCodecException*>(failure.get()), nullptr);
        EXPECT_EQ(Pixa::errorOf(*failure), Pixa::kCodecCorruptImage);
        // Called on the class, not on a bridge: the failure is kept apart from any one of them,
        // and taking it here keeps it from the next round.
        PixatoQr::takeRowFailure();
    }
}

class RowBridgesImage : public enablertest::EnablerTest {
protected:
    void SetUp() override
    {
        enablertest::EnablerTest::SetUp();
        // The tests below make whole library images, for which the hub is running; the row tests
        // above do without it.
        startHub();
    }
};

// The image the enabler makes of an engine image's rows is refused, not made of the rows
// before the fault and whatever the buffer held; unfailed, the same chain makes it.
TEST_F(RowBridgesImage, AnImageOfEngineRowsThatFailIsRefused)
{
    // The first row and the last: a fault before anything was read, and one after two good rows.
    for (int failAt : {0, 2}) {
        // Stays null if the constructor throws, as the assignment is then never reached; checked
        // below.
        Pixa::Image* image = nullptr;
        const Pixa::PixaExceptionPtr failure = Pixa::catchPixa(
            [&] { image = new Pixa::Image(bridgeFailingAt(failAt, kFourByThree).release(), Pixa::DataModelAttributes::kTileDefault); });
        ASSERT_NE(failure, nullptr) << failAt;
        EXPECT_EQ(Pixa::errorOf(*failure), Pixa::kCodecCorruptImage) << failAt;
        EXPECT_EQ(image, nullptr);
        PixatoQr::takeRowFailure();
    }
    // The counterpart with no fault: without it, a chain that always failed would pass the loop
    // above.
    std::unique_ptr<Pixa::Image> whole;
    EXPECT_EQ(Pixa::catchPixa([&] {
                  whole = std::make_unique<Pixa::Image>(bridgeFailingAt(-1, kFourByThree).release(),
                                                        Pixa::DataModelAttributes::kTileDefault);
              }),
              nullptr);
    ASSERT_TRUE(whole);
}

}  // namespace
