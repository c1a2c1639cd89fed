/*
 * Checks the memory side of the kit: how a view turns pixel layout and row bytes into cursor
 * addresses, how a fill places samples, and how counted handles share and delete what they hold.
 * The view tests compare byte distances or whole contents of plain vectors. The handle tests count
 * destructor runs in one global counter, which each of them resets before it creates objects.
 */
#include "mrsid/kit/counted_pointers.h"
#include "mrsid/kit/process_callbacks.h"
#include "mrsid/kit/raster_view.h"
#include "mrsid/kit/sample_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Nimbrel;

namespace {

// Counts bytes whatever the sample type, and goes negative when the second address lies before the
// first, as it does for reverse ends.
std::ptrdiff_t bytesBetween(const void* from, const void* to)
{
    return static_cast<const uint8_t*>(to) - static_cast<const uint8_t*>(from);
}

std::atomic<int> g_deleted{0};

struct Counted : NB_DefaultCallbacks {
    ~Counted() override { ++g_deleted; }
};

}  // namespace

TEST(RasterView, CursorsStepByPixelsAndRows)
{
    std::vector<uint8_t> bytes(64);
    PixelProperties interleaved;
    const RasterView<uint8_t> view(bytes.data(), Dimensions(4, 2), 16, interleaved);
    EXPECT_EQ(view.getPixelStep(), 3);
    // A row is 4 pixels of 3 bytes: its end lies at 4 * 3 = 12, its last pixel at 9, and its
    // reverse end one pixel before the start, at -3.
    const auto row = view.rowsBegin();
    EXPECT_EQ(bytesBetween(row.begin().get(), row.end().get()), 12);
    EXPECT_EQ(bytesBetween(row.begin().get(), row.rbegin().get()), 9);
    EXPECT_EQ(bytesBetween(row.begin().get(), row.rend().get()), -3);

    const PixelProperties banded(1, ColorSpace(kRGB), kUint8);
    EXPECT_EQ(RasterView<uint8_t>(bytes.data(), Dimensions(4, 2), 16, banded).getPixelStep(), 1);

    std::vector<float> floats(64);
    const RasterView<float> view32(floats.data(), Dimensions(3, 5), 40,
                                   PixelProperties(0, ColorSpace(kRGB), kFloat32));
    // Three pixels of three floats fill 36 bytes, but rows step by the given 40. Five rows thus
    // end at 200, and the last one starts at 160.
    auto cursor = view32.rowsBegin();
    ++cursor;
    EXPECT_EQ(bytesBetween(floats.data(), cursor.get()), 40);
    EXPECT_EQ(bytesBetween(floats.data(), view32.rowsRBegin().get()), 160);
    EXPECT_EQ(bytesBetween(floats.data(), view32.rowsREnd().get()), -40);
    EXPECT_EQ(bytesBetween(floats.data(), view32.rowsEnd().get()), 200);
}

TEST(RasterView, FillWritesThroughTheBandMap)
{
    PixelProperties bgr;
    // The map reverses the order within a pixel: sample 10 lands in byte 2 and sample 30 in byte
    // 0.
    const int32_t map[] = {2, 1, 0};
    bgr.setBandMap(map);
    std::vector<uint8_t> bytes(2 * 8, 0xEE);  // two rows of two pixels, two padding bytes
    RasterView<uint8_t> view(bytes.data(), Dimensions(2, 2), 8, bgr);
    Pixel pixel(PixelProperties{});
    const uint8_t samples[] = {10, 20, 30};
    pixel.setSamples(samples);
    view.fill(pixel);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{30, 20, 10, 30, 20, 10, 0xEE, 0xEE,
                                           30, 20, 10, 30, 20, 10, 0xEE, 0xEE}));
    view.fill(Pixel());
    EXPECT_EQ(bytes[0], 30) << "a pixel without samples changes nothing";

    std::vector<uint16_t> wide(3, 0);
    RasterView<uint16_t> gray(wide.data(), Dimensions(3, 1), 6,
                              PixelProperties(0, ColorSpace(kGrayscale), kUint16));
    Pixel level(PixelProperties(0, ColorSpace(kGrayscale), kUint16));
    const uint16_t value = 4095;
    level.setSamples(&value);
    gray.fill(level);
    EXPECT_EQ(wide, (std::vector<uint16_t>{4095, 4095, 4095}));
}

TEST(SampleBuffer, SharesItsArrayAndAddressesSamples)
{
    SampleBuffer empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getData(), nullptr);

    SharedArrayHolder holder;
    uint8_t* data = holder.allocate(100);
    const SampleBuffer buffer(holder, 4, 3, 20, PixelProperties(0, ColorSpace(kRGB), kUint16));
    EXPECT_EQ(holder.useCount(), 2);
    EXPECT_FALSE(buffer.isEmpty());
    // Row 1 starts at byte 20, and pixel 2 lies 2 * 3 samples * 2 bytes = 12 further on, at byte
    // 32.
    EXPECT_EQ(buffer.getSampleAddress(2, 1), data + 20 + 2 * 3 * 2);
    SampleBuffer copy = buffer;
    EXPECT_EQ(copy.getData(), data);
    EXPECT_EQ(holder.useCount(), 3);
    copy = SampleBuffer();
    EXPECT_EQ(holder.useCount(), 2);
}

TEST(RefPtr, CountsSharedOwnersAndDeletesOnce)
{
    g_deleted = 0;
    RefPtr<NB_ProcessCallbacks> empty;
    EXPECT_EQ(empty.useCount(), 0);
    EXPECT_THROW(empty->isInterrupted(), NullPointerException);

    RefPtr<NB_ProcessCallbacks> first = new Counted;
    RefPtr<NB_ProcessCallbacks> second = first;
    EXPECT_EQ(first.useCount(), 2);
    second = first;
    EXPECT_EQ(first.useCount(), 2) << "assigning a copy of itself changes nothing";
    // The reference makes the next line a true self-assignment. The one after it assigns the raw
    // pointer the handle already holds; if that started a second count, the object would be
    // deleted twice.
    RefPtr<NB_ProcessCallbacks>& alias = first;
    first = alias;
    first = first.get();
    EXPECT_EQ(first.useCount(), 2);
    EXPECT_FALSE(second->isInterrupted());
    first.release();
    EXPECT_EQ(first.useCount(), 0);
    EXPECT_EQ(g_deleted.load(), 0);
    second = new Counted;
    EXPECT_EQ(g_deleted.load(), 1);
    second.release();
    EXPECT_EQ(g_deleted.load(), 2);
}

TEST(RefPtr, HandlesOnEightThreadsDeleteEachObjectExactlyOnce)
{
    g_deleted = 0;
    constexpr int kObjects = 200;
    std::vector<RefPtr<NB_ProcessCallbacks>> shared(kObjects);
    for (auto& handle : shared)
        handle = new Counted;
    SharedArray bytes;
    bytes = new uint8_t[16];
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared, &bytes, t] {
            std::vector<RefPtr<NB_ProcessCallbacks>> mine;
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < kObjects; ++i) {
                    // The shift by t starts each thread at a different handle, while all of them
                    // still copy every object in every round.
                    mine.push_back(shared[std::size_t((i + t) % kObjects)]);
                    RefPtr<NB_ProcessCallbacks> other;
                    other = mine.back();
                    SharedArray view = bytes;
                }
                mine.clear();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(g_deleted.load(), 0);
    for (const auto& handle : shared)
        EXPECT_EQ(handle.useCount(), 1);
    EXPECT_EQ(bytes.useCount(), 1);

    // Now the last owners are the threads: whichever releases last deletes.
    threads.clear();
    // Each object now has nine handles, and eight once shared is cleared. Every thread empties a
    // vector of its own, so the threads meet only in the objects and their counts.
    std::vector<std::vector<RefPtr<NB_ProcessCallbacks>>> copies(8, shared);
    shared.clear();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&copies, t] { copies[std::size_t(t)].clear(); });
    for (auto& thread : threads)
        thread.join();
    // A lost decrement would leave this below 200, and a double delete would push it above.
    EXPECT_EQ(g_deleted.load(), kObjects);
}
