#pragma once
// Helpers of the side-file tests: a finder that answers from a table and remembers what
// it was asked, and a correlation's values in one place.

#include "formats_test_util.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_correlation.h"

#include <map>
#include <string>
#include <vector>

namespace formats_test {

class TableFinder : public Pixa::FindFileInterface {
public:
    std::map<std::string, std::string> files;  // key -> path
    std::vector<std::string> asked;

    bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&,
                  const Pixa::StringBuffer& key, Pixa::FileSpecifier& next) override
    {
        asked.push_back(textOf(key));
        const auto found = files.find(textOf(key));
        if (found == files.end())
            return false;
        next = pathSpecifier(found->second);
        return true;
    }
    bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier&,
               Pixa::FileSpecifier&) override
    {
        return false;
    }
};

struct Georeference {
    Pixa::Point3d insertion;
    Pixa::Vector2d resolution;
    Pixa::Vector2d scale;
    double rotation;
    Pixa::FormatCodecCorrelation::Units units;
};

inline Georeference georeferenceOf(const Pixa::FormatCodecCorrelation& c)
{
    Georeference g{};
    c.getInsertionPoint(g.insertion);
    c.getResolution(g.resolution);
    c.getScale(g.scale);
    c.getRotation(g.rotation);
    c.getResolutionUnits(g.units);
    return g;
}

// Reads the side file of an external correlation for an image of that size.
inline Georeference readFor(Pixa::FormatCodecExternalCorrelation& c, int rows, int columns)
{
    c.setImageSize(rows, columns);
    c.readFile();
    return georeferenceOf(c);
}

inline std::string sideFilePath(const Pixa::FormatCodecExternalCorrelation& c)
{
    Pixa::FileSpecifier file;
    c.getFileSpecifier(file);
    return textOf(file.string());
}

}  // namespace formats_test
