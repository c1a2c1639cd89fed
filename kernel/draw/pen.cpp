#include "kernel/draw/pen.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "kernel/draw/tile_runs_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace {

constexpr auto kBitonal = Pixa::DataModelAttributes::kBitonal;
constexpr auto kGray = Pixa::DataModelAttributes::kGray;
constexpr auto kRgb = Pixa::DataModelAttributes::kRgb;

bool isDrawable(Pixa::Image* image)
{
    if (!image)
        return false;
    const Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    return rep && rep->isValid();
}

}  // namespace

VexGmSetPixel::VexGmSetPixel(Pixa::Image* image)
{
    if (!isDrawable(image))
        return;
    mSize = Pixa::Image::rep(*image)->size();
    mContext = image->createContext(Pixa::kReadWriteAccess, 4);
    mRuns = VexGm::TileRuns::forImage(*image);
}

VexGmSetPixel::VexGmSetPixel(Pixa::Image* image, const Pixa::ImagePixel& colour) : VexGmSetPixel(image)
{
    if (!mContext)
        return;
    mColour = colour;
    if (mColour.type == kBitonal)
        mColour.value = 1;
}

VexGmSetPixel::~VexGmSetPixel()
{
    // A destructor cannot pass the failure of a last write on, as the context's own
    // write-back of its cached tile cannot either.
    Pixa::catchPixa([this] { writeRuns(); });
    delete mContext;
}

void VexGmSetPixel::set(const Pixa::Offset& p) const
{
    if (mContext)
        mContext->putPixel(p.x, p.y, mColour);
}

void VexGmSetPixel::setRun(int32_t y, int32_t x0, int32_t x1) const
{
    if (typeid(*this) == typeid(VexGmSetPixel)) {
        if (!mContext || x0 > x1)
            return;
        if (!mRuns)
            mContext->setRow(y, x0, x1 - x0 + 1, mColour);
        else if (mRuns->add(y, x0, x1))
            writeRuns();
        return;
    }
    for (int32_t x = x0; x <= x1; ++x)
        set(Pixa::Offset(x, y));
}

bool VexGmSetPixel::setLine(const VexGm::LineSteps& line) const
{
    if (typeid(*this) != typeid(VexGmSetPixel) || !mContext || !mRuns)
        return false;
    // Runs kept before are of the same colour: the order of the writes does not matter.
    mRuns->drawLine(line, *mContext, mColour);
    return true;
}

void VexGmSetPixel::writeRuns() const
{
    if (mRuns && !mRuns->empty())
        mRuns->write(*mContext, mColour);
}

VexErrorCode VexGmSetPixel::setColor(const Pixa::ImagePixel& c)
{
    // Runs kept so far are in the colour they were drawn with.
    writeRuns();
    if (c.type == mColour.type) {
        mColour = c;
    } else if (mColour.type == kBitonal) {
        mColour.value = 1;
    } else if (c.type == kRgb && mColour.type == kGray) {
        const Pixa::RgbColor rgb = Pixa::RgbColor::fromWord(uint32_t(c.value));
        mColour.value = uint64_t(std::trunc(0.299 * rgb.red + 0.587 * rgb.green + 0.114 * rgb.blue + 0.5));
    }
    // A bitonal writer draws ink whatever it is given.
    if (mColour.type == kBitonal)
        mColour.value = 1;
    return eOk;
}

Pixa::Size VexGmSetPixel::getHardExtents() const
{
    return mSize;
}

void VexGmSetPixel::flush() const
{
    writeRuns();
    if (mContext)
        mContext->flush();
}

VexGmPen::~VexGmPen() = default;

void VexGmPen::flush() const
{
    if (mWriter)
        mWriter->flush();
}

VexGmThinPen::VexGmThinPen(VexGmSetPixel& writer)
    : VexGmPen(writer), mWidth(writer.getHardExtents().width), mHeight(writer.getHardExtents().height)
{
}

void VexGmThinPen::reset()
{
    mLastX = -1;
    mLastY = -1;
}

void VexGmThinPen::draw(const Pixa::Offset& p, int n)
{
    if (p.y < 0 || p.y >= mHeight)
        return;
    // Positions are counted in 64 bits: a run may end beyond the largest int32.
    const int64_t first = std::max<int64_t>(p.x, 0);
    const int64_t last = std::min<int64_t>(int64_t(p.x) + std::max(n, 1) - 1, int64_t(mWidth) - 1);
    if (first <= last) {
        mWriter->setRun(p.y, int32_t(first), int32_t(last));
        mLastX = int32_t(last);
        mLastY = p.y;
    }
}

bool VexGmThinPen::drawLine(const VexGm::LineSteps& line)
{
    reset();
    return mWriter->setLine(line);
}

void VexGmThinPen::ncDraw(const Pixa::Offset& p, int n)
{
    for (int i = 0; i < std::max(n, 1); ++i)
        mWriter->set(Pixa::Offset(p.x + i, p.y));
    mLastX = p.x + std::max(n, 1) - 1;
    mLastY = p.y;
}

VexGmRectangularPen::VexGmRectangularPen(VexGmSetPixel& writer, const Pixa::Size& size)
    : VexGmPen(writer), mWidth(writer.getHardExtents().width), mHeight(writer.getHardExtents().height)
{
    setWidths(size);
}

VexErrorCode VexGmRectangularPen::setWidths(const Pixa::Size& size)
{
    mPenWidth = size.width;
    mPenHeight = size.height;
    mHalfX = size.width / 2;
    mHalfY = size.height / 2;
    reset();
    return eOk;
}

void VexGmRectangularPen::reset()
{
    mLastX = -1 - mPenWidth;
    mLastY = -1 - mPenHeight;
}

void VexGmRectangularPen::row(int32_t y, int32_t x0, int32_t x1) const
{
    mWriter->setRun(y, x0, x1);
}

void VexGmRectangularPen::column(int32_t x, int32_t y0, int32_t y1) const
{
    // As runs of one: a writer that replaces set() sees each pixel there, a plain one
    // keeps them with the rows instead of copying tiles through its context.
    for (int32_t y = y0; y <= y1; ++y)
        mWriter->setRun(y, x, x);
}

void VexGmRectangularPen::stamp(int32_t x, int32_t y, const Stamp& s)
{
    const int64_t dx = int64_t(x) - mLastX;
    const int64_t dy = int64_t(y) - mLastY;
    const bool moved = mLastX >= 0 && mLastY >= 0 && dx > -2 && dx < 2 && dy > -2 && dy < 2 && (dx || dy);
    mLastX = x;
    mLastY = y;
    if (!moved) {
        for (int32_t r = s.y0; r <= s.y1; ++r)
            row(r, s.x0, s.x1);
        return;
    }
    // Only the column and the row a one-pixel move exposes are new; the corner they share
    // is written once, with the column.
    int32_t rowX0 = s.x0;
    int32_t rowX1 = s.x1;
    if (dx > 0 && !(s.clipped & 4)) {
        column(s.x1, s.y0, s.y1);
        --rowX1;
    } else if (dx < 0 && !(s.clipped & 1)) {
        column(s.x0, s.y0, s.y1);
        ++rowX0;
    }
    if (dy > 0 && !(s.clipped & 8))
        row(s.y1, rowX0, rowX1);
    else if (dy < 0 && !(s.clipped & 2))
        row(s.y0, rowX0, rowX1);
}

void VexGmRectangularPen::draw(const Pixa::Offset& p, int n)
{
    const int64_t y0 = int64_t(p.y) - mHalfY;
    const int64_t y1 = y0 + mPenHeight - 1;
    if (y0 >= mHeight || y1 < 0)
        return;
    // A position whose stamp lies wholly left or right of the image sets nothing and leaves
    // the last position alone; the run goes on with the next one.
    const int64_t first = std::max<int64_t>(p.x, int64_t(mHalfX) - mPenWidth + 1);
    const int64_t last = std::min<int64_t>(int64_t(p.x) + std::max(n, 1) - 1, int64_t(mWidth) - 1 + mHalfX);
    Stamp s{0, int32_t(std::max<int64_t>(y0, 0)), 0, int32_t(std::min<int64_t>(y1, mHeight - 1)), 0};
    const unsigned rowFlags = (y0 < 0 ? 2u : 0u) | (y1 >= mHeight ? 8u : 0u);
    for (int64_t x = first; x <= last; ++x) {
        const int64_t x0 = x - mHalfX;
        const int64_t x1 = x0 + mPenWidth - 1;
        s.x0 = int32_t(std::max<int64_t>(x0, 0));
        s.x1 = int32_t(std::min<int64_t>(x1, mWidth - 1));
        s.clipped = rowFlags | (x0 < 0 ? 1u : 0u) | (x1 >= mWidth ? 4u : 0u);
        stamp(int32_t(x), p.y, s);
    }
}

void VexGmRectangularPen::ncDraw(const Pixa::Offset& p, int n)
{
    for (int i = 0; i < std::max(n, 1); ++i) {
        const int32_t x = p.x + i;
        const int32_t x0 = x - mHalfX;
        const int32_t y0 = p.y - mHalfY;
        stamp(x, p.y, Stamp{x0, y0, x0 + mPenWidth - 1, y0 + mPenHeight - 1, 0});
    }
}
