// TIFF files tagged with each of the eight Orientation values come out upright, as
// ImageMagick's -auto-orient turns them: through the orientation filter over the rows as
// stored, through the descriptor's scaled read, and through an image over the file.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/image/image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/transform/reorient_filter.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiled_tiff_test_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Pixa;
using namespace PixaTest;

namespace {

// Random pixels by Pillow; the gray one retiled by tiffcp so that images over it read
// tiles straight from the file.
const char kPillowScript[] = R"(
import random, sys
from PIL import Image
random.seed(5)
folder = sys.argv[1]
Image.frombytes('RGB', (70, 45), random.randbytes(70 * 45 * 3)).save(folder + '/rgb.tif')
Image.frombytes('L', (150, 90), random.randbytes(150 * 90)).save(folder + '/gray-strips.tif')
)";

// One source picture and the facts needed to compare it. The name is also the stem of its files,
// and the stored size must agree with the one in kPillowScript.
struct Base {
    const char* name;
    // Used both as the format prefix of convert's output and as the extension of the file that
    // uprightPixels reads.
    const char* imageMagickFormat;
    int samples;  // in ImageMagick's output
    // The frame as written to the file, before any turning; tags 5 to 8 exchange its sides.
    Size stored;
};

const Base kBases[] = {
    {"rgb", "rgb", 3, {70, 45}},
    {"gray", "gray", 1, {150, 90}},
};

// Each base image tagged with every orientation, and ImageMagick's upright pixels of each,
// made once for the area.
const SharedFixture kTaggedFiles("orientation-tiff", [](const std::string& folder) {
    const std::string script = folder + "/make.py";
    // The - 1 drops the string literal's closing zero byte, which does not belong in a Python
    // file. The steps depend on each other in this order: tiffcp needs the gray-strips.tif that
    // the script saves.
    if (!writeFileBytes(script, Bytes(std::begin(kPillowScript), std::end(kPillowScript) - 1)) ||
        !runCommand("/usr/bin/python3 " + script + " " + folder) ||
        !runCommand("cd " + folder + " && tiffcp -t -w 64 -l 64 gray-strips.tif gray.tif"))
        return false;
    for (const Base& base : kBases) {
        for (int tag = 1; tag <= 8; ++tag) {
            // taggedName and uprightPixels spell these names again, so a change here has to be
            // made there too.
            const std::string name = std::string(base.name) + "-" + std::to_string(tag) + ".tif";
            const std::string upright = name + "." + base.imageMagickFormat;
            // Tag 274 is TIFF's Orientation. Setting it on a copy leaves the stored pixels alone,
            // so the eight files of a base differ in how they are to be shown, not in their data.
            // The output is raw 8-bit samples without a header, ready to compare byte by byte.
            if (!runCommand("cd " + folder + " && cp " + base.name + ".tif " + name + " && tiffset -s 274 " +
                            std::to_string(tag) + " " + name + " && /usr/bin/convert " + name +
                            " -auto-orient -depth 8 " + base.imageMagickFormat + ":" + upright))
                return false;
        }
    }
    return true;
});

class OrientationTiffTest : public ::testing::Test {
protected:
    // Without the folder there is no file for the test to read, so the suite stops here with one
    // clear failure.
    static void SetUpTestSuite() { ASSERT_FALSE(kTaggedFiles.folder().empty()); }

    void SetUp() override
    {
        destroySession();
        // The codec goes into the new session before any descriptor opens a TIFF file.
        createSession(m_sessionFolder.path().c_str())->registerCodec(&m_tiff);
    }
    void TearDown() override { destroySession(); }

    static std::string taggedName(const Base& base, int tag)
    {
        return std::string(base.name) + "-" + std::to_string(tag) + ".tif";
    }
    static std::string path(const std::string& name) { return kTaggedFiles.file(name); }

    // ImageMagick's upright pixels in the library's layout: RGB gains alpha 255.
    static Bytes uprightPixels(const Base& base, int tag)
    {
        const Bytes raw = readFileBytes(path(taggedName(base, tag) + "." + base.imageMagickFormat));
        if (base.samples == 1)
            return raw;
        Bytes out;
        // Three bytes become four: the 70 by 45 picture grows from 9450 to 12600 bytes. The bound
        // i + 2 keeps an incomplete last triple from being read past the end.
        for (size_t i = 0; i + 2 < raw.size(); i += 3)
            out.insert(out.end(), {raw[i], raw[i + 1], raw[i + 2], 255});
        return out;
    }

    // The rows' pixels without their padding.
    static Bytes pixelsOf(RowProviderInterface& rows, int bytesPerPixel)
    {
        const Size size = rows.size();
        Bytes out;
        DataBuffer row(rows.bytesPerRow());
        for (int y = 0; y < size.height; ++y) {
            rows.getNextRow(row);
            // Only width times bytesPerPixel bytes are kept of each row, since bytesPerRow may be
            // larger and ImageMagick's output has no padding.
            out.insert(out.end(), row.data(), row.data() + size_t(size.width) * size_t(bytesPerPixel));
        }
        return out;
    }

private:
    TemporaryFolder m_sessionFolder;
    // Registered by address, so it must outlive the session. TearDown ends the session before this
    // member is destroyed.
    TiledTiffTestCodec m_tiff;
};

TEST_F(OrientationTiffTest, EveryOrientationReadsUprightAsImageMagickTurnsIt)
{
    for (const Base& base : kBases) {
        // Bytes per pixel in the library's rows, not in ImageMagick's file: RGB takes 4 here
        // because of the added alpha.
        const int bytesPerPixel = base.samples == 1 ? 1 : 4;
        for (int tag = 1; tag <= 8; ++tag) {
            SCOPED_TRACE(taggedName(base, tag));
            const Bytes expected = uprightPixels(base, tag);
            // Tags 5 to 8 turn the picture on its side: 70 by 45 stored becomes 45 by 70 upright.
            const bool transposed = tag >= 5;
            const Size upright = transposed ? Size(base.stored.height, base.stored.width) : base.stored;
            FileReadDescriptor descriptor(fileSpecifierOf(path(taggedName(base, tag))));
            EXPECT_EQ(descriptor.getCurrentSize(), base.stored);
            EXPECT_EQ(descriptor.getOrientedSize(), upright);

            // First way: read() gives the rows as stored and the filter does all the turning. It
            // gets the descriptor's own orientation code, not the TIFF tag from 1 to 8.
            ReorientFilter filter(descriptor.imp()->read(), descriptor.dataOrientation());
            ASSERT_TRUE(filter.isValid());
            EXPECT_EQ(filter.size(), upright);
            EXPECT_EQ(pixelsOf(filter, bytesPerPixel), expected);

            // Second way: at scale 1.0 only the turning is left, so the pixels can be compared
            // exactly.
            std::unique_ptr<RowProviderInterface> scaled(descriptor.scaledRead(1.0, 0));
            ASSERT_NE(scaled, nullptr);
            EXPECT_EQ(scaled->size(), upright);
            EXPECT_EQ(pixelsOf(*scaled, bytesPerPixel), expected);

            Image image(descriptor, DataModelAttributes::kTileDefault);
            ImageRep* rep = Image::rep(image);
            EXPECT_EQ(rep->size(), upright);
            // Third way: no orientation is passed to this read, so the image itself must already
            // hold the picture upright.
            std::unique_ptr<RowProviderInterface> rows(rep->read(rep->size(), Offset(0, 0)));
            EXPECT_EQ(pixelsOf(*rows, bytesPerPixel), expected);
        }
    }
}

}  // namespace
