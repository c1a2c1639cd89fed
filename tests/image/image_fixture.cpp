#include "image_fixture.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"

#include <algorithm>

namespace ImageTest {

const std::vector<ModelCase>& modelCases()
{
    using Pixa::DataModel;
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

Picture orientedRegion(const Picture& picture, int x, int y, int w, int h, int orientation)
{
    const bool columns = orientation < 4;
    Picture out(columns ? h : w, columns ? w : h);
    for (int r = 0; r < out.height; ++r) {
        for (int c = 0; c < out.width; ++c) {
            const Pixa::Offset at = orientedPosition(x, y, w, h, orientation, r, c);
            out.at(c, r) = picture.at(at.x, at.y);
        }
    }
    return out;
}

Picture readAll(Pixa::RowProviderInterface& rows, int bits)
{
    const Pixa::Size size = rows.size();
    Picture out(size.width, size.height);
    Pixa::DataBuffer row(rows.bytesPerRow());
    for (int r = 0; r < size.height; ++r) {
        rows.getNextRow(row);
        for (int c = 0; c < size.width; ++c)
            out.at(c, r) = pixelAt(row.data(), c, bits);
    }
    return out;
}

Picture readImage(Pixa::ImageRep& image, int orientation)
{
    std::unique_ptr<Pixa::RowProviderInterface> rows(image.read(image.size(), Pixa::Offset(0, 0), orientation));
    return readAll(*rows, bitsOf(image.dataModel()->basicPixelType()));
}

Picture writePattern(Pixa::TiledImage& image, uint64_t clearValue, bool (*skip)(int, int))
{
    const int bits = bitsOf(image.basicPixelType());
    const Pixa::Size size = image.size();
    Picture picture(size.width, size.height, clearValue & maskOf(bits));
    int tilesDown = 0;
    int tilesAcross = 0;
    image.tileGrid(tilesDown, tilesAcross);
    const int tw = image.tileWidth();
    const int th = image.tileHeight();
    const size_t tileBytes = size_t(image.bytesPerTile());
    std::vector<unsigned char> band(tileBytes * size_t(tilesAcross));
    for (int tr = 0; tr < tilesDown; ++tr) {
        std::fill(band.begin(), band.end(), 0);
        for (int tc = 0; tc < tilesAcross; ++tc) {
            unsigned char* tile = band.data() + tileBytes * size_t(tc);
            for (int py = 0; py < th; ++py) {
                for (int px = 0; px < tw; ++px) {
                    const int x = tc * tw + px;
                    const int y = tr * th + py;
                    const uint64_t value = patternAt(x, y, bits);
                    setPixel(tile + size_t(py) * size_t(image.bytesPerTileRow()), px, bits, value);
                    if (x < size.width && y < size.height && !(skip && skip(tr, tc)))
                        picture.at(x, y) = value;
                }
            }
        }
        const bool whole = tr % 2 == 0 && !skip;
        if (whole) {
            image.writeTiles({tr, 0}, tilesAcross, band.data());
            continue;
        }
        for (int tc = 0; tc < tilesAcross; ++tc)
            if (!(skip && skip(tr, tc)))
                image.writeTile({tr, tc}, band.data() + tileBytes * size_t(tc));
    }
    return picture;
}

PictureRows::PictureRows(const Pixa::DataModel& model, Picture picture, RowSpans spans, RowsWatch* watch)
    : m_model(model.clone()), m_picture(std::move(picture)), m_spans(std::move(spans)), m_watch(watch)
{
}

PictureRows::~PictureRows()
{
    if (m_watch)
        *m_watch = {true, rowsRemaining()};
}

void PictureRows::getNextRow(Pixa::DataBuffer& row)
{
    const int bits = bitsOf(m_model->basicPixelType());
    std::fill(row.data(), row.data() + bytesPerRow(), 0);
    for (int x = 0; x < m_picture.width; ++x)
        setPixel(row.data(), x, bits, m_picture.at(x, m_next));
    ++m_next;
    m_nextSpan = 0;
}

// The spans of the row delivered last.
bool PictureRows::getNextSpan(int& start, int& length)
{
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
    const bool columns = orientation < 4;
    const int w = columns ? source.height : source.width;
    const int h = columns ? source.width : source.height;
    for (int row = 0; row < source.height; ++row) {
        for (int pixel = 0; pixel < source.width; ++pixel) {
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
    m_session.setProgressCallback(this);
}

RecordedProgress::~RecordedProgress()
{
    m_session.setProgressCallback(nullptr);
}

bool RecordedProgress::onProcessRow(int done, int total)
{
    const size_t index = calls.size();
    calls.emplace_back(done, total);
    return index < m_answers.size() ? m_answers[index] : true;
}

}  // namespace ImageTest
