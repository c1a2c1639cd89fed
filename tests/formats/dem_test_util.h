#pragma once
// DEM fixtures written by GDAL from ImageMagick gradients, the source grid read back with
// libtiff, GDAL's own XYZ reading of a DEM, and byte edits of DEM records.

#include "formats/geospatial/dem/dem_format_codec.h"
#include "formats/geospatial/dem/dem_record_model.h"
#include "formats_test_util.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/python_oracle.h"

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace dem_test {

using formats_test::TemporaryFolder;

constexpr int kRecord = 1024;

struct DemFixture {
    std::string source;  // the Int16 GeoTIFF
    std::string dem;     // what gdal_translate -of USGSDEM made of it
    int rows = 0;
    int columns = 0;
};

inline bool haveTools()
{
    return formats_test::haveProgram("gdal_translate") && formats_test::haveProgram("convert");
}

// A north-to-south gradient of 100 (gray 10 %) to 1000, or another ImageMagick picture
// scaled to 0-1000, in an Int16 GeoTIFF, a void hole (nodata 0) where asked, in UTM zone
// 17 (30 m cells) or geographic NAD 83 (3 arc-second cells), and its DEM.
inline DemFixture makeDem(const TemporaryFolder& folder, const std::string& name, int rows, int columns,
                          bool geographic, bool hole, const std::string& extraDrawing = "",
                          const std::string& picture = "gradient:gray10-white")
{
    DemFixture f;
    f.rows = rows;
    f.columns = columns;
    const std::string png = folder.file(name + ".png");
    f.source = folder.file(name + ".tif");
    f.dem = folder.file(name + ".dem");
    std::string draw = hole ? " -fill black -draw 'rectangle 20,30 40,50'" : "";
    draw += extraDrawing;
    std::ostringstream ullr;
    ullr.precision(17);
    if (geographic)
        ullr << "-a_srs EPSG:4269 -a_ullr -81 40 " << -81 + columns / 1200.0 << ' ' << 40 - rows / 1200.0;
    else
        ullr << "-a_srs EPSG:26917 -a_ullr 500010 4400010 " << 500010 + 30 * columns << ' ' << 4400010 - 30 * rows;
    const bool made =
        PixaTest::runCommand("convert -size " + std::to_string(columns) + "x" + std::to_string(rows) +
                             " " + picture + draw + " -depth 16 '" + png + "'") &&
        PixaTest::runGdal("gdal_translate -q -ot Int16 -scale 0 65535 0 1000 " +
                             std::string(hole ? "-a_nodata 0 " : "") + ullr.str() + " '" + png + "' '" + f.source +
                             "'") &&
        PixaTest::runGdal("gdal_translate -q -of USGSDEM '" + f.source + "' '" + f.dem + "'");
    if (!made)
        f.dem.clear();
    return f;
}

// The Int16 samples of a single-band GeoTIFF, row by row from the north.
inline std::vector<std::vector<int16_t>> readSource(const std::string& path)
{
    std::vector<std::vector<int16_t>> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return rows;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    for (uint32_t r = 0; r < height; ++r) {
        std::vector<int16_t> row(width);
        TIFFReadScanline(tif, row.data(), r);
        rows.push_back(std::move(row));
    }
    TIFFClose(tif);
    return rows;
}

// GDAL's reading of a raster as XYZ: the values, north row first.
inline std::vector<double> gdalXyzValues(const std::string& path, const std::string& scratch)
{
    std::vector<double> values;
    if (!PixaTest::runGdal("gdal_translate -q -of XYZ '" + path + "' '" + scratch + "'"))
        return values;
    std::istringstream in(formats_test::readFile(scratch));
    double x = 0;
    double y = 0;
    double z = 0;
    while (in >> x >> y >> z)
        values.push_back(z);
    return values;
}

// Every row of a frame, as bytes.
inline std::vector<std::vector<uint8_t>> readRows(Pixa::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    std::vector<std::vector<uint8_t>> out;
    Pixa::DataBuffer buffer(rows->bytesPerRow());
    rows->start();
    for (int r = 0; r < rows->numRows(); ++r) {
        rows->readRow(buffer);
        out.emplace_back(buffer.data(), buffer.data() + buffer.numBytes());
        rows->nextRow();
    }
    rows->finish();
    return out;
}

inline float cellOf(const std::vector<uint8_t>& row, size_t c)
{
    float z = 0;
    std::memcpy(&z, row.data() + 4 * c, 4);
    return z;
}

// Puts text right-justified into a field of the file's bytes.
inline void putField(std::string& bytes, size_t offset, size_t width, const std::string& text)
{
    bytes.replace(offset, width, std::string(width - std::min(width, text.size()), ' ') + text.substr(0, width));
}

// A copy of a DEM (made beside it, under the name) whose header field at the offset holds
// the text instead: empty when the DEM is.
inline std::string withHeaderField(const TemporaryFolder& folder, const std::string& dem, const std::string& name,
                                   size_t offset, size_t width, const std::string& text)
{
    if (dem.empty())
        return dem;
    std::string bytes = formats_test::readFile(dem);
    putField(bytes, offset, width, text);
    const std::string path = folder.file(name);
    formats_test::writeFile(path, bytes);
    return path;
}

// The header's counterclockwise angle of the grid: 30 degrees, in radians.
constexpr size_t kAngleField = 786;
constexpr const char* kThirtyDegrees = "0.523598775598299D+00";

struct OpenDem {
    DemFormatCodec codec;
    std::unique_ptr<Pixa::ReadImageFileInterface> file;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(int index)
    {
        return std::unique_ptr<Pixa::ReadImageFileFrameInterface>(file ? file->openFrame(index) : nullptr);
    }
    explicit OpenDem(const std::string& path) : file(codec.openForRead(formats_test::pathSpecifier(path))) {}
};

}  // namespace dem_test
