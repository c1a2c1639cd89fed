// Rows pulled through stages on threads of their own (a reader ahead, a filter between,
// the consumer behind), and several readers of one tiled image at once, give the bytes
// one thread gives: every read orientation, every resampling kernel over each, and the
// rotations, for gray, RGB and bitonal pixels on an image whose edges cut its tiles.

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "imaging/filters/transform/resampler.h"
#include "imaging/filters/transform/rotate.h"
#include "tests/filters/row_sources.h"
#include "tests/filters/shear_rows.h"
#include "tests/support/row_hand_over.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

using A = DataModelAttributes;

struct ModelCase {
    const char* name;
    std::function<std::unique_ptr<DataModel>()> make;
    ImagePixel fill;
};

const ModelCase kModels[] = {
    {"gray", [] { return std::make_unique<RgbGrayModel>(); }, ImagePixel(A::kGray, 40)},
    {"rgb", [] { return std::make_unique<RgbModel>(32); }, ImagePixel(A::kRgb, 0xFF204060)},
    {"bitonal", [] { return std::make_unique<BitonalModel>(); }, ImagePixel(A::kBitonal, 1)},
};


// All remaining rows, back to back; takes the provider over.
Bytes allRows(RowProviderInterface* provider)
{
    std::unique_ptr<RowProviderInterface> owned(provider);
    Bytes bytes;
    if (!owned || !owned->isValid())
        return bytes;
    DataBuffer row(owned->bytesPerRow());
    const size_t rowBytes = size_t(owned->bytesPerRow());
    while (owned->rowsRemaining() > 0) {
        owned->getNextRow(row);
        bytes.insert(bytes.end(), row.data(), row.data() + rowBytes);
    }
    return bytes;
}

class ThreadedRows : public SessionTest {
protected:
    // In the model's smallest tiles, with the right and bottom tiles partly outside the
    // picture.
    std::unique_ptr<Image> imageOf(const DataModel& model)
    {
        A::TileSize code = A::kTile64;
        while (!model.isCompatibleTileSize(code))
            code = A::TileSize(code + 1);
        int tileWidth = 0;
        int tileHeight = 0;
        A::tileSize(code, tileWidth, tileHeight);
        const Size picture(tileWidth * 3 / 2 + 1, tileHeight + tileHeight / 3 + 1);
        const int bytes = A::bytesPerRow(picture.width, model.basicPixelType());
        return std::make_unique<Image>(new GeneratedRows(model, picture,
                                                         [bytes](int y, uint8_t* row) {
                                                             for (int x = 0; x < bytes; ++x)
                                                                 row[x] = noise(uint32_t(x), uint32_t(y));
                                                         }),
                                       code);
    }
    static RowProviderInterface* oriented(Image& image, int orientation)
    {
        ImageRep* rep = Image::rep(image);
        return rep->read(rep->size(), Offset(0, 0), orientation);
    }
};

TEST_F(ThreadedRows, ReadersOnThreadsOfTheirOwnReadWhatOneThreadReads)
{
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        const std::unique_ptr<DataModel> model = m.make();
        const std::unique_ptr<Image> image = imageOf(*model);
        std::vector<Bytes> expected;
        for (int o = 0; o < 8; ++o)
            expected.push_back(allRows(oriented(*image, o)));
        // Each orientation read ahead on a thread while this one takes the rows.
        for (int o = 0; o < 8; ++o) {
            RowStage reading(oriented(*image, o));
            EXPECT_EQ(allRows(reading.rows()), expected[size_t(o)]) << "orientation " << o;
        }
        // All orientations read at once, each by a thread of its own.
        std::vector<Bytes> together(8);
        std::vector<std::thread> readers;
        for (int o = 0; o < 8; ++o)
            readers.emplace_back([&, o] { together[size_t(o)] = allRows(oriented(*image, o)); });
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(together, expected);
    }
}

TEST_F(ThreadedRows, ResamplingBetweenAReaderAndAConsumerGivesTheSameBytes)
{
    for (const ModelCase& m : kModels) {
        const std::unique_ptr<DataModel> model = m.make();
        const std::unique_ptr<Image> image = imageOf(*model);
        // Bitonal tiles are large: a row order and a column order are enough for them.
        const bool bitonal = model->dataModelType() == A::kBitonalModel;
        for (int o = 0; o < 8; ++o) {
            if (bitonal && o != 0 && o != 5)
                continue;
            const Size size = Image::rep(*image)->size();
            const Size upright = o >= 4 ? Size(size.height, size.width) : size;
            // A shrink by 10 % and an enlargement, both to odd sizes.
            for (const Size target : {Size(upright.width * 9 / 10, upright.height * 9 / 10),
                                      Size(upright.width * 3 / 2 + 1, upright.height * 5 / 4 + 1)})
                for (int kernel = kNearestNeighbour; kernel <= kMitchellKernel; ++kernel) {
                    SCOPED_TRACE(::testing::Message() << m.name << " orientation " << o << " kernel " << kernel
                                                      << " to " << target.width << " x " << target.height);
                    const Bytes expected =
                        allRows(makeResampleFilter(oriented(*image, o), target, kernel, false, false));
                    ASSERT_FALSE(expected.empty());
                    RowStage reading(oriented(*image, o));
                    RowStage filtering(makeResampleFilter(reading.rows(), target, kernel, false, false));
                    ASSERT_EQ(allRows(filtering.rows()), expected);
                }
        }
    }
}

TEST_F(ThreadedRows, RotatingBetweenAReaderAndAConsumerGivesTheSameBytes)
{
    const double angle = 0.3;
    for (const ModelCase& m : kModels) {
        const std::unique_ptr<DataModel> model = m.make();
        const std::unique_ptr<Image> image = imageOf(*model);
        using Make = std::function<RowProviderInterface*(RowProviderInterface*)>;
        std::vector<std::pair<std::string, Make>> rotations = {
            {"shears", [&](RowProviderInterface* in) { return new Rotate(in, angle, m.fill, false); }},
            {"nearest", [&](RowProviderInterface* in) {
                 return new NearestNeighborRotate(in, Matrix2d::rotation(angle, Point2d()), m.fill);
             }}};
        for (int o = 0; o < 8; ++o)
            rotations.emplace_back("oriented " + std::to_string(o), [&, o](RowProviderInterface* in) {
                return new OrientedRotate(in, o, angle, m.fill, false);
            });
        for (const auto& [name, make] : rotations) {
            SCOPED_TRACE(std::string(m.name) + " " + name);
            const Bytes expected = allRows(make(oriented(*image, 0)));
            ASSERT_FALSE(expected.empty());
            RowStage reading(oriented(*image, 0));
            RowStage rotating(make(reading.rows()));
            ASSERT_EQ(allRows(rotating.rows()), expected);
        }
    }
}

}  // namespace
