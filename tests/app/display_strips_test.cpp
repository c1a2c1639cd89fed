// TIFFs stored in one compressed strip, and in thousands of one-row strips, displayed in
// full and QUICK: the picture is the image, pixel for pixel as Pillow reads the file, and
// planora reads the file about once, however many bands of rows the display reads it in
// (the kernel's count of the bytes the run read, less those of a run that only attaches
// the image): not a strip decoded again from its top for each band, nor the file opened
// again for each band, each open reading every strip's offset. A picture large enough to
// be read as the display needs it is shown without a byte written to the paging file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using PixaTest::runCommand;

struct Stored {
    const char* file;
    int width, height;
    const char* make;  // the shell's line that writes it in the test's folder
};

const Stored kStored[] = {
    {"rgb-lzw.tif", 600, 3000,
     "/usr/bin/convert -seed 5 -size 600x3000 plasma:fractal -depth 8 rgb.tif && tiffcp -c lzw -r 3000 rgb.tif rgb-lzw.tif"},
    {"bitonal-zip.tif", 2000, 3000,
     "/usr/bin/convert -seed 5 -size 2000x3000 plasma:fractal -colorspace gray -dither FloydSteinberg -monochrome "
     "-compress group4 bitonal.tif && tiffcp -c zip -r 3000 bitonal.tif bitonal-zip.tif"},
    // Large enough to be read as the display needs it rather than whole when attached.
    {"gray-rows.tif", 128, 30000, "pgmnoise -randomseed 5 128 30000 | pnmtotiff -rowsperstrip 1 > gray-rows.tif"},
};

using DisplayStrips = apptest::Planora;

TEST_F(DisplayStrips, TheFileIsReadOnceAndShownAsItIs)
{
    for (const Stored& s : kStored) {
        SCOPED_TRACE(s.file);
        ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && " + s.make));
        const apptest::Picture image = apptest::readWithPillow(folder.file(s.file));
        ASSERT_EQ(image.width, s.width);
        const std::string attach = std::string("APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nIMAGEATTACH ") + s.file + " 0,0\n";
        const unsigned long long attached = bytesRead(attach);
        const unsigned long long fileBytes = std::filesystem::file_size(folder.file(s.file));
        for (const char* how : {"", "QUICK"}) {
            SCOPED_TRACE(how);
            const std::string window = " WINDOW 0,0 " + std::to_string(s.width) + "," + std::to_string(s.height) + " ";
            const unsigned long long shown = bytesRead(attach + "DISPLAY out.png" + window + how + "\n");
            ASSERT_GE(shown, attached);
            // The strips, their offsets again, and a few read-ahead blocks.
            EXPECT_LE(shown - attached, fileBytes + (512 << 10))
                << fileBytes << " bytes in the file, " << attached << " read to attach it";
            const apptest::Picture picture = apptest::readWithPillow(folder.file("out.png"));
            ASSERT_EQ(picture.width, s.width);
            ASSERT_EQ(picture.height, s.height);
            EXPECT_TRUE(picture.rgb == image.rgb) << "pixels differing from Pillow's";
        }
    }
}

// A display is one pass over the picture: no renderer keeps any of it for later in the
// paging file (the full display and ENGINE once wrote the whole picture there, four bytes a
// pixel). The least picture read as the display needs it rather than whole when attached,
// in the strips scanners write.
TEST_F(DisplayStrips, APassOverThePictureWritesNothingToThePagingFile)
{
    ASSERT_TRUE(runCommand("cd '" + folder.path() +
                           "' && /usr/bin/convert -seed 5 -size 1100x1000 plasma:fractal -depth 8 rgb.tif && "
                           "tiffcp -c lzw -r 64 rgb.tif picture.tif"));
    const std::string attach = "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nIMAGEATTACH picture.tif 0,0\n";
    for (const char* how : {"", "QUICK", "ENGINE"}) {
        SCOPED_TRACE(how);
        EXPECT_EQ(bytesPaged(attach + "DISPLAY out.png SCALE 0.05 " + how + "\n"), 0u);
        EXPECT_TRUE(std::filesystem::exists(folder.file("out.png")));
        std::filesystem::remove(folder.file("out.png"));
    }
}

}  // namespace
