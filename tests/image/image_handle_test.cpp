// The image handle: empty handles, copies and assignments, and the session's registry
// of live images that every handle keeps up to date.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_model.h"

using namespace Pixa;
using namespace ImageTest;

namespace {

constexpr auto kEight = DataModelAttributes::kEightBit;

// SetUp gives each test a new session, so the image counts checked here start from zero and
// include just what the test itself creates.
class ImageHandleTest : public SessionTest {
protected:
    Image blank(Size size = Size(100, 80), uint64_t clear = 0)
    {
        DataModel eight(kEight, 8);
        return Image(size, &eight, ImagePixel(kEight, clear), DataModelAttributes::kTile128);
    }
    // Gives null for an empty handle and for a representation that is not a TiledImage, so callers
    // that dereference the result must first hold a tiled image.
    static TiledImage* repOf(const Image& image) { return dynamic_cast<TiledImage*>(Image::rep(image)); }
    // Whether the session lists exactly these representations, newest first.
    void expectRegistered(std::vector<const Image*> images)
    {
        // The count is asserted first so that the loop does not ask the session for an index it
        // does not have. A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_EQ(session->imageCount(), int(images.size()));
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(session->image(int(i)), repOf(*images[i])) << i;
    }
};

TEST_F(ImageHandleTest, EmptyHandles)
{
    const Image empty;
    const Image copy(empty);
    EXPECT_EQ(Image::rep(copy), nullptr);
    EXPECT_TRUE(empty == copy);
    const Image image = blank();
    EXPECT_TRUE(empty != image);
    EXPECT_TRUE(image != empty);
    // A tiled image is not even equal to itself.
    EXPECT_FALSE(image == image);
    // The two empty handles add nothing to the registry, so the single blank image is the whole
    // count.
    EXPECT_EQ(session->imageCount(), 1);
}

TEST_F(ImageHandleTest, ImagesAreRegisteredForTheirLifetime)
{
    // Held by pointer so that it can be destroyed in the middle of the test. The temporary from
    // blank() is gone by the end of the statement and must not show up in the list.
    auto first = std::make_unique<Image>(blank());
    Image second = blank();
    expectRegistered({&second, first.get()});
    // Read now, because the representation can no longer be asked once first is reset.
    const int32_t firstId = repOf(*first)->sessionRegistration();
    EXPECT_NE(firstId, repOf(second)->sessionRegistration());

    first.reset();
    expectRegistered({&second});
    // Ids of gone images come back.
    Image third(second);
    EXPECT_EQ(repOf(third)->sessionRegistration(), firstId);
    expectRegistered({&third, &second});

    // While images live the file-image mode is frozen.
    const PixaExceptionPtr e = catchPixa([&] { session->setFileImageMode(1); });
    // Checked apart from the code, since 0 is itself the expected error code and would not tell a
    // refusal from a success.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 0);
}

TEST_F(ImageHandleTest, AssignmentReplacesTheRepresentation)
{
    Image target = blank(Size(50, 50), 1);
    Image source = blank(Size(300, 200), 2);
    writePattern(*repOf(source), 2, nullptr);

    // Kept for comparing addresses and not to be followed after the assignment, when the old
    // representation has been replaced.
    TiledImage* before = repOf(target);
    target = source;
    EXPECT_NE(repOf(target), before);
    EXPECT_EQ(repOf(target)->size(), Size(300, 200));
    EXPECT_EQ(repOf(target)->tileTable().entry({1, 1}), repOf(source)->tileTable().entry({1, 1}));
    // The assigned representation counts as the newest, so target now comes before source although
    // its handle was made first.
    expectRegistered({&target, &source});

    // Assigning an image to itself makes a fresh copy of it.
    TiledImage* self = repOf(target);
    // Through the reference both sides name one handle, so the image being copied is also the one
    // being replaced.
    Image& alias = target;
    target = alias;
    EXPECT_NE(repOf(target), self);
    EXPECT_EQ(repOf(target)->tileTable().entry({0, 0}), repOf(source)->tileTable().entry({0, 0}));
    expectRegistered({&target, &source});

    target = Image();
    EXPECT_EQ(Image::rep(target), nullptr);
    expectRegistered({&source});
}

TEST_F(ImageHandleTest, AssignedRowsReplaceThePixels)
{
    RgbModel rgb;
    // At 150 pixels wide the rows run past the first 128-pixel tile into a second tile column.
    Picture rows(150, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150; ++x)
            rows.at(x, y) = patternAt(x, y, 32);
    Image image = blank();
    image = new PictureRows(rgb, rows);
    TiledImage& tiled = *repOf(image);
    Size tile;
    tiled.tileDimensions(tile);
    EXPECT_EQ(tile, Size(128, 128));  // the RGB model's default
    std::unique_ptr<RowProviderInterface> read(tiled.read(tiled.size(), Offset(0, 0)));
    EXPECT_EQ(readAll(*read, 32), rows);
    expectRegistered({&image});

    // Rows read from the image itself: the new image is built before the old one goes.
    image = tiled.read(Size(150, 20), Offset(0, 0), 0);
    // The reference tiled belonged to the replaced representation, so the new one is fetched
    // again. Orientation 0 swaps the sides, which turns 150 by 20 into 20 by 150.
    ASSERT_EQ(repOf(image)->size(), Size(20, 150));
    // Reading in orientation 0 a second time undoes the first turn, so the original rows must come
    // back.
    std::unique_ptr<RowProviderInterface> turned(repOf(image)->read(Size(20, 150), Offset(0, 0), 0));
    EXPECT_EQ(readAll(*turned, 32), rows);
    expectRegistered({&image});
}

TEST_F(ImageHandleTest, FailedAssignmentKeepsTheImageRegistered)
{
    Image image = blank();
    TiledImage* rep = repOf(image);
    DataModel eight(kEight, 8);
    // A picture of width 0 and height 5 makes the assignment fail while the handle still holds its
    // old image.
    const PixaExceptionPtr e = catchPixa([&] { image = new PictureRows(eight, Picture(0, 5)); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 2);
    EXPECT_EQ(repOf(image), rep);
    expectRegistered({&image});
}

TEST_F(ImageHandleTest, ImageFromRowsInAStoredOrientation)
{
    DataModel eight(kEight, 8);
    // In this constructor 4 swaps the sides, 100 by 40 becoming 40 by 100, whereas 4 in a read
    // leaves the picture upright.
    const Image image(new PictureRows(eight, Picture(100, 40, 6)), 4, DataModelAttributes::kTileDefault);
    EXPECT_EQ(repOf(image)->size(), Size(40, 100));
    const Image upright(new PictureRows(eight, Picture(100, 40, 6)), DataModelAttributes::kTileDefault);
    EXPECT_EQ(repOf(upright)->size(), Size(100, 40));
}

TEST_F(ImageHandleTest, NoSessionNoImage)
{
    // TearDown destroys the session again afterwards, so destroySession must accept being called
    // with none left. The member session must not be used from here on.
    destroySession();
    DataModel eight(kEight, 8);
    const PixaExceptionPtr e = catchPixa([&] {
        Image image(Size(10, 10), &eight, ImagePixel(kEight), DataModelAttributes::kTileDefault);
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 2);
    EXPECT_STREQ(static_cast<const char*>(e->getMessage().data()), "Invalid Page Volume");
}

}  // namespace
