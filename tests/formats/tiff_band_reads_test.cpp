// A TIFF frame read in bands of rows, a new row iterator a band, as the display reads an
// image (a band of tiles at a time, or a band of the picture): the rows are libtiff's, and
// the file is read about once, as the kernel counts the bytes this process reads, whatever
// the number of bands: neither an open a band (which reads every strip's offset) nor a
// strip decoded again from its top for each band. What frames keep for that between bands
// is bounded over them all, and goes when the display ends.

#include "formats/framework/kept_decoders.h"
#include "formats/raster/tiff/tiff_input_stream_p.h"
#include "formats/raster/tiff/tiff_pixel_layout_p.h"
#include "imaging/core/values/exceptions.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The bytes this process has had from read(2) and pread(2) so far.
uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

constexpr int kWidth = 300, kHeight = 1024, kBandRows = 32;

// Rows [top, top + count) of the frame through an iterator of their own.
tiff_test::Rows readBand(TiffReadFileFrame& frame, int top, int count, int width, size_t rowBytes)
{
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get());
    if (!region)
        return {};
    region->setStart(top, 0);
    region->setEnd(top + count - 1, width - 1);
    return tiff_test::readRows(*rows, rowBytes);
}

class TiffBandReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Plasma: detail everywhere, so that no coding shrinks a band to nothing.
        ASSERT_TRUE(tiff_test::make("/usr/bin/convert -seed 3 -size " + std::to_string(kWidth) + "x" +
                                    std::to_string(kHeight) + " plasma:fractal -depth 8 " + file("plasma.ppm")));
    }
    std::string file(const std::string& name) const { return m_folder.file(name); }
    // The command that writes the plasma with ImageMagick's options to magick.tif.
    std::string magick(const std::string& options) const
    {
        return "rm -f " + file("magick.tif") + " && /usr/bin/convert " + file("plasma.ppm") + " " + options + " " +
               file("magick.tif");
    }

    formats_test::TemporaryFolder m_folder;
};

// Every data model in one compressed strip (the scan-line decoders, PackBits' whole
// strips, libtiff's RGBA decoder for separate planes), and pages of one-row strips.
TEST_F(TiffBandReads, EachBandContinuesWhereTheLastStopped)
{
    const std::string one = "-r " + std::to_string(kHeight);
    const struct {
        const char* name;
        const char* convert;  // ImageMagick's options from the plasma
        std::string tiffcp;   // and tiffcp's from ImageMagick's file
    } cases[] = {
        {"bitonal deflate", "-colorspace gray -dither FloydSteinberg -monochrome -compress group4", "-c zip " + one},
        {"gray8 lzw", "-colorspace gray -type grayscale", "-c lzw " + one},
        {"gray8 packbits", "-colorspace gray -type grayscale", "-c packbits " + one},
        {"gray16 deflate", "-colorspace gray -type grayscale -depth 16", "-c zip " + one},
        {"palette lzw", "-colors 200 -type palette", "-c lzw " + one},
        {"rgb lzw", "", "-c lzw " + one},
        {"rgba lzw", "-alpha set -channel A -fx i/w +channel", "-c lzw " + one},
        {"rgb planes lzw", "", "-c lzw -p separate " + one},
        {"gray8 one-row strips", "-colorspace gray -type grayscale", "-c none -r 1"},
        {"rgb lzw one-row strips", "", "-c lzw -r 1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::to_string(n++) + ".tif");
        ASSERT_TRUE(tiff_test::make(magick(c.convert) + " && tiffcp " + c.tiffcp + " " + file("magick.tif") + " " + path));
        const tiff_test::Rows expected = tiff_test::expectedRows(path, m_folder.path());
        ASSERT_EQ(expected.size(), size_t(kHeight));
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        const size_t rowBytes = expected[0].size();

        const uint64_t before = bytesReadSoFar();
        tiff_test::Rows read;
        for (int top = 0; top < kHeight; top += kBandRows) {
            const tiff_test::Rows band = readBand(*f.frame, top, kBandRows, kWidth, rowBytes);
            ASSERT_EQ(band.size(), size_t(kBandRows)) << top;
            read.insert(read.end(), band.begin(), band.end());
        }
        const uint64_t bytes = bytesReadSoFar() - before;
        const uint64_t fileBytes = std::filesystem::file_size(path);
        // Once, and two read-ahead blocks more (the header's and the directory's): 32
        // bands that decode a strip again from its top read the file some 16 times over.
        EXPECT_LE(bytes, fileBytes + (128 << 10)) << fileBytes << " bytes in the file";
        int bad = 0;
        for (int y = 0; y < kHeight; ++y)
            bad += read[size_t(y)] != expected[size_t(y)];
        EXPECT_EQ(bad, 0) << "rows differing from libtiff's";

        // A band above the last one read, and the first again: the rows are still libtiff's.
        for (const int top : {kHeight / 2, 0}) {
            const tiff_test::Rows band = readBand(*f.frame, top, kBandRows, kWidth, rowBytes);
            ASSERT_EQ(band.size(), size_t(kBandRows));
            for (int y = 0; y < kBandRows; ++y)
                EXPECT_EQ(band[size_t(y)], expected[size_t(top + y)]) << top + y;
        }
    }
}

// Frames of a one-strip picture (PackBits, decoded whole), each read a band at a time as
// a display reads it: what they keep between bands is bounded over them all, the decoder
// left last always among it, so that its picture's next band goes on without reading the
// file again; the others read their rows again from the file, as libtiff decodes them.
// A frame that goes takes what it keeps with it, and so does the end of the last display
// running, whatever it left; a display within another gives nothing back when it ends.
TEST_F(TiffBandReads, WhatFramesKeepIsBoundedTogetherAndGoesWhenDisplaysEnd)
{
    const std::string path = file("packbits.tif");
    ASSERT_TRUE(tiff_test::make(magick("-colorspace gray -type grayscale") + " && tiffcp -c packbits -r " +
                                std::to_string(kHeight) + " " + file("magick.tif") + " " + path));
    const tiff_test::Rows expected = tiff_test::expectedRows(path, m_folder.path());
    ASSERT_EQ(expected.size(), size_t(kHeight));
    const auto bandAt = [&](const tiff_test::Frame& f, int top) {
        const tiff_test::Rows band = readBand(*f.frame, top, kBandRows, kWidth, kWidth);
        EXPECT_TRUE(std::equal(band.begin(), band.end(), expected.begin() + top, expected.begin() + top + kBandRows))
            << "rows from " << top << " differing from libtiff's";
    };
    { const PixaFormats::DisplayReading earlierTests; }
    ASSERT_EQ(PixaFormats::keptDecoderBytes(), 0u);
    struct Budget {
        ~Budget() { PixaFormats::setKeptDecoderBudget(0); }
    } usual;

    std::vector<tiff_test::Frame> frames(6);
    frames[0] = tiff_test::openFrame(path);
    ASSERT_TRUE(frames[0].frame);
    // Asked what it can do (an iterator made and dropped), a frame holds no strip: its
    // handle's block of the file alone.
    delete frames[0].frame->createRowIterator();
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), uint64_t(PixaFormats::TiffInputStream::kBlockBytes));
    bandAt(frames[0], 0);
    const uint64_t one = PixaFormats::keptDecoderBytes();
    EXPECT_GE(one, uint64_t(kWidth) * kHeight) << "the strip decoded whole";
    {
        // Two iterators of one frame at once (the second opens a handle of its own): the
        // frame keeps the decoder of the one that goes last.
        const std::unique_ptr<Pixa::RowIteratorInterface> first(frames[0].frame->createRowIterator());
        bandAt(frames[0], kBandRows);
        EXPECT_EQ(PixaFormats::keptDecoderBytes(), one);
    }
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), one);
    // Room for two besides the one left last.
    PixaFormats::setKeptDecoderBudget(2 * one);
    for (size_t i = 1; i < frames.size(); ++i) {
        frames[i] = tiff_test::openFrame(path);
        ASSERT_TRUE(frames[i].frame);
        bandAt(frames[i], 0);
        EXPECT_EQ(PixaFormats::keptDecoderBytes(), std::min<uint64_t>(i + 1, 3) * one) << i;
    }
    const uint64_t before = bytesReadSoFar();
    bandAt(frames[5], kBandRows);
    EXPECT_LT(bytesReadSoFar() - before, uint64_t(kWidth) * kBandRows) << "the strip read again";
    bandAt(frames[0], kBandRows);
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), 3 * one);
    frames[0].frame.reset();
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), 2 * one);
    frames.clear();
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), 0u);

    // The usual bound, megabytes above what these decoders hold: eight of them at most.
    PixaFormats::setKeptDecoderBudget(0);
    std::vector<tiff_test::Frame> more(10);
    for (tiff_test::Frame& f : more) {
        f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        bandAt(f, 2 * kBandRows);
    }
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), 8 * one);
    {
        const PixaFormats::DisplayReading outer;
        {
            const PixaFormats::DisplayReading inner;
            bandAt(more[0], 0);
        }
        EXPECT_EQ(PixaFormats::keptDecoderBytes(), 8 * one);
    }
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), 0u);
    bandAt(more[9], 3 * kBandRows);
}

// What a kept decoder counts: the strip it decoded whole (a small one), and its block of
// the file; a strip of megabytes is neither decoded whole nor read whole (its rows are
// decoded in place from a mapping of the file, whose pages go as the rows are read).
// Through libtiff's RGBA decoder (colours in separate planes) the colours of a strip; a
// frame asked only what it can do holds none.
TEST_F(TiffBandReads, KeptDecodersCountTheirStripsAndTheirBuffers)
{
    { const PixaFormats::DisplayReading earlierTests; }
    const int side = 2048;
    const std::string large = file("large.tif");
    ASSERT_TRUE(tiff_test::make("pgmnoise -randomseed 5 " + std::to_string(side) + " " + std::to_string(side) +
                                " | pnmtotiff -packbits -rowsperstrip " + std::to_string(side) + " > " + large));
    const uint64_t strip = uint64_t(side) * side;
    ASSERT_GT(std::filesystem::file_size(large), strip);
    {
        const tiff_test::Frame f = tiff_test::openFrame(large);
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(readBand(*f.frame, 0, kBandRows, side, side).size(), size_t(kBandRows));
        EXPECT_EQ(PixaFormats::keptDecoderBytes(), uint64_t(PixaFormats::TiffInputStream::kBlockBytes));
    }
    EXPECT_EQ(PixaFormats::keptDecoderBytes(), 0u);

    const std::string small = file("small.tif");
    ASSERT_TRUE(tiff_test::make(magick("-colorspace gray -type grayscale") + " && tiffcp -c packbits -r " +
                                std::to_string(kHeight) + " " + file("magick.tif") + " " + small));
    {
        const tiff_test::Frame f = tiff_test::openFrame(small);
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(readBand(*f.frame, 0, kBandRows, kWidth, kWidth).size(), size_t(kBandRows));
        EXPECT_GE(PixaFormats::keptDecoderBytes(), uint64_t(kWidth) * kHeight) << "the strip decoded whole";
    }

    const std::string planes = file("planes.tif");
    ASSERT_TRUE(tiff_test::make(magick("") + " && tiffcp -c lzw -p separate -r " + std::to_string(kHeight) + " " +
                                file("magick.tif") + " " + planes));
    const tiff_test::Frame f = tiff_test::openFrame(planes);
    ASSERT_TRUE(f.frame);
    const uint64_t colours = 4 * uint64_t(kWidth) * kHeight;
    delete f.frame->createRowIterator();
    EXPECT_LT(PixaFormats::keptDecoderBytes(), colours);
    EXPECT_EQ(readBand(*f.frame, 0, kBandRows, kWidth, 4 * kWidth).size(), size_t(kBandRows));
    EXPECT_GE(PixaFormats::keptDecoderBytes(), colours);
}

// The peak of this process's resident memory from its making on: the kernel's high-water
// mark, started again from what is resident now.
class ResidentPeak {
public:
    ResidentPeak()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = kilobytes("VmRSS:");
    }
    uint64_t growth() const { return (kilobytes("VmHWM:") - std::min(kilobytes("VmHWM:"), m_start)) << 10; }

private:
    static uint64_t kilobytes(const std::string& field)
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key) {
            uint64_t value = 0;
            if (key == field && status >> value)
                return value;
        }
        return 0;
    }
    uint64_t m_start = 0;
};

// Reads every row of the frame into one buffer, counting those that differ from expected.
int rowsDiffering(TiffReadFileFrame& frame, const tiff_test::Rows& expected)
{
    const std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return -1;
    rows->start();
    Pixa::DataBuffer row(rows->bytesPerRow());
    int differing = 0;
    for (int y = 0; y < rows->numRows(); ++y) {
        rows->readRow(row);
        const tiff_test::Bytes& want = expected.at(size_t(y));
        differing += !std::equal(want.begin(), want.end(), row.data());
        rows->nextRow();
    }
    return differing;
}

// A picture in one strip of megabytes, as scanners write it, is read a row at a time: the
// memory the reading takes is a small part of the strip (libtiff reads a strip whole
// before it decodes a row; PackBits strips were also decoded whole), whatever the coding.
// Noise, so that the codings keep every byte.
TEST_F(TiffBandReads, AStripOfMegabytesIsReadWithAFractionOfItsMemory)
{
    { const PixaFormats::DisplayReading earlierTests; }
    const struct {
        const char* name;
        const char* make;  // writes the file to the path that follows
        int width, height, samples;
    } cases[] = {
        {"rgb lzw", "/usr/bin/convert -seed 7 -size 2000x1600 xc: +noise Random -depth 8 ppm:- | "
                    "pnmtotiff -truecolor -lzw -rowsperstrip 1600 >", 2000, 1600, 3},
        {"gray packbits", "pgmnoise -randomseed 7 4000 3200 | pnmtotiff -packbits -rowsperstrip 3200 >", 4000, 3200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("strip.tif");
        ASSERT_TRUE(tiff_test::make(std::string(c.make) + " " + path));
        const tiff_test::Rows expected = tiff_test::expectedRows(path, m_folder.path());
        ASSERT_EQ(expected.size(), size_t(c.height));
        const uint64_t strip =
            std::max<uint64_t>(std::filesystem::file_size(path), uint64_t(c.width) * c.height * c.samples);
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        const ResidentPeak peak;
        EXPECT_EQ(rowsDiffering(*f.frame, expected), 0) << "rows differing from libtiff's";
        EXPECT_LT(peak.growth(), strip / 2) << "of a strip of " << strip << " bytes";
    }
}

// A file shortened while its strip is read in place (another program writes over it): the
// rows past its new end are not the file's, and the read fails as that of a damaged file,
// rather than the process ending on the bus error of a read past the end of the mapping,
// or going on with rows of zeros (PackBits decodes zeros without a word).
TEST_F(TiffBandReads, AFileShortenedWhileItsStripIsReadFailsTheRead)
{
    const char* const makes[] = {
        "/usr/bin/convert -seed 7 -size 1600x1000 xc: +noise Random -depth 8 ppm:- | "
        "pnmtotiff -truecolor -lzw -rowsperstrip 1000 >",
        "pgmnoise -randomseed 7 2200 2000 | pnmtotiff -packbits -rowsperstrip 2000 >",
    };
    for (const char* make : makes) {
        SCOPED_TRACE(make);
        const std::string path = file("shortened.tif");
        ASSERT_TRUE(tiff_test::make(std::string(make) + " " + path));
        ASSERT_GT(std::filesystem::file_size(path), PixaFormats::kLargeStripBytes) << "a strip read in place";
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        const std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows);
        rows->start();
        Pixa::DataBuffer row(rows->bytesPerRow());
        for (int y = 0; y < 10; ++y, rows->nextRow())
            rows->readRow(row);
        std::filesystem::resize_file(path, 64 << 10);
        int read = 10;
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] {
            for (; read < rows->numRows(); ++read, rows->nextRow())
                rows->readRow(row);
        });
        ASSERT_NE(error, nullptr) << "all " << read << " rows read";
        EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
        // The row that met the new end fails, some tens of rows in: not one that ran out
        // of zeros hundreds of rows later.
        EXPECT_LT(read, 100) << "rows past the file's end were handed out as its own";
    }
}

// Old-style JPEG, whose decoder cannot go back to a strip before the last one it read: in
// bands, then its first band again, in one strip and in several, the rows are libtiff's.
TEST(TiffBandReadsOldJpeg, TheFirstBandAgainIsLibtiffs)
{
    for (const char* name : {"ojpeg_zackthecat_subsamp22_single_strip.tiff", "ojpeg_chewey_subsamp21_multi_strip.tiff"}) {
        SCOPED_TRACE(name);
        const std::string path = tiff_test::corpus(name);
        const tiff_test::Rows expected = tiff_test::libtiffRgba(path);
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        int height = 0, width = 0;
        f.frame->getSize(height, width);
        ASSERT_EQ(expected.size(), size_t(height));
        const int band = 16;
        for (int top = 0; top + band <= height; top += band)
            readBand(*f.frame, top, band, width, 4 * size_t(width));
        const tiff_test::Rows first = readBand(*f.frame, 0, band, width, 4 * size_t(width));
        ASSERT_EQ(first.size(), size_t(band));
        for (int y = 0; y < band; ++y)
            EXPECT_EQ(first[size_t(y)], expected[size_t(y)]) << y;
    }
}

// A fax strip with a bad code word in its middle, read in bands: the bands above it are
// libtiff's rows, and every band from the damaged one on fails, as a new handle meets the
// damage again on its way down; none goes on with what the decoder made of it.
TEST_F(TiffBandReads, EveryBandFromADamagedOneOnFails)
{
    const std::string path = file("fax.tif");
    ASSERT_TRUE(tiff_test::make(magick("-colorspace gray -threshold 50% -type bilevel -compress group4") + " && tiffcp -c g4 -r " +
                                std::to_string(kHeight) + " " + file("magick.tif") + " " + path));
    const tiff_test::Rows libtiff = tiff_test::libtiffScanlines(path);
    ASSERT_EQ(libtiff.size(), size_t(kHeight));
    ASSERT_TRUE(tiff_test::putBadCodeWord(path));

    const tiff_test::Frame f = tiff_test::openFrame(path);
    ASSERT_TRUE(f.frame);
    const size_t rowBytes = (kWidth + 7) / 8;
    int firstFailed = -1;
    for (int top = 0; top < kHeight; top += kBandRows) {
        tiff_test::Rows band;
        const Pixa::PixaExceptionPtr error =
            Pixa::catchPixa([&] { band = readBand(*f.frame, top, kBandRows, kWidth, rowBytes); });
        if (!error) {
            EXPECT_EQ(firstFailed, -1) << "band at " << top << " read after the damaged one at " << firstFailed;
            for (int y = 0; y < kBandRows; ++y)
                EXPECT_EQ(band[size_t(y)], tiff_test::Bytes(libtiff[size_t(top + y)].begin(),
                                                            libtiff[size_t(top + y)].begin() + rowBytes))
                    << top + y;
            continue;
        }
        EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
        if (firstFailed < 0)
            firstFailed = top;
    }
    EXPECT_GT(firstFailed, 0);
    EXPECT_LT(firstFailed, kHeight - kBandRows);
}

}  // namespace
