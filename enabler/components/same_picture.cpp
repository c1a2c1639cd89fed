/*
 * Compares two images from the cheapest test to the dearest: representation, size, clear colour
 * and data model come first, then the tile tables, and bytes are read only for tiles the images do
 * not share. comparePictures does the early tests and contains imaging exceptions, sameModel
 * decides whether two models are known to be equal, and compareTiles walks the grid and passes
 * each unshared pair to sameTileBytes.
 */
#include "enabler/components/same_picture_p.h"

#include "enabler/components/bit_remap.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace enabler {
namespace {

using Pixa::DataModel;

// Serves bitonal models too, which sameModel casts to RgbGrayModel. The loop counter is an int
// because a std::uint8_t would wrap from 255 to 0 and never reach 256.
bool sameAlphas(const Pixa::RgbGrayModel& a, const Pixa::RgbGrayModel& b)
{
    for (int level = 0; level < 256; ++level)
        if (a.alpha(std::uint8_t(level)) != b.alpha(std::uint8_t(level)))
            return false;
    return true;
}

// The entries in use, which the conversions show, and every index's alpha, which key
// colours are mapped by.
bool samePalette(const Pixa::RgbPaletteModel& a, const Pixa::RgbPaletteModel& b)
{
    if (a.numEntries() != b.numEntries())
        return false;
    // The counts are equal by now, so one clamped count serves both palettes and keeps getEntries
    // within the two local arrays.
    const int count = std::clamp(a.numEntries(), 0, Pixa::RgbPaletteModel::kMaxEntries);
    Pixa::RgbColor colorsA[Pixa::RgbPaletteModel::kMaxEntries], colorsB[Pixa::RgbPaletteModel::kMaxEntries];
    a.getEntries(0, count, colorsA);
    b.getEntries(0, count, colorsB);
    if (!std::equal(colorsA, colorsA + count, colorsB))
        return false;
    for (int index = 0; index < Pixa::RgbPaletteModel::kMaxEntries; ++index)
        if (a.alpha(std::uint8_t(index)) != b.alpha(std::uint8_t(index)))
            return false;
    return true;
}

// Equal only for the models whose whole state is read here; DataModel's own comparison
// leaves out palettes and alphas.
bool sameModel(const DataModel& a, const DataModel& b)
{
    // Exact dynamic types are compared, so a class derived from a known model does not pass as its
    // base. The same exact match makes the static_casts below valid.
    const std::type_info& type = typeid(a);
    if (type != typeid(b) || a.dataModelType() != b.dataModelType() || a.basicPixelType() != b.basicPixelType() ||
        a.bitsUsed() != b.bitsUsed() || a.pixelType() != b.pixelType() || a.defaultTileSize() != b.defaultTileSize())
        return false;
    if (type == typeid(Pixa::RgbModel))
        return true;
    if (type == typeid(Pixa::RgbGrayModel) || type == typeid(Pixa::BitonalModel))
        return sameAlphas(static_cast<const Pixa::RgbGrayModel&>(a), static_cast<const Pixa::RgbGrayModel&>(b));
    if (type == typeid(Pixa::RgbPaletteModel))
        return samePalette(static_cast<const Pixa::RgbPaletteModel&>(a), static_cast<const Pixa::RgbPaletteModel&>(b));
    if (type == typeid(BitRemapDm))
        return static_cast<const BitRemapDm&>(a).method() == static_cast<const BitRemapDm&>(b).method();
    // A model of an unlisted type is unequal even to itself, so two copies that share each of
    // their tiles still count as different when they use one.
    return false;
}

// The tile's bytes as stored, a blank one in the image's clear colour.
void tileBytes(Pixa::TiledImage& image, Pixa::TileEntry* entry, std::vector<unsigned char>& bytes)
{
    // The caller passes the same vectors for each tile, so the memory is allocated once and later
    // resizes to the same size cost nothing.
    bytes.resize(size_t(image.bytesPerTile()));
    if (!entry->readInto(bytes.data()))
        image.fillClear(bytes.data(), image.bytesPerTile());
}

bool sameTileBytes(Pixa::TiledImage& a, Pixa::TiledImage& b, const Pixa::TileKey& key, std::vector<unsigned char>& bytesA,
                   std::vector<unsigned char>& bytesB)
{
    Pixa::TileEntry* entryA = a.lockTileForRead(key);
    Pixa::TileEntry* entryB = b.lockTileForRead(key);
    // A read may throw, and the tiles must not stay locked then. Both ways out release the locks
    // in the reverse order of taking them.
    try {
        tileBytes(a, entryA, bytesA);
        tileBytes(b, entryB, bytesB);
    } catch (...) {
        b.unlockTileRead(entryB);
        a.unlockTileRead(entryA);
        throw;
    }
    b.unlockTileRead(entryB);
    a.unlockTileRead(entryA);
    return bytesA == bytesB;
}

PictureMatch compareTiles(Pixa::TiledImage& a, Pixa::TiledImage& b)
{
    int downA = 0, acrossA = 0, downB = 0, acrossB = 0;
    a.tileGrid(downA, acrossA);
    b.tileGrid(downB, acrossB);
    // With equal grids and tile sizes, one key names the same part of the picture in both images,
    // and their byte buffers have the same length.
    if (downA != downB || acrossA != acrossB || a.tileWidth() != b.tileWidth() || a.tileHeight() != b.tileHeight() ||
        a.bytesPerTile() != b.bytesPerTile())
        return PictureMatch::differs;
    // Stays true until the first tile that the images hold separately. In a grid of 2 by 3 with
    // five shared tiles and one separate tile of equal bytes, the answer is equalBytes, not
    // sharesTiles.
    bool shared = true;
    std::vector<unsigned char> bytesA, bytesB;
    for (int row = 0; row < downA; ++row)
        for (int column = 0; column < acrossA; ++column) {
            const Pixa::TileKey key{row, column};
            // A tile both tables hold is one tile: a write would have made it private.
            if (a.tileTable().entry(key) == b.tileTable().entry(key))
                continue;
            shared = false;
            if (!sameTileBytes(a, b, key, bytesA, bytesB))
                return PictureMatch::differs;
        }
    return shared ? PictureMatch::sharesTiles : PictureMatch::equalBytes;
}

}  // namespace

PictureMatch comparePictures(const Pixa::Image& image, const Pixa::Image& other)
{
    auto* a = dynamic_cast<Pixa::TiledImage*>(Pixa::Image::rep(image));
    auto* b = dynamic_cast<Pixa::TiledImage*>(Pixa::Image::rep(other));
    if (!a || !b || !a->isValid() || !b->isValid() || a->size() != b->size() || a->clearColor() != b->clearColor() ||
        !a->dataModel() || !b->dataModel() || !sameModel(*a->dataModel(), *b->dataModel()))
        return PictureMatch::differs;
    // The lambda assigns match only when compareTiles returns, and a failure that catchPixa
    // reports gives differs, so tiles that could not be read are not taken for equal.
    PictureMatch match = PictureMatch::differs;
    if (Pixa::catchPixa([&] { match = compareTiles(*a, *b); }))
        return PictureMatch::differs;
    return match;
}

}  // namespace enabler
