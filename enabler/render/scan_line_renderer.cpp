#include "enabler/render/scan_line_renderer.h"

#include "enabler/bridge/image_rows.h"

#include "enabler/render/color_adjustment.h"
#include "enabler/render/display_conversion.h"
#include "enabler/render/frame_coverage_p.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/painter/image_transform.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/library/color_quantize.h"
#include "imaging/filters/library/error_diffusion.h"
#include "imaging/filters/library/gray_palette_conversion.h"
#include "imaging/filters/library/look_up_tables.h"
#include "imaging/filters/library/nearest_color_providers.h"
#include "imaging/filters/library/polygonal_clip.h"
#include "imaging/filters/library/span_filter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using DMA = Pixa::DataModelAttributes;
using Rows = std::unique_ptr<Pixa::RowProviderInterface>;

// Host matrices carry rounding noise: a y axis this close to the x axis's perpendicular
// is taken as the perpendicular, so that the painter can scale and rotate the image
// instead of painting it pixel by pixel.
constexpr double kSquaringTolerance = 0.001221111;

// Resampling kernels of the painter.
constexpr int kNearest = 0;
constexpr int kBell = 3;
constexpr int kMitchell = 6;

// A reduced bitonal image shows its ink coverage on a ramp of this many colours; levels
// below the lowest step show the background.
constexpr int kRampColors = 8;
constexpr unsigned char kRampLow = 25;

int modelType(Pixa::RowProviderInterface& rows)
{
    const Pixa::DataModel* model = rows.dataModel();
    return model ? model->dataModelType() : -1;
}

// The image's outer pixel edges mapped: pixel centres sit at whole numbers, so the
// image covers -0.5 to w - 0.5.
struct Frame {
    Pixa::Point2d origin;
    Pixa::Vector2d xAxis;
    Pixa::Vector2d yAxis;
};

Frame frameOf(const Pixa::Size& size, const Pixa::Matrix2d& m)
{
    Frame f;
    f.origin = Pixa::Point2d(-0.5, -0.5);
    f.origin.transformBy(m);
    f.xAxis = Pixa::Vector2d(m.m[0][0] * size.width, m.m[1][0] * size.width);
    f.yAxis = Pixa::Vector2d(m.m[0][1] * size.height, m.m[1][1] * size.height);

    const double yLength = std::hypot(f.yAxis.x, f.yAxis.y);
    const double xLength = std::hypot(f.xAxis.x, f.xAxis.y);
    if (!(xLength > 0) || !(yLength > 0) || !std::isfinite(xLength) || !std::isfinite(yLength))
        return f;
    const Pixa::Vector2d v(-f.xAxis.y / xLength * yLength, f.xAxis.x / xLength * yLength);
    const double dot = v.x * f.yAxis.x + v.y * f.yAxis.y;
    const double cross = v.x * f.yAxis.y - v.y * f.yAxis.x;
    const double angle = std::atan2(std::fabs(cross), dot);
    if (angle < kSquaringTolerance)
        f.yAxis = v;
    else if (angle > M_PI - kSquaringTolerance)
        f.yAxis = Pixa::Vector2d(-v.x, -v.y);
    return f;
}

// Whether the frame's parallelogram reaches into the output's pixels at all.
bool showsAnything(const Frame& f, const Pixa::Size& output)
{
    const Pixa::Point2d corners[] = {f.origin, f.origin + f.xAxis, f.origin + f.xAxis + f.yAxis, f.origin + f.yAxis};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Pixa::Point2d& c : corners) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
    }
    return maxX > -0.5 && maxY > -0.5 && minX < output.width - 0.5 && minY < output.height - 0.5;
}

bool hasNonOpaqueEntry(const Pixa::DataModel& model)
{
    if (model.dataModelType() == DMA::kPaletteModel) {
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(&model);
        if (!palette)
            return true;
        const int n = std::clamp(palette->numEntries(), 0, Pixa::RgbPaletteModel::kMaxEntries);
        for (int i = 0; i < n; ++i)
            if (!palette->isOpaque(uint8_t(i)))
                return true;
        return false;
    }
    if (model.dataModelType() == DMA::kGrayModel) {
        const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(&model);
        if (!gray)
            return true;
        for (int g = 0; g < 256; ++g)
            if (!gray->isOpaque(uint8_t(g)))
                return true;
        return false;
    }
    return true;
}

// The painter's fill in the source's terms where they have a colour of their own: a
// level for gray images, the colour itself for the others (their rows are turned and
// scaled as colours).
Pixa::ImagePixel edgeFill(const Pixa::DataModel& model, Pixa::RgbColor colour, bool transparent)
{
    colour.alpha = transparent ? 0 : 255;
    if (model.dataModelType() == DMA::kGrayModel && !transparent) {
        const int level = (colour.red * 77 + colour.green * 151 + colour.blue * 28) >> 8;
        return Pixa::ImagePixel(DMA::kGray, std::uint64_t(level));
    }
    return Pixa::ImagePixel(DMA::kRgb, colour.word());
}

// Rows under a generic model that knows a colour model are brought to the first standard
// one it converts to; they stay as they are otherwise.
void toColorModel(Rows& p)
{
    p.reset(enabler::OwnedImageRows::inStandardModel(p.release()));
}

}  // namespace

ScanLineRenderer::ScanLineRenderer() = default;

ScanLineRenderer::~ScanLineRenderer()
{
    for (int i = 0; i < m_clipCount; ++i)
        delete m_clips[i];
    delete m_palette;
}

void ScanLineRenderer::setAdjustments(const double& brightness, const double& contrast, const double& fade)
{
    m_brightness = brightness;
    m_contrast = contrast;
    m_fade = fade;
}

void ScanLineRenderer::setTransparent(bool on)
{
    m_transparent = on;
}

bool ScanLineRenderer::isTransparent() const
{
    return m_transparent;
}

void ScanLineRenderer::setFiltered(bool on)
{
    m_filtered = on;
}

void ScanLineRenderer::setColors(Pixa::RgbColor foreground, Pixa::RgbColor background, Pixa::RgbColor transparent)
{
    m_foreground = foreground;
    m_background = background;
    m_transparentColor = transparent;
    m_colorsSet = true;
}

void ScanLineRenderer::setOrganization(DrGiImageOrg organization)
{
    m_organization = organization;
}

void ScanLineRenderer::addClipPolygon(int count, const double* vertices)
{
    if (m_clipCount >= kMaxClipPolygons)
        return;
    std::vector<Pixa::Point2d> points;
    if (vertices && count > 0) {
        points.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            points.emplace_back(vertices[2 * i], vertices[2 * i + 1]);
    }
    m_clips[m_clipCount] = new PixaFilters::PolygonalClip(int(points.size()), points.data(), 0);
    ++m_clipCount;
}

void ScanLineRenderer::setPalette(int count, const Pixa::RgbColor* entries, int foregroundIndex, int backgroundIndex,
                                  int transparentIndex)
{
    delete m_palette;
    m_palette = nullptr;
    m_palette = new Pixa::RgbPaletteModel(count, entries);
    m_paletteCount = count;
    m_foregroundIndex = foregroundIndex;
    m_backgroundIndex = backgroundIndex;
    m_transparentIndex = transparentIndex;
}

int ScanLineRenderer::transparentIndex() const
{
    return m_transparentIndex;
}

Pixa::RgbColor ScanLineRenderer::transparentColor() const
{
    return m_transparentColor;
}

void ScanLineRenderer::generatePalette(Pixa::Image* image, int maximum, Pixa::RgbColor* colors, int& count)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep || !colors)
        return;
    const Pixa::DataModel* model = rep->dataModel();
    switch (model ? model->dataModelType() : -1) {
    case DMA::kBitonalModel:
        colors[0] = Pixa::RgbColor(255, 255, 255, 255);
        colors[1] = Pixa::RgbColor(0, 0, 0, 255);
        count = 2;
        break;
    case DMA::kGrayModel: {
        const int n = std::max(maximum, 1);
        const int step = 256 / n;
        for (int i = 0; i < n; ++i) {
            const auto g = static_cast<uint8_t>(i * step);
            colors[i] = Pixa::RgbColor(g, g, g, 255);
        }
        count = n;
        break;
    }
    case DMA::kPaletteModel: {
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
        if (!palette)
            break;
        const int n = std::max(std::min(palette->numEntries(), maximum), 0);
        palette->getEntries(0, n, colors);
        count = n;
        break;
    }
    case DMA::kRgbModel: {
        const Pixa::Size size = rep->size();
        PixaFilters::OctreeQuantize octree(rep->read(size, Pixa::Offset(0, 0)), maximum);
        Pixa::RgbColor found[256];
        // The octree takes a maximum below 3 as 256: the caller's array holds no more
        // than the larger of its maximum and 2.
        const int n = std::min(octree.getColors(found), std::max(maximum, 2));
        std::copy(found, found + n, colors);
        count = n;
        break;
    }
    default: break;
    }
}

Pixa::RowProviderInterface* ScanLineRenderer::makePipeline(Pixa::Image* image, Pixa::Size outputSize,
                                                           const Pixa::Matrix2d& imageToOutput)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep)
        return nullptr;
    // A singular matrix folds the image onto a line or a point: nothing to show.
    const double determinant =
        imageToOutput.m[0][0] * imageToOutput.m[1][1] - imageToOutput.m[0][1] * imageToOutput.m[1][0];
    if (determinant == 0 || !std::isfinite(determinant))
        return nullptr;
    const Pixa::Size size = rep->size();
    const Pixa::DataModel& sourceModel = *rep->dataModel();
    const bool bitonal = sourceModel.dataModelType() == DMA::kBitonalModel;

    const Frame frame = frameOf(size, imageToOutput);
    Pixa::ImageTransform painter(image, outputSize);
    painter.setAxes(frame.origin, frame.xAxis, frame.yAxis);
    // A turned image lands within half a pixel of where its frame puts it, as the plain
    // sampling puts it.
    painter.setRoundedPlacement(true);

    if (!bitonal) {
        if (m_transparent)
            m_transparent = hasNonOpaqueEntry(sourceModel);
        painter.setTransparent(m_transparent);
        painter.setOpaque(!m_transparent);
        // Pixels at the turned or scaled image's edges blend with what lies around it.
        painter.setFillColor(edgeFill(sourceModel, m_background, m_transparent));
    }

    int kernel = kNearest;
    if (m_filtered) {
        if (frame.xAxis.length() < size.width)
            kernel = kBell;
        else
            kernel = bitonal ? kNearest : kMitchell;
    }

    // Plain sampling takes for each output pixel the source pixel under its centre, on every
    // path: turned, flipped or scaled alike. The pixel-by-pixel painter rounds to pixel
    // centres, so it gets the frame of the source's pixel centres.
    if (!m_filtered && !showsAnything(frame, outputSize))
        return nullptr;
    const Pixa::Point2d centreOrigin =
        frame.origin + (frame.xAxis * (0.5 / size.width) + frame.yAxis * (0.5 / size.height));
    Pixa::PixaExceptionPtr failure;
    Rows p(m_filtered ? painter.draw(kernel, true, false)
                      : Pixa::ImageTransform::drawPixelwise(image, outputSize, centreOrigin, frame.xAxis, frame.yAxis,
                                                            failure));
    // What the plain sampling met (a tile of the file that cannot be read) goes up as what
    // the painter's draw lets through, for the caller to tell why the image has no rows.
    if (failure)
        throw failure.release();
    if (!p)
        return nullptr;
    toColorModel(p);
    // An image drawn without transparency shows every pixel in its own colour: its alpha,
    // or that of its palette entries or gray levels, is dropped, as rows without alpha
    // drop it.
    if (!bitonal && !m_transparent)
        p.reset(InternalFilters::opaqueRows(p.release()));

    if (bitonal) {
        m_transparentColor = m_background;
        m_transparentColor.alpha = 0;
        const Pixa::RgbColor zeroColor = m_transparent ? m_transparentColor : m_background;
        if (modelType(*p) == DMA::kGrayModel) {
            // Smoothed into levels: ink reads as dark, so the ramp runs over the inverse
            // level, the ink coverage, and paper lands on index 0.
            unsigned char coverage[256];
            for (int g = 0; g < 256; ++g)
                coverage[g] = static_cast<unsigned char>(255 - g);
            p.reset(new PixaFilters::LUT8(p.release(), coverage, 256));

            auto channel = [](uint8_t b, uint8_t f) {
                return static_cast<uint8_t>(std::trunc(b + (f - b) * (1.0 / 24) * 8));
            };
            const Pixa::RgbColor middle(channel(m_background.red, m_foreground.red),
                                        channel(m_background.green, m_foreground.green),
                                        channel(m_background.blue, m_foreground.blue), 255);
            auto* ramp = new PixaFilters::ConvertGrayToPaletted(p.release(), kRampLow, 255, middle, m_foreground,
                                                                kRampColors);
            p.reset(ramp);
            ramp->setKeyIndex(0, 1);
            Pixa::RgbColor entries[kRampColors];
            const auto* rampModel = dynamic_cast<const Pixa::RgbPaletteModel*>(p->dataModel());
            if (rampModel)
                rampModel->getEntries(0, kRampColors, entries);
            entries[0] = zeroColor;
            Pixa::RgbPaletteModel colored(kRampColors, entries);
            if (m_transparent)
                colored.setTransparent(0);
            p.reset(new InternalFilters::SetPalette(p.release(), colored));
        } else if (m_organization == kDrGiPalette) {
            const Pixa::RgbPaletteModel fallback(2);
            const Pixa::RgbPaletteModel& host = m_palette ? *m_palette : fallback;
            p.reset(new PixaFilters::PromoteDataModel(p.release(), &host));
            const unsigned char table[2] = {
                static_cast<unsigned char>(m_transparent ? m_transparentIndex : m_backgroundIndex),
                static_cast<unsigned char>(m_foregroundIndex)};
            // The indexes are the host palette's from here on.
            p.reset(new PixaFilters::LUT8(p.release(), host, table, 2));
        } else if (m_organization != kDrGiBitonal) {
            const Pixa::RgbColor two[2] = {zeroColor, m_foreground};
            const Pixa::RgbPaletteModel colors(2, two);
            p.reset(new PixaFilters::PromoteDataModel(p.release(), &colors));
            // The promotion keeps bit values as indexes under a palette of its own.
            p.reset(new InternalFilters::SetPalette(p.release(), colors));
        }
    } else {
        Pixa::RowProviderInterface* adjusted = p.get();
        if (appendColorAdjustment(m_brightness, m_contrast, m_fade, m_background, adjusted)) {
            (void)p.release();
            p.reset(adjusted);
        }
    }

    // The rows say which pixels the image covers, so that what the placement left around
    // it shows the host's background or nothing; clip polygons cut that further.
    auto* spans = new PixaFilters::SpanFilter(p.release());
    p.reset(spans);
    spans->attachSpanProvider(enabler::FrameCoverage(frame.origin, frame.xAxis, frame.yAxis, outputSize), 0, 0, 1);
    for (int i = 0; i < m_clipCount; ++i)
        spans->attachSpanProvider(*m_clips[i], 0, 0, 1);
    return p.release();
}

Pixa::RowProviderInterface* ScanLineRenderer::makeRgbaRows(Pixa::Image* image, Pixa::Size outputSize,
                                                           const Pixa::Matrix2d& imageToOutput)
{
    Pixa::RowProviderInterface* p = makePipeline(image, outputSize, imageToOutput);
    if (!p)
        return nullptr;
    if (modelType(*p) == DMA::kRgbModel)
        return m_organization == kDrGiRGBA ? p : new ConvertRgbaOrgA(p, m_organization);
    return new ConvertPaletteOrgA(p, m_organization);
}

void ScanLineRenderer::takeColorsFromPalette()
{
    if (m_colorsSet || !m_palette)
        return;
    std::vector<Pixa::RgbColor> entries(size_t(std::max(m_paletteCount, 0)));
    m_palette->getEntries(0, m_paletteCount, entries.data());
    auto entry = [&](int index, Pixa::RgbColor& into) {
        if (index >= 0 && index < m_paletteCount)
            into = entries[size_t(index)];
    };
    entry(m_foregroundIndex, m_foreground);
    entry(m_backgroundIndex, m_background);
    entry(m_transparentIndex, m_transparentColor);
}

Pixa::RowProviderInterface* ScanLineRenderer::makePaletteRows(Pixa::Image* image, Pixa::Size outputSize,
                                                              const Pixa::Matrix2d& imageToOutput)
{
    if (!m_palette)
        return nullptr;
    std::vector<Pixa::RgbColor> entries(size_t(std::max(m_paletteCount, 0)));
    m_palette->getEntries(0, m_paletteCount, entries.data());
    takeColorsFromPalette();

    Rows p(makePipeline(image, outputSize, imageToOutput));
    if (!p)
        return nullptr;
    const int count = int(entries.size());
    const PixaFilters::NearestNeighborColormap nearest(entries.data(), count);

    if (modelType(*p) == DMA::kPaletteModel && count > 0) {
        if (const auto* own = dynamic_cast<const Pixa::RgbPaletteModel*>(p->dataModel())) {
            const int n = std::clamp(own->numEntries(), 0, Pixa::RgbPaletteModel::kMaxEntries);
            Pixa::RgbColor ownEntries[Pixa::RgbPaletteModel::kMaxEntries];
            own->getEntries(0, n, ownEntries);
            unsigned char table[256];
            for (int i = 0; i < 256; ++i)
                table[i] = static_cast<unsigned char>(i);
            bool exact = true;
            for (int j = 0; j < n && exact; ++j) {
                const int k = nearest.nearestIndex(ownEntries[j]);
                exact = k < count && entries[size_t(k)] == ownEntries[j];
                table[j] = static_cast<unsigned char>(k);
            }
            if (exact)
                return new PixaFilters::LUT8(p.release(), *m_palette, table, 256);
        }
    }
    auto* diffuse = new PixaFilters::DiffuseRgbToPalette(p.release(), entries.data(), count, nullptr);
    if (m_transparent)
        diffuse->setKeyIndex(m_transparentIndex, nearest.indexNearestTo(static_cast<unsigned char>(m_transparentIndex)));
    return diffuse;
}

Pixa::RowProviderInterface* ScanLineRenderer::makeBitonalRows(Pixa::Image* image, Pixa::Size outputSize,
                                                              const Pixa::Matrix2d& imageToOutput)
{
    takeColorsFromPalette();
    Pixa::RowProviderInterface* p = makePipeline(image, outputSize, imageToOutput);
    if (!p)
        return nullptr;
    if (modelType(*p) == DMA::kBitonalModel)
        return p;
    return new PixaFilters::DiffuseGrayToBitonal(p);
}
