#pragma once
// Where the pixels of a definition's image lie in the world, for the files the image is
// saved to: what its file carries (GeoTIFF tags, a world file the codec found beside it),
// and the map from the pixels of the image as the edits left it to those of the file. A
// crop moves the map, a turn turns it; a warp that no affine map describes leaves the
// image with no georeference to save.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enabler/export.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "host/drge/matrix2d.h"

namespace Pixa {
class FileReadDescriptor;
}

class VEXI_ENABLER_API ImageGeoreference {
public:
    // The GeoTIFF tags of a directory as the file holds them; an empty one is absent.
    struct GeoTiffTags {
        std::vector<double> pixelScale;      // ModelPixelScale
        std::vector<double> tiePoints;       // ModelTiepoint: I, J, K, X, Y, Z for each
        std::vector<double> transformation;  // ModelTransformation: 4 x 4, by rows
        std::vector<std::uint16_t> keyDirectory;
        std::vector<double> doubleParams;
        std::string asciiParams;
    };
    // A, D, B, E, C, F of a world file: the centre of pixel (i, j) lies at
    // (A i + B j + C, D i + E j + F).
    using WorldNumbers = std::array<double, 6>;

    // None.
    ImageGeoreference() = default;
    // What the descriptor's file carries, the image being its pixels as they are.
    static ImageGeoreference ofFile(Pixa::FileReadDescriptor& descriptor);

    // Whether the file carried a georeference.
    bool fromFile() const { return m_geoTiff || m_world; }

    // An edit made a new pixel grid: the centre of new pixel n shows the old grid's point
    // newToOld(n) (pixel centres on whole numbers, x to the right, y down).
    void follow(const DrGeMatrix2d& newToOld);
    // An edit made a grid that no affine map puts on the old one.
    void lose();

    // The tags a TIFF of the image as it is now carries; false when it carries none.
    bool geoTiffTags(GeoTiffTags& tags) const;
    // Those tags as the TIFF codec's properties, each to be set on the frame being written
    // (libtiff knows them: written with the rows); none when it carries none.
    std::vector<TiffPrivateTag> geoTiffProperties() const;
    // The world file of the image as it is now; false when it has none.
    bool worldNumbers(WorldNumbers& numbers) const;

    // What edits may take back: the map from the image's pixels to the file's, and
    // whether the image still has one.
    const DrGeMatrix2d& toFilePixels() const { return m_toFile; }
    bool followsFile() const { return m_follows; }
    void setToFilePixels(const DrGeMatrix2d& toFile, bool follows);

private:
    std::shared_ptr<const GeoTiffTags> m_geoTiff;
    std::shared_ptr<const WorldNumbers> m_world;
    DrGeMatrix2d m_toFile;
    bool m_follows = true;
};
