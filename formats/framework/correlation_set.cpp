/*
 * Builds the set of side-file correlations for an image and runs it through reading, offering and
 * writing. openCorrelations makes the set, readSideFiles fills it once the image's geometry is
 * known, and only then do the valid correlations get appended or cloned for a frame.
 * writeSideFiles is the counterpart for output. The walks share forEach, which picks the
 * properties of one type.
 */
#include "formats/framework/correlation_set.h"

#include "formats/framework/resource_correlation.h"
#include "formats/framework/side_file_correlation.h"
#include "formats/framework/tab_correlation.h"
#include "formats/framework/world_correlation.h"

CorrelationPropertySetIterator::CorrelationPropertySetIterator(bool writeMode,
                                                               const Pixa::ImageFormatCodec* codec,
                                                               const Pixa::FileSpecifier& file,
                                                               Pixa::FindFileInterface* finder)
{
    // The order of appending is the order of every later walk, and so decides which correlation
    // firstValidCorrelation prefers.
    if (writeMode) {
        append(FormatCodecWorldCorrelation(file));
        append(FormatCodecResourceCorrelation(file));
    } else {
        append(FormatCodecWorldCorrelation(codec, file, finder));
        append(FormatCodecResourceCorrelation(codec, file, finder));
        append(FormatCodecTabCorrelation(codec, file, finder));
    }
}

CorrelationPropertySetIterator::~CorrelationPropertySetIterator() = default;

namespace PixaFormats {

namespace {

// Calls f for every property of the set that is of type T.
template <typename T, typename F>
void forEach(Pixa::FormatCodecPropertySetIterator& set, F f)
{
    // The position of the walk is kept in the set itself, so f must not start another walk over
    // the same set. Properties of other types fail the cast and are skipped.
    for (set.start(); !set.endOfList(); set.step())
        if (auto* property = dynamic_cast<T*>(set.current()))
            f(*property);
}

}  // namespace

std::unique_ptr<Pixa::FormatCodecPropertySetIterator> openCorrelations(
    const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
    Pixa::FindFileInterface* finder)
{
    auto set = std::make_unique<CorrelationPropertySetIterator>(false, codec, file, finder);
    // The functions that take the set by pointer accept this null and do nothing, or return null.
    if (set->numProperties() == 0)
        return nullptr;
    return set;
}

void readSideFiles(Pixa::FormatCodecPropertySetIterator* set, const ImageGeometry& image)
{
    if (!set)
        return;
    forEach<Pixa::FormatCodecExternalCorrelation>(*set, [&](auto& correlation) {
        // A reader opened from another takes its side files as that one read them.
        auto* side = dynamic_cast<SideFileCorrelation*>(&correlation);
        // Keeps what was read for the same image, so a repeated call does not read the file again.
        if (side && side->wasReadFor(image))
            return;
        // Size and resolution go in before readFile, so that they are there when the side file is
        // interpreted. Without a pixel size the correlation's own resolution stays untouched.
        correlation.setImageSize(image.rows, image.columns);
        if (image.hasPixelSize) {
            correlation.setResolution(image.pixelSize);
            correlation.setResolutionUnits(image.units);
        }
        correlation.readFile();
        if (side)
            side->readFor(image);
    });
}

void appendValidCorrelations(Pixa::FormatCodecPropertySetIterator* set,
                             Pixa::FormatCodecPropertySetIterator& properties)
{
    if (!set)
        return;
    forEach<Pixa::FormatCodecCorrelation>(*set, [&](auto& correlation) {
        if (correlation.isValid())
            properties.append(correlation);
    });
}

Pixa::FormatCodecPropertyInterface* firstValidCorrelation(Pixa::FormatCodecPropertySetIterator* set)
{
    Pixa::FormatCodecPropertyInterface* first = nullptr;
    if (set)
        forEach<Pixa::FormatCodecCorrelation>(*set, [&](auto& correlation) {
            // The walk runs on to the end, but testing first keeps it to one clone. With an
            // invalid world and valid .res and .tab correlations, the .res one is returned.
            if (!first && correlation.isValid())
                first = correlation.clone();
        });
    return first;
}

void writeSideFiles(Pixa::FormatCodecPropertySetIterator& correlations, int rows, int columns,
                    int bitsPerPixel)
{
    forEach<Pixa::FormatCodecExternalCorrelation>(correlations, [&](auto& correlation) {
        if (!correlation.isValid())
            return;
        correlation.setImageSize(rows, columns);
        correlation.setImageBitsPerPixel(bitsPerPixel);
        // An exception here ends the walk: side files written before it stay, and later
        // correlations are not written.
        correlation.writeFile();
    });
}

}  // namespace PixaFormats
