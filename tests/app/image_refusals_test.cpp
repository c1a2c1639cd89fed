// What planora says of an image file that its codec refuses, at IMAGEATTACH and at
// DISPLAY: a damaged file is told apart from one no codec reads, in the codec's words, and
// a file refused when its pixels are first asked for leaves no frame of the size its
// header declares. The damaged files are valid files cut short, with bytes flipped, or
// with a header that promises more than they hold.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;

class ImageRefusals : public apptest::Planora {
protected:
    // Valid files of 64 x 48 pixels: a PNG, a progressive JPEG, a BMP; and a tiled TIFF of
    // 512 x 512 (deflated, too large to be read whole when it opens) whose directory comes
    // before its tiles.
    void SetUp() override
    {
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() +
                                         "' && /usr/bin/convert -size 64x48 gradient:red-blue -depth 8 g.ppm && "
                                         "/usr/bin/convert g.ppm g.png && /usr/bin/convert g.ppm g.bmp && "
                                         "cjpeg -progressive g.ppm > g.jpg && /usr/bin/convert -size 512x512 gradient:lime-navy "
                                         "-depth 8 big.ppm && gdal_translate -q -co TILED=YES -co BLOCKXSIZE=64 "
                                         "-co BLOCKYSIZE=64 -co COMPRESS=DEFLATE big.ppm g.tif && "
                                         "/usr/bin/convert g.ppm little.tif && tiffcp -B little.tif big.tif && "
                                         "tiffcp -8 little.tif bigtiff.tif"));
        for (const char* file : {"g.png", "g.jpg", "g.bmp", "g.tif", "little.tif", "big.tif", "bigtiff.tif"})
            valid[file] = apptest::slurp(folder.file(file));
    }
    // The file's bytes up to halfway between the marker (the start of its pixels) and its
    // end.
    std::string cut(const std::string& file, const std::string& marker)
    {
        const std::string& bytes = valid[file];
        const size_t at = bytes.find(marker);
        return at == std::string::npos ? std::string() : bytes.substr(0, at + (bytes.size() - at) / 2);
    }
    // The file with every byte from the marker (plus skip) on inverted, but for the last
    // tail bytes.
    std::string flipped(const std::string& file, const std::string& marker, size_t skip, size_t tail)
    {
        std::string bytes = valid[file];
        const size_t from = bytes.find(marker);
        if (from == std::string::npos)
            return {};
        for (size_t at = from + skip; at + tail < bytes.size(); ++at)
            bytes[at] = char(~bytes[at]);
        return bytes;
    }
    // The progressive JPEG's frame header declaring 40000 x 40000 pixels.
    std::string declaringFortyThousand()
    {
        std::string bytes = valid["g.jpg"];
        const size_t frame = bytes.find("\xFF\xC2");
        if (frame == std::string::npos)
            return {};
        for (size_t at : {frame + 5, frame + 7}) {
            bytes[at] = char(40000 >> 8);
            bytes[at + 1] = char(40000 & 0xFF);
        }
        return bytes;
    }
    void writeBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
    }

    std::map<std::string, std::string> valid;
};

// IMAGEATTACH of a damaged file names it damaged, with the codec's words where it gave
// some, and adds nothing, with the object enabler alone or under the host extension
// module; a file no codec reads is named so.
TEST_F(ImageRefusals, AttachSaysWhetherAFileIsDamagedOrReadByNoCodec)
{
    struct Case {
        const char* file;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"big.jpg", declaringFortyThousand(), "cannot load big.jpg: it is damaged: "},
        {"cut.jpg", cut("g.jpg", "\xFF\xDA"), "cannot load cut.jpg: it is damaged: "},
        {"cut.png", cut("g.png", "IDAT"), "cannot load cut.png: it is damaged: "},
        {"flipped.png", flipped("g.png", "IDAT", 24, 16), "cannot load flipped.png: it is damaged: "},
        {"cut.bmp", cut("g.bmp", "BM"), "cannot load cut.bmp: it is damaged or cut short\n"},
        // TIFFs whose directory follows their pixels, cut after 300 bytes: little- and
        // big-endian, and a BigTIFF.
        {"cut.tif", valid["little.tif"].substr(0, 300), "cannot load cut.tif: it is damaged or cut short\n"},
        {"cutbig.tif", valid["big.tif"].substr(0, 300), "cannot load cutbig.tif: it is damaged or cut short\n"},
        {"cutbigtiff.tif", valid["bigtiff.tif"].substr(0, 300),
         "cannot load cutbigtiff.tif: it is damaged or cut short\n"},
        {"text.png", "not a picture, but long enough to be looked at by every codec\n",
         "cannot load text.png: no codec reads it\n"},
    };
    for (const char* module : {"VexiPixaDefImp", "VexiIb"})
        for (const Case& c : cases) {
            ASSERT_FALSE(c.bytes.empty()) << c.file;
            writeBytes(c.file, c.bytes);
            const Outcome r = run("", "APPLOAD " + std::string(module) + "\nIMAGEATTACH " + c.file + " 0,0\n");
            EXPECT_EQ(r.status, 1) << module << " " << c.file;
            EXPECT_NE(r.err.find(std::string("planora: IMAGEATTACH: ") + c.said), std::string::npos)
                << module << " " << c.file << "\n" << r.err;
            EXPECT_EQ(r.out.find("attached"), std::string::npos) << module << " " << c.file << "\n" << r.out;
        }
}

// A drawing whose image files were damaged after it was saved: OPEN and DISPLAY say why
// each shows its frame only, and the frames keep the size the images had (the display's
// 64 x 48 pixels and the frame), whatever the damaged file's header declares.
TEST_F(ImageRefusals, DisplaySaysWhyAnImageShowsItsFrameOnly)
{
    struct Case {
        const char* file;
        std::string bytes;
        const char* said;  // after "DISPLAY: image 19 shows its frame only: "
        const char* shown;
    } cases[] = {
        {"g.jpg", declaringFortyThousand(), "its file g.jpg did not load: ", "shown.png: 66 x 50 pixels."},
        {"g.png", cut("g.png", "IDAT"), "its file g.png did not load: ", "shown.png: 66 x 50 pixels."},
        // The directory is whole: the file opens, and its tiles fail when they are inflated.
        {"g.tif", flipped("g.tif", "", valid["g.tif"].size() / 2, 0),
         "its rows could not be made: it is damaged: a tile of it cannot be read.\n", "shown.png: 514 x 514 pixels."},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.file;
        writeBytes(c.file, valid[c.file]);
        const Outcome made = run("", "APPLOAD VexiPixaDefImp\nIMAGEATTACH " + std::string(c.file) +
                                         " 0,0\nSAVEAS d.pld\nQUIT\n");
        ASSERT_EQ(made.status, 0) << c.file << made.err;
        writeBytes(c.file, c.bytes);
        std::filesystem::remove(folder.file("shown.png"));
        const Outcome r =
            run("", "APPLOAD VexiPixaDefImp\nOPEN d.pld\nDISPLAY shown.png\nPLXOUT shown.plx\nQUIT DISCARD\n");
        EXPECT_EQ(r.status, 0) << c.file << "\n" << r.err;
        const size_t at = r.err.find(std::string("DISPLAY: image 19 shows its frame only: ") + c.said);
        EXPECT_NE(at, std::string::npos) << c.file << "\n" << r.err;
        if (at != std::string::npos && std::string(c.said).find("did not load") != std::string::npos) {
            EXPECT_NE(r.err.find("is damaged: ", at), std::string::npos) << c.file << "\n" << r.err;
            // The definition is filed as not loaded, of no size (groups 10 and 20, 280).
            const std::string plx = apptest::slurp(folder.file("shown.plx"));
            const size_t record = plx.find("\n" + std::string(c.file) + "\n10\n0\n20\n0\n");
            EXPECT_NE(record, std::string::npos) << c.file;
            EXPECT_EQ(plx.find("\n280\n0\n", record), plx.find("\n280\n", record)) << c.file;
        }
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.file << "\n" << r.out;
    }
}

// Through the raster engine the rows fail inside the engine, which knows nothing of the
// library's failures: the reason still reaches the user.
TEST_F(ImageRefusals, EngineDisplaySaysWhyTilesFail)
{
    writeBytes("g.tif", flipped("g.tif", "", valid["g.tif"].size() / 2, 0));
    const Outcome r = run("", "APPLOAD VexiPixaDefImp\nIMAGEATTACH g.tif 0,0\nDISPLAY shown.png ENGINE\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("DISPLAY: image 19 shows its frame only: its rows could not be made: it is damaged: a tile "
                         "of it cannot be read.\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
