/*
 * Turns a scene into float samples strip by strip: decode walks the buffer's regions, and
 * decodeRegion decodes the coefficients of a strip's subband tree, synthesizes them into m_samples
 * and hands these over. Coefficient rows that two successive strips need travel through
 * m_carryOver, and code blocks cut by a strip's lower edge go on from the state kept in m_resume.
 * Both rely on regions arriving from the top down. Access to the coded data is opened by
 * initialize, which comes before decode, and closed by finish, which also drops the trees and
 * resume states.
 */
#include "mrsid/mg2/mg2_image_decoder.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/metadata_element.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/mg2/mg2_block_grid.h"
#include "mrsid/mg2/mg2_data_decoder.h"
#include "mrsid/mg2/mg2_dequantize.h"
#include "mrsid/mg2/mg2_image_reader.h"
#include "mrsid/mg2/mg2_synthesis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Nimbrel {

namespace {

// The rows a leaf is asked to decode lie outside it; the difference trees are made so
// that this cannot happen.
constexpr uint32_t kLeafRows = makeStatus(1, 27);  // [4][2030]

constexpr uint32_t kSchemeBeyondBands = makeStatus(1, 13);  // [4][2014]

// The scale between the steps of successive levels.
constexpr double kLevelScale = 1.5133282207855925;

Mg2Support supportOf(const Rectangle& rect)
{
    return {rect.x0, rect.x1, rect.y0, rect.y1};
}

bool isEmpty(const Rectangle& rect)
{
    return rect.getWidth() <= 0 || rect.getHeight() <= 0;
}

}  // namespace

// Stops at count even if the grid would go on, and at the block's edges even if count is larger. A
// block of 100 x 50 with code blocks of 64 x 32 and a count of 4 gives (0, 0, 64, 32), (64, 0, 36,
// 32), (0, 32, 64, 18) and (64, 32, 36, 18). A size of zero or less gives an empty list, since the
// loops could not advance by it.
std::vector<Mg2CodeBlockPlace> makeCodeBlockList(uint32_t count, int32_t width, int32_t height,
                                                 const Rectangle& block)
{
    std::vector<Mg2CodeBlockPlace> places;
    if (width <= 0 || height <= 0)
        return places;
    const int64_t blockWidth = block.getWidth();
    const int64_t blockHeight = block.getHeight();
    places.reserve(count);
    for (int64_t y = 0; y < blockHeight && places.size() < count; y += height)
        for (int64_t x = 0; x < blockWidth && places.size() < count; x += width)
            places.push_back({uint16_t(x), uint16_t(y), uint16_t(std::min<int64_t>(width, blockWidth - x)),
                              uint16_t(std::min<int64_t>(height, blockHeight - y))});
    return places;
}

// Three planes of 100 x 50 samples give the band map 0, 5000, 10000 and rows of 400 bytes. The
// last plane has the largest distance, so checking that one covers the others.
Mg2StripLayout mg2StripLayout(int32_t width, int32_t height, int32_t planes)
{
    const int64_t planeSize = int64_t(std::max(width, 0)) * std::max(height, 0);
    const int64_t rowBytes = int64_t(std::max(width, 0)) * int64_t(sizeof(float));
    if (rowBytes > INT32_MAX || int64_t(std::max(planes - 1, 0)) * planeSize > INT32_MAX)
        throw OutOfMemoryException();
    Mg2StripLayout layout;
    layout.bandMap.resize(size_t(std::max(planes, 1)));
    for (int32_t k = 0; k < planes; ++k)
        layout.bandMap[size_t(k)] = int32_t(k * planeSize);
    layout.rowBytes = int32_t(rowBytes);
    return layout;
}

Mg2ImageDecoder::Mg2ImageDecoder(Mg2ImageReader& reader) : m_reader(reader)
{
    m_canSetLevel = true;
    m_allowsNegativeLevel = true;
    Mg2DataDecoder& shared = reader.getDataDecoder();
    m_dataDecoder.reset(shared.clone());

    ColorSpace colorSpace = reader.getColorSpace();
    if (colorSpace.getCode() == kRGB)
        colorSpace = ColorSpace(kYIQ);
    else if (colorSpace.getCode() == kCMYK)
        colorSpace = ColorSpace(kYIQK);
    m_properties.setColorSpace(colorSpace);
    m_properties.setNumSamples(colorSpace.getNumSamples());
    int32_t bits = 8;
    const ImageMetadata& metadata = reader.getMetadata();
    if (metadata.contains("IMAGE::BITS_PER_SAMPLE")) {
        const uint32_t value = metadata.getElement("IMAGE::BITS_PER_SAMPLE").firstValue().asUint32();
        if (value > 1)
            bits = int32_t(std::min<uint32_t>(value, INT32_MAX));
    }
    m_properties.setBitsPerSample(bits);
    m_properties.setLayout(2);
    m_properties.setDataType(kFloat32);
}

Mg2ImageDecoder::~Mg2ImageDecoder() = default;

void Mg2ImageDecoder::initialize()
{
    m_dataDecoder->beginAccess();
}

void Mg2ImageDecoder::finish()
{
    releaseTrees();
    // Resume states mark coded data already consumed for this scene; left in place, they would
    // make the next scene's code blocks start in the middle.
    m_resume.clear();
    m_scratch = {};
    m_samples = {};
    m_indexes = {};
    m_recycler.clear();
    m_dataDecoder->endAccess();
    progress(1.0f);
}

void Mg2ImageDecoder::releaseTrees()
{
    m_current.reset();
    m_lookAhead.reset();
    m_carryOver.reset();
}

void Mg2ImageDecoder::decode(SceneBuffer& buffer)
{
    const Mg2PlaneRecycler::Scope recycling(m_recycler);
    m_progressStart = 0.0f;
    const Pixel background = m_reader.getDefaultPixel();
    if (buffer.getDynamicRangeWindow() == FLT_MAX)
        buffer.setDynamicRangeWindow(background.getWindow());
    if (buffer.getDynamicRangeLevel() == 0.0f)
        buffer.setDynamicRangeLevel(background.getLevel());
    // Every sample of the colour space is read from a plane of its own: a scheme that
    // names more samples than the file has bands would read past the planes.
    if (int64_t(m_properties.getColorSpace().getNumSamples()) > int64_t(m_dataDecoder->getNumBands()))
        throw Exception(kSchemeBeyondBands);
    m_decodeRegion = clipSceneToImage(m_reader);
    const Point origin(m_scene.x0, m_scene.y0, 0);
    const int32_t extentRows = buffer.getExtent().getHeight();
    while (buffer.hasRegion()) {
        const Rectangle& region = buffer.getRegion();
        // Clipping happens in image coordinates and the result goes back to scene coordinates.
        // With a scene origin x of -10 and a decode region starting at 0, a region starting at 0
        // is clipped to start at 10, so position puts the samples 10 columns into it.
        const Rectangle clipped = intersection(region + origin, m_decodeRegion) - origin;
        const float fraction = extentRows > 0 ? float(region.getHeight()) / float(extentRows) : 0.0f;
        if (!isEmpty(clipped)) {
            progress(m_progressStart);
            const Rectangle current = intersection(region + origin, m_decodeRegion);
            // The tree built for next becomes the following call's m_current without a comparison,
            // so next has to be the rectangle that call gets as current.
            Rectangle next = buffer.getClippedRegion();
            if (!isEmpty(next))
                next = intersection(next + origin, m_decodeRegion);
            const Point position(clipped.x0 - region.x0, clipped.y0 - region.y0, 0);
            decodeRegion(current, next, buffer, position, fraction);
        }
        m_progressStart += fraction;
        buffer.nextRegion();
    }
}

Subband* Mg2ImageDecoder::createTree(const Rectangle& rect) const
{
    return new Subband(int32_t(m_dataDecoder->getWidth()), int32_t(m_dataDecoder->getHeight()),
                       int32_t(m_dataDecoder->getNumBands()), int32_t(m_dataDecoder->getNumLevels()), m_level,
                       supportOf(rect), m_level < 0, nullptr, 0, 0);
}

// For strips A and B, the call for A decodes A's whole tree, builds B's tree as m_lookAhead and
// puts the rows common to both into m_carryOver. The call for B takes m_lookAhead as m_current,
// decodes just the rows below the carried ones and copies those in. When next is empty both
// members stay null and a following call starts afresh.
void Mg2ImageDecoder::decodeRegion(const Rectangle& current, const Rectangle& next, SceneBuffer& buffer,
                                   const Point& position, float fraction)
{
    progress(m_progressStart);
    // A strip that cannot be handed over is refused before anything is decoded for it.
    mg2StripLayout(current.getWidth(), current.getHeight(), int32_t(m_dataDecoder->getNumBands()));
    m_current.reset();
    if (!m_lookAhead) {
        m_current.reset(createTree(current));
        decodeTree(*m_current, nullptr);
    } else {
        m_current = std::move(m_lookAhead);
        if (!m_carryOver) {
            decodeTree(*m_current, nullptr);
        } else {
            // The rows below what the previous region carried over are decoded straight
            // into the current tree's leaves.
            std::unique_ptr<Subband> difference(Subband::difference(m_current.get(), m_carryOver.get()));
            if (difference)
                decodeTree(*m_current, difference.get());
        }
    }
    progress(m_progressStart + 0.4f * fraction);
    if (m_carryOver) {
        m_current->copy(m_carryOver.get());
        m_carryOver.reset();
    }
    if (!isEmpty(next)) {
        m_lookAhead.reset(createTree(next));
        // The overlap is taken before synthesize gets the tree, while the leaves hold
        // coefficients.
        m_carryOver.reset(Subband::intersect(m_current.get(), m_lookAhead.get()));
    }
    // A root with children is merged straight into the samples handed to the buffer.
    const int32_t width = m_current->getWidth();
    const int32_t height = m_current->getHeight();
    const size_t planeSize = size_t(width) * size_t(height);
    const size_t samples = planeSize * size_t(m_current->getNumPlanes());
    if (m_samples.size() < samples)
        m_samples.resize(samples);
    const bool merged = !m_current->isLeaf();
    synthesize(*m_current, m_callbacks.get(), m_scratch, m_samples.data());
    progress(m_progressStart + 0.7f * fraction);
    if (!merged)
        copyLeafRoot(*m_current);
    importSamples(*m_current, buffer, position);
}

// Fills m_samples from a root that has no children to merge. A missing plane is written as zeros,
// because m_samples may still hold the previous strip's values, and rows are copied singly because
// a leaf's row stride may differ from its width.
void Mg2ImageDecoder::copyLeafRoot(const Subband& root)
{
    const int32_t width = root.getWidth();
    const size_t planeSize = size_t(width) * size_t(root.getHeight());
    for (int32_t k = 0; k < root.getNumPlanes(); ++k) {
        float* to = m_samples.data() + size_t(k) * planeSize;
        if (!root.plane(k)) {
            std::fill_n(to, planeSize, 0.0f);
            continue;
        }
        for (int32_t r = 0; r < root.getHeight(); ++r)
            std::memcpy(to + size_t(r) * size_t(width), root.row(k, r), size_t(width) * sizeof(float));
    }
}

void Mg2ImageDecoder::importSamples(const Subband& root, SceneBuffer& buffer, const Point& position)
{
    const Mg2StripLayout layout = mg2StripLayout(root.getWidth(), root.getHeight(), root.getNumPlanes());
    m_properties.setBandMap(layout.bandMap.data());
    buffer.importSamples(m_samples.data(), Dimensions(root.getWidth(), root.getHeight()), layout.rowBytes,
                         m_properties, position);
}

// Both trees are walked in step, so the n-th leaf of rows limits the n-th leaf of tree; a leaf
// without a partner is not decoded.
void Mg2ImageDecoder::decodeTree(Subband& tree, Subband* rows)
{
    Subband* part = rows ? rows->firstLeaf() : nullptr;
    for (Subband* leaf = tree.firstLeaf(); leaf; leaf = leaf->nextLeaf()) {
        if (!rows)
            decodeLeafSubband(*leaf, leaf->getSupport());
        else if (part)
            decodeLeafSubband(*leaf, part->getSupport());
        part = part ? part->nextLeaf() : nullptr;
    }
}

void Mg2ImageDecoder::checkInterrupt()
{
    if (isInterrupted())
        throw Interrupt();
}

// The wanted rows must span the leaf's full width and lie within its height, since whole rows are
// cleared before they are filled. Coordinates are the subband's own, so the support's corner is
// subtracted to reach a place in the plane.
void Mg2ImageDecoder::decodeLeafSubband(Subband& leaf, const std::optional<Mg2Support>& rows)
{
    if (!rows || !leaf.getSupport())
        return;
    const Mg2Support& support = *leaf.getSupport();
    const Mg2Support& wanted = *rows;
    if (wanted.x0 != support.x0 || wanted.x1 != support.x1 || wanted.y0 < support.y0 || wanted.y1 > support.y1)
        throw Exception(kLeafRows);
    const int32_t numLevels = int32_t(m_dataDecoder->getNumLevels());
    leaf.allocate();
    // Places without coded data must read as zero, because the loop below skips empty band blocks.
    // For a support starting at row 100 and wanted rows 120 to 127, eight rows from plane row 20
    // on are cleared and the rows above are left alone.
    for (int32_t k = 0; k < leaf.getNumPlanes(); ++k)
        std::fill_n(leaf.row(k, wanted.y0 - support.y0), size_t(wanted.y1 - wanted.y0 + 1) * size_t(leaf.getRowStride()),
                    0.0f);
    // With 5 levels the coded subbands have indexes 0 to 15, three per level and one more; a leaf
    // from 16 on stays zero.
    if (int64_t(leaf.getIndex()) >= 3 * int64_t(numLevels) + 1)
        return;
    const Rectangle rect(Point(wanted.x0, wanted.y0, 0), Point(wanted.x1, wanted.y1, 0));
    const Mg2SubbandDescriptor* descriptor = m_dataDecoder->getSubbandDescriptor(uint32_t(leaf.getIndex()));
    // Level 0 gives a factor of 1, level 1 about 0.661 and level -1 about 1.513.
    const float levelStep = float(1.0 / std::pow(kLevelScale, double(m_level)));
    const int32_t numBands = int32_t(m_dataDecoder->getNumBands());
    RefPtr<Mg2BlockIterator> iterator = m_dataDecoder->createIterator(uint32_t(leaf.getIndex()), rect);
    for (Mg2BlockSet* set = iterator->current(); set; iterator->next(), set = iterator->current()) {
        const Rectangle& blockRect = set->getRectangle();
        for (int32_t k = 0; k < numBands; ++k) {
            Mg2BandBlock* band = set->getBandBlock(uint32_t(k));
            if (!band || band->isEmpty())
                continue;
            const Mg2HuffmanDecoder huffman(band->getCounts(), band->getSymbols(), band->getSymbolCount());
            const float step = float(levelStep / leaf.getGain() * band->getStep());
            const Dimensions size = band->getCodeBlockSize();
            const std::vector<Mg2CodeBlockPlace> places =
                makeCodeBlockList(band->getCodeBlockCount(), size.getWidth(), size.getHeight(), blockRect);
            // n is both the place in the grid and the code block's number for reading, length and
            // resume key, so the order of makeCodeBlockList must match the band block's numbering.
            for (uint32_t n = 0; n < places.size(); ++n) {
                const Mg2CodeBlockPlace& place = places[n];
                const Rectangle codeBlock(Point(blockRect.x0 + place.x, blockRect.y0 + place.y, 0),
                                          Point(blockRect.x0 + place.x + place.width - 1,
                                                blockRect.y0 + place.y + place.height - 1, 0));
                // A code block of rows 64 to 127 in a strip ending at row 99 is decoded for rows
                // 64 to 99; the next strip resumes it at row 100.
                const Rectangle region = intersection(codeBlock, rect);
                if (isEmpty(region))
                    continue;
                const uint8_t* data = band->readCodeBlock(n);
                // decodeCodeBlock expects zeros, and assign also clears what the previous code
                // block left.
                m_indexes.assign(size_t(region.getWidth()) * size_t(region.getHeight()), 0);
                checkInterrupt();
                const Mg2ResumeKey key{k, int32_t(set->getBlockIndex()), leaf.getIndex(), int32_t(n)};
                auto entry = m_resume.find(key);
                // The size counts from the marker, hence the 2 added to the length.
                std::unique_ptr<Mg2CodeBlockState> state =
                    decodeCodeBlock(huffman, data, band->getCodeBlockLength(n) + 2, m_indexes.data(), codeBlock,
                                    region, entry != m_resume.end() ? entry->second.get() : nullptr);
                // Without a state no entry is kept, so the next strip starts this code block from
                // its beginning again. An old state is replaced only after the decoding call that
                // reads it has returned.
                if (entry == m_resume.end()) {
                    if (state)
                        m_resume.emplace(key, std::move(state));
                } else if (!state) {
                    m_resume.erase(entry);
                } else {
                    entry->second = std::move(state);
                }
                checkInterrupt();

                Mg2QuantizerParams params;
                params.step = step;
                if (m_dataDecoder->getDither() && k == 0) {
                    params.dither = 1;
                    params.ditherX = uint8_t(descriptor->getDitherX());
                    params.ditherY = uint8_t(descriptor->getDitherY());
                }
                checkInterrupt();
                // Straight into the leaf's plane: the region lies inside its support.
                float* to = leaf.row(k, region.y0 - support.y0) + (region.x0 - support.x0);
                dequantizeInto(params, m_indexes.data(), region.getWidth(), region.getHeight(), to,
                               size_t(leaf.getRowStride()), region.x0, region.y0);
            }
        }
    }
}

}  // namespace Nimbrel
