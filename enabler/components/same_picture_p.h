#pragma once
// Whether two images show the very same picture, told without a false match: equal when
// their tiles are shared (a copy keeps the tiles of its source until either writes them)
// or hold the same bytes, and size, clear colour and data model are equal in every part
// that shows. Anything that cannot be told so (a static image, a data model this test
// does not know whole) counts as another picture.

namespace Pixa {
class Image;
}

namespace enabler {

enum class PictureMatch {
    differs,
    // The same tiles: looking again costs nothing.
    sharesTiles,
    // The same bytes in tiles of their own.
    equalBytes,
};

PictureMatch comparePictures(const Pixa::Image& image, const Pixa::Image& other);

}  // namespace enabler
