// Image components and their array over files written by convert, tiffcp, tiffset and
// GDAL: pixel layouts, wide samples through the bit remapping, resolution and placement,
// frame counting, undo stacks and copies.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "enabler/components/bit_remap.h"
#include "enabler/components/image_component_array.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

namespace {

using enablertest::EnablerTest;
using enablertest::kConvert;

bool run(const std::string& command)
{
    return PixaTest::runCommand(command + " >/dev/null 2>&1");
}

// Frames of distinct sizes, so that a component's size tells which frame it holds.
std::string framesCommand(int count, const std::string& out)
{
    // Frame n is (4 + n) pixels wide, 3 high and of gray n * 5. A count of 3 gives 4x3 gray0, 5x3
    // gray5 and 6x3 gray10, and the 20 frames of twenty.tif end at 23x3 gray95. Gray names run to
    // gray100, so counts above 21 would need a smaller step.
    std::string command = kConvert;
    for (int frame = 0; frame < count; ++frame)
        command += " -size " + std::to_string(4 + frame) + "x3 xc:gray" + std::to_string(frame * 5);
    return command + " -depth 8 '" + out + "'";
}

// The steps are joined with &&, so the first failure ends the build of the set. Their order
// matters: plain.tif has to exist before geo.tif, world.tif, overviews.tif and damaged.tif are
// derived from it, and three.tif before reduced.tif.
const PixaTest::SharedFixture files("component_files", [](const std::string& dir) {
    const std::string f = dir + "/";
    // The numbers given to the tools here are the ones the tests expect back. The corners of
    // geo.tif span 640 by 480 metres over 64 by 48 pixels, so a pixel is 10 m. For reduced.tif,
    // tiffset goes to directory 1 and sets tag 254, the subfile type, to 1, which marks that frame
    // as a reduced-resolution one.
    return run(kConvert + " -size 64x48 gradient:black-white -type Grayscale -depth 16 -compress none '" + f +
               "gray16.tif'") &&
           run(kConvert + " -size 20x10 xc:gray50 -depth 8 -density 300 -units PixelsPerInch '" + f + "dpi300.tif'") &&
           run(kConvert + " -size 64x48 xc:gray50 -depth 8 '" + f + "plain.tif'") &&
           run(kConvert + " -size 24x16 gradient:red-blue -depth 8 '" + f + "rgb.tif'") &&
           PixaTest::runGdal("gdal_translate -q -of GTiff -a_srs EPSG:26917 -a_ullr 500000 4000480 500640 4000000 '" + f +
               "plain.tif' '" + f + "geo.tif'") &&
           PixaTest::runGdal("gdal_translate -q -of GTiff -co TFW=YES -a_ullr 100 200 164 152 '" + f + "plain.tif' '" + f +
               "world.tif'") &&
           run(framesCommand(20, f + "twenty.tif")) && run(framesCommand(3, f + "three.tif")) &&
           run("cp '" + f + "three.tif' '" + f + "reduced.tif' && tiffset -d 1 -s 254 1 '" + f + "reduced.tif'") &&
           run("cp '" + f + "plain.tif' '" + f + "overviews.tif' && gdaladdo -q -r nearest '" + f +
               "overviews.tif' 2 4") &&
           run("printf 'not an image at all' > '" + f + "foreign.tif'") &&
           run("head -c 300 '" + f + "plain.tif' > '" + f + "damaged.tif'");
});

Pixa::FileSpecifier specifier(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
}

// libtiff's own 16-bit samples of a gray file.
std::vector<uint16_t> tiffSamples(const std::string& path, int& width, int& height)
{
    // The caller's width and height are written only after the file has been read. When it can't
    // be opened, the result is empty and both keep the values they came with.
    std::vector<uint16_t> samples;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return samples;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // One element a pixel: this fits only files with a single 16-bit sample per pixel, as
    // gray16.tif is written. The product is taken in size_t, so that it can't wrap in 32 bits.
    samples.resize(size_t(w) * h);
    for (uint32_t row = 0; row < h; ++row)
        TIFFReadScanline(tif, samples.data() + size_t(row) * w, row, 0);
    TIFFClose(tif);
    width = int(w);
    height = int(h);
    return samples;
}

// The image's rows pasted into an 8-bit gray image, which asks the image's data model for
// its conversion.
std::vector<uint8_t> grayOf(const Pixa::Image& image)
{
    // The paste makes the source deliver its pixels in the gray model of the target, so the bytes
    // read back show what the source's data model makes of its samples. They come without gaps,
    // row after row, ready to compare with a plain vector.
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    const Pixa::Size size = rep->size();
    Pixa::RgbGrayModel grayModel;
    Pixa::Image gray(size, &grayModel, Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 0),
                     Pixa::DataModelAttributes::kTileDefault);
    gray.paste(rep->read(size, Pixa::Offset(0, 0)), Pixa::Offset(0, 0), false);
    std::unique_ptr<Pixa::RowProviderInterface> rows(Pixa::Image::rep(gray)->read(size, Pixa::Offset(0, 0)));
    std::vector<uint8_t> out;
    // The provider says how long its rows are, and that may be more than the width. The buffer
    // takes the whole row, while only the first width bytes go into the result.
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < size.height; ++y) {
        rows->getNextRow(row);
        out.insert(out.end(), row.data(), row.data() + size.width);
    }
    return out;
}

// Each test works on one array, replaced at every load. The hub is started in SetUp because
// liveImages() reads the image count of its session.
class Components : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        startHub();
    }
    void TearDown() override
    {
        // The array goes first, so that its images are released while the session they are counted
        // in still stands.
        array.reset();
        EnablerTest::TearDown();
    }
    // Gives the array's own answer for a file of the fixture, whether or not a descriptor can be
    // made for it. The descriptor ends with this call, so what the tests ask of the components
    // afterwards has to work without it.
    bool load(const std::string& name)
    {
        array = std::make_unique<ImageComponentArray>();
        const Pixa::FileSpecifier file = specifier(files.file(name));
        std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
        // True here means that making the descriptor threw. The array is then given null, which
        // takes its refusal of a missing descriptor through the same checks as a failing file.
        if (Pixa::catchPixa([&] { descriptor = std::make_unique<Pixa::FileReadDescriptor>(file); }))
            return array->load(nullptr);
        return array->load(descriptor.get());
    }
    // Only for use after a successful load: an array without components answers null for index 0,
    // and this dereferences the answer.
    ImageComponent& first() { return *array->component(0); }
    // The count covers the whole session, so the tests compare differences from a count taken
    // earlier and not absolute numbers.
    int liveImages() { return hub->session()->imageCount(); }

    std::unique_ptr<ImageComponentArray> array;
};

TEST_F(Components, ANewComponentIsEmpty)
{
    ImageComponentArray empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.component(0), nullptr);
    EXPECT_EQ(empty.size(), Pixa::Size(0, 0));
    // The limit an array starts with, before any call of setUndoStoreSize.
    EXPECT_EQ(empty.undoStoreSize(), 10);
    // An array loaded from a foreign file keeps one unloaded component at hand.
    EXPECT_FALSE(load("foreign.tif"));
    EXPECT_EQ(array->count(), 0);
}

TEST_F(Components, WideGraySamplesShowTheirHighOrLowByte)
{
    ASSERT_TRUE(load("gray16.tif"));
    ASSERT_EQ(array->count(), 1);
    ImageComponent& gray = first();
    int width = 0, height = 0;
    const std::vector<uint16_t> samples = tiffSamples(files.file("gray16.tif"), width, height);
    ASSERT_EQ(gray.size(), Pixa::Size(width, height));
    EXPECT_EQ(array->size(), gray.size());
    EXPECT_TRUE(gray.hasValidReductionMethod());
    EXPECT_EQ(gray.dataAttributes().bitsUsed(), 16);
    // The high bits are shown unless another method is asked for.
    EXPECT_EQ(gray.reductionMethod(), ImageComponent::kHighBits);

    const Pixa::Image* image = gray.image();
    ASSERT_NE(image, nullptr);
    const auto* remap = dynamic_cast<const BitRemapDm*>(Pixa::Image::rep(*image)->dataModel());
    ASSERT_NE(remap, nullptr);
    EXPECT_EQ(remap->method(), BitRemapDm::kHighBits);
    // The expected bytes come from libtiff's samples, not from the library under test. A sample of
    // 0x12AB belongs in high as 0x12 and in low as 0xAB.
    std::vector<uint8_t> high, low;
    for (uint16_t s : samples) {
        high.push_back(uint8_t(s >> 8));
        low.push_back(uint8_t(s));
    }
    EXPECT_EQ(grayOf(*image), high);

    gray.setReductionMethod(ImageComponent::kHighBits);
    EXPECT_EQ(Pixa::Image::rep(*image)->dataModel(), remap) << "the same method keeps the model";
    // A change of method does change what the image shows, so the image is asked of the component
    // again instead of being reached through the earlier pointer.
    gray.setReductionMethod(ImageComponent::kLowByte);
    EXPECT_EQ(gray.reductionMethod(), ImageComponent::kLowByte);
    EXPECT_EQ(grayOf(*gray.image()), low);
}

TEST_F(Components, EightBitFilesHaveNoReductionMethod)
{
    // RGB pixels use 24 bits, but of 8-bit samples.
    for (const char* name : {"plain.tif", "rgb.tif"}) {
        ASSERT_TRUE(load(name)) << name;
        EXPECT_FALSE(first().hasValidReductionMethod()) << name;
        // Without a valid method the call is ignored: the component goes on reporting the default,
        // and its image below gets no remapping model.
        first().setReductionMethod(ImageComponent::kLowByte);
        EXPECT_EQ(first().reductionMethod(), ImageComponent::kHighBits) << name;
        ASSERT_NE(first().image(), nullptr) << name;
        const Pixa::DataModel* model = Pixa::Image::rep(*first().image())->dataModel();
        EXPECT_EQ(dynamic_cast<const BitRemapDm*>(model), nullptr) << name;
        EXPECT_NE(model->dataModelType(), Pixa::DataModelAttributes::kGeneric) << name;
    }
}

TEST_F(Components, ResolutionAndPlacementComeFromTheFile)
{
    using U = Pixa::FormatCodecCorrelation;
    Pixa::Vector2d resolution(0, 0);
    U::Units units = U::kNoUnits;

    ASSERT_TRUE(load("dpi300.tif"));
    first().resolution(resolution, units);
    EXPECT_EQ(units, U::kInches);
    // The resolution is the size of a pixel, not the number of pixels in a unit: 300 per inch
    // comes back as 1/300 inch, and in millimetres as 25.4 / 300, about 0.0847.
    EXPECT_DOUBLE_EQ(resolution.x, 1.0 / 300);
    EXPECT_DOUBLE_EQ(resolution.y, 1.0 / 300);
    first().resolutionInMM(resolution);
    EXPECT_NEAR(resolution.x, 25.4 / 300, 1e-12);

    // The GeoTIFF's lower-left corner, as gdalinfo gives it, in millimetres.
    ASSERT_TRUE(load("geo.tif"));
    first().resolution(resolution, units);
    EXPECT_EQ(units, U::kMeters);
    EXPECT_DOUBLE_EQ(resolution.x, 10.0);
    // The corners were given as upper left (500000, 4000480) and lower right (500640, 4000000).
    // The origin takes the left x and the lower y, u is the full width of 640 m and v the full
    // height of 480 m, each times 1000 for millimetres.
    ImageLocation place = first().locationInMM();
    EXPECT_DOUBLE_EQ(place.origin.x, 500000.0 * 1000);
    EXPECT_DOUBLE_EQ(place.origin.y, 4000000.0 * 1000);
    EXPECT_DOUBLE_EQ(place.u.x, 640.0 * 1000);
    EXPECT_NEAR(place.u.y, 0.0, 1e-6);
    EXPECT_NEAR(place.v.x, 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(place.v.y, 480.0 * 1000);
    first().resolutionInMM(resolution);
    EXPECT_DOUBLE_EQ(resolution.y, 10000.0);

    // Without units the world file's values stand as they are.
    ASSERT_TRUE(load("world.tif"));
    first().resolution(resolution, units);
    EXPECT_EQ(units, U::kNoUnits);
    place = first().locationInMM();
    EXPECT_DOUBLE_EQ(place.origin.x, 100.0);
    // The lower y of the corners 200 and 152. Width and height follow as 164 - 100 = 64 and 200 -
    // 152 = 48, with no factor of 1000.
    EXPECT_DOUBLE_EQ(place.origin.y, 152.0);
    EXPECT_DOUBLE_EQ(place.u.x, 64.0);
    EXPECT_DOUBLE_EQ(place.v.y, 48.0);
}

TEST_F(Components, ManyFramesMoveToTheHeapAndBackOnReload)
{
    ASSERT_TRUE(load("twenty.tif"));
    ASSERT_EQ(array->count(), 20);
    for (int frame = 0; frame < 20; ++frame)
        EXPECT_EQ(array->component(frame)->size(), Pixa::Size(4 + frame, 3)) << frame;
    EXPECT_EQ(array->component(20), nullptr);
    EXPECT_EQ(array->component(-1), nullptr);
    // Kept only as an address to compare with after the reload. The component behind it may be
    // gone by then, so it must not be dereferenced.
    ImageComponent* heapFirst = array->component(0);

    const Pixa::FileSpecifier file = specifier(files.file("three.tif"));
    Pixa::FileReadDescriptor three(file);
    // The same array loads again with no unload in between, so the load itself has to drop the
    // twenty earlier components.
    ASSERT_TRUE(array->load(&three));
    ASSERT_EQ(array->count(), 3);
    EXPECT_NE(array->component(0), heapFirst) << "the inline components serve again";
    EXPECT_EQ(array->component(2)->size(), Pixa::Size(6, 3));
    // The array reports the size of its first component, 4x3, and not that of the largest, 6x3.
    EXPECT_EQ(array->size(), Pixa::Size(4, 3));
}

TEST_F(Components, ReducedFramesAreNotCounted)
{
    // Frame 1 marked reduced: frames 0 and 2 make the components, in order.
    ASSERT_TRUE(load("reduced.tif"));
    ASSERT_EQ(array->count(), 2);
    EXPECT_EQ(array->component(0)->size(), Pixa::Size(4, 3));
    EXPECT_EQ(array->component(1)->size(), Pixa::Size(6, 3));
    // Overviews leave one counted frame: the file loads whole.
    ASSERT_TRUE(load("overviews.tif"));
    // The levels 2 and 4 add frames of 32x24 and 16x12 to the file, and neither becomes a
    // component.
    ASSERT_EQ(array->count(), 1);
    EXPECT_EQ(first().size(), Pixa::Size(64, 48));
    EXPECT_EQ(first().fileName().string().c_str(), files.file("overviews.tif"));
}

TEST_F(Components, MissingDamagedOrForeignFilesLoadNothing)
{
    // No step of the fixture writes missing.tif, so its descriptor can't be made. However a load
    // fails, the array has to end up as empty as a new one.
    for (const char* name : {"missing.tif", "damaged.tif", "foreign.tif"}) {
        EXPECT_FALSE(load(name)) << name;
        EXPECT_EQ(array->count(), 0) << name;
        EXPECT_EQ(array->component(0), nullptr) << name;
        EXPECT_EQ(array->size(), Pixa::Size(0, 0)) << name;
    }
}

TEST_F(Components, AFileThatFailsItsLoadFailsTheArray)
{
    // The descriptor is open, but the file it names is no image any more when the
    // component loads it.
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("gone.tif");
    ASSERT_TRUE(run("cp '" + files.file("plain.tif") + "' '" + path + "'"));
    // The descriptor has to be made while the file is still a good image. Made after the overwrite
    // below, it would fail by itself and the array's load would never be reached.
    Pixa::FileReadDescriptor descriptor(specifier(path));
    ASSERT_TRUE(run("printf 'no longer an image' > '" + path + "'"));
    ImageComponentArray components;
    EXPECT_FALSE(components.load(&descriptor));
    EXPECT_EQ(components.count(), 0);
    EXPECT_EQ(components.component(0), nullptr);
}

TEST_F(Components, UndoBringsBackEarlierImagesOfEveryComponent)
{
    ASSERT_TRUE(load("three.tif"));
    ASSERT_EQ(array->count(), 3);
    // Taken before the first call of image(), which is what creates a component's image. The two
    // images expected after the push are therefore the first component's image and its stored
    // copy.
    const int before = liveImages();
    // Only the first component has an image: the others have nothing to push or pop.
    ASSERT_NE(array->component(0)->image(), nullptr);
    array->pushUndo();
    EXPECT_EQ(liveImages(), before + 2);
    // The array answers true only when each component popped. The first one does pop here, but the
    // two without an entry turn the answer to false.
    EXPECT_FALSE(array->popUndo());
    EXPECT_NE(array->component(0)->image(), nullptr);
    EXPECT_FALSE(array->popUndo()) << "nothing left to pop";

    // With an image everywhere, every component pops.
    for (int index = 0; index < 3; ++index)
        ASSERT_NE(array->component(index)->image(), nullptr);
    array->pushUndo();
    array->pushUndo();
    // Two pushes stored six copies. This pop puts three of them in the place of the current
    // images, which leaves three images and one entry in each stack.
    EXPECT_TRUE(array->popUndo());
    // A copy of the array takes the images and undo stacks with it.
    {
        ImageComponentArray copy(*array);
        EXPECT_EQ(copy.count(), 3);
        EXPECT_EQ(copy.size(), array->size());
        EXPECT_NE(copy.component(2)->image(), array->component(2)->image());
        // The copy took one entry for each component, so one pop succeeds and the next finds
        // nothing. The entries of the original aren't touched by it.
        EXPECT_TRUE(copy.popUndo());
        EXPECT_FALSE(copy.popUndo());
    }
    // Unloading ends with no image and an empty stack, which stays for later pushes.
    const int open = liveImages();
    array->unload();
    // The copied array is gone by now. The six images released are the three current ones and the
    // three still on the stacks.
    EXPECT_EQ(liveImages(), open - 6);
    EXPECT_FALSE(array->popUndo());
    array->purgeUndo();
    EXPECT_FALSE(array->popUndo());
}

TEST_F(Components, TheUndoStoreSizeLimitsNewStacks)
{
    ASSERT_TRUE(load("plain.tif"));
    ASSERT_NE(first().image(), nullptr);
    // Set before the first push, so the stacks start with this limit. Of the four pushes two
    // remain, and the third pop fails.
    array->setUndoStoreSize(2);
    EXPECT_EQ(array->undoStoreSize(), 2);
    for (int push = 0; push < 4; ++push)
        array->pushUndo();
    EXPECT_TRUE(array->popUndo());
    EXPECT_TRUE(array->popUndo());
    EXPECT_FALSE(array->popUndo());
    // Below 1, nothing is stored.
    array->purgeUndo();
    // The earlier entries are purged before the limit changes, so nothing stored under the limit
    // of 2 can answer the last pop.
    array->setUndoStoreSize(0);
    // Makes sure there is an image to push: the pop below must fail because of the limit, not for
    // want of an image.
    ASSERT_NE(first().image(), nullptr);
    array->pushUndo();
    EXPECT_FALSE(array->popUndo());
}

TEST_F(Components, AStackKeepsItsNewestEntries)
{
    ASSERT_TRUE(load("plain.tif"));
    // Will point at the image the component itself holds, so it isn't deleted here. The stack
    // stores copies of it, which is why each push raises the live count.
    Pixa::Image* image = nullptr;
    ASSERT_TRUE(first().imageEdit(image));
    const int before = liveImages();
    ImageStack stack(3);
    for (int push = 0; push < 4; ++push)
        stack.push(image);
    EXPECT_EQ(stack.count(), 3);
    EXPECT_EQ(liveImages(), before + 3) << "the oldest copy was released";
    Pixa::Image* out = nullptr;
    for (int pop = 0; pop < 3; ++pop) {
        ASSERT_TRUE(stack.pop(out));
        // A popped image belongs to the caller, who has to delete it.
        delete out;
    }
    EXPECT_FALSE(stack.pop(out));
    // Until this pop the pointer still held the address of the image deleted last, so null shows
    // that a failing pop clears it.
    EXPECT_EQ(out, nullptr);
    ImageStack none(0);
    none.push(image);
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(none.pop(out));
}

}  // namespace
