// The KG4 and RLC codecs on files of the test-side builder: images decode to what was
// built (and the builder's Group 4 strips decode in libtiff too, so the two cannot share
// a misreading), the trailer's properties, and damage of every field the formats bound.
#include "ccitt_test_util.h"
#include "formats/raster/kg4/kg4_format_codec.h"
#include "formats/raster/kg4/kg4_properties.h"
#include "formats/raster/rlc/rlc_format_codec.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/iterator_rows.h"
#include "tests/support/trailer_file_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <filesystem>
#include <functional>
#include <random>

namespace {

using namespace ccitt_test;
using formats_test::pathSpecifier;
using PixaTest::Parameters;

// Builds KG4 and RLC files piece by piece in memory, saves them in a temporary folder and reads
// them back through the codecs. Good files must give the pixels and trailer properties they were
// built from. For bad ones the tests tell three outcomes apart: the file test refuses the file, a
// row read fails after the good rows, or the file opens without the part the bad record describes.
// readFrame and readUntilFailure take over the opened file, so a test that needs it twice opens it
// again.
constexpr int kIdentified = Pixa::ImageFormatCodec::kIdentified;
constexpr int kNotThisFormat = Pixa::ImageFormatCodec::kNotThisFormat;
constexpr int kDamaged = Pixa::ImageFormatCodec::kDamaged;

// Rows of frame index, packed; only the rows wanted are read, the others stepped over.
Bytes readFrame(Pixa::ReadImageFileInterface* file, int index = 0, int first = 0, int last = -1)
{
    // Takes ownership, so callers can pass openForRead's result straight in; a null file or frame
    // gives empty bytes.
    std::unique_ptr<Pixa::ReadImageFileInterface> owned(file);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(index) : nullptr);
    if (!frame)
        return {};
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    const int count = rows->numRows();
    // A negative last means up to the final row; first and last are both included.
    last = last < 0 ? count - 1 : last;
    Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
    Bytes out;
    rows->start();
    for (int y = 0; y < count; ++y) {
        if (y >= first && y <= last) {
            rows->readRow(row);
            out.insert(out.end(), row.data(), row.data() + rows->bytesPerRow());
        }
        // nextRow also moves over the rows that are not read, so a decoder has to keep its place
        // without handing them out.
        rows->nextRow();
    }
    rows->finish();
    return out;
}

// The rows of frame 0 up to the first that cannot be read, and the code of its error
// (-1 when every row reads).
std::pair<Bytes, int> readUntilFailure(Pixa::ReadImageFileInterface* file)
{
    std::unique_ptr<Pixa::ReadImageFileInterface> owned(file);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    // No frame gives the same -1 as a full read; only the empty bytes hint at the difference.
    if (!frame)
        return {{}, -1};
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    Bytes out;
    const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] {
        Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
        // start() is inside the guarded part, so an error before the first row comes back as a
        // code with no bytes.
        rows->start();
        // A row is kept before nextRow is called, so a failing move does not lose the row already
        // read.
        for (int y = 0; y < rows->numRows(); ++y, rows->nextRow()) {
            rows->readRow(row);
            out.insert(out.end(), row.data(), row.data() + rows->bytesPerRow());
        }
    });
    return {out, error ? Pixa::errorOf(*error) : -1};
}

// An RLC file of rows without a trailer.
Bytes rlcFile(uint16_t lines, uint16_t pixels, const std::vector<PixaTest::RlcRow>& rows)
{
    // finish() is not called, so the bytes stop after the rows and no trailer follows.
    PixaTest::TrailerFileBuilder file(lines, pixels);
    file.append(PixaTest::rlcRows(rows));
    return file.bytes();
}

Bytes rowsOfImage(const Bytes& bits, int rowBytes, int first, int last)
{
    // last is included: with 38 bytes a row, rows 20 to 40 are bytes 760 up to 1558, which is 21
    // rows or 798 bytes.
    return Bytes(bits.begin() + first * rowBytes, bits.begin() + (last + 1) * rowBytes);
}

// Gives each test both codecs and a folder of its own, since GoogleTest builds a new fixture
// object for each test. Files saved in it lie side by side, which the tests of references between
// files rely on.
class TrailerFiles : public testing::Test {
protected:
    Kg4FormatCodec kg4;
    RlcFormatCodec rlc;
    formats_test::TemporaryFolder folder;

    std::string save(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder.file(name);
        formats_test::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    int identify(Pixa::ImageFormatCodec& codec, const Bytes& bytes)
    {
        return codec.identifyFile(pathSpecifier(save("probe", bytes)), nullptr);
    }
};

TEST_F(TrailerFiles, Kg4ImagesDecodeToWhatWasBuilt)
{
    // Strips of 16 rows divide 70 rows into four full strips and one of 6, so the short last strip
    // is decoded as well.
    const Image image = makeImage(Pattern::kText, 300, 70);
    const auto strips = encodeStrips(image, 16, 2, 0, 0);
    const Bytes file = PixaTest::kg4File(70, 300, 16, strips, Parameters{});
    const std::string path = save("image.kg4", file);
    EXPECT_EQ(kg4.identifyFile(pathSpecifier(path), nullptr), kIdentified);
    // Both formats end in the same kind of trailer, so the other codec has to look at more than
    // its presence.
    EXPECT_EQ(rlc.identifyFile(pathSpecifier(path), nullptr), kNotThisFormat);
    // A row of 300 pixels takes 38 bytes, as 37.5 is rounded up; this is the 38 used below.
    const Bytes expected = withoutPadding(image);
    EXPECT_EQ(readFrame(kg4.openForRead(pathSpecifier(path))), expected);
    // A band of rows in the middle, the rows before it stepped over.
    EXPECT_EQ(readFrame(kg4.openForRead(pathSpecifier(path)), 0, 20, 40), rowsOfImage(expected, 38, 20, 40));

    // The same strips in libtiff: the builder's coding is libtiff's Group 4, LSB first.
    const std::string tiff = folder.file("strips.tif");
    ASSERT_TRUE(wrapStrips(tiff, 300, 70, 16, 2, 2, 0, strips));
    EXPECT_EQ(libtiffDecode(tiff), expected);
}

// A strip cut short, and one whose data is a code the decoder does not take (the
// extension code, first bit in the least significant bit): the rows before read as
// built, and the read fails with the codec's error where the strip's rows cannot be
// decoded, rather than show them as paper or garbage.
TEST_F(TrailerFiles, Kg4StripsThatCannotBeDecodedFailTheRead)
{
    const Image image = makeImage(Pattern::kText, 300, 70);
    const Bytes expected = withoutPadding(image);
    const auto strips = encodeStrips(image, 16, 2, 0, 0);
    auto cut = strips;
    // Half of the second strip's code is dropped before the file is built, so the file itself is
    // whole and only this strip ends too soon.
    cut[1].resize(cut[1].size() / 2);
    auto badCode = strips;
    // 0x40 read from its least significant bit is six zeros, a one and a zero.
    std::fill(badCode[2].begin(), badCode[2].end(), uint8_t(0x40));
    // The damaged strips begin at rows 16 and 32, which is how many rows must still read as built.
    for (const auto& [name, damaged, rowsBefore] : {std::tuple{"cut.kg4", cut, 16}, std::tuple{"code.kg4", badCode, 32}}) {
        SCOPED_TRACE(name);
        const std::string path = save(name, PixaTest::kg4File(70, 300, 16, damaged, Parameters{}));
        // Damaged strip data is no matter for the file test, which takes both files.
        ASSERT_EQ(kg4.identifyFile(pathSpecifier(path), nullptr), kIdentified);
        testing::internal::CaptureStderr();
        const auto [rows, error] = readUntilFailure(kg4.openForRead(pathSpecifier(path)));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, Pixa::kCodecCorruptImage);
        // How far into the damaged strip the decoder gets is left open: at least the rows before
        // it, fewer than all, and only those before it are compared.
        ASSERT_GE(rows.size(), size_t(rowsBefore) * 38);
        ASSERT_LT(rows.size(), expected.size());
        EXPECT_EQ(Bytes(rows.begin(), rows.begin() + rowsBefore * 38), rowsOfImage(expected, 38, 0, rowsBefore - 1));
    }
}

// A file cut short after its frame was opened (it was being copied, say): the strips
// that are no longer there fail the read rather than decode as far as they are read.
TEST_F(TrailerFiles, Kg4StripsCutAfterTheOpenFailTheRead)
{
    const Image image = makeImage(Pattern::kText, 300, 40);
    const auto strips = encodeStrips(image, 16, 2, 0, 0);
    const std::string path = save("cut-later.kg4", PixaTest::kg4File(40, 300, 16, strips, Parameters{}));
    std::unique_ptr<Pixa::ReadImageFileInterface> file(kg4.openForRead(pathSpecifier(path)));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    // The iterator exists before the file is cut, so what was checked at opening no longer holds
    // when rows are read.
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    // The first strip's data follows the header; the rest of the file goes.
    std::filesystem::resize_file(path, 4 + strips[0].size());
    Pixa::DataBuffer row(rows->bytesPerRow());
    // Declared outside the guarded call, so the count survives the exception.
    int read = 0;
    const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] {
        rows->start();
        // read goes up before nextRow runs, so the count is 16 whether the move to row 16 fails or
        // the read of it.
        for (; read < rows->numRows(); ++read, rows->nextRow())
            rows->readRow(row);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
    EXPECT_EQ(read, 16);
}

TEST_F(TrailerFiles, Kg4TrailerBoundsAnswerDamaged)
{
    const Image image = makeImage(Pattern::kNoise, 64, 20);
    const auto strips = encodeStrips(image, 10, 2, 0, 0);
    const Bytes good = PixaTest::kg4File(20, 64, 10, strips, Parameters{});
    ASSERT_EQ(identify(kg4, good), kIdentified);
    // The pieces of a good file, put together with one field out of bounds.
    const auto build = [&](auto change) {
        // Puts a KG4 file together from parts that change may alter first. The entries are the end
        // of the image (type 1), the strip table (type 3) and the edits (type 5).
        PixaTest::TrailerFileBuilder file(20, 64);
        // Elements of a braced list are evaluated from left to right, so strip 0 is appended first
        // and the offsets ascend.
        std::vector<int32_t> offsets = {file.append(strips[0]), file.append(strips[1])};
        // The image ends where the strips do, which is the builder's size at this point; later
        // records must not be appended before it is taken.
        PixaTest::TrailerEntry end{1, 0, 0, int32_t(file.bytes().size())};
        int16_t count = 2;
        int16_t rowsPerStrip = 10;
        PixaTest::TrailerEntry edits{5, 1, 0, 168};
        int declared = PixaTest::TrailerFileBuilder::kEntriesAdded;
        // The change comes before the entries and the strip table are written, as they are built
        // from the altered values.
        change(offsets, end, count, rowsPerStrip, edits, declared);
        file.addEntry(end);
        file.addEntry({3, 0, file.append(PixaTest::stripTable(count, rowsPerStrip, offsets)), 1032});
        // Offset 0 means that the change left it alone, and the record is appended. An offset set
        // by the change stays, and no record is written.
        edits.offset = edits.offset ? edits.offset : file.append(PixaTest::editRecord(2, 0, 0, {1, 2, 3}));
        file.addEntry(edits);
        // 5 marks the trailer as KG4's, where the RLC files are finished with 2.
        return file.finish(5, declared);
    };
    using Offsets = std::vector<int32_t>;
    using Entry = PixaTest::TrailerEntry;
    // The file must be good without a change; otherwise the cases below could pass for a reason of
    // their own.
    EXPECT_EQ(identify(kg4, build([](Offsets&, Entry&, int16_t&, int16_t&, Entry&, int&) {})), kIdentified);
    // Among the cases, 21 directory entries are one over the limit of 20; 9 rows a strip are too
    // few, as two strips then hold 18 of the image's 20 rows; and offset 2 lies inside the four
    // header bytes.
    const std::vector<std::pair<const char*, std::function<void(Offsets&, Entry&, int16_t&, int16_t&, Entry&, int&)>>>
        damage = {
            {"21 entries", [](Offsets&, Entry&, int16_t&, int16_t&, Entry&, int& d) { d = 21; }},
            {"negative entries", [](Offsets&, Entry&, int16_t&, int16_t&, Entry&, int& d) { d = -1; }},
            {"no strips", [](Offsets&, Entry&, int16_t& c, int16_t&, Entry&, int&) { c = 0; }},
            {"257 strips", [](Offsets&, Entry&, int16_t& c, int16_t&, Entry&, int&) { c = 257; }},
            {"no rows per strip", [](Offsets&, Entry&, int16_t&, int16_t& r, Entry&, int&) { r = 0; }},
            {"too few rows", [](Offsets&, Entry&, int16_t&, int16_t& r, Entry&, int&) { r = 9; }},
            {"strip past the end", [](Offsets& o, Entry&, int16_t&, int16_t&, Entry&, int&) { o[1] = 1 << 20; }},
            {"strips backwards", [](Offsets& o, Entry&, int16_t&, int16_t&, Entry&, int&) { std::swap(o[0], o[1]); }},
            {"strip in the header", [](Offsets& o, Entry&, int16_t&, int16_t&, Entry&, int&) { o[0] = 2; }},
            {"image end past the file", [](Offsets&, Entry& e, int16_t&, int16_t&, Entry&, int&) { e.length = 1 << 24; }},
            {"no image end", [](Offsets&, Entry& e, int16_t&, int16_t&, Entry&, int&) { e.type = 9; }},
            {"edits past their record", [](Offsets&, Entry&, int16_t&, int16_t&, Entry& x, int&) { x.items = 2; }},
            {"edits outside the file", [](Offsets&, Entry&, int16_t&, int16_t&, Entry& x, int&) { x.offset = -8; }},
        };
    for (const auto& [name, change] : damage) {
        const Bytes file = build(change);
        EXPECT_EQ(identify(kg4, file), kDamaged) << name;
        std::unique_ptr<Pixa::ReadImageFileInterface> read(kg4.openForRead(pathSpecifier(save("d.kg4", file))));
        // A damaged file still gives a file object, and its frame count of 0 is the sign.
        EXPECT_EQ(read->numFrames(), 0) << name;
    }
    // The last 344 bytes are the trailer, here without the image before it.
    EXPECT_EQ(identify(kg4, Bytes(good.end() - 344, good.end())), kNotThisFormat);
    Bytes rlcTrailer = good;
    // Byte 26 of the trailer tells the two formats apart: with RLC's 2 in it KG4 no longer claims
    // the file.
    rlcTrailer[rlcTrailer.size() - 344 + 26] = 2;
    EXPECT_EQ(identify(kg4, rlcTrailer), kNotThisFormat);
}

TEST_F(TrailerFiles, DamagedFilesNeverCrash)
{
    const Image image = makeImage(Pattern::kText, 200, 40);
    const Bytes kg4File = PixaTest::kg4File(40, 200, 8, encodeStrips(image, 8, 2, 0, 0), Parameters{},
                                            {PixaTest::editRecord(1, 0, 3, {1, 2, 3, 4, 5, 6})});
    PixaTest::TrailerFileBuilder rlcBuilder(40, 200);
    rlcBuilder.append(PixaTest::rlcRows(PixaTest::rlcRowsOf(image.bits, 200, 40)));
    rlcBuilder.addEntry({2, 0, rlcBuilder.append(PixaTest::parameterRecord({})), 208});
    const Bytes rlcFile = rlcBuilder.finish(2);
    // A constant seed gives the same damage in each run, so a failing trial can be repeated.
    std::mt19937 random(41);
    for (auto [codec, good] : {std::pair<Pixa::ImageFormatCodec*, Bytes>{&kg4, kg4File}, {&rlc, rlcFile}}) {
        // Trials 0, 3, 6 and so on, 20 of the 60, cut the file at a random length; the other 40
        // overwrite one to seven bytes, as 1 + trial % 7 says.
        for (int trial = 0; trial < 60; ++trial) {
            Bytes damaged = good;
            if (trial % 3 == 0)
                damaged.resize(random() % damaged.size());
            else
                for (int i = 0; i < 1 + trial % 7; ++i)
                    damaged[random() % damaged.size()] = uint8_t(random());
            const std::string path = save("damaged", damaged);
            // The answer is left open, as random damage may miss what the file test looks at; the
            // call only has to return.
            codec->identifyFile(pathSpecifier(path), nullptr);
            testing::internal::CaptureStderr();
            // What cannot be read fails with the codec's error.
            const int error = readUntilFailure(codec->openForRead(pathSpecifier(path))).second;
            testing::internal::GetCapturedStderr();
            // Damage may also go unnoticed, which gives -1, but no other code may come out.
            EXPECT_TRUE(error == -1 || error == Pixa::kCodecCorruptImage) << error;
            // Opened again, because readUntilFailure has destroyed the first file object.
            std::unique_ptr<Pixa::ReadImageFileInterface> file(codec->openForRead(pathSpecifier(path)));
            std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->numFrames() ? file->openFrame(0) : nullptr);
            // Builds the property set and destroys it at once; reading the trailer's records is
            // the point.
            if (frame)
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator>(frame->createPropertySetIterator());
        }
    }
}

// The properties of a KG4 file's parameter record and edit records.
TEST_F(TrailerFiles, Kg4PropertiesFromTheTrailer)
{
    // The numbers 0 to 19 make ten vertices, from (0, 1) to (18, 19).
    std::vector<double> polygon;
    for (int i = 0; i < 20; ++i)
        polygon.push_back(i);
    // Nine records, of which five are to come through. Left out are the polygons with 0 and with
    // 11 vertices, the circle whose second argument is 1, and shape 7. A second argument of 4
    // gives mode() true and 0 gives false, as the polygon and the circle show.
    const std::vector<Bytes> edits = {
        PixaTest::editRecord(0, 0, 0, {1, 2, 3, 4}),
        PixaTest::editRecord(1, 4, 10, polygon),
        PixaTest::editRecord(1, 0, 0, polygon),
        PixaTest::editRecord(1, 0, 11, polygon),
        PixaTest::editRecord(2, 0, 0, {5, 6, 7}),
        PixaTest::editRecord(3, 0, 0, {5, 6, 7, 8}),
        PixaTest::editRecord(4, 4, 0, {5, 6, 7, 8, 9, 10}),
        PixaTest::editRecord(2, 1, 0, {5, 6, 7}),
        PixaTest::editRecord(7, 0, 0, {5, 6, 7}),
    };
    Parameters parameters;
    parameters.x = 100;
    parameters.y = 200;
    parameters.scale = 2;
    parameters.density = 200;
    parameters.rotation = 90;
    parameters.colour = 0x0105;
    const Image image = makeImage(Pattern::kWhite, 16, 4);
    const std::string path =
        save("props.kg4", PixaTest::kg4File(4, 16, 4, encodeStrips(image, 4, 2, 0, 0), parameters, edits));
    std::unique_ptr<Pixa::ReadImageFileInterface> file(kg4.openForRead(pathSpecifier(path)));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
    auto* correlation = dynamic_cast<Pixa::FormatCodecCorrelation*>(set->getPropertyById(7));
    ASSERT_NE(correlation, nullptr);
    Pixa::Vector2d resolution{0, 0};
    correlation->getResolution(resolution);
    // Density 200 comes out as the step 1 / 200 = 0.005; the scale of 2 does not enter into it.
    EXPECT_DOUBLE_EQ(resolution.x, 0.005);
    double rotation = -1;
    correlation->getRotation(rotation);
    // The record's 90 is not reported by KG4, which answers 0; the RLC directory test gets a
    // quarter turn from its record.
    EXPECT_EQ(rotation, 0);
    auto* density = dynamic_cast<Kg4Density*>(set->getPropertyById(3));
    ASSERT_NE(density, nullptr);
    double x = 0, y = 0;
    density->getValues(x, y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);
    auto* colour = dynamic_cast<Kg4ForegroundColor*>(set->getPropertyById(8));
    ASSERT_NE(colour, nullptr);
    // Only the low byte of 0x0105 is the colour.
    EXPECT_EQ(colour->getColor().value, 5u);
    Kg4RasterEdits* list = nullptr;
    for (set->start(); !set->endOfList(); set->step())
        if (auto* found = dynamic_cast<Kg4RasterEdits*>(set->current()))
            list = found;
    ASSERT_NE(list, nullptr);
    // A caller tells the trailer's properties by their family's kind mixin.
    for (Pixa::FormatCodecPropertyInterface* p : {static_cast<Pixa::FormatCodecPropertyInterface*>(colour),
                                                  static_cast<Pixa::FormatCodecPropertyInterface*>(list)}) {
        ASSERT_TRUE(dynamic_cast<Kg4Property*>(p));
        // The kind numbers belong to one family: 1 is the colour here and 2 the list, while RLC's
        // 2 is an image reference.
        EXPECT_EQ(dynamic_cast<Kg4Property*>(p)->propertyKind(), p == colour ? 1 : 2);
        EXPECT_FALSE(dynamic_cast<RlcProperty*>(p));
    }
    ASSERT_EQ(list->getNumProperties(), 5);
    // Null for a property that is not a raster edit; the casts to a reference below throw instead
    // when the shape is another.
    const auto edit = [&](int i) { return dynamic_cast<Kg4RasterEdit*>(list->getProperty(i)); };
    EXPECT_EQ(edit(0)->shape(), Kg4RasterEdit::kRectangle);
    double first = 0, second = 0, third = 0, fourth = 0;
    dynamic_cast<Kg4RectangleEdit&>(*edit(0)).getValues(first, second, third, fourth);
    // The record holds 1, 2, 3, 4: the second and the fourth value change places on the way out.
    EXPECT_EQ(std::vector<double>({first, second, third, fourth}), std::vector<double>({1, 4, 3, 2}));
    auto& polygonEdit = dynamic_cast<Kg4PolygonEdit&>(*edit(1));
    EXPECT_EQ(polygonEdit.vertexCount(), 10);
    EXPECT_TRUE(polygonEdit.mode());
    Pixa::Point2d vertex;
    // Index 9 is the last of ten; 10 and -1 answer false.
    EXPECT_TRUE(polygonEdit.vertex(9, vertex));
    EXPECT_EQ(vertex.y, 19);
    EXPECT_FALSE(polygonEdit.vertex(10, vertex));
    EXPECT_FALSE(polygonEdit.vertex(-1, vertex));
    auto& circle = dynamic_cast<Kg4CircleEdit&>(*edit(2));
    EXPECT_FALSE(circle.mode());
    EXPECT_EQ(circle.centre().x, 5);
    EXPECT_EQ(circle.centre().y, 6);
    EXPECT_EQ(circle.radius(), 7);
    auto& donut = dynamic_cast<Kg4DonutEdit&>(*edit(3));
    EXPECT_EQ(donut.radius(), 7);
    EXPECT_EQ(donut.secondRadius(), 8);
    auto& arc = dynamic_cast<Kg4ArcEdit&>(*edit(4));
    EXPECT_EQ(arc.secondRadius(), 8);
    EXPECT_EQ(arc.thirdValue(), 9);
    EXPECT_EQ(arc.fourthValue(), 10);
    EXPECT_EQ(edit(4)->propertyKind(), 7);
    Pixa::StringBuffer name;
    EXPECT_TRUE(Kg4FormatCodec::propertyKindName(7, name));
    EXPECT_FALSE(Kg4FormatCodec::propertyKindName(8, name));
}

TEST_F(TrailerFiles, RlcRowsAreRunsFromTheRight)
{
    std::vector<PixaTest::RlcRow> rows(10);
    // Ten rows without a single run are not taken for RLC; one run in one row is enough.
    EXPECT_EQ(identify(rlc, rlcFile(10, 16, rows)), kNotThisFormat);
    rows[0] = {{0, 16}};
    EXPECT_EQ(identify(rlc, rlcFile(10, 16, rows)), kIdentified);
    // A pair counts pixels from the right edge, the second value excluded: 3, 5 sets pixels 3 and
    // 4, which are bits 3 and 4 of the second byte.
    rows[0] = {{3, 5}};
    const Bytes read = readFrame(rlc.openForRead(pathSpecifier(save("pair.rlc", rlcFile(10, 16, rows)))));
    ASSERT_EQ(read.size(), 20u);
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[1], 0b00011000);

    // 250 pixels fill 31 bytes and 2 bits of a 32nd, so a count from the right does not start at a
    // byte edge.
    const Image image = makeImage(Pattern::kText, 250, 33);
    const std::string path = save("image.rlc", rlcFile(33, 250, PixaTest::rlcRowsOf(image.bits, 250, 33)));
    EXPECT_EQ(rlc.identifyFile(pathSpecifier(path), nullptr), kIdentified);
    EXPECT_EQ(readFrame(rlc.openForRead(pathSpecifier(path))), withoutPadding(image));
    EXPECT_EQ(readFrame(rlc.openForRead(pathSpecifier(path)), 0, 10, 20), rowsOfImage(withoutPadding(image), 32, 10, 20));

    // A pair past the width: the file is not RLC; behind a trailer (which the file test
    // takes as it is) the row fails the read.
    rows[0] = {{3, 17}};
    rows[1] = {{0, 16}};
    EXPECT_EQ(identify(rlc, rlcFile(10, 16, rows)), kNotThisFormat);
    PixaTest::TrailerFileBuilder trailed(10, 16);
    trailed.append(PixaTest::rlcRows(rows));
    trailed.addEntry({2, 0, trailed.append(PixaTest::parameterRecord({})), 208});
    const std::string widePath = save("wide.rlc", trailed.finish(2));
    EXPECT_EQ(rlc.identifyFile(pathSpecifier(widePath), nullptr), kIdentified);
    EXPECT_EQ(readUntilFailure(rlc.openForRead(pathSpecifier(widePath))), std::make_pair(Bytes{}, int(Pixa::kCodecCorruptImage)));
}

TEST_F(TrailerFiles, RlcFramesOfTheDirectory)
{
    const Image own = makeImage(Pattern::kText, 40, 12);
    const Image other = makeImage(Pattern::kNoise, 24, 7);
    // Saved beside main.rlc, because the reference record holds a bare file name.
    save("other.rlc", rlcFile(7, 24, PixaTest::rlcRowsOf(other.bits, 24, 7)));

    const auto build = [&](const std::string& name, bool terminated) {
        PixaTest::TrailerFileBuilder file(12, 40);
        file.append(PixaTest::rlcRows(PixaTest::rlcRowsOf(own.bits, 40, 12)));
        Parameters rotated;
        rotated.rotation = 90;
        rotated.orientation = 1;
        // Two parameter entries and one reference make three frames: two for this file and, as the
        // third, the image of the named file.
        file.addEntry({2, 0, file.append(PixaTest::parameterRecord(rotated)), 208});
        file.addEntry({2, 0, file.append(PixaTest::parameterRecord({})), 208});
        file.addEntry({4, 0, file.append(PixaTest::referenceRecord(rotated, name, terminated)), 200});
        return file.finish(2);
    };
    const std::string path = save("main.rlc", build("other.rlc", true));
    EXPECT_EQ(rlc.identifyFile(pathSpecifier(path), nullptr), kIdentified);
    std::unique_ptr<Pixa::ReadImageFileInterface> file(rlc.openForRead(pathSpecifier(path)));
    ASSERT_EQ(file->numFrames(), 3);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> first(file->openFrame(0));
    // A quarter turn with orientation 1 in the record becomes orientation 6 on the frame, and
    // below it pi / 2 on the correlation.
    EXPECT_EQ(first->orientation(), 6);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(first->createPropertySetIterator());
    auto* correlation = dynamic_cast<Pixa::FormatCodecCorrelation*>(set->getPropertyById(7));
    ASSERT_NE(correlation, nullptr);
    double rotation = 0;
    correlation->getRotation(rotation);
    EXPECT_EQ(rotation, 1.5707963267948966);
    // The index 2 leads into the other file, whose rows are 24 pixels wide and not 40.
    EXPECT_EQ(readFrame(rlc.openForRead(pathSpecifier(path)), 2), withoutPadding(other));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> third(file->openFrame(2));
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> references(third->createPropertySetIterator());
    bool named = false;
    for (references->start(); !references->endOfList(); references->step())
        if (auto* reference = dynamic_cast<RlcImageReference*>(references->current())) {
            EXPECT_EQ(dynamic_cast<RlcProperty*>(references->current())->propertyKind(), 2);
            EXPECT_FALSE(dynamic_cast<Kg4Property*>(references->current()));
            Pixa::StringBuffer value;
            reference->getValue(value);
            named = std::string(value.c_str()) == "other.rlc";
        }
    EXPECT_TRUE(named);

    EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileInterface>(
                  rlc.openForRead(pathSpecifier(save("missing.rlc", build("gone.rlc", true)))))
                  ->numFrames(),
              2);
    // A name without its terminator names no file.
    EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileInterface>(
                  rlc.openForRead(pathSpecifier(save("unended.rlc", build("other.rlc", false)))))
                  ->numFrames(),
              2);
    // More than 20 directory entries: damaged.
    Bytes crowded = build("other.rlc", true);
    // Byte 22 of the trailer holds the number of entries. Only the number is raised; the directory
    // still has its three.
    crowded[crowded.size() - 344 + 22] = 21;
    EXPECT_EQ(identify(rlc, crowded), kDamaged);
}

}  // namespace

namespace {

// An RLC trailer (taken as it is by the file test) whose edit entry claims more bytes than
// the file holds: no edits, and nothing allocated for them.
TEST_F(TrailerFiles, RlcEditsLongerThanTheFileAreLeftOut)
{
    PixaTest::TrailerFileBuilder file(2, 16);
    file.append(PixaTest::rlcRows({{{0, 16}}, {}}));
    file.addEntry({2, 0, file.append(PixaTest::parameterRecord({})), 208});
    // The largest signed 32-bit length there is, for one record that is really there: the length
    // has to be checked against the file before use.
    file.addEntry({5, 1, file.append(PixaTest::editRecord(2, 0, 0, {1, 2, 3})), 0x7FFFFFFF});
    const std::string path = save("long-edits.rlc", file.finish(2));
    std::unique_ptr<Pixa::ReadImageFileInterface> read(rlc.openForRead(pathSpecifier(path)));
    ASSERT_EQ(read->numFrames(), 1);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step())
        EXPECT_EQ(dynamic_cast<RlcRasterEdits*>(set->current()), nullptr);
    // The parameter record beside it is intact and still gives its correlation.
    EXPECT_NE(set->getPropertyById(7), nullptr);
}

}  // namespace

namespace {

// The accessors of every edit shape, alike in both families; clones keep every field.
template <PixaFormats::TrailerFamily F>
void checkEditAccessors(int rectangleKind, int level)
{
    using Edit = TrailerRasterEdit<F>;
    // rectangleKind is the family's kind number for a rectangle; the polygon, circle, donut and
    // arc must follow it in steps of one. level is what getLevel answers for the family.
    TrailerRectangleEdit<F> rectangle(true);
    rectangle.setValues(1, 2, 3, 4);
    // clone() hands over a new object, and the values are read from the copy, so a field it
    // forgets shows up.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> copy(rectangle.clone());
    auto& r = dynamic_cast<TrailerRectangleEdit<F>&>(*copy);
    double a = 0, b = 0, c = 0, d = 0;
    r.getValues(a, b, c, d);
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({1, 2, 3, 4}));
    EXPECT_TRUE(r.mode());
    EXPECT_EQ(r.shape(), Edit::kRectangle);
    EXPECT_EQ(r.propertyKind(), rectangleKind);
    EXPECT_EQ(r.getUsage(), 1);
    EXPECT_EQ(r.getLevel(), level);

    // One more than the ten vertices a polygon takes.
    Pixa::Point2d points[11];
    for (int i = 0; i < 11; ++i)
        points[i] = {double(i), double(-i)};
    TrailerPolygonEdit<F> polygon;
    EXPECT_FALSE(polygon.setVertices(0, points));
    EXPECT_FALSE(polygon.setVertices(3, nullptr));
    EXPECT_EQ(polygon.vertexCount(), 0);
    EXPECT_TRUE(polygon.setVertices(10, points));
    EXPECT_FALSE(polygon.setVertices(11, points));  // nothing changes
    // This deletes the rectangle's clone, so r must not be used from here on; the later resets do
    // the same to p, ci and dn.
    copy.reset(polygon.clone());
    auto& p = dynamic_cast<TrailerPolygonEdit<F>&>(*copy);
    // Still 10: the refused call with 11 has left the earlier vertices in place.
    EXPECT_EQ(p.vertexCount(), 10);
    Pixa::Point2d vertex;
    EXPECT_TRUE(p.vertex(9, vertex));
    EXPECT_EQ(vertex.y, -9);
    EXPECT_FALSE(p.vertex(10, vertex));
    EXPECT_EQ(p.propertyKind(), rectangleKind + 1);

    TrailerRoundEdit<F, Edit::kCircle> circle;
    circle.setCentre({3, 4});
    circle.setRadius(5);
    copy.reset(circle.clone());
    auto& ci = dynamic_cast<TrailerRoundEdit<F, Edit::kCircle>&>(*copy);
    EXPECT_EQ(ci.centre().x, 3);
    EXPECT_EQ(ci.centre().y, 4);
    EXPECT_EQ(ci.radius(), 5);
    EXPECT_EQ(ci.propertyKind(), rectangleKind + 2);

    TrailerRoundEdit<F, Edit::kDonut> donut;
    donut.setRadius(5);
    donut.setSecondRadius(6);
    copy.reset(donut.clone());
    auto& dn = dynamic_cast<TrailerRoundEdit<F, Edit::kDonut>&>(*copy);
    EXPECT_EQ(dn.radius(), 5);
    EXPECT_EQ(dn.secondRadius(), 6);
    EXPECT_EQ(dn.shape(), Edit::kDonut);
    EXPECT_EQ(dn.propertyKind(), rectangleKind + 3);

    TrailerRoundEdit<F, Edit::kArc> arc(true);
    arc.setCentre({1, 2});
    arc.setRadius(5);
    arc.setSecondRadius(6);
    arc.setThirdValue(7);
    arc.setFourthValue(8);
    copy.reset(arc.clone());
    auto& ar = dynamic_cast<TrailerRoundEdit<F, Edit::kArc>&>(*copy);
    // Six different values, so that two fields mixed up in the copy cannot pass unseen.
    EXPECT_EQ(std::vector<double>({ar.centre().x, ar.centre().y, ar.radius(), ar.secondRadius(), ar.thirdValue(),
                                   ar.fourthValue()}),
              std::vector<double>({1, 2, 5, 6, 7, 8}));
    EXPECT_TRUE(ar.mode());
    EXPECT_EQ(ar.propertyKind(), rectangleKind + 4);
}

TEST_F(TrailerFiles, EditAccessorsOfBothFamilies)
{
    // KG4's kinds run from 3 to 7 and RLC's from 4 to 8, one further on.
    checkEditAccessors<PixaFormats::TrailerFamily::kKg4>(3, -1);
    checkEditAccessors<PixaFormats::TrailerFamily::kRlc>(4, 1);
}

// A finder that hands out one file for any referenced file it is asked about, and records
// what it was asked.
class OneFileFinder : public Pixa::FindFileInterface {
public:
    OneFileFinder(std::string answer, bool found) : m_answer(std::move(answer)), m_found(found) {}
    bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::StringBuffer&,
                  Pixa::FileSpecifier&) override
    {
        // Nothing is offered here; the codec's lookups in this test go through check().
        return false;
    }
    bool check(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& image,
               const Pixa::FileSpecifier& referenced, Pixa::FileSpecifier& found) override
    {
        // Noted before answering, so a lookup that finds nothing counts as well.
        asked.push_back(PixaFormats::nativePath(referenced));
        askedFor = PixaFormats::nativePath(image);
        codecAsked = codec;
        if (m_found)
            found = pathSpecifier(m_answer);
        return m_found;
    }

    std::vector<std::string> asked;
    std::string askedFor;
    const Pixa::ImageFormatCodec* codecAsked = nullptr;

private:
    std::string m_answer;
    bool m_found;
};

// A referenced file that is missing: the finder is asked for it and its answer becomes the
// frame; when it finds nothing, or for a file that is there, the frame is as without it.
TEST_F(TrailerFiles, RlcFileFinderStandsInForMissingReferences)
{
    const Image own = makeImage(Pattern::kText, 40, 12);
    const Image other = makeImage(Pattern::kNoise, 24, 7);
    // Another name than the reference's, so this image can reach the frame only through the
    // finder.
    const std::string stand = save("stand-in.rlc", rlcFile(7, 24, PixaTest::rlcRowsOf(other.bits, 24, 7)));
    PixaTest::TrailerFileBuilder file(12, 40);
    file.append(PixaTest::rlcRows(PixaTest::rlcRowsOf(own.bits, 40, 12)));
    file.addEntry({2, 0, file.append(PixaTest::parameterRecord({})), 208});
    file.addEntry({4, 0, file.append(PixaTest::referenceRecord({}, "gone.rlc")), 200});
    const std::string path = save("main.rlc", file.finish(2));

    OneFileFinder finder(stand, true);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(rlc.openForRead(pathSpecifier(path), &finder));
    ASSERT_EQ(read->numFrames(), 2);
    // Asked once for the one missing file, with the full path of the main image.
    ASSERT_EQ(finder.asked.size(), 1u);
    EXPECT_EQ(std::filesystem::path(finder.asked[0]).filename(), "gone.rlc");
    EXPECT_EQ(finder.askedFor, path);
    EXPECT_EQ(finder.codecAsked, &rlc);
    EXPECT_EQ(PixaFormats::nativePath(read->getFile(1)), stand);
    // release() passes the file to readFrame, which destroys it; read is null afterwards.
    EXPECT_EQ(readFrame(read.release(), 1), withoutPadding(other));

    OneFileFinder nothing(stand, false);
    EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileInterface>(rlc.openForRead(pathSpecifier(path), &nothing))->numFrames(),
              1);
    EXPECT_EQ(nothing.asked.size(), 1u);

    // A reference that is there is taken without asking.
    save("gone.rlc", rlcFile(7, 24, PixaTest::rlcRowsOf(other.bits, 24, 7)));
    OneFileFinder unused(stand, true);
    EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileInterface>(rlc.openForRead(pathSpecifier(path), &unused))->numFrames(),
              2);
    EXPECT_TRUE(unused.asked.empty());
}

// Every field of an RLC file the format bounds, out of bounds. Rows: without a trailer the
// file test refuses the file; behind a trailer (taken as it is) the rows before the damaged
// one read and the damaged one fails the read. Trailer records: what they describe is left
// out.
TEST_F(TrailerFiles, RlcFieldsOutOfBounds)
{
    // Four rows of 16 pixels; the damage goes in row 1, so row 0 still reads.
    const std::vector<PixaTest::RlcRow> good = {{{0, 16}}, {{3, 5}}, {{8, 12}}, {{0, 2}}};
    const std::pair<Bytes, int> firstRowOnly = {{0xFF, 0xFF}, Pixa::kCodecCorruptImage};
    struct RowCase {
        const char* what;
        // cut is the number of bytes taken off the end of the row data.
        std::function<void(uint16_t& lines, uint16_t& pixels, std::vector<PixaTest::RlcRow>& rows, size_t& cut)> change;
        int bareAnswer;
        // Set for damage inside row 1, where the same rows are tried again behind a trailer.
        bool trailerReadsFirstRowOnly;
    };
    // For the last case: 16 pixels allow (16 + 1) / 2 = 8 runs, so nine are one too many for the
    // reader, though each is empty.
    const std::vector<RowCase> rowCases = {
        {"no lines", [](uint16_t& l, uint16_t&, auto&, size_t&) { l = 0; }, kNotThisFormat, false},
        {"no pixels", [](uint16_t&, uint16_t& p, auto&, size_t&) { p = 0; }, kNotThisFormat, false},
        {"more lines than the file holds", [](uint16_t& l, uint16_t&, auto&, size_t&) { l = 200; }, kNotThisFormat,
         false},
        // Row 1's count, then the end of the file (behind a trailer the records would follow).
        {"runs past the rows", [](uint16_t&, uint16_t&, auto&, size_t& cut) { cut = 16; }, kNotThisFormat, false},
        {"first value past the width", [](uint16_t&, uint16_t&, auto& r, size_t&) { r[1] = {{17, 17}}; },
         kNotThisFormat, true},
        {"second value past the width", [](uint16_t&, uint16_t&, auto& r, size_t&) { r[1] = {{3, 17}}; },
         kNotThisFormat, true},
        {"second value below the first", [](uint16_t&, uint16_t&, auto& r, size_t&) { r[1] = {{5, 3}}; },
         kNotThisFormat, true},
        {"pairs out of order", [](uint16_t&, uint16_t&, auto& r, size_t&) { r[1] = {{8, 12}, {3, 5}}; },
         kNotThisFormat, true},
        // Nine empty runs ascend, so the file test takes them; the reader holds a row to
        // (width + 1) / 2 runs.
        {"more runs than the width holds", [](uint16_t&, uint16_t&, auto& r, size_t&) { r[1].assign(9, {4, 4}); },
         kIdentified, true},
    };
    const auto rowData = [](const std::vector<PixaTest::RlcRow>& rows, size_t cut) {
        Bytes data = PixaTest::rlcRows(rows);
        data.resize(data.size() - cut);
        return data;
    };
    for (const RowCase& c : rowCases) {
        SCOPED_TRACE(c.what);
        uint16_t lines = 4;
        uint16_t pixels = 16;
        std::vector<PixaTest::RlcRow> rows = good;
        size_t cut = 0;
        c.change(lines, pixels, rows, cut);
        PixaTest::TrailerFileBuilder bare(lines, pixels);
        bare.append(rowData(rows, cut));
        EXPECT_EQ(identify(rlc, bare.bytes()), c.bareAnswer);
        // Only the nine runs get here: the file test lets them pass and the read has to stop at
        // row 1.
        if (c.bareAnswer == kIdentified) {
            EXPECT_EQ(readUntilFailure(rlc.openForRead(pathSpecifier(save("bare.rlc", bare.bytes())))), firstRowOnly);
        }
        if (!c.trailerReadsFirstRowOnly)
            continue;
        // The line count is a constant 4, since the cases that alter lines do not come this far.
        PixaTest::TrailerFileBuilder trailed(4, pixels);
        trailed.append(rowData(rows, cut));
        trailed.addEntry({2, 0, trailed.append(PixaTest::parameterRecord({})), 208});
        const std::string path = save("trailed.rlc", trailed.finish(2));
        EXPECT_EQ(rlc.identifyFile(pathSpecifier(path), nullptr), kIdentified);
        EXPECT_EQ(readUntilFailure(rlc.openForRead(pathSpecifier(path))), firstRowOnly);
    }

    // The trailer's fields: the directory (the file is damaged), then records that do not
    // lie in the file or overrun themselves (what they describe is left out).
    struct TrailerCase {
        const char* what;
        std::function<void(PixaTest::TrailerEntry& parameters, PixaTest::TrailerEntry& reference,
                           PixaTest::TrailerEntry& edits, int& declared, bool& terminated)>
            change;
        int answer;
        // frames counts the file's own image and the referenced one; parameters and edits say
        // whether frame 0 still has those properties.
        int frames;
        bool parameters;
        bool edits;
    };
    using E = PixaTest::TrailerEntry;
    // A bad entry count spoils the whole file. A bad record costs only what it describes: the
    // correlation, the second frame or the edits. Two edits would need 2 x 168 = 336 bytes where
    // the entry gives 168.
    const std::vector<TrailerCase> trailerCases = {
        {"as built", [](E&, E&, E&, int&, bool&) {}, kIdentified, 2, true, true},
        {"21 directory entries", [](E&, E&, E&, int& d, bool&) { d = 21; }, kDamaged, 0, false, false},
        {"a negative directory count", [](E&, E&, E&, int& d, bool&) { d = -1; }, kDamaged, 0, false, false},
        {"parameters outside the file", [](E& p, E&, E&, int&, bool&) { p.offset = 1 << 20; }, kIdentified, 2, false,
         true},
        {"parameters running past the end", [](E& p, E&, E&, int&, bool&) { p.offset = -1; }, kIdentified, 2, false,
         true},
        {"a reference outside the file", [](E&, E& r, E&, int&, bool&) { r.offset = 1 << 20; }, kIdentified, 1, true,
         true},
        {"a reference name without its end", [](E&, E&, E&, int&, bool& t) { t = false; }, kIdentified, 1, true, true},
        {"more edits than their length", [](E&, E&, E& x, int&, bool&) { x.items = 2; }, kIdentified, 2, true, false},
        {"a negative edit count", [](E&, E&, E& x, int&, bool&) { x.items = -1; }, kIdentified, 2, true, false},
        {"edits outside the file", [](E&, E&, E& x, int&, bool&) { x.offset = 1 << 20; }, kIdentified, 2, true,
         false},
        {"an edit length past the end", [](E&, E&, E& x, int&, bool&) { x.length = 1 << 24; }, kIdentified, 2, true,
         false},
    };
    const Image other = makeImage(Pattern::kNoise, 24, 7);
    // The named file exists, so a lost second frame is due to the damage in the record.
    save("other.rlc", rlcFile(7, 24, PixaTest::rlcRowsOf(other.bits, 24, 7)));
    for (const TrailerCase& c : trailerCases) {
        SCOPED_TRACE(c.what);
        PixaTest::TrailerFileBuilder file(4, 16);
        file.append(PixaTest::rlcRows(good));
        // Offset 0 is the header's place and no record's, so it can stand for an offset that the
        // case leaves alone.
        E parameters{2, 0, 0, 208};
        E reference{4, 0, 0, 200};
        E edits{5, 1, 0, 168};
        int declared = PixaTest::TrailerFileBuilder::kEntriesAdded;
        bool terminated = true;
        // Called before the records are built, because terminated goes into the reference record.
        c.change(parameters, reference, edits, declared, terminated);
        // All three records are appended in each case, even when an entry points elsewhere, so the
        // order of the file's parts does not vary.
        const int32_t parametersAt = file.append(PixaTest::parameterRecord({}));
        const int32_t referenceAt = file.append(PixaTest::referenceRecord({}, "other.rlc", terminated));
        const int32_t editsAt = file.append(PixaTest::editRecord(2, 0, 0, {1, 2, 3}));
        parameters.offset = parameters.offset ? parameters.offset : parametersAt;
        reference.offset = reference.offset ? reference.offset : referenceAt;
        edits.offset = edits.offset ? edits.offset : editsAt;
        file.addEntry(parameters);
        file.addEntry(reference);
        file.addEntry(edits);
        const std::string path = save("main.rlc", file.finish(2, declared));
        EXPECT_EQ(rlc.identifyFile(pathSpecifier(path), nullptr), c.answer);
        std::unique_ptr<Pixa::ReadImageFileInterface> read(rlc.openForRead(pathSpecifier(path)));
        ASSERT_EQ(read->numFrames(), c.frames);
        if (c.frames == 0)
            continue;
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
        EXPECT_EQ(set->getPropertyById(7) != nullptr, c.parameters);
        bool edited = false;
        for (set->start(); !set->endOfList(); set->step())
            edited = edited || dynamic_cast<RlcRasterEdits*>(set->current());
        EXPECT_EQ(edited, c.edits);
    }
}

}  // namespace
