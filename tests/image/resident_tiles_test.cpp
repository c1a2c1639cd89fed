// Tiles kept resident in memory change no byte that reads deliver: an image changed tile
// by tile through a context, with memory for only a few tiles, reads the same in every
// orientation and through every resampling kernel as with no tiles resident, on one
// thread and on several at once.
#include "image_fixture.h"

#include "imaging/core/image/image_context.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/filters/transform/make_resample_filter.h"

#include <array>
#include <memory>
#include <thread>

using namespace ImageTest;

namespace {

constexpr int kKernels = 7;  // nearest neighbour to Mitchell
constexpr int kOrientations = 8;

// Every orientation, upright and through every kernel, of the whole image.
using Reads = std::array<std::array<Picture, kKernels + 1>, kOrientations>;

Reads readEverything(Pixa::TiledImage& image)
{
    Reads reads;
    for (int orientation = 0; orientation < kOrientations; ++orientation) {
        reads[size_t(orientation)][0] = readImage(image, orientation);
        for (int kernel = 0; kernel < kKernels; ++kernel) {
            Pixa::RowProviderInterface* rows = image.read(image.size(), Pixa::Offset(0, 0), orientation);
            const Pixa::Size size = rows->size();
            std::unique_ptr<Pixa::RowProviderInterface> resampled(Pixa::makeResampleFilter(
                rows, Pixa::Size(size.width * 3 / 4, size.height * 4 / 3), kernel, false, false));
            reads[size_t(orientation)][size_t(kernel + 1)] = readAll(*resampled, 32);
        }
    }
    return reads;
}

Pixa::WindowsTempPagingSystem& temporaryPaging(Pixa::PIXASession& session)
{
    return dynamic_cast<Pixa::WindowsTempPagingSystem&>(*session.pagingSystem());
}

class ResidentTiles : public SessionTest {};

}  // namespace

TEST_F(ResidentTiles, ReadsAreTheSameWithAndWithoutResidentTilesAndOnSeveralThreads)
{
    // Room for six of the image's 20 tiles of 16 KB: tiles come and go while it is changed.
    temporaryPaging(*session).setResidentLimit(6 * 16384);
    Pixa::RgbModel model;
    Pixa::Image image(Pixa::Size(300, 220), &model, Pixa::ImagePixel(DataModelAttributes::kRgb, 0x10203040),
                      DataModelAttributes::kTile64);
    Pixa::TiledImage& tiled = tiledOf(image);
    Picture expected = writePattern(tiled, 0x10203040, nullptr);
    {
        // A diagonal of crosses visits the tiles one after another and comes back to them.
        std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::kReadWriteAccess, 4));
        for (int i = 0; i < 400; ++i) {
            const int x = (i * 37) % 300;
            const int y = (i * 53) % 220;
            const uint32_t value = 0xff000000u | uint32_t(i) * 2654435761u >> 8;
            context->put32(x, y, value);
            expected.at(x, y) = value;
            if (i % 7 == 0)
                context->flush();
        }
    }
    const Reads resident = readEverything(tiled);
    for (int orientation = 0; orientation < kOrientations; ++orientation)
        ASSERT_EQ(resident[size_t(orientation)][0], orientedRegion(expected, 0, 0, 300, 220, orientation))
            << "orientation " << orientation;

    std::array<Reads, 4> threaded;
    {
        std::vector<std::thread> threads;
        for (Reads& reads : threaded)
            threads.emplace_back([&] { reads = readEverything(tiled); });
        for (std::thread& thread : threads)
            thread.join();
    }
    for (const Reads& reads : threaded)
        EXPECT_TRUE(reads == resident);

    temporaryPaging(*session).setResidentLimit(0);
    EXPECT_TRUE(readEverything(tiled) == resident);
}
