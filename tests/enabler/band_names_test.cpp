// The components of a band set read through the multispectral codec carry its band names
// and buckets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "enabler/components/image_component_array.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/python_oracle.h"

namespace {

using enablertest::EnablerTest;

// Set in the test body before checkBands runs, because that helper receives nothing but the
// descriptor and needs the path of the third band to compare with.
std::string blueFile;

void checkBands(Pixa::FileReadDescriptor& descriptor);

class BandNames : public EnablerTest {};

TEST_F(BandNames, EachBandOfASetIsAComponentWithItsNameAndBucket)
{
    blueFile = temporary.file("blue.tif");
    startHub();
    MsMultiFileFormatCodec* codec = getMultispectralCodec(0);
    ASSERT_NE(codec, nullptr);
    const std::string source = temporary.file("scene.tif");
    // The 30x20 size chosen here comes back in the size check of each component.
    ASSERT_TRUE(PixaTest::runCommand(enablertest::kConvert + " -size 30x20 gradient:black-white -depth 8 '" + source + "'"));
    std::unique_ptr<MultispectralFileSet> set(codec->createFileSet());
    for (const char* name : {"red.tif", "green.tif", "blue.tif"}) {
        const std::string band = temporary.file(name);
        // The corners span 30 by 20 metres over 30 by 20 pixels, so a pixel covers one metre, and
        // each band gets the same placement.
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32617 -a_ullr 500000 4400000 500030 4399980 '" +
                                      source + "' '" + band + "'"));
        // The order of adding decides the component order, so blue.tif, added last, becomes index
        // 2.
        ASSERT_EQ(set->addFileToSet(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(band.c_str()), 0)), 1) << name;
    }
    {
        // The finder and the descriptor work on the set, so this inner scope ends their lives
        // before the set is reset below.
        MultispectralFindFile finder(set.get(), nullptr);
        Pixa::FileReadDescriptor descriptor(*set->getFile(0), codec, &finder);
        checkBands(descriptor);
    }
    set.reset();
    releaseMultispectralCodec(0);
}

// A failed ASSERT in here leaves just this helper, so the test body still goes on to release the
// set and the codec.
void checkBands(Pixa::FileReadDescriptor& descriptor)
{
    ImageComponentArray array;
    ASSERT_TRUE(array.load(&descriptor));
    ASSERT_EQ(array.count(), 3);
    for (int index = 0; index < 3; ++index) {
        ImageComponent* band = array.component(index);
        Pixa::StringBuffer text;
        // Starts at a value that no check expects, so the 0 found afterwards must have been
        // written by name().
        int number = -5;
        ASSERT_TRUE(band->name(text, number));
        EXPECT_EQ(std::string(text.c_str()), "Band " + std::to_string(index + 1));
        EXPECT_EQ(number, 0) << "one band name in each frame's list";
        ASSERT_TRUE(band->group(text, number));
        EXPECT_EQ(std::string(text.c_str()), "Bucket 1");
        EXPECT_EQ(number, 0);
        EXPECT_EQ(band->size(), Pixa::Size(30, 20));
        // The left edge given to gdal_translate is 500000 metres, and the component reports it in
        // millimetres, hence the factor of 1000.
        EXPECT_DOUBLE_EQ(band->locationInMM().origin.x, 500000.0 * 1000);
    }
    EXPECT_EQ(std::string(array.component(2)->fileName().string().c_str()), blueFile);
}

}  // namespace
