// Edited images of georeferenced files saved with their georeference: GDAL reads the
// same world coordinates for a kept pixel from the source and from the TIFF a save
// writes, whether the source carried GeoTIFF keys (pixel-is-area or pixel-is-point, tie
// point or transformation) or a world file; crops move the georeference, turns turn it,
// warps that no affine map describes save none; UNDO takes it back with the edit, later
// saves and other names of the drawing keep it, and a world file of another's is never
// written over.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/planora_run.h"
#include "tests/support/python_oracle.h"

namespace {

using apptest::Outcome;
using apptest::Planora;

constexpr double kPi = 3.14159265358979323846;

// The sources, 60 x 40 pixels with three discs (red, green and blue in colour, three
// levels in 16-bit gray) on gray, 2 units a pixel: GeoTIFFs of UTM zone 33N with their
// origin at 500000, 4200000, pixel-is-area ("geo", and "gray" of 16 bits) and
// pixel-is-point ("point"), one turned and sheared ("turned", a transformation); a TIFF
// ("plain") and a PNG ("png", turned and sheared) with a world file each. The arguments
// are pairs of a kind and a file name.
constexpr char kMake[] = R"(
import sys, os, numpy as np
from osgeo import gdal, osr
gdal.UseExceptions()
W, H = 60, 40
yy, xx = np.mgrid[0:H, 0:W]
discs = [((xx - 22) ** 2 + (yy - 14) ** 2 <= 16), ((xx - 38) ** 2 + (yy - 15) ** 2 <= 16),
         ((xx - 30) ** 2 + (yy - 27) ** 2 <= 16)]
rgb = np.full((3, H, W), 150, np.uint8)
gray = np.full((H, W), 20000, np.uint16)
for c, disc in enumerate(discs):
    rgb[:, disc] = 0
    rgb[c, disc] = 255
    gray[disc] = (10000, 40000, 60000)[c]
utm = osr.SpatialReference(); utm.ImportFromEPSG(32633)
north = (500000, 2, 0, 4200000, 0, -2)
turned = (500000, 1.8, 0.6, 4200000, 0.5, -1.9)
def make(name, geo, world=None, srs=True, options=(), point=False, bands=rgb, driver='GTiff'):
    mem = gdal.GetDriverByName('MEM').Create('', W, H, 1 if bands.ndim == 2 else 3,
                                              gdal.GDT_UInt16 if bands.dtype == np.uint16 else gdal.GDT_Byte)
    for b in range(mem.RasterCount):
        mem.GetRasterBand(b + 1).WriteArray(bands if bands.ndim == 2 else bands[b])
    mem.SetGeoTransform(geo)
    if srs:
        mem.SetSpatialRef(utm)
    if point:
        mem.SetMetadataItem('AREA_OR_POINT', 'Point')
    gdal.GetDriverByName(driver).CreateCopy(name, mem, options=list(options))
    if world:
        os.rename(os.path.splitext(name)[0] + '.wld', os.path.splitext(name)[0] + world)
for kind, name in zip(sys.argv[1::2], sys.argv[2::2]):
    if kind == 'geo': make(name, north)
    if kind == 'point': make(name, north, point=True)
    if kind == 'turned': make(name, turned)
    if kind == 'gray': make(name, north, bands=gray)
    if kind == 'plain': make(name, north, srs=False, options=['PROFILE=BASELINE', 'TFW=YES'])
    if kind == 'png': make(name, turned, world='.pgw', srs=False, options=['WORLDFILE=YES'], driver='PNG')
)";

// Where the discs of each saved TIFF lie in the world, against where those of its source
// lie: "exact" to a ten-thousandth of a pixel (each disc whole, pixel for pixel), "near" to
// half a pixel (a warp that takes nearest pixels), "turned" to two pixels (a turn by
// shears, which places its picture to whole pixels), "none" for a TIFF with no
// georeference. Beside the TIFF a world file when the source had one, none otherwise; the
// coordinate system the source's. The arguments are triples of source, saved TIFF and kind;
// every one that is not so is printed.
constexpr char kCheck[] = R"(
import sys, os, numpy as np
from osgeo import gdal
gdal.UseExceptions()
def discs(ds):
    a = ds.ReadAsArray().astype(np.int64)
    if a.ndim == 2:
        return [np.argwhere(np.abs(a - level) < 3000) for level in (10000, 40000, 60000)]
    # What an alpha sample hides is no disc's.
    shown = a[3] > 127 if len(a) == 4 else np.ones(a[0].shape, bool)
    return [np.argwhere(shown & (a[c] > 200) & (a[(c + 1) % 3] < 60) & (a[(c + 2) % 3] < 60)) for c in range(3)]
def world(gt, centre):
    y, x = centre[0] + 0.5, centre[1] + 0.5
    return np.array([gt[0] + x * gt[1] + y * gt[2], gt[3] + x * gt[4] + y * gt[5]])
def check(source, saved, kind):
    src, out = gdal.Open(source), gdal.Open(saved)
    gt = out.GetGeoTransform(can_return_null=True)
    world_file = os.path.splitext(saved)[0] + '.tfw'
    sourceWorld = any(os.path.exists(os.path.splitext(source)[0] + e) for e in ('.tfw', '.pgw'))
    if kind == 'none':
        assert gt is None and out.GetSpatialRef() is None, (gt, out.GetSpatialRef())
        assert not os.path.exists(world_file), 'a world file beside it'
        return
    assert gt is not None, 'no georeference'
    assert os.path.exists(world_file) == sourceWorld, 'world file beside it: %s' % os.path.exists(world_file)
    a, b = src.GetSpatialRef(), out.GetSpatialRef()
    assert (a is None) == (b is None) and (a is None or a.IsSame(b)), (a, b)
    gs = src.GetGeoTransform()
    pixel = np.hypot(gs[1], gs[4])
    for c, (d, e) in enumerate(zip(discs(src), discs(out))):
        assert len(e) > 0.5 * len(d), 'disc %d: %d pixels of %d kept' % (c, len(e), len(d))
        if kind == 'exact':
            assert len(e) == len(d), 'disc %d: %d pixels of %d' % (c, len(e), len(d))
        off = np.hypot(*(world(gs, d.mean(0)) - world(gt, e.mean(0))))
        limit = {'exact': 1e-4, 'near': 0.5, 'turned': 2}[kind] * pixel
        assert off < limit, 'disc %d lies %g pixels from its place' % (c, off / pixel)
failed = False
for source, saved, kind in zip(sys.argv[1::3], sys.argv[2::3], sys.argv[3::3]):
    try:
        check(source, saved, kind)
    except Exception as e:
        print('%s -> %s (%s): %s' % (source, saved, kind, e))
        failed = True
sys.exit(1 if failed else 0)
)";

class SavedGeoreference : public Planora {
protected:
    // Sources of the kinds, in pairs of kind and file name.
    void make(const std::vector<std::string>& kindsAndNames)
    {
        ASSERT_TRUE(PixaTest::runPython(kMake, folder.path(), kindsAndNames));
    }
    // Each saved TIFF's georeference against its source's, in triples of source, saved TIFF
    // and kind; what is not as the kind says is told.
    void check(const std::vector<std::string>& triples)
    {
        std::string printed;
        EXPECT_TRUE(PixaTest::runPythonFor(kCheck, folder.path(), triples, printed)) << printed;
    }
    // The lines, and SAVEAS edited.pld, after the edit module is loaded; the run's outcome.
    Outcome runScript(const std::string& lines, const std::string& after = "")
    {
        writeFile("edit.scr", "APPLOAD VexiIb\nCMDLOAD planora-edit\n" + lines + "SAVEAS edited.pld\n" + after +
                                  "QUIT\n");
        const Outcome r = run("--script edit.scr");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
        return r;
    }
    // The lines that attach each file at the origin, one unit a pixel, the first as handle
    // 19 and each next three further.
    static std::string attach(const std::vector<std::string>& files)
    {
        std::string lines;
        for (const std::string& file : files)
            lines += "IMAGEATTACH " + file + " 0,0 1\n";
        return lines;
    }
    static std::string handle(size_t index)
    {
        char text[2 * sizeof(size_t) + 1];
        std::snprintf(text, sizeof text, "%zX", 0x19 + 3 * index);
        return text;
    }
    static std::string stem(const std::string& file) { return file.substr(0, file.find('.')); }
    // The TIFF SAVEAS edited.pld writes for the file.
    static std::string saved(const std::string& file) { return "edited-" + stem(file) + ".tif"; }
};

// A point of the drawing as planora takes it.
std::string point(double x, double y)
{
    std::ostringstream text;
    text.precision(12);
    text << x << ',' << y;
    return text.str();
}

// The corners of a rectangle of half sides a and b turned by degrees about x, y.
std::string turnedRectangle(double x, double y, double a, double b, double degrees)
{
    const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
    std::string corners;
    for (const auto& [u, v] : {std::pair{-a, -b}, std::pair{a, -b}, std::pair{a, b}, std::pair{-a, b}})
        corners += " " + point(x + u * c - v * s, y + u * s + v * c);
    return corners;
}

// Pairs of a rubber sheet that turns by degrees about 30,20 and moves by 3,2, bent by a
// term in xy: eleven points of the image and where they go (a quarter turn exactly).
std::string sheetPairs(double degrees, double bend)
{
    const double c = degrees == 90 ? 0 : std::cos(degrees * kPi / 180);
    const double s = degrees == 90 ? 1 : std::sin(degrees * kPi / 180);
    std::string pairs;
    const double points[][2] = {{5, 5},   {55, 6},  {54, 35}, {6, 34},  {30, 12}, {20, 28},
                                {42, 22}, {15, 18}, {47, 12}, {36, 31}, {25, 8}};
    for (const auto& p : points) {
        const double dx = p[0] - 30, dy = p[1] - 20;
        const double bent = bend * dx * dy / 100;
        pairs += " " + point(p[0], p[1]) + " " + point(30 + dx * c - dy * s + 3 + bent, 20 + dx * s + dy * c + 2);
    }
    return pairs;
}

struct EditCase {
    const char* name;
    std::string commands;  // H for the handle
    const char* kind;
};

std::string withHandle(std::string commands, const std::string& handle)
{
    for (size_t at = commands.find(" H "); at != std::string::npos; at = commands.find(" H ", at))
        commands.replace(at + 1, 1, handle);
    return commands;
}

// Every edit of every kind of georeferenced source, each on a file of its own in one
// drawing: a rub and the crops that trim shift the pixel grid, turns by quarters turn it
// (every disc pixel for pixel where it was); other turns and first-order polynomials turn it
// too (each disc within what their resampling keeps); higher orders and triangles bend it,
// and save no georeference.
TEST_F(SavedGeoreference, GdalPlacesTheKeptPixelsWhereTheSourceHadThem)
{
    const EditCase edits[] = {
        {"rub", "IMAGERUB H CIRCLE 5,5 3\n", "exact"},
        {"crop circle", "IMAGECROP H CIRCLE 30,20 17\n", "exact"},
        {"crop rectangle", "IMAGECROP H RECT 12,5 50,5 50,33 12,33\n", "exact"},
        {"crop rectangle turned by a quarter", "IMAGECROP H RECT" + turnedRectangle(30, 20, 17, 13, 90) + "\n",
         "exact"},
        {"crop turned rectangle", "IMAGECROP H RECT" + turnedRectangle(30, 20, 17, 13, 25) + "\n", "turned"},
        {"deskew", "IMAGEDESKEW H 30,20 0 20\n", "turned"},
        {"deskew by a quarter", "IMAGEDESKEW H 31,19 0 90\n", "exact"},
        {"deskew by a half", "IMAGEDESKEW H 30,20 -90 90\n", "exact"},
        // Margins of the transparent colour cut away: the kept part starts past them.
        {"deskew by a quarter, margins cut",
         "IMAGERUB H POLYGON 0,0 8,0 8,40 0,40\nTRANSPARENCY H ON\nIMAGEDESKEW H 31,19 0 90\n", "exact"},
        {"crop, then deskew by a quarter", "IMAGECROP H RECT 12,5 50,5 50,33 12,33\nIMAGEDESKEW H 31,19 0 90\n",
         "exact"},
        {"polynomial 1", "IMAGERUBBERSHEET H POLYNOMIAL 1" + sheetPairs(12, 0) + "\n", "near"},
        {"polynomial 1 by a quarter", "IMAGERUBBERSHEET H POLYNOMIAL 1" + sheetPairs(90, 0) + "\n", "exact"},
        {"polynomial 2", "IMAGERUBBERSHEET H POLYNOMIAL 2" + sheetPairs(12, 0.5) + "\n", "none"},
        {"polynomial 3", "IMAGERUBBERSHEET H POLYNOMIAL 3" + sheetPairs(12, 0.5) + "\n", "none"},
        {"triangles", "IMAGERUBBERSHEET H TRIANGLES" + sheetPairs(12, 0.5) + "\n", "none"},
    };
    std::vector<std::string> files, kindsAndNames, triples;
    std::string edited;
    for (const std::string kind : {"geo", "point", "turned", "plain", "png"})
        for (size_t e = 0; e < std::size(edits); ++e) {
            const std::string file = kind + std::to_string(e) + (kind == "png" ? ".png" : ".tif");
            edited += withHandle(edits[e].commands, handle(files.size()));
            files.push_back(file);
            kindsAndNames.insert(kindsAndNames.end(), {kind, file});
            triples.insert(triples.end(), {file, saved(file), edits[e].kind});
        }
    make(kindsAndNames);
    const Outcome r = runScript(attach(files) + edited);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_NE(r.out.find(files[i] + " attached: image handle " + handle(i) + "."), std::string::npos) << files[i];
    check(triples);
}

// 16-bit gray levels go to file through libtiff itself: their TIFF carries the keys too.
TEST_F(SavedGeoreference, SixteenBitGrayKeepsItsKeys)
{
    make({"gray", "gray.tif"});
    runScript(attach({"gray.tif"}) + "IMAGECROP 19 RECT 12,5 50,5 50,33 12,33\n");
    check({"gray.tif", saved("gray.tif"), "exact"});
}

// Edits taken back: the georeference saved is the one of the edit left, not the one the
// edits taken back had made.
TEST_F(SavedGeoreference, UndoTakesBackTheMoveWithTheEdit)
{
    make({"geo", "geo.tif", "png", "world.png"});
    runScript(attach({"geo.tif", "world.png"}) +
              "IMAGECROP 19 RECT 12,5 50,5 50,33 12,33\nIMAGECROP 1C RECT 12,5 50,5 50,33 12,33\n"
              "IMAGEDESKEW 19 30,20 0 30\nIMAGEDESKEW 1C 30,20 0 30\nIMAGECROP 19 CIRCLE 33,19 16\n"
              "IMAGECROP 1C CIRCLE 33,19 16\nUNDO\nUNDO\nUNDO\nUNDO\n");
    check({"geo.tif", saved("geo.tif"), "exact", "world.png", saved("world.png"), "exact"});
}

// What a later save does with the files: a second edit, saved again, writes its TIFF and
// world file under the next name, placed where the source places its pixels, the first
// pair left as it was; SAVEAS under another name gives the TIFF a name of its own beside
// the new drawing, with its world file; the drawing opened again saves its edits placed.
TEST_F(SavedGeoreference, LaterSavesAndOtherNamesKeepTheWorldFile)
{
    // A GeoTIFF beside it: its second save turns a tie point away from the raster's origin.
    make({"png", "geo.png", "geo", "keys.tif"});
    std::string edits[4];
    for (const char* handle : {"19", "1C"}) {
        edits[0] += "IMAGECROP " + std::string(handle) + " RECT 12,5 50,5 50,33 12,33\n";
        edits[1] += "IMAGEDESKEW " + std::string(handle) + " 30,20 0 90\n";
        edits[2] += "IMAGECROP " + std::string(handle) + " CIRCLE 30,20 15\n";
    }
    runScript(attach({"geo.png", "keys.tif"}) + edits[0],
              edits[1] + "SAVE\nSAVEAS other.pld\nOPEN other.pld\n" + edits[2] + "SAVE\n");
    // The copy names the TIFF of the second save until its own edit is saved.
    const std::pair<std::string, std::string> saves[] = {{"edited-", ""}, {"edited-", "-1"}, {"other-", ""}};
    std::vector<std::string> triples;
    for (const std::string source : {"geo.png", "keys.tif"})
        for (const auto& [drawing, number] : saves)
            triples.insert(triples.end(), {source, drawing + stem(source) + number + ".tif", "exact"});
    check(triples);
}

// A world file of another's under the name of the TIFF's world file: the TIFF takes the
// next name, and the file stays as it was.
TEST_F(SavedGeoreference, AWorldFileOfAnothersIsLeftAsItIs)
{
    make({"plain", "plain.tif"});
    for (const char* other : {"edited-plain.tfw", "edited-plain.TFW", "edited-plain.wld"}) {
        SCOPED_TRACE(other);
        writeFile(other, "1\n0\n0\n-1\n0\n0\n");
        runScript(attach({"plain.tif"}) + "IMAGECROP 19 CIRCLE 30,20 17\n");
        EXPECT_FALSE(std::filesystem::exists(folder.file("edited-plain.tif")));
        EXPECT_EQ(apptest::slurp(folder.file(other)), "1\n0\n0\n-1\n0\n0\n");
        check({"plain.tif", "edited-plain-1.tif", "exact"});
        for (const char* file : {other, "edited-plain-1.tif", "edited-plain-1.tfw"})
            std::filesystem::remove(folder.file(file));
    }
}

// A save that fails at any one write, the world file's last of them: neither the TIFF
// nor its world file is left (nothing of the save at all), and the save that goes
// through writes both.
TEST_F(SavedGeoreference, AFailedSaveLeavesNeitherFile)
{
    make({"plain", "plain.tif"});
    writeFile("edit.scr", "APPLOAD VexiIb\nCMDLOAD planora-edit\n" + attach({"plain.tif"}) +
                              "IMAGECROP 19 CIRCLE 30,20 17\nSAVEAS edited.pld\nQUIT DISCARD\n");
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 32) << "every save failed";
        const Outcome r = run("--script edit.scr", "",
                              "env LD_PRELOAD='" PLANORA_FS_RULES
                              "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" VEXI_TEST_WRITE_FAIL=" +
                                  std::to_string(n));
        if (r.out.find("edited.pld saved as") != std::string::npos) {
            ASSERT_GT(n, 2) << "no write failed";
            check({"plain.tif", "edited-plain.tif", "exact"});
            return;
        }
        EXPECT_NE(r.err.find("SAVEAS edited.pld: "), std::string::npos) << n << r.err;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.rfind("edited", 0) != 0 && name.find(".partial-") == std::string::npos)
                << "write " << n << " failed: " << name;
        }
    }
}

}  // namespace
