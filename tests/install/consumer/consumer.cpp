// Builds on the installed headers alone: the codec table, a data model and an exception;
// an LZW TIFF written with the TIFF codec's own properties; a band set read through the
// multispectral module functions, and the georeference of one of its files read through the
// GeoTIFF module installed beside the codec library; a reference-counted string formatted. Arguments: a
// folder with the band files scene01.tif to scene03.tif (bands of one colour, 10, 20
// and 30), and the path of the TIFF to write.

#include "formats/framework/module_functions.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/exceptions.h"
#include "platform/cpu.h"
#include "strings/vexi_cstring.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The implementation headers stay behind the public face.
#if __has_include("imaging/core/descriptors/file_read_descriptor_imp.h") || __has_include("formats/framework/codec_frame.h")
#error "an implementation header was installed"
#endif

namespace {

// The result is false every time, so a check can end in "return fail(...)" or "condition ||
// fail(...)" and print its message only when it fails.
bool fail(const char* what)
{
    std::puts(what);
    return false;
}

Pixa::FileSpecifier specifierOf(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
}

// Rows of one gray level each, the level the row's number.
class RampRows : public Pixa::RowIteratorInterface {
public:
    RampRows(int width, int height) : m_width(width), m_height(height) {}
    int bytesPerRow() override { return m_width; }
    // Writes m_width bytes without looking at the buffer's capacity, so the caller must supply at
    // least bytesPerRow() bytes. The level is the row number cut to 8 bits: the 16 rows written
    // here give 0 to 15, and row 256 would start again at 0.
    void readRow(Pixa::DataBuffer& row) override { std::fill_n(row.data(), m_width, uint8_t(m_row)); }
    // Steps first and tests afterwards: with a height of 16 it returns true for rows 1 to 15 and
    // false on reaching 16, so row 0 has to be read before the first call.
    bool nextRow() override { return ++m_row < m_height; }
    int numRows() override { return m_height; }
    int rowLength() override { return m_width; }
    void start() override { m_row = 0; }
    void finish() override {}

private:
    int m_width, m_height, m_row = 0;
};

// The frame is declared after the writer that creates it, so it is destroyed first on every way
// out.
bool writeLzwTiff(const std::string& path)
{
    Pixa::ImageFormatCodec* tiff = getFormatCodec(1);
    if (!tiff)
        return fail("no TIFF codec");
    const std::unique_ptr<Pixa::WriteImageFileInterface> writer(tiff->openForWrite());
    if (!writer || !writer->openFile(specifierOf(path)))
        return fail("TIFF output");
    const std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    // The order is 16, then 32, the reverse of RampRows(32, 16) below, which takes the width
    // before the height.
    frame->setSize(16, 32);
    // At 8 bits of gray a pixel is one byte, which is why RampRows can give its width as its bytes
    // per row.
    frame->setBitsPerPixel(8);
    frame->setBitsUsed(8);
    frame->setDataModelType(Pixa::DataModelAttributes::kGrayModel);
    if (!frame->setProperty(TiffCompression(8, TiffCompressionType::kLzw, false, true, false)))
        return fail("LZW refused");
    RampRows rows(32, 16);
    return writer->writeFrame(frame.get(), &rows) == 1 || fail("TIFF frame");
}

// Hands out the set's files, the opened one too, once each.
class BandFinder : public Pixa::FindFileInterface {
public:
    explicit BandFinder(std::vector<std::string> files) : m_files(std::move(files)) {}
    // Ignores the codec and both search arguments and walks the list in order. m_next is never set
    // back, so one finder serves one search; once the list is used up, next is left untouched.
    bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::StringBuffer&,
                  Pixa::FileSpecifier& next) override
    {
        if (m_next >= m_files.size())
            return false;
        next = specifierOf(m_files[m_next++]);
        return true;
    }
    bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier&,
               Pixa::FileSpecifier&) override
    {
        return false;
    }

private:
    std::vector<std::string> m_files;
    size_t m_next = 0;
};

bool readBandSet(const std::string& folder)
{
    if (multispectralCodecCount() != 1)
        return fail("multispectral codecs");
    Pixa::ImageFormatCodec* codec = getMultispectralCodec(0);
    if (!codec)
        return fail("no multispectral codec");
    // Declared before the file that is opened with its address, so the finder outlives that file.
    BandFinder finder({folder + "/scene01.tif", folder + "/scene02.tif", folder + "/scene03.tif"});
    const std::unique_ptr<Pixa::ReadImageFileInterface> file(
        codec->openForRead(specifierOf(folder + "/scene01.tif"), &finder));
    if (!file || file->numFrames() != 3)
        return fail("band set");
    std::vector<int> levels;
    for (int i = 0; i < 3; ++i) {
        const std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(i));
        // A frame that failed to open gives a null iterator, so the single test below covers both
        // failures. The iterator is also destroyed before its frame.
        const std::unique_ptr<Pixa::RowIteratorInterface> rows(frame ? frame->createRowIterator() : nullptr);
        if (!rows)
            return fail("band rows");
        // The lower bound of 1 keeps the buffer from being empty, since the first byte is read
        // below whatever row size is reported.
        Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
        rows->start();
        rows->readRow(row);
        rows->finish();
        // Each band has one colour, so the first byte of its first row stands for the whole band.
        levels.push_back(row.data()[0]);
    }
    releaseMultispectralCodec(0);
    // Sorting makes the check independent of band order: levels read as 30, 10, 20 pass as well.
    std::sort(levels.begin(), levels.end());
    return levels == std::vector<int>{10, 20, 30} || fail("band levels");
}

// The band files are GeoTIFFs placed at (500000, 4399400), their lower left corner.
bool readGeoreference(const std::string& folder)
{
    const std::unique_ptr<Pixa::ReadImageFileInterface> file(
        getFormatCodec(1)->openForRead(specifierOf(folder + "/scene01.tif")));
    const std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    const std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(frame ? frame->getPropertyByKind(7) : nullptr);
    // A dynamic_cast of null yields null, so a missing file, frame or property and a property of
    // another type all end in the test below. The pointer only borrows from property, which must
    // stay alive while it is used.
    const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(property.get());
    if (!correlation || !correlation->isValid())
        return fail("no georeference");
    Pixa::Point3d at{};
    correlation->getInsertionPoint(at);
    // Compared exactly, without a tolerance; the third coordinate is not examined.
    return (at.x == 500000 && at.y == 4399400) || fail("georeference");
}

bool formatString()
{
    VexiCString text;
    text.Format("%d bands of %s", 3, "scene");
    return text.Compare("3 bands of scene") == 0 || fail("formatted string");
}

}  // namespace

int main(int argc, char** argv)
{
    if (getFormatCodecCount() != 17) {
        std::puts("codec table size");
        return 1;
    }
    Pixa::ImageFormatCodec* codec = getFormatCodec(0);
    if (!codec || !(codec->accessModes() & Pixa::ImageFormatCodec::kCanRead)) {
        std::puts("first codec");
        return 1;
    }
    // Three 8-bit pixels fill 3 bytes, yet 8 are expected: the row size includes padding.
    if (Pixa::DataModelAttributes::bytesPerRow(3, Pixa::DataModelAttributes::kEightBit) != 8) {
        std::puts("row size");
        return 1;
    }
    const Pixa::PixaExceptionPtr caught = Pixa::catchPixa(
        [] { Pixa::throwPixa<Pixa::ImageException>("thrown across the library", 5); });
    if (!caught || Pixa::errorOf(*caught) != 5) {
        std::puts("exception");
        return 1;
    }
    // Tested only now, so the checks that need no files run even when the arguments are missing.
    if (argc != 3) {
        std::puts("usage: consumer <band folder> <tiff to write>");
        return 1;
    }
    // The chain stops at the first failure, and its order matters: readGeoreference uses codec 1
    // without a null test, relying on writeLzwTiff having found it.
    const bool ok = writeLzwTiff(argv[2]) && readBandSet(argv[1]) && readGeoreference(argv[1]) && formatString();
    // Runs whether or not the checks passed, and after the functions above have returned, so their
    // writers, files and frames are already destroyed when the codecs are released.
    releaseFormatCodecs(-1);
    return ok ? 0 : 1;
}
