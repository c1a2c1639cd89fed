// Static images over a caller's buffer: construction and its refusals, the row layout,
// clearing, identity and copies, reads in every orientation, pastes and columns that
// match a tiled image's, progress, and the handle's failed assignment.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/static_image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"

#include <algorithm>
#include <string>

using namespace Pixa;
using namespace ImageTest;

namespace {

// Checks images laid directly over a caller's buffer by comparing what they deliver with a picture
// worked out by hand or with a tiled image given the same pixels. A picture travels two ways:
// Pixels packs it into memory that an Image then wraps, and PictureRows streams it into a tiled
// image or a paste. Results come back through readImage or readAll, or are looked up in the buffer
// itself. The buffer has to outlive the image over it, so it is declared first. StaticReads
// repeats its tests for the cases of modelCases, while StaticImageTest fixes its own small models
// and sizes.
constexpr auto kEight = DataModelAttributes::kEightBit;

// A caller's pixel buffer holding a picture, with its rows laid out as the library's.
struct Pixels {
    // The buffer starts as 0xEE and just the picture's pixels are set over it, so padding at the
    // end of a row stays recognisable. An 8-bit picture 13 wide gets rows of 16 bytes, of which
    // the last three keep 0xEE.
    Pixels(const DataModel& model, const Picture& picture)
        : bits(bitsOf(model.basicPixelType())),
          rowBytes(DataModelAttributes::bytesPerRow(picture.width, model.basicPixelType())),
          bytes(size_t(rowBytes) * size_t(picture.height), 0xEE)
    {
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                setPixel(row(y), x, bits, picture.at(x, y));
    }
    // Rows are rowBytes apart, padding included, with no range check: y has to lie below the
    // picture's height.
    unsigned char* row(int y) { return bytes.data() + size_t(y) * size_t(rowBytes); }

    // Members are initialised in this order, and the size of bytes is computed from rowBytes, so
    // rowBytes has to stay ahead of it.
    int bits;
    int rowBytes;
    std::vector<unsigned char> bytes;
};

// Keeping the pattern in a picture, apart from any image, lets the same pixels fill both a
// caller's buffer and a tiled image.
Picture patternPicture(const Size& size, int bits)
{
    Picture picture(size.width, size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            picture.at(x, y) = patternAt(x, y, bits);
    return picture;
}

using StaticImageTest = SessionTest;

TEST_F(StaticImageTest, ConstructionRefusals)
{
    DataModel eight(kEight, 8);
    unsigned char byte = 0;
    const struct {
        void* pixels;
        Size size;
        // One fault per case: no buffer with a good size, then a good pointer with an empty width
        // or a negative height.
        int code;
    } cases[] = {{nullptr, {4, 4}, 7}, {&byte, {0, 4}, 2}, {&byte, {4, -1}, 2}};
    for (const auto& c : cases) {
        const PixaExceptionPtr e = catchPixa([&] { Image image(c.pixels, c.size, &eight); });
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<ImageConstructionException*>(e.get()), nullptr);
        EXPECT_EQ(errorOf(*e), c.code);
        EXPECT_EQ(messageOf(*e), "TiledImage::construct");
    }
    // A refused image must not stay behind in the session's list.
    EXPECT_EQ(session->imageCount(), 0);
}

TEST_F(StaticImageTest, RowsArePaddedToEightBytesAndClearLeavesThePadding)
{
    DataModel eight(kEight, 8);
    Pixels pixels(eight, Picture(13, 5, 1));
    EXPECT_EQ(pixels.rowBytes, 16);
    Image image(pixels.bytes.data(), Size(13, 5), &eight);
    ImageRep& rep = *Image::rep(image);
    EXPECT_TRUE(rep.isValid());
    EXPECT_TRUE(rep.isStatic());
    EXPECT_FALSE(rep.isModified());
    int down = 0;
    int across = 0;
    // The whole image counts as a single tile with the image's own dimensions, 13 by 5, without
    // the padding.
    EXPECT_EQ(rep.tileGrid(down, across), 1);
    Size tile;
    rep.tileDimensions(tile);
    EXPECT_EQ(tile, Size(13, 5));

    const std::unique_ptr<ImageContext> context(image.createContext(kReadOnlyAccess, 4));
    context->putPixel(2, 3, ImagePixel(kEight, 0x42));
    // Row 3 starts at byte 48, so pixel 2 is byte 50. The value is expected there while the
    // context is still open and without a flush: the context works on the caller's memory.
    EXPECT_EQ(pixels.bytes[3 * 16 + 2], 0x42);
    unsigned char row[13];
    context->getRow(3, 0, 13, row);
    EXPECT_EQ(row[2], 0x42);

    rep.setClearColor(ImagePixel(kEight, 0x5A));
    rep.clear();
    // The walk covers all 16 bytes of a row: 0 to 12 take the clear colour, also over the 0x42 put
    // before, and 13 to 15 must still hold the 0xEE from Pixels.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pixels.bytes[size_t(y * 16 + x)], x < 13 ? 0x5A : 0xEE) << x << "," << y;
}

TEST_F(StaticImageTest, Refusals)
{
    RgbModel rgb;
    std::vector<uint32_t> memory(16);
    Image image(memory.data(), Size(4, 4), &rgb);
    ImageRep& rep = *Image::rep(image);
    RgbGrayModel gray;
    const struct {
        const char* what;
        // The calls capture the images and models by reference and run in the loop below, while
        // those are alive. Calls that return an object delete it, so nothing leaks should one not
        // throw.
        std::function<void()> call;
        int code;
        const char* message;
    } cases[] = {
        {"gray clear colour", [&] { rep.setClearColor(ImagePixel(DataModelAttributes::kGray)); }, 4,
         "StaticImage::setClearColor"},
        {"gray model", [&] { rep.setDataModel(gray); }, 1, "StaticImage::setDataModel"},
        {"add reactor", [&] { rep.addReactor(nullptr); }, 2, "StaticImage::addReactor"},
        {"remove reactor", [&] { rep.removeReactor(nullptr); }, 2, "StaticImage::removeReactor"},
        {"context outside", [&] { delete image.createContext(kReadOnlyAccess, Size(2, 2), Offset(3, 3), 4); }, 0,
         "Image::createContext: Region Out Of Bounds"},
        {"read outside", [&] { delete rep.read(Size(5, 1), Offset(0, 0)); }, 0, "Image::read: Region Out Of Bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PixaExceptionPtr e = catchPixa(c.call);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<ImageException*>(e.get()), nullptr);
        EXPECT_EQ(errorOf(*e), c.code);
        EXPECT_EQ(messageOf(*e), c.message);
    }
    // A colour of the image's own pixel type is still taken after the refusals.
    rep.setClearColor(ImagePixel(DataModelAttributes::kRgb, 7));
    EXPECT_EQ(rep.clearColor(), ImagePixel(DataModelAttributes::kRgb, 7));

    // Blending needs an RGB image.
    std::vector<unsigned char> bytes(32);
    Image grayImage(bytes.data(), Size(4, 4), &gray);
    const PixaExceptionPtr e =
        catchPixa([&] { Image::rep(grayImage)->blend(new PictureRows(gray, Picture(2, 2)), Offset(0, 0), 9, false); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 3);
    EXPECT_EQ(messageOf(*e), "StaticImage:blend");
}

TEST_F(StaticImageTest, IsItselfAndCannotBeCopied)
{
    // Both buffers are zero-filled and equal in size and model, so the comparison can tell the
    // images apart by identity alone, not by content.
    DataModel eight(kEight, 8);
    std::vector<unsigned char> a(64);
    std::vector<unsigned char> b(64);
    Image first(a.data(), Size(8, 8), &eight);
    Image second(b.data(), Size(8, 8), &eight);
    EXPECT_TRUE(first == first);
    EXPECT_TRUE(first != second);

    const PixaExceptionPtr copy = catchPixa([&] { Image image(first); });
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(errorOf(*copy), 3);
    EXPECT_EQ(messageOf(*copy), "Image::Image");
}

TEST_F(StaticImageTest, AFailedAssignmentLeavesTheImageRegistered)
{
    DataModel eight(kEight, 8);
    std::vector<unsigned char> memory(64);
    Image pixels(memory.data(), Size(8, 8), &eight);
    Image tiled(Size(30, 20), &eight, ImagePixel(kEight, 3), DataModelAttributes::kTileDefault);
    // The address of the representation is noted before the attempt, so that a replacement with
    // equal content would be noticed too.
    ImageRep* before = Image::rep(tiled);
    const int images = session->imageCount();

    const PixaExceptionPtr e = catchPixa([&] { tiled = pixels; });
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<ImageConstructionException*>(e.get()), nullptr);
    EXPECT_EQ(errorOf(*e), 3);
    EXPECT_EQ(messageOf(*e), "Image::operator=");

    EXPECT_EQ(Image::rep(tiled), before);
    EXPECT_EQ(session->imageCount(), images);
    bool listed = false;
    // An unchanged count would not reveal that one entry was swapped for another, so the list is
    // searched for the very representation held before.
    for (int i = 0; i < session->imageCount(); ++i)
        listed = listed || session->image(i) == before;
    EXPECT_TRUE(listed);
    EXPECT_EQ(readImage(*before), Picture(30, 20, 3));
}

class StaticReads : public SessionTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(StaticReads, EveryOrientationMatchesTheTiledImage)
{
    const ModelCase& c = GetParam();
    const std::unique_ptr<DataModel> model(c.makeModel());
    const int bits = bitsOf(model->basicPixelType());
    const Size size(c.imageSize.width / 3, c.imageSize.height / 3);
    const Picture picture = patternPicture(size, bits);
    Pixels pixels(*model, picture);
    Image image(pixels.bytes.data(), size, model.get());
    Image tiled(new PictureRows(*model, picture), DataModelAttributes::kTileDefault);
    const struct {
        Offset origin;
        // The whole image, then an inner region that leaves 3 columns on the left and 2 on the
        // right with 2 rows above and below, then two pixels of the last column.
        Size size;
    } regions[] = {{{0, 0}, size}, {{3, 2}, {size.width - 5, size.height - 4}}, {{size.width - 1, 1}, {1, 2}}};
    for (const auto& r : regions) {
        for (int orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << "orientation " << orientation << " at " << r.origin.x);
            std::unique_ptr<RowProviderInterface> rows(Image::rep(image)->read(r.size, r.origin, orientation));
            ASSERT_TRUE(rows->isValid());
            std::unique_ptr<RowProviderInterface> reference(Image::rep(tiled)->read(r.size, r.origin, orientation));
            EXPECT_EQ(rows->bytesPerRow(), reference->bytesPerRow());
            EXPECT_EQ(readAll(*rows, bits), readAll(*reference, bits));
        }
    }
    // Orientations run from 0 to 7. For 8 a static image hands back a provider that is invalid and
    // has no rows, where a tiled image returns null, so callers have to check both.
    std::unique_ptr<RowProviderInterface> invalid(Image::rep(image)->read(size, Offset(0, 0), 8));
    EXPECT_FALSE(invalid->isValid());
    EXPECT_EQ(invalid->rowsRemaining(), 0);
}

TEST_P(StaticReads, PastesMatchTheTiledImage)
{
    const ModelCase& c = GetParam();
    const std::unique_ptr<DataModel> model(c.makeModel());
    const int bits = bitsOf(model->basicPixelType());
    const Size size(c.imageSize.width / 3, c.imageSize.height / 3);
    const Picture background = patternPicture(size, bits);
    Picture source(size.width, size.height / 2);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            source.at(x, y) = patternAt(x + 7, y + 900, bits);
    // Each row has the same two spans. The second runs past the right edge of the case that uses
    // them, whose rows are two pixels narrower than the image.
    RowSpans spans(size_t(source.height), {{1, 3}, {size.width / 2, size.width}});
    const struct {
        Offset offset;
        Size size;
        bool spans;
    } cases[] = {
        {{0, 2}, {size.width, 5}, false},          // whole rows: read in place
        {{0, 1}, {size.width - 3, 6}, false},      // narrower: the pixels beside them stay
        {{5, 3}, {size.width - 9, 4}, false},
        {{2, 0}, {size.width - 2, 7}, true},
    };
    for (const auto& p : cases) {
        SCOPED_TRACE(::testing::Message() << p.offset.x << "," << p.offset.y << " spans " << p.spans);
        // The part is cut from the source's top left corner, and the source has half the image's
        // rows: the tallest case, 7 rows, needs an image at least 14 high.
        Picture part(p.size.width, p.size.height);
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x)
                part.at(x, y) = source.at(x, y);
        // One entry per row of the part; an empty list stands for rows without spans.
        const RowSpans partSpans = p.spans ? RowSpans(spans.begin(), spans.begin() + part.height) : RowSpans();
        // A fresh buffer for each case keeps one paste from showing through in the next.
        Pixels pixels(*model, background);
        Image image(pixels.bytes.data(), size, model.get());
        image.paste(new PictureRows(*model, part, partSpans), p.offset, false);
        Image tiled(new PictureRows(*model, background), DataModelAttributes::kTileDefault);
        // Reading uses up a provider's rows, so the second image gets a provider of its own.
        tiled.paste(new PictureRows(*model, part, partSpans), p.offset, false);
        EXPECT_EQ(readImage(*Image::rep(image)), readImage(*Image::rep(tiled)));
    }
}

TEST_P(StaticReads, ColumnsAndBottomUpRowsMatchTheirReference)
{
    const ModelCase& c = GetParam();
    const std::unique_ptr<DataModel> model(c.makeModel());
    const int bits = bitsOf(model->basicPixelType());
    const Size size(c.imageSize.width / 3, c.imageSize.height / 3);
    const Picture background = patternPicture(size, bits);
    // Width and height change places because a source row becomes an image column. At offset (1,
    // 2) the pasted area leaves a border: columns 0 and the last, rows 0, 1 and the last.
    Picture columns(size.height - 3, size.width - 2);
    for (int y = 0; y < columns.height; ++y)
        for (int x = 0; x < columns.width; ++x)
            columns.at(x, y) = patternAt(x + 50, y + 70, bits);

    Pixels pixels(*model, background);
    Image image(pixels.bytes.data(), size, model.get());
    // The cast is unchecked and relies on how the image was made: over a buffer it is a
    // StaticImage, from a row provider an ImageImp.
    static_cast<StaticImage*>(Image::rep(image))->pasteAsColumns(new PictureRows(*model, columns), Offset(1, 2));
    Image tiled(new PictureRows(*model, background), DataModelAttributes::kTileDefault);
    static_cast<ImageImp*>(Image::rep(tiled))->pasteAsColumns(new PictureRows(*model, columns), Offset(1, 2));
    Picture expected = background;
    placeOriented(expected, columns, 1, 2, 2);  // column i from offset.x + i, its last pixel on top
    // Both images are held against the picture worked out apart from them, as comparing them with
    // each other would miss an error they share.
    EXPECT_EQ(readImage(*Image::rep(image)), expected);
    EXPECT_EQ(readImage(*Image::rep(tiled)), expected);

    Pixels upward(*model, background);
    Image bottomUp(upward.bytes.data(), size, model.get());
    const Picture rows = patternPicture(Size(size.width - 4, 5), bits);
    static_cast<StaticImage*>(Image::rep(bottomUp))->pasteBottomUp(new PictureRows(*model, rows), Offset(3, 2), false);
    expected = background;
    // The vertical offset counts from the bottom edge and source rows climb from there. In an
    // image 20 high, row 0 lands on 17 and row 4 on 13.
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x)
            expected.at(3 + x, size.height - 1 - 2 - y) = rows.at(x, y);
    EXPECT_EQ(readImage(*Image::rep(bottomUp)), expected);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Models, StaticReads, ::testing::ValuesIn(modelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StaticImageTest, ProgressAfterEveryThirdRowOfTwoHundredFifty)
{
    DataModel eight(kEight, 8);
    std::vector<unsigned char> memory(size_t(16) * 300);
    Image image(memory.data(), Size(16, 300), &eight);
    {
        // The block ends this recorder before the second one is set up on the same session.
        RecordedProgress progress(*session);
        image.paste(new PictureRows(eight, Picture(16, 250, 4)), Offset(0, 0), false);
        std::vector<std::pair<int, int>> expected;
        // The index is that of the row just finished, counted from 0: 2, 5 and so on to 248. A
        // closing call then reports 250 of 250.
        for (int index = 2; index < 250; index += 3)
            expected.emplace_back(index, 250);
        expected.emplace_back(250, 250);
        EXPECT_EQ(progress.calls, expected);
    }
    // The recorder answers the first call with false, which stops the paste: no further call
    // comes, not even the closing one.
    RecordedProgress progress(*session, {false});
    image.paste(new PictureRows(eight, Picture(16, 250, 9)), Offset(0, 0), false);
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{2, 250}}));
    // Rows 0 to 2 were written before the first call and stay written; the rest keep the 4 of the
    // earlier paste. Rows are 16 bytes without padding, so the first pixel of row y is byte y *
    // 16.
    for (int y = 0; y < 250; ++y)
        EXPECT_EQ(memory[size_t(y) * 16], y < 3 ? 9 : 4) << y;
}

}  // namespace
