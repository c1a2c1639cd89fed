/*
 * Makes pictures with known pixels, puts them into images and checks what comes back. A pattern is
 * written tile by tile and returned as the Picture the image should then hold; rows read from an
 * image are either gathered into a Picture or compared with one as they arrive. One formula for
 * the eight orientations serves both reading and placing, so the two agree. In the other direction
 * a Picture can itself act as a row provider, and a recorder answers progress calls from a
 * prepared list. Rows are taken strictly in order, one call for each.
 */
#include "image_fixture.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"

#include <algorithm>

namespace ImageTest {

const std::vector<ModelCase>& modelCases()
{
    using Pixa::DataModel;
    // Built once, on the first call, and kept for the whole run. Each entry's function makes a new
    // model that the caller has to delete. No size is a multiple of its tile edge, so the last
    // tiles are only partly covered: 200 x 150 in 64-pixel tiles leaves 8 columns and 22 rows.
    static const std::vector<ModelCase> cases = {
        {"OneBit512", [] { return new DataModel(DataModelAttributes::kOneBit, 1); }, DataModelAttributes::kTile512,
         {1100, 600}, 1},
        {"Bitonal512", [] { return new Pixa::BitonalModel(); }, DataModelAttributes::kTile512, {1030, 520}, 1},
        {"EightBit128", [] { return new DataModel(DataModelAttributes::kEightBit, 8); },
         DataModelAttributes::kTile128, {300, 260}, 0xA7},
        {"SixteenBit256", [] { return new DataModel(DataModelAttributes::kSixteenBit, 16); },
         DataModelAttributes::kTile256, {530, 300}, 0xBEEF},
        {"Rgb64", [] { return new Pixa::RgbModel(); }, DataModelAttributes::kTile64, {200, 150}, 0x80402010},
        {"SixtyFourBit64", [] { return new DataModel(DataModelAttributes::kSixtyFourBit, 64); },
         DataModelAttributes::kTile64, {150, 130}, 0x0123456789ABCDEFull},
    };
    return cases;
}

// Orientations 0 to 3 run each read row down a column of the image, 4 to 7 along a row. Within
// each group an odd number mirrors x, and the third and fourth mirror y. For a 4 x 3 region at
// (10, 20) with orientation 5, row 1, pixel 0 is (10 + 4 - 1 - 0, 20 + 1) = (13, 21).
Pixa::Offset orientedPosition(int x, int y, int w, int h, int orientation, int row, int pixel)
{
    switch (orientation) {
    case 0: return {x + row, y + pixel};
    case 1: return {x + w - 1 - row, y + pixel};
    case 2: return {x + row, y + h - 1 - pixel};
    case 3: return {x + w - 1 - row, y + h - 1 - pixel};
    case 4: return {x + pixel, y + row};
    case 5: return {x + w - 1 - pixel, y + row};
    case 6: return {x + pixel, y + h - 1 - row};
    default: return {x + w - 1 - pixel, y + h - 1 - row};
    }
}

namespace {

// A position moves by the same step from one pixel of a read row to the next, and from
// one row to the next: a read is walked a step at a time through the picture's pixels.
struct OrientedWalk {
    int width, height;  // of the read
    // Indexes and distances in the picture's pixel array; the steps are negative where the
    // orientation mirrors.
    ptrdiff_t first, pixelStep, rowStep;
};

// Takes the steps as differences between neighbouring positions. In a picture 100 wide,
// orientation 0 gives a pixel step of 100 and a row step of 1, orientation 3 gives -100 and -1.
// For a region one pixel wide or high a neighbour may lie outside it, which does no harm as the
// index is only subtracted.
OrientedWalk orientedWalk(const Picture& picture, int x, int y, int w, int h, int orientation)
{
    const auto index = [&](int row, int pixel) {
        const Pixa::Offset at = orientedPosition(x, y, w, h, orientation, row, pixel);
        return ptrdiff_t(at.y) * picture.width + at.x;
    };
    const ptrdiff_t first = index(0, 0);
    const bool columns = orientation < 4;
    return {columns ? h : w, columns ? w : h, first, index(0, 1) - first, index(1, 0) - first};
}

}  // namespace

// The region has to lie inside the picture, as the indexes are not checked.
Picture orientedRegion(const Picture& picture, int x, int y, int w, int h, int orientation)
{
    const OrientedWalk walk = orientedWalk(picture, x, y, w, h, orientation);
    Picture out(walk.width, walk.height);
    const uint64_t* source = picture.pixels.data();
    uint64_t* target = out.pixels.data();
    for (int r = 0; r < out.height; ++r) {
        ptrdiff_t at = walk.first + r * walk.rowStep;
        for (int c = 0; c < out.width; ++c, at += walk.pixelStep)
            *target++ = source[at];
    }
    return out;
}

std::string differenceFromOriented(Pixa::RowProviderInterface& rows, int bits, const Picture& picture, int x, int y,
                                   int w, int h, int orientation)
{
    const OrientedWalk walk = orientedWalk(picture, x, y, w, h, orientation);
    const Pixa::Size size = rows.size();
    // Checked before any row is fetched, because the loops below go by the expected size and not
    // by the provider's.
    if (size.width != walk.width || size.height != walk.height)
        return "a read of " + std::to_string(size.width) + "x" + std::to_string(size.height) + " rather than " +
               std::to_string(walk.width) + "x" + std::to_string(walk.height);
    Pixa::DataBuffer row(rows.bytesPerRow());
    const uint64_t* source = picture.pixels.data();
    for (int r = 0; r < walk.height; ++r) {
        rows.getNextRow(row);
        const unsigned char* bytes = row.data();
        ptrdiff_t at = walk.first + r * walk.rowStep;
        for (int c = 0; c < walk.width; ++c, at += walk.pixelStep) {
            // One-bit pixels start at the high bit of each byte: pixel 10 is in byte 1, shifted
            // down by 7 - 2 = 5.
            const uint64_t got = bits == 1 ? (bytes[c >> 3] >> (7 - (c & 7))) & 1 : pixelAt(bytes, c, bits);
            if (got != source[at])
                return "pixel " + std::to_string(c) + " of row " + std::to_string(r) + " is " + std::to_string(got) +
                       " rather than " + std::to_string(source[at]);
        }
    }
    // An empty text means that no pixel differs; otherwise the text describes the first difference
    // and the remaining rows are not fetched.
    return "";
}

Picture readAll(Pixa::RowProviderInterface& rows, int bits)
{
    const Pixa::Size size = rows.size();
    Picture out(size.width, size.height);
    Pixa::DataBuffer row(rows.bytesPerRow());
    uint64_t* target = out.pixels.data();
    for (int r = 0; r < size.height; ++r) {
        rows.getNextRow(row);
        const unsigned char* bytes = row.data();
        if (bits == 1) {
            for (int c = 0; c < size.width; ++c)
                *target++ = (bytes[c >> 3] >> (7 - (c & 7))) & 1;
        } else {
            for (int c = 0; c < size.width; ++c)
                *target++ = pixelAt(bytes, c, bits);
        }
    }
    return out;
}

Picture readImage(Pixa::ImageRep& image, int orientation)
{
    // The read hands over a provider that has to be deleted, hence the unique_ptr.
    std::unique_ptr<Pixa::RowProviderInterface> rows(image.read(image.size(), Pixa::Offset(0, 0), orientation));
    return readAll(*rows, bitsOf(image.dataModel()->basicPixelType()));
}

namespace {

// A pattern worked out for an image's layout: the bytes of each row of tiles, and the
// picture the image holds once they are written.
struct PatternKey {
    int width, height, tileWidth, tileHeight, bits;
    size_t tileBytes, tileRowBytes;
    uint64_t clearValue;
    // Compared by address. As patterns are kept and reused, the function must give the same answer
    // for a tile each time.
    bool (*skip)(int, int);
    bool operator==(const PatternKey&) const = default;
};

struct Pattern {
    PatternKey key;
    // One entry for each tile row, its tiles one after another, so a whole row can be handed to
    // the image in one call.
    std::vector<std::vector<unsigned char>> bands;
    Picture picture;
};

Pattern makePattern(const PatternKey& key, int tilesDown, int tilesAcross)
{
    // Pixels of skipped tiles keep this value, cut down to the bits a pixel can hold.
    Pattern pattern{key, {}, Picture(key.width, key.height, key.clearValue & maskOf(key.bits))};
    for (int tr = 0; tr < tilesDown; ++tr) {
        std::vector<unsigned char>& band = pattern.bands.emplace_back(key.tileBytes * size_t(tilesAcross), 0);
        for (int tc = 0; tc < tilesAcross; ++tc) {
            unsigned char* tile = band.data() + key.tileBytes * size_t(tc);
            for (int py = 0; py < key.tileHeight; ++py) {
                for (int px = 0; px < key.tileWidth; ++px) {
                    const int x = tc * key.tileWidth + px;
                    const int y = tr * key.tileHeight + py;
                    const uint64_t value = patternAt(x, y, key.bits);
                    setPixel(tile + size_t(py) * key.tileRowBytes, px, key.bits, value);
                    // The tile gets the pattern even outside the image, but the picture does not.
                    // With a width of 200 and 64-pixel tiles, pixel 8 of tile column 3 is x = 200,
                    // so it is in the tile only.
                    if (x < key.width && y < key.height && !(key.skip && key.skip(tr, tc)))
                        pattern.picture.at(x, y) = value;
                }
            }
        }
    }
    return pattern;
}

}  // namespace

Picture writePattern(Pixa::TiledImage& image, uint64_t clearValue, bool (*skip)(int, int))
{
    int tilesDown = 0;
    int tilesAcross = 0;
    image.tileGrid(tilesDown, tilesAcross);
    const PatternKey key{image.size().width, image.size().height, image.tileWidth(), image.tileHeight(),
                         bitsOf(image.basicPixelType()), size_t(image.bytesPerTile()),
                         size_t(image.bytesPerTileRow()), clearValue, skip};
    // Tests write the same pattern into image after image: the last one is kept.
    thread_local Pattern last{};
    // The empty bands mark the state before the first call, when there is no pattern to reuse.
    // Each thread has its own copy, so no lock is needed.
    if (!(last.key == key) || last.bands.empty())
        last = makePattern(key, tilesDown, tilesAcross);
    for (int tr = 0; tr < tilesDown; ++tr) {
        const unsigned char* band = last.bands[size_t(tr)].data();
        // Even tile rows go in with one call and odd ones tile by tile, so both ways of writing
        // are used. With a skip function it is always tile by tile, since a whole row would
        // include the skipped ones.
        const bool whole = tr % 2 == 0 && !skip;
        if (whole) {
            image.writeTiles({tr, 0}, tilesAcross, band);
            continue;
        }
        for (int tc = 0; tc < tilesAcross; ++tc)
            if (!(skip && skip(tr, tc)))
                image.writeTile({tr, tc}, band + key.tileBytes * size_t(tc));
    }
    return last.picture;
}

PictureRows::PictureRows(const Pixa::DataModel& model, Picture picture, RowSpans spans, RowsWatch* watch)
    : m_model(model.clone()), m_picture(std::move(picture)), m_spans(std::move(spans)), m_watch(watch)
{
}

PictureRows::~PictureRows()
{
    // The watch is optional. If given, it must outlive this object, as it learns only here that
    // the rows are gone and how many were left.
    if (m_watch)
        *m_watch = {true, rowsRemaining()};
}

void PictureRows::getNextRow(Pixa::DataBuffer& row)
{
    const int bits = bitsOf(m_model->basicPixelType());
    // Clears the whole row first, so that bits and bytes after the last pixel are zero and not
    // left over from the row before.
    std::fill(row.data(), row.data() + bytesPerRow(), 0);
    for (int x = 0; x < m_picture.width; ++x)
        setPixel(row.data(), x, bits, m_picture.at(x, m_next));
    ++m_next;
    // A new row starts again at its first span.
    m_nextSpan = 0;
}

// The spans of the row delivered last.
bool PictureRows::getNextSpan(int& start, int& length)
{
    // Without spans every call gives the full width and returns true, so a caller has to stop by
    // numSpans(), which is 1 here, and not wait for false.
    if (m_spans.empty()) {
        start = 0;
        length = m_picture.width;
        return true;
    }
    const auto& spans = m_spans.at(size_t(m_next - 1));
    if (m_nextSpan >= spans.size())
        return false;
    start = spans[m_nextSpan].first;
    length = spans[m_nextSpan].second;
    ++m_nextSpan;
    return true;
}

int PictureRows::numSpans()
{
    return m_spans.empty() || m_next == 0 ? 1 : int(m_spans.at(size_t(m_next - 1)).size());
}

int PictureRows::bytesPerRow()
{
    return DataModelAttributes::bytesPerRow(m_picture.width, m_model->basicPixelType());
}

void placeOriented(Picture& image, const Picture& source, int x, int y, int orientation,
                   const std::function<bool(int, int)>& inSpan)
{
    // The source is laid out as a read, so in orientations 0 to 3 its width runs down the image. A
    // source 5 wide and 3 high then covers a region 3 wide and 5 high, and its row 2, pixel 4
    // lands at (x + 2, y + 4).
    const bool columns = orientation < 4;
    const int w = columns ? source.height : source.width;
    const int h = columns ? source.width : source.height;
    for (int row = 0; row < source.height; ++row) {
        for (int pixel = 0; pixel < source.width; ++pixel) {
            // An empty function places every pixel; otherwise pixels outside the spans leave the
            // image as it was.
            if (inSpan && !inSpan(row, pixel))
                continue;
            const Pixa::Offset at = orientedPosition(x, y, w, h, orientation, row, pixel);
            image.at(at.x, at.y) = source.at(pixel, row);
        }
    }
}

RecordedProgress::RecordedProgress(Pixa::PIXASession& session, std::vector<bool> answers)
    : m_session(session), m_answers(std::move(answers))
{
    // The session calls back into this object until the destructor clears the callback, so the
    // session has to outlive it.
    m_session.setProgressCallback(this);
}

RecordedProgress::~RecordedProgress()
{
    m_session.setProgressCallback(nullptr);
}

bool RecordedProgress::onProcessRow(int done, int total)
{
    // Taken before the call is recorded, so the first call gets answer 0. Once the list has run
    // out the answer is true: with {true, false} the third call returns true again.
    const size_t index = calls.size();
    calls.emplace_back(done, total);
    return index < m_answers.size() ? m_answers[index] : true;
}

}  // namespace ImageTest
