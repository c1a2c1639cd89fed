// The 3 x 3 sharpen and smoothing kernels and the 3 x 3 median on a photograph (ImageMagick's
// built-in rose, enlarged and made gray) against ImageMagick's -morphology Convolve and
// -statistic Median on the same pixels. ImageMagick repeats the edge pixels where this
// library leaves the cells unset, so only the interior is compared. It rounds the scaled
// sum to the nearest level where this library truncates toward zero: a kernel with a
// divisor may differ by one level, integral results (sharpen, median) must be equal.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/filters/internal/convolve_matrix.h"
#include "imaging/filters/internal/matrix_filter.h"
#include "tests/filters/row_sources.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

using namespace Pixa;
using namespace PixaTest;
using InternalFilters::ConvolveMatrix;
using InternalFilters::MatrixFilter;

namespace {

struct GrayPicture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A binary PGM of 8-bit levels as ImageMagick writes it.
GrayPicture readPgm(const std::string& path)
{
    const Bytes bytes = readFileBytes(path);
    GrayPicture picture;
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64)));
    std::string magic;
    int maxValue = 0;
    header >> magic >> picture.width >> picture.height >> maxValue;
    if (magic != "P5" || maxValue != 255 || picture.width <= 0 || picture.height <= 0)
        return {};
    const size_t start = size_t(header.tellg()) + 1;
    const size_t count = size_t(picture.width) * size_t(picture.height);
    if (bytes.size() < start + count)
        return {};
    picture.pixels.assign(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(start + count));
    return picture;
}

GrayPicture filtered(const GrayPicture& in, const InternalFilters::MatrixInterface& matrix)
{
    MatrixFilter filter(new GeneratedRows(RgbGrayModel(), Size(in.width, in.height),
                                          [&in](int y, uint8_t* row) {
                                              std::copy_n(in.pixels.begin() + std::ptrdiff_t(y) * in.width, in.width, row);
                                          }),
                        &matrix);
    GrayPicture out{in.width, in.height, {}};
    for (const Bytes& row : pullAll(filter))
        out.pixels.insert(out.pixels.end(), row.begin(), row.begin() + in.width);
    return out;
}

class ConvolutionPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new TemporaryFolder;
        s_ready = runCommand("cd " + s_folder->path() +
                             " && /usr/bin/convert rose: -resize 200% -colorspace Gray -depth 8 photo.pgm");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    // ImageMagick's result of the options on the photograph.
    static GrayPicture magick(const std::string& options, const std::string& name)
    {
        const bool ok = runCommand("cd " + s_folder->path() + " && /usr/bin/convert photo.pgm " + options + " -depth 8 " +
                                   name + ".pgm");
        EXPECT_TRUE(ok) << options;
        return ok ? readPgm(s_folder->file(name + ".pgm")) : GrayPicture{};
    }

    static GrayPicture photo() { return readPgm(s_folder->file("photo.pgm")); }

    static int largestInteriorDifference(const GrayPicture& a, const GrayPicture& b)
    {
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        int largest = 0;
        for (int y = 1; y + 1 < std::min(a.height, b.height); ++y)
            for (int x = 1; x + 1 < std::min(a.width, b.width); ++x)
                largest = std::max(largest, std::abs(int(a.at(x, y)) - int(b.at(x, y))));
        return largest;
    }

    static inline TemporaryFolder* s_folder = nullptr;
    static inline bool s_ready = false;
};

TEST_F(ConvolutionPeers, SharpenEqualsImageMagick)
{
    ASSERT_TRUE(s_ready);
    const GrayPicture in = photo();
    ASSERT_GT(in.width, 100);
    const GrayPicture theirs = magick("-morphology Convolve '3x3: 0,-1,0 -1,5,-1 0,-1,0'", "sharpen");
    EXPECT_EQ(largestInteriorDifference(filtered(in, ConvolveMatrix(4)), theirs), 0);
}

TEST_F(ConvolutionPeers, SmoothingWithinOneLevelOfImageMagick)
{
    ASSERT_TRUE(s_ready);
    const GrayPicture in = photo();
    const GrayPicture theirs =
        magick("-define convolve:scale=0.0625 -morphology Convolve '3x3: 1,2,1 2,4,2 1,2,1'", "smooth");
    EXPECT_LE(largestInteriorDifference(filtered(in, ConvolveMatrix(3)), theirs), 1);
}

TEST_F(ConvolutionPeers, MedianEqualsImageMagick)
{
    ASSERT_TRUE(s_ready);
    const GrayPicture in = photo();
    ConvolveMatrix median(ConvolveMatrix::kMedian);
    median.setSize(3, 3);
    EXPECT_EQ(largestInteriorDifference(filtered(in, median), magick("-statistic Median 3x3", "median")), 0);
}

}  // namespace
