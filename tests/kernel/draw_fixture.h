#pragma once
// Images to draw into and writers and pens that record what the kernel does.

#include <gtest/gtest.h>

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "kernel/draw/draw.h"
#include "kernel/draw/pen.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace drawtest {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

// A context's tile slots when it reads a whole image (a context holds no more slots than
// the image has tiles).
constexpr Pixa::ThreadingHint kEveryTile = 1 << 20;

// A blank image of one of the three models the kernel draws into.
struct TestImage {
    std::unique_ptr<Pixa::DataModel> model;
    std::unique_ptr<Pixa::Image> image;
    Pixa::ImagePixel ink;
    int width, height;

    TestImage(Pixa::DataModelAttributes::PixelType type, int w, int h, uint64_t clear = 0) : width(w), height(h)
    {
        if (type == Pixa::DataModelAttributes::kRgb) {
            model = std::make_unique<Pixa::RgbModel>();
            ink = Pixa::ImagePixel(type, 0x00204080);
        } else if (type == Pixa::DataModelAttributes::kGray) {
            model = std::make_unique<Pixa::RgbGrayModel>();
            ink = Pixa::ImagePixel(type, 200);
        } else {
            model = std::make_unique<Pixa::BitonalModel>();
            ink = Pixa::ImagePixel(type, 1);
        }
        image = std::make_unique<Pixa::Image>(Pixa::Size(w, h), model.get(), Pixa::ImagePixel(type, clear),
                                              Pixa::DataModelAttributes::kTileDefault);
    }

    // 1 where the pixel is not the background value, row by row. The context holds every
    // tile: one of a few slots copies each tile again for every row that crosses it.
    std::vector<uint8_t> inkedMask(uint64_t background = 0) const
    {
        std::unique_ptr<Pixa::ImageContext> c(image->createContext(Pixa::kReadOnlyAccess, kEveryTile));
        std::vector<uint8_t> out(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[size_t(y) * size_t(width) + size_t(x)] = c->getPixel(x, y).value != background;
        return out;
    }

    // The pixels that are not the background value.
    PixelSet inked(uint64_t background = 0) const
    {
        const std::vector<uint8_t> mask = inkedMask(background);
        PixelSet out;
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i])
                out.insert({int(i % size_t(width)), int(i / size_t(width))});
        return out;
    }

    size_t inkedCount(uint64_t background = 0) const
    {
        const std::vector<uint8_t> mask = inkedMask(background);
        return size_t(std::count(mask.begin(), mask.end(), 1));
    }

    uint64_t at(int x, int y) const
    {
        std::unique_ptr<Pixa::ImageContext> c(image->createContext(Pixa::kReadOnlyAccess, 4));
        return c->getPixel(x, y).value;
    }
};

// A writer over no image that records every write and reports the size it is given.
class RecordingWriter : public VexGmSetPixel {
public:
    explicit RecordingWriter(Pixa::Size size) : VexGmSetPixel(nullptr), mExtents(size) {}
    void set(const Pixa::Offset& p) const override
    {
        ++writes[{p.x, p.y}];
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < mExtents.width && p.y < mExtents.height)
            << p.x << "," << p.y;
    }
    Pixa::Size getHardExtents() const override { return mExtents; }
    PixelSet pixels() const
    {
        PixelSet out;
        for (const auto& w : writes)
            out.insert(w.first);
        return out;
    }
    int count() const
    {
        int n = 0;
        for (const auto& w : writes)
            n += w.second;
        return n;
    }
    mutable std::map<Pixel, int> writes;

private:
    Pixa::Size mExtents;
};

// A pen that records the positions the rasteriser hands it, run by run, in order.
class RecordingPen : public VexGmPen {
public:
    RecordingPen() : VexGmPen(mNoWriter) {}
    void reset() override { ++resets; }
    void draw(const Pixa::Offset& p, int n) override
    {
        for (int i = 0; i < std::max(n, 1); ++i)
            positions.push_back({p.x + i, p.y});
    }
    void ncDraw(const Pixa::Offset& p, int n) override { draw(p, n); }
    int penKind() const override { return 7; }
    void flush() const override { ++flushes; }
    PixelSet set() const { return PixelSet(positions.begin(), positions.end()); }

    std::vector<Pixel> positions;
    int resets = 0;
    mutable int flushes = 0;

private:
    VexGmSetPixel mNoWriter{nullptr};
};

}  // namespace drawtest
