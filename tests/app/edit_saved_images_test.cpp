// What planora-edit's edits keep and hide, as the picture shows it and as a saved drawing
// shows it when it is opened again, over every data model; and the files the edited
// images go to, compressed, read back by Pillow and libtiff's tiffinfo.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/edited_picture.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;
using apptest::Planora;
using apptest::Source;

constexpr double kPi = 3.14159265358979323846;

using apptest::overWhite;
using apptest::white;

// Source images of 60 x 40 pixels, each with black or dark parts where the edits keep
// pixels; attached at the origin, one unit a pixel, as handle 19.
const Source kSources[] = {
    {"bitonal", "convert -size 60x40 xc:white -fill black -draw 'rectangle 0,0 59,9' -draw 'circle 30,20 30,13' "
                "-type Bilevel -compress Group4 \"$F\""},
    // Black and a level one short of white, but no white.
    {"gray", "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -fill gray20 "
             "-draw 'rectangle 0,30 59,39' -fill 'rgb(254,254,254)' -draw 'rectangle 20,12 28,18' "
             "-type Grayscale -depth 8 \"$F\""},
    // Every level from black to white: no level is left to hide with.
    {"gray of every level", "convert -size 60x40 xc: -fx '((i + j * w) % 256) / 255' -type Grayscale -depth 8 \"$F\""},
    {"palette", "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -fill red "
                "-draw 'rectangle 0,30 59,39' -type Palette -depth 8 \"$F\""},
    // 256 colours, black first, each on some pixel: no entry is left to hide with.
    {"full palette",
     "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.new('P', (60, 40)); "
     "im.putpalette([0, 0, 0] + [v for i in range(1, 256) for v in (i, (i * 7) % 256, 255 - i)]); "
     "im.putdata([(x + y * 60) % 256 for y in range(40) for x in range(60)]); im.save(sys.argv[1])\" \"$F\""},
    {"RGB", "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -fill white "
            "-draw 'rectangle 0,30 59,39' -type TrueColor -depth 8 \"$F\""},
    // Its own clear square: what the file hides shows in its colour while the image is drawn
    // opaque, before the edits and after them.
    {"RGBA", "convert -size 60x40 xc:orange -fill black -draw 'rectangle 0,0 59,9' -alpha set -region 8x8+44+14 "
             "-alpha transparent +region -type TrueColorAlpha -depth 8 \"$F\""},
};

class EditSavedImages : public Planora {
protected:
    std::string make(const Source& source, const std::string& file)
    {
        EXPECT_TRUE(apptest::makeFile(folder, source.make, file)) << source.name;
        return folder.file(file);
    }
    // The script's lines before its edits: the image attached, the edit commands loaded.
    static std::string attached(const std::string& file)
    {
        return "APPLOAD VexiIb\nIMAGEATTACH " + file + " 0,0 1\nCMDLOAD planora-edit\n";
    }
    // After the edits: the drawing's window shown, saved, opened again and shown again.
    static std::string shownSavedAndReopened(const std::string& window)
    {
        return "IMAGEFRAME 0\nDISPLAY edited.png WINDOW " + window + "\nSAVEAS edited.pld\nOPEN edited.pld\n"
               "DISPLAY reopened.png WINDOW " + window + "\nQUIT\n";
    }
};

// A disc cropped and a hole rubbed in it: inside the disc and outside the hole every pixel
// is the source's as drawn opaque (the image's own transparency shows only while it is drawn
// transparent), elsewhere white; after SAVEAS and OPEN the picture is the same.
TEST_F(EditSavedImages, KeptPixelsStayAndHiddenOnesStayHiddenThroughSaveAndOpen)
{
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        const std::string path = make(source, "source.tif");
        const Picture original = apptest::opaque(path);
        ASSERT_EQ(original.width, 60);
        writeFile("edit.scr", attached("source.tif") + "IMAGECROP 19 CIRCLE 30,20 18\nIMAGERUB 19 CIRCLE 40,25 5\n" +
                                  shownSavedAndReopened("0,0 60,40"));
        const Outcome r = run("--script edit.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
        const Picture edited = apptest::readWithPillow(folder.file("edited.png"));
        apptest::expectDiscWithHole(edited, original);
        EXPECT_EQ(apptest::readWithPillow(folder.file("reopened.png")).rgb, edited.rgb);
    }
}

// A gray scan, of 8 bits or 16, turned by 20 degrees: the corners it leaves are padded
// with what the image hides, before the save and after it; its black band shows whole.
TEST_F(EditSavedImages, DeskewedGrayPadsWithWhatItHides)
{
    const Source sixteen = {"gray 16", "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' "
                                       "-type Grayscale -depth 16 \"$F\""};
    for (const Source& source : {kSources[1], kSources[2], sixteen}) {
        SCOPED_TRACE(source.name);
        make(source, "scan.tif");
        writeFile("turn.scr",
                  attached("scan.tif") + "IMAGEDESKEW 19 30,20 0 20\n" + shownSavedAndReopened("-10,-20 70,60"));
        const Outcome r = run("--script turn.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("IMAGEDESKEW: done."), std::string::npos) << r.out;
        const Picture edited = apptest::readWithPillow(folder.file("edited.png"));
        ASSERT_EQ(edited.width, 80);
        ASSERT_EQ(edited.height, 80);
        int outside = 0, band = 0;
        const double c = std::cos(20 * kPi / 180), s = std::sin(20 * kPi / 180);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                // The drawing point, turned back about 30,20, in the image's pixels.
                const double dx = x + 0.5 - 10 - 30, dy = 60 - y - 0.5 - 20;
                const double u = 30 + dx * c + dy * s, v = 20 - (-dx * s + dy * c);
                const std::uint8_t* p = edited.at(x, y);
                if (u < -1.5 || u > 61.5 || v < -1.5 || v > 41.5) {
                    ++outside;
                    EXPECT_TRUE(white(p)) << "the padding at " << x << "," << y << " shows";
                } else if (u > 2 && u < 58 && v > 2 && v < 8 && source.name != kSources[2].name) {
                    ++band;
                    EXPECT_LT(p[0], 40) << "the band at " << x << "," << y << " is hidden";
                }
            }
        EXPECT_GT(outside, 1000);
        EXPECT_EQ(apptest::readWithPillow(folder.file("reopened.png")).rgb, edited.rgb);
        if (source.name != kSources[2].name) {
            EXPECT_GT(band, 200);
        }
    }
}

// An axis-aligned rectangle cropped out of a 600 x 400 image: the file the save writes
// holds exactly the source's pixels in the rectangle (Pillow), compressed (tiffinfo):
// Deflate for colour and gray, Group 4 for bitonal, in under a quarter of the pixels'
// own size, in strips of about 64 KB.
TEST_F(EditSavedImages, EditedImagesAreWrittenCompressed)
{
    // A gradient with shapes over it, as compressible as a scanned drawing; no white, so
    // that gray has a level to spare and stays gray.
    const std::string picture = "gradient:orange-navy -fill black -draw 'circle 300,200 300,120' -fill gray80 "
                                "-draw 'rectangle 50,50 250,150' ";
    const struct {
        const char* name;
        std::string arguments;
        const char* scheme;
        const char* photometric;  // a gray image that hides nothing stays gray
        double bytesPerPixel;     // uncompressed, as the rectangle goes to file
    } cases[] = {
        {"RGB", picture + "-type TrueColor -depth 8", "AdobeDeflate", "RGB color", 4},
        {"RGBA", picture + "-alpha set -channel A -evaluate set 80% +channel -type TrueColorAlpha -depth 8",
         "AdobeDeflate", "RGB color", 4},
        {"palette", picture + "-colors 200 -type Palette -depth 8", "AdobeDeflate", "palette color", 1},
        {"gray", picture + "-type Grayscale -depth 8", "AdobeDeflate", "min-is-black", 1},
        {"bitonal", picture + "-colorspace Gray -threshold 50% -type Bilevel -compress Group4", "CCITT Group 4",
         "min-is-white", 0.125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PixaTest::runCommand(std::string("/usr/bin/convert -size 600x400 ") + c.arguments + " '" +
                                         folder.file("big.tif") + "'"));
        writeFile("crop.scr", attached("big.tif") + "IMAGECROP 19 RECT 100,100 500,100 500,300 100,300\n"
                                                    "SAVEAS cropped.pld\nQUIT\n");
        const Outcome r = run("--script crop.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string saved = folder.file("cropped-big.tif");
        const std::string compare =
            "import sys; from PIL import Image; a = Image.open(sys.argv[1]).convert('RGBA'); "
            "b = Image.open(sys.argv[2]).convert('RGBA').crop((100, 100, 500, 300)); "
            "sys.exit(0 if a.tobytes() == b.tobytes() else 1)";
        EXPECT_TRUE(PixaTest::runCommand("/usr/bin/python3 -c \"" + compare + "\" '" + saved + "' '" +
                                         folder.file("big.tif") + "'"));
        std::FILE* pipe = popen(("tiffinfo '" + saved + "' 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string info;
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            info += line;
        pclose(pipe);
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << info;
        EXPECT_LT(double(PixaTest::readFileBytes(saved).size()), 400 * 200 * c.bytesPerPixel / 4);
        // Strips of 32 to 64 KB of pixels, or one of the whole image when that is smaller.
        const size_t strip = info.find("Rows/Strip: ");
        ASSERT_NE(strip, std::string::npos) << info;
        const double rows = std::stod(info.substr(strip + 12)), bytes = rows * 400 * c.bytesPerPixel;
        EXPECT_TRUE(rows == 200 || (bytes >= 32768 && bytes <= 65536)) << rows;
        std::remove(saved.c_str());
    }
}

// Other programs read an edited image's file as they read its source: for every kind of
// image the edit module writes, min-is-white sources among them, a rectangle cropped out
// reads in libtiff's RGBA reader (tiff2rgba) as that rectangle of the source does, and
// 16-bit levels read whole in ImageMagick as the source's do. (Pillow reads 16-bit
// min-is-white levels as stored, ImageMagick 4-bit ones: neither is the peer there.)
TEST_F(EditSavedImages, PeersReadTheSavedImageAsTheyReadTheSource)
{
    const std::string ramp = "convert -size 60x40 gradient:black-gray80 -type Grayscale ";
    const std::string bits = "convert -size 60x40 gradient:black-white -fill black -draw 'circle 20,20 20,10' "
                             "-threshold 50% ";
    const std::string toMinIsWhite = " && tiffset -s 262 0 \"$F\"";
    const struct {
        const char* name;
        std::string make;
        bool sixteen;
    } cases[] = {
        {"bitonal", bits + "-type Bilevel -compress Group4 \"$F\"", false},
        {"bitonal min-is-black", bits + "pbm:- | pnmtotiff > \"$F\" 2>/dev/null", false},
        {"gray", ramp + "-depth 8 \"$F\"", false},
        {"gray min-is-white", ramp + "-depth 8 \"$F\"" + toMinIsWhite, false},
        {"gray 4 min-is-white", ramp + "-depth 4 \"$F\"" + toMinIsWhite, false},
        {"gray 16", ramp + "-depth 16 \"$F\"", true},
        {"gray 16 min-is-white", ramp + "-depth 16 \"$F\"" + toMinIsWhite, true},
        {"palette", "convert -size 60x40 gradient:red-blue -colors 40 -type Palette -depth 8 \"$F\"", false},
        {"RGB", "convert -size 60x40 gradient:orange-navy -type TrueColor -depth 8 \"$F\"", false},
        {"RGBA", "convert -size 60x40 gradient:orange-navy -alpha set -region 20x10+5+5 -channel A -evaluate set 40% "
                 "+channel +region -type TrueColorAlpha -depth 8 \"$F\"",
         false},
    };
    // The samples a peer reads from the file, whole rows of the image's width.
    const auto libtiffReads = [&](const std::string& file) {
        return PixaTest::runCommand("cd '" + folder.path() + "' && tiff2rgba '" + file +
                                    "' peer.tif && /usr/bin/python3 -c \"from PIL import Image; "
                                    "open('peer.raw', 'wb').write(Image.open('peer.tif').tobytes())\"")
                   ? PixaTest::readFileBytes(folder.file("peer.raw"))
                   : PixaTest::Bytes{};
    };
    const auto magickReads = [&](const std::string& file) {
        return PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert '" + file +
                                    "' -depth 16 -endian LSB gray:peer.raw")
                   ? PixaTest::readFileBytes(folder.file("peer.raw"))
                   : PixaTest::Bytes{};
    };
    // The rectangle of 40 x 30 pixels from 10,5 of a 60 x 40 image of samples of that size.
    const auto cropped = [](const PixaTest::Bytes& whole, size_t size) {
        PixaTest::Bytes part;
        if (whole.size() != 60 * 40 * size)
            return part;
        for (size_t y = 5; y < 35; ++y)
            part.insert(part.end(), whole.begin() + ptrdiff_t((y * 60 + 10) * size),
                        whole.begin() + ptrdiff_t((y * 60 + 50) * size));
        return part;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(apptest::makeFile(folder, c.make, "source.tif"));
        writeFile("crop.scr", attached("source.tif") + "IMAGECROP 19 RECT 10,5 50,5 50,35 10,35\n"
                                                       "SAVEAS cropped.pld\nQUIT\n");
        const Outcome r = run("--script crop.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const PixaTest::Bytes source = cropped(libtiffReads("source.tif"), 4);
        ASSERT_EQ(source.size(), 40u * 30u * 4u);
        EXPECT_TRUE(libtiffReads("cropped-source.tif") == source);
        if (c.sixteen) {
            const PixaTest::Bytes levels = cropped(magickReads("source.tif"), 2);
            ASSERT_EQ(levels.size(), 40u * 30u * 2u);
            EXPECT_TRUE(magickReads("cropped-source.tif") == levels);
        }
        std::remove(folder.file("cropped-source.tif").c_str());
    }
}

// A min-is-white gray image keeps the values it stores: the file an edit of it is saved to
// is min-is-white too, each pixel the edit kept storing the source's value, as GDAL reads
// the values (it takes them as stored) and, for 16-bit levels without alpha, as Pillow
// reads them (mode I;16, as stored too); and the drawing opened again shows what it showed.
// The levels used to be saved min-is-black, complemented: the same picture, other numbers.
TEST_F(EditSavedImages, AMinIsWhiteImageIsSavedWithTheValuesItStores)
{
    // Values Pillow writes min-is-black, then called min-is-white: a ramp of every 16-bit
    // level in steps of 27, or of the 8-bit values 1 to 250 (an 8-bit image with white in it
    // is saved as RGB with alpha: it has no level to hide what the edits remove).
    const std::string ramp = "/usr/bin/python3 -c \"import sys, numpy; from PIL import Image; "
                             "v = numpy.arange(2400, dtype=numpy.uint32).reshape(40, 60); ";
    const std::string toMinIsWhite = " && tiffset -s 262 0 \"$F\"";
    const std::string sixteen = ramp + "Image.fromarray((v * 27 % 65536).astype(numpy.uint16), 'I;16')"
                                       ".save(sys.argv[1])\" \"$F\"" + toMinIsWhite;
    const std::string eight = ramp + "Image.fromarray((v % 250 + 1).astype(numpy.uint8), 'L').save(sys.argv[1])\" "
                                     "\"$F\"" + toMinIsWhite;
    const std::string crop = "IMAGECROP 19 RECT 10,5 50,5 50,35 10,35";
    // GDAL's values of the saved image, band 1, where its alpha (band 2, when it has one)
    // keeps the pixel, against the source's in the part the edit kept; Pillow's, for one
    // sample of 16 bits.
    writeFile("compare.py",
              "import sys, numpy\nfrom osgeo import gdal\nfrom PIL import Image\n"
              "source, saved, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
              "file = gdal.Open(saved)\nvalues = file.GetRasterBand(1).ReadAsArray()\nh, w = values.shape\n"
              "original = gdal.Open(source)\nwanted = original.GetRasterBand(1).ReadAsArray()[y:y + h, x:x + w]\n"
              "kept = file.GetRasterBand(2).ReadAsArray() != 0 if file.RasterCount == 2 else values == values\n"
              "print('kept', int(kept.sum()), 'of', w * h, 'differing', int((values != wanted)[kept].sum()))\n"
              "if file.RasterCount == 1 and values.dtype == numpy.uint16:\n"
              "    pillow = numpy.array(Image.open(saved))\n"
              "    print('Pillow', Image.open(saved).mode, 'differing', int((pillow != wanted).sum()))\n");
    const struct {
        const char* name;
        std::string make, edit;
        // The upper-left pixel the edit kept of the source, and what compare.py prints.
        int x, y;
        const char* said;
    } cases[] = {
        {"16 bits rubbed", sixteen, "IMAGERUB 19 CIRCLE 20,20 3", 0, 0, "kept 2363 of 2400 differing 0\n"},
        {"16 bits cropped", sixteen, crop, 10, 5, "kept 1200 of 1200 differing 0\nPillow I;16 differing 0\n"},
        {"8 bits cropped", eight, crop, 10, 5, "kept 1200 of 1200 differing 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(apptest::makeFile(folder, c.make, "source.tif"));
        writeFile("edit.scr", attached("source.tif") + c.edit + "\n" + shownSavedAndReopened("0,0 60,40"));
        const Outcome r = run("--script edit.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string saved = folder.file("edited-source.tif");
        std::string said;
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/python3 '" + folder.file("compare.py") + "' '" +
                                         folder.file("source.tif") + "' '" + saved + "' " + std::to_string(c.x) +
                                         " " + std::to_string(c.y) + " > '" + folder.file("said.txt") + "'"));
        EXPECT_EQ(apptest::slurp(folder.file("said.txt")), c.said);
        ASSERT_TRUE(PixaTest::runCommand("tiffinfo '" + saved + "' > '" + folder.file("info.txt") + "' 2>&1"));
        const std::string info = apptest::slurp(folder.file("info.txt"));
        EXPECT_NE(info.find("Photometric Interpretation: min-is-white"), std::string::npos) << info;
        EXPECT_EQ(apptest::readWithPillow(folder.file("reopened.png")).rgb,
                  apptest::readWithPillow(folder.file("edited.png")).rgb);
        std::remove(saved.c_str());
    }
}

// Ten saves of an edited drawing, five in one run and one in each of five more, each after
// another rub: each save writes a TIFF of its own beside the drawing and takes none away
// (any drawing may name one), so ten are left, each whole, the one the drawing names
// holding every rub, and the drawing opens showing it; the source stays as it was.
TEST_F(EditSavedImages, TenSavesLeaveTenImageFiles)
{
    make(kSources[5], "source.tif");
    const std::string source = apptest::slurp(folder.file("source.tif"));
    const auto rub = [](int i) { return "IMAGERUB 19 CIRCLE " + std::to_string(5 + 5 * i) + ",20 2\nSAVE\n"; };
    std::string script = attached("source.tif") + "SAVEAS ten.pld\n";
    for (int i = 0; i < 5; ++i)
        script += rub(i);
    writeFile("ten.scr", script + "QUIT\n");
    Outcome r = run("--script ten.scr");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 5; i < 10; ++i) {
        SCOPED_TRACE(i);
        r = run("", "APPLOAD VexiIb\nOPEN ten.pld\nCMDLOAD planora-edit\n" + rub(i) + "QUIT\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    for (int n = 0; n < 10; ++n) {
        const std::string image = n == 0 ? "ten-source.tif" : "ten-source-" + std::to_string(n) + ".tif";
        EXPECT_EQ(overWhite(folder.file(image)).width, 60) << image;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("ten-source-10.tif")));
    EXPECT_EQ(apptest::slurp(folder.file("source.tif")), source);
    // Each rub's hole shows white in the last file, and in the drawing opened.
    r = run("", "APPLOAD VexiIb\nOPEN ten.pld\nIMAGEFRAME 0\nDISPLAY opened.png WINDOW 0,0 60,40\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Picture last = overWhite(folder.file("ten-source-9.tif"));
    const Picture opened = apptest::readWithPillow(folder.file("opened.png"));
    ASSERT_EQ(last.width, 60);
    EXPECT_EQ(opened.rgb, last.rgb);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(white(last.at(5 + 5 * i, 19))) << "the hole of rub " << i;
    EXPECT_FALSE(white(last.at(30, 25)));
}

// A hole rubbed in the middle of a gray image with white but no black, no crop around it:
// still hidden once the saved drawing is opened again.
TEST_F(EditSavedImages, AHoleInAGrayImageStaysHidden)
{
    make({"gray with white", "convert -size 60x40 xc:gray70 -fill white -draw 'rectangle 0,0 59,9' "
                             "-type Grayscale -depth 8 \"$F\""},
         "source.tif");
    writeFile("hole.scr", attached("source.tif") + "IMAGERUB 19 CIRCLE 30,20 5\n" + shownSavedAndReopened("0,0 60,40"));
    const Outcome r = run("--script hole.scr");
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture edited = apptest::readWithPillow(folder.file("edited.png"));
    ASSERT_EQ(edited.width, 60);
    EXPECT_TRUE(white(edited.at(30, 20)));
    EXPECT_FALSE(white(edited.at(30, 13)));
    EXPECT_EQ(apptest::readWithPillow(folder.file("reopened.png")).rgb, edited.rgb);
}

}  // namespace
