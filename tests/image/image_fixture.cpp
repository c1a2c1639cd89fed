#include "image_fixture.h"

#include <algorithm>

namespace ImageTest {

Picture orientedRegion(const Picture& picture, int x, int y, int w, int h, int orientation)
{
    const bool columns = orientation < 4;
    Picture out(columns ? h : w, columns ? w : h);
    for (int r = 0; r < out.height; ++r) {
        for (int c = 0; c < out.width; ++c) {
            int px = 0;
            int py = 0;
            switch (orientation) {
            case 4: px = x + c; py = y + r; break;
            case 5: px = x + w - 1 - c; py = y + r; break;
            case 6: px = x + c; py = y + h - 1 - r; break;
            case 7: px = x + w - 1 - c; py = y + h - 1 - r; break;
            case 0: px = x + r; py = y + c; break;
            case 1: px = x + w - 1 - r; py = y + c; break;
            case 2: px = x + r; py = y + h - 1 - c; break;
            case 3: px = x + w - 1 - r; py = y + h - 1 - c; break;
            }
            out.at(c, r) = picture.at(px, py);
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

PictureRows::PictureRows(const Pixa::DataModel& model, Picture picture)
    : m_model(model.clone()), m_picture(std::move(picture))
{
}

void PictureRows::getNextRow(Pixa::DataBuffer& row)
{
    const int bits = bitsOf(m_model->basicPixelType());
    std::fill(row.data(), row.data() + bytesPerRow(), 0);
    for (int x = 0; x < m_picture.width; ++x)
        setPixel(row.data(), x, bits, m_picture.at(x, m_next));
    ++m_next;
}

bool PictureRows::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_picture.width;
    return true;
}

int PictureRows::bytesPerRow()
{
    return DataModelAttributes::bytesPerRow(m_picture.width, m_model->basicPixelType());
}

}  // namespace ImageTest
