// The override's record: saved in drawing files and read back, handed to copies, to the
// host's paging and to its undo, and written as exchange text; records of a later version,
// damaged ones, and the tester's service, which files nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "enabler/override/def_imp_override.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image.h"
#include "host/qr80/qr80.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::expectLibtiffPixels;
using overridetest::stored;
using PixaTest::runCommand;

// The order matters: the tiled and the georeferenced file are made from rgb.tif and the strips
// from palette.tif. Tiles of 16 x 16 and strips of 7 rows do not divide 48 x 30 evenly, so partial
// tiles and a short last strip are read too. The georeferenced corners span 96 by 60 metres, which
// makes pixels of 2 metres.
PixaTest::SharedFixture g_files("enabler-filing", [](const std::string& folder) {
    auto out = [&](const char* name) { return " '" + folder + "/" + name + "'"; };
    const std::string convert = "/usr/bin/convert", tiffcp = "/usr/bin/tiffcp";
    const std::string src = out("source.ppm");
    return runCommand(convert + " -size 48x30 gradient:orange-teal -depth 8" + src) &&
           runCommand(convert + src + " -density 300 -units PixelsPerInch" + out("rgb.tif")) &&
           runCommand(convert + src + " -colors 8 -type Palette" + out("palette.tif")) &&
           runCommand(tiffcp + " -t -w 16 -l 16" + out("rgb.tif") + out("tiled.tif")) &&
           runCommand(tiffcp + " -s -r 7 -c lzw" + out("palette.tif") + out("strips.tif")) &&
           PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32633 -a_ullr 500000 4200000 500096 4199940" + out("rgb.tif") +
                             out("geo.tif"));
});

// The pixels an edit paints over the whole image.
const std::vector<std::uint8_t> kPainted = {1, 2, 3, 255};

// Helpers shared by the tests below. They open definitions for writing unless told otherwise, and
// each definition opened has to be closed before the host pages it, undoes it or opens it again
// for writing.
class Filing : public overridetest::EnablerTest {
protected:
    DrDbRasterImageDef* openDefinition(DrDbObjectId id, DrDb::OpenMode mode = DrDb::kForWrite)
    {
        return open<DrDbRasterImageDef>(id, mode);
    }
    // A definition of the file, loaded, with its image made.
    DrDbObjectId loadedDefinition(const std::string& name, const std::string& file)
    {
        const DrDbObjectId id = addDefinition(name, file);
        DrDbRasterImageDef* definition = openDefinition(id);
        EXPECT_EQ(definition->load(), Drft::eOk);
        // The copy is thrown away on return; asking for it makes the override build and keep its
        // own image, which the tests then find through imageA().
        std::unique_ptr<Pixa::Image> made(overrideOf(definition)->imageCopyA(1));
        EXPECT_NE(made, nullptr);
        definition->close();
        return id;
    }
    // Paints the whole image through the engine, as an edit does.
    static void paint(DrDbRasterImageDef* definition)
    {
        QrImg* opened = nullptr;
        ASSERT_EQ(definition->openImage(opened), Drft::eOk);
        ASSERT_NE(opened, nullptr);
        // The same values as kPainted, which the tests compare with afterwards; change both
        // together.
        ASSERT_EQ(opened->fill(QrPixel{qrPixTypRgba, {1, 2, 3, 255}}), 0);
        // Ends the edit begun by openImage() above; opened is not to be used after this.
        ASSERT_EQ(definition->closeImage(), Drft::eOk);
    }
    static std::vector<std::uint8_t> firstPixel(const Pixa::Image* image)
    {
        // An absent image gives an empty result, which compares unequal to a pixel and fails the
        // test instead of crashing it.
        if (!image)
            return {};
        const std::vector<std::uint8_t> rgba = overridetest::rgbaOf(*image);
        return std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4);
    }
    static DrDbObjectId definitionNamed(DrDbDatabase* drawing, const char* name)
    {
        DrDbObjectId id;
        DrDbObject* object = nullptr;
        // The dictionary is looked up in the drawing passed in, as a drawing read back has its own
        // ids. It is closed again before returning, so that the caller can open the definition.
        EXPECT_EQ(drdbOpenDrDbObject(object, DrDbRasterImageDef::imageDictionary(drawing), DrDb::kForRead), Drft::eOk);
        EXPECT_EQ(static_cast<DrDbDictionary*>(object)->getAt(name, id), Drft::eOk);
        object->close();
        return id;
    }
    // The drawing saved at the version and read back as a new drawing.
    std::unique_ptr<DrDbDatabase> savedAndRead(int version)
    {
        // Each save in a test writes over the same file, so a drawing has to be read back before
        // the next one is saved.
        const std::string path = registry.path() + "/drawing.pld";
        EXPECT_EQ(drdbSaveDrawing(db.get(), path.c_str(), version), Drft::eOk);
        DrDbDatabase* read = nullptr;
        EXPECT_EQ(drdbReadDrawingFile(read, path.c_str()), Drft::eOk);
        // The caller owns the drawing. It is null if the reading failed, which the callers check
        // first.
        return std::unique_ptr<DrDbDatabase>(read);
    }
};

TEST_F(Filing, ADrawingFileKeepsNamesSizeUnitsResolutionAndTheLoadedImage)
{
    const char* files[] = {"rgb.tif", "tiled.tif", "strips.tif"};
    for (const char* file : files) {
        DrDbRasterImageDef* definition = openDefinition(loadedDefinition(file, g_files.file(file)));
        // Units and resolution are set to values other than the file's own, and x differs from y,
        // so that neither a value read afresh from the file nor a swapped pair could pass.
        definition->setResolutionUnits(DrDbRasterImageDef::kMeter);
        ASSERT_EQ(definition->setResolutionMMPerPixel(DrGeVector2d(0.5, 0.25)), Drft::eOk);
        definition->close();
    }
    // Added but never loaded, to show that the loaded flag is kept for each definition and not set
    // by reading the drawing.
    addDefinition("unloaded", g_files.file("palette.tif"));

    std::unique_ptr<DrDbDatabase> read = savedAndRead(25);
    ASSERT_NE(read, nullptr);
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // The dependency entry is looked for in the drawing that was saved, not in the one read
        // back.
        EXPECT_GT(db->fileDependencyManager()->findEntry("Drft:Image", stored(g_files.file(file)).c_str()), 0);
        DrDbRasterImageDef* definition = openDefinition(definitionNamed(read.get(), file), DrDb::kForRead);
        ASSERT_NE(overrideOf(definition), nullptr);
        EXPECT_EQ(std::string(definition->sourceFileName()), stored(g_files.file(file)));
        EXPECT_EQ(std::string(definition->activeFileName()), stored(g_files.file(file)));
        EXPECT_EQ(definition->size(), DrGeVector2d(48, 30));
        EXPECT_EQ(definition->resolutionUnits(), DrDbRasterImageDef::kMeter);
        EXPECT_EQ(definition->resolutionMMPerPixel(), DrGeVector2d(0.5, 0.25));
        EXPECT_EQ(definition->isLoaded(), 1);
        // No load is called on the drawing read back: the picture has to be there from the reading
        // of the record.
        std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(0));
        ASSERT_NE(copy, nullptr);
        expectLibtiffPixels(*copy, g_files.file(file), false);
        definition->close();
    }
    DrDbRasterImageDef* unloaded = openDefinition(definitionNamed(read.get(), "unloaded"), DrDb::kForRead);
    EXPECT_EQ(unloaded->isLoaded(), 0);
    EXPECT_EQ(unloaded->organization(), kDrGiPalette) << "the file's attributes were recorded";
    unloaded->close();
}

// What a drawing holds of an image: its definition's record and its entity's placement.
struct ImageFields {
    std::string source;
    DrGeVector2d size, resolution;
    int units = 0, loaded = 0;
    DrGePoint3d origin;
    DrGeVector3d u, v;
    int brightness = 0;
    // Compares each field exactly, the floating-point ones too; the values used survive both file
    // forms without rounding.
    bool operator==(const ImageFields&) const = default;
};

// Lets a failed comparison print the fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ImageFields& f)
{
    return out << f.source << " size " << f.size.x << "x" << f.size.y << " resolution " << f.resolution.x << ","
               << f.resolution.y << " units " << f.units << " loaded " << f.loaded << " origin " << f.origin.x << ","
               << f.origin.y << " u " << f.u.x << "," << f.u.y << " v " << f.v.x << "," << f.v.y << " brightness "
               << f.brightness;
}

// Objects are found by handle because an object id belongs to one open drawing, while the handle
// is stored in the file and is the same after reading.
ImageFields fieldsOf(DrDbDatabase* drawing, const DrDbHandle& definitionHandle, const DrDbHandle& entityHandle)
{
    ImageFields fields;
    DrDbObjectId definitionId, entityId;
    EXPECT_EQ(drawing->getDrDbObjectId(definitionId, false, definitionHandle), Drft::eOk);
    EXPECT_EQ(drawing->getDrDbObjectId(entityId, false, entityHandle), Drft::eOk);
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, definitionId, DrDb::kForRead) != Drft::eOk) {
        // A failure is recorded and what was gathered so far is returned, so the caller's
        // comparison still runs and reports.
        ADD_FAILURE() << "the definition does not open";
        return fields;
    }
    if (auto* definition = dynamic_cast<DrDbRasterImageDef*>(object)) {
        // The enabler keeps names with backslashes, the host as they were given.
        fields.source = definition->sourceFileName();
        // Brings both ways of writing a name to one form, so that a source saved on one side
        // compares equal on the other.
        std::replace(fields.source.begin(), fields.source.end(), '\\', '/');
        fields.size = definition->size();
        fields.resolution = definition->resolutionMMPerPixel();
        fields.units = definition->resolutionUnits();
        fields.loaded = definition->isLoaded();
    }
    object->close();
    if (drdbOpenDrDbObject(object, entityId, DrDb::kForRead) != Drft::eOk) {
        ADD_FAILURE() << "the entity does not open";
        return fields;
    }
    if (auto* entity = dynamic_cast<DrDbRasterImage*>(object)) {
        entity->getOrientation(fields.origin, fields.u, fields.v);
        fields.brightness = entity->brightness();
    }
    object->close();
    return fields;
}

// The enabler's definition record stands in the host's place: a drawing saved on either side
// of it, as a drawing file or as exchange text, opens on the other with the same fields.
TEST_F(Filing, DrawingsOpenWithAndWithoutTheEnablerAlike)
{
    // Four rounds, each ending with the enabler in the opposite state to the one it began with.
    for (const bool savedWithEnabler : {true, false}) {
        for (const bool text : {false, true}) {
            SCOPED_TRACE(std::string(savedWithEnabler ? "saved with the enabler" : "saved without it") +
                         (text ? ", exchange text" : ", drawing file"));
            // The round before may have left the enabler in or out. After a round saved with it,
            // it is out and must be loaded again; the first round saved without it finds it out
            // already, and the second has to unload it.
            if (savedWithEnabler && !linker->isAppLoaded(overridetest::kEnabler)) {
                ASSERT_TRUE(linker->loadApp(overridetest::kEnabler, DrftApp::kOnLoadRequest, true, false));
            }
            if (!savedWithEnabler && linker->isAppLoaded(overridetest::kEnabler)) {
                ASSERT_TRUE(linker->unloadApp(overridetest::kEnabler, false));
            }
            // Made after the switch, so that its objects belong to the side that saves. Assigning
            // it destroys the drawing before, and the host's working drawing has to be pointed at
            // the new one before anything is added.
            db = std::make_unique<DrDbDatabase>();
            hosttest::servicesAnswers().workingDatabase = db.get();
            const DrDbObjectId definitionId = addDefinition("moved", g_files.file("rgb.tif"));
            DrDbRasterImageDef* definition = openDefinition(definitionId);
            ASSERT_EQ(definition->load(), Drft::eOk);
            definition->setResolutionUnits(DrDbRasterImageDef::kCentimeter);
            definition->setResolutionMMPerPixel(DrGeVector2d(0.5, 0.25));
            definition->close();
            const DrDbObjectId entityId = addEntity(definitionId);
            auto* entity = open<DrDbRasterImage>(entityId, DrDb::kForWrite);
            ASSERT_NE(entity, nullptr);
            // The sides are 48 and 30 units long, one for each pixel, and the origin is off zero,
            // so a placement lost on the way would show.
            entity->setOrientation(DrGePoint3d(3, 4, 0), DrGeVector3d(48, 0, 0), DrGeVector3d(0, 30, 0));
            ASSERT_EQ(entity->setBrightness(70), Drft::eOk);
            entity->close();
            const DrDbHandle definitionHandle = definitionId.handle(), entityHandle = entityId.handle();
            // Taken before the enabler is switched, while the objects still answer through the
            // side that made them.
            const ImageFields saved = fieldsOf(db.get(), definitionHandle, entityHandle);
            EXPECT_EQ(saved.size.x, 48);
            EXPECT_EQ(saved.loaded, 1);

            const std::string path = registry.path() + (text ? "/moved.plx" : "/moved.pld");
            ASSERT_EQ(text ? drdbDxfOut(db.get(), path.c_str()) : drdbSaveDrawing(db.get(), path.c_str(), 25),
                      Drft::eOk);
            // The switch comes between writing and reading, so the record is read by the side that
            // did not write it.
            if (savedWithEnabler) {
                ASSERT_TRUE(linker->unloadApp(overridetest::kEnabler, false));
            } else {
                ASSERT_TRUE(linker->loadApp(overridetest::kEnabler, DrftApp::kOnLoadRequest, true, false));
            }
            std::unique_ptr<DrDbDatabase> read;
            if (text) {
                read = std::make_unique<DrDbDatabase>();
                ASSERT_EQ(drdbDxfIn(read, path.c_str()), Drft::eOk);
            } else {
                DrDbDatabase* opened = nullptr;
                ASSERT_EQ(drdbReadDrawingFile(opened, path.c_str()), Drft::eOk);
                read.reset(opened);
            }
            // The enabler opens the image of a loaded definition as it reads the record; the
            // host keeps the flag and opens the file when the drawing is shown, so it reports
            // the definition loaded only then.
            ImageFields expected = saved;
            if (savedWithEnabler)
                expected.loaded = 0;
            EXPECT_EQ(fieldsOf(read.get(), definitionHandle, entityHandle), expected);
        }
    }
}

TEST_F(Filing, WebNamesOfOlderDrawingsComeBackWithBackslashes)
{
    const char* web = "http://host.example/maps/site.tif";
    const DrDbObjectId id = addDefinition("web");
    DrDbRasterImageDef* definition = openDefinition(id);
    // The status is a refusal, yet the name is kept; the rest of the test saves this name without
    // any file behind it.
    EXPECT_EQ(definition->setSourceFileName(web), Drft::eFileAccessRefused) << "the host fetches nothing from the web";
    EXPECT_STREQ(definition->sourceFileName(), web) << "a web name keeps its slashes";
    definition->close();
    for (const int version : {21, 25}) {
        SCOPED_TRACE(version);
        // Only the drawing version differs between the two rounds: a save at 21 turns the slashes
        // of the name into backslashes, one at 25 leaves them.
        std::unique_ptr<DrDbDatabase> read = savedAndRead(version);
        ASSERT_NE(read, nullptr);
        DrDbRasterImageDef* copy = openDefinition(definitionNamed(read.get(), "web"), DrDb::kForRead);
        EXPECT_STREQ(copy->sourceFileName(), version == 21 ? "http:\\\\host.example\\maps\\site.tif" : web);
        copy->close();
    }
    DrDbDxfMemoryFiler older(DrDb::kFileFiler, 21);
    definition = openDefinition(id);
    ASSERT_EQ(overrideOf(definition)->dxfOutFields(&older), Drft::eOk);
    // The filer has a single position for writing and reading, so it goes back to the start first.
    // The definition then reads its own record, and its name changes to the form with backslashes.
    older.rewind();
    ASSERT_EQ(overrideOf(definition)->dxfInFields(&older), Drft::eOk);
    EXPECT_STREQ(definition->sourceFileName(), "http:\\\\host.example\\maps\\site.tif");
    definition->close();
}

TEST_F(Filing, ACopyGetsCopiesOfTheDescriptorAndTheImage)
{
    DrDbRasterImageDef* definition = openDefinition(loadedDefinition("rgb", g_files.file("rgb.tif")));
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    DrDbDwgMemoryFiler filer(DrDb::kCopyFiler);
    ASSERT_EQ(imp->subDwgOutFields(&filer), Drft::eOk);
    filer.rewind();
    bool opened = true;
    void* descriptor = nullptr;
    void* image = nullptr;
    // Items must be read in the order they were written: the flag, then the descriptor's address,
    // then the image's. Looking at the addresses here takes nothing over; the definition that
    // reads the record next does that.
    filer.readBool(&opened);
    filer.readAddress(&descriptor);
    filer.readAddress(&image);
    EXPECT_FALSE(opened);
    ASSERT_NE(descriptor, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image, imp->imageA()) << "a copy, not the image itself";

    // Another definition reading the record takes both objects over and lets its own go.
    DrDbRasterImageDef* other = openDefinition(loadedDefinition("other", g_files.file("tiled.tif")));
    ASSERT_NE(overrideOf(other)->imageA(), nullptr);
    // Back to the start, as the reads above moved the position past all three items.
    filer.rewind();
    ASSERT_EQ(overrideOf(other)->subDwgInFields(&filer), Drft::eOk);
    // The very object named in the record, not a further copy: its address is compared. From here
    // on this definition owns it, and so the record must not be read a second time.
    EXPECT_EQ(overrideOf(other)->imageA(), image);
    expectLibtiffPixels(*overrideOf(other)->imageA(), g_files.file("rgb.tif"), false);
    // The descriptor is handed out as a copy that the caller must delete. Its width of 48 shows
    // that it opens.
    std::unique_ptr<Pixa::FileReadDescriptor> descriptorCopy(overrideOf(other)->fileDescCopyA());
    ASSERT_NE(descriptorCopy, nullptr);
    EXPECT_EQ(descriptorCopy->getOrientedSize().width, 48);
    other->close();

    // A whole copy of the definition, as the host clones it.
    std::unique_ptr<DrDbRasterImageDef> clone(static_cast<DrDbRasterImageDef*>(definition->clone()));
    ASSERT_NE(clone, nullptr);
    auto* cloned = dynamic_cast<VexiPixaDefImpImpRasterImageDef*>(clone->imageImp());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(clone->isLoaded(), 1);
    EXPECT_EQ(std::string(clone->sourceFileName()), stored(g_files.file("rgb.tif")));
    ASSERT_NE(cloned->imageA(), nullptr);
    // Two definitions sharing one image would both delete it, so the clone must hold its own.
    EXPECT_NE(cloned->imageA(), imp->imageA());
    expectLibtiffPixels(*cloned->imageA(), g_files.file("rgb.tif"), false);
    definition->close();
}

TEST_F(Filing, PagingTakesAModifiedImageOutByAddressAndGivesItBack)
{
    const DrDbObjectId modified = loadedDefinition("modified", g_files.file("rgb.tif"));
    const DrDbObjectId unmodified = loadedDefinition("unmodified", g_files.file("tiled.tif"));
    DrDbRasterImageDef* definition = openDefinition(modified);
    paint(definition);
    // The address is remembered to tell the same image from an equal one later. It is compared
    // only, as the definition still owns the image.
    const Pixa::Image* painted = overrideOf(definition)->imageA();
    EXPECT_EQ(definition->imageModified(), 1);
    definition->close();

    // Both definitions are closed by now, and each is checked to be really out before it is called
    // back, or the test would prove nothing.
    for (const DrDbObjectId id : {modified, unmodified}) {
        ASSERT_EQ(hosttest::pageOut(id), Drft::eOk);
        ASSERT_TRUE(hosttest::isPagedOut(id));
        ASSERT_EQ(hosttest::pageIn(id), Drft::eOk);
    }
    definition = openDefinition(modified, DrDb::kForRead);
    EXPECT_EQ(overrideOf(definition)->imageA(), painted) << "the same image came back";
    EXPECT_EQ(firstPixel(overrideOf(definition)->imageA()), kPainted);
    EXPECT_EQ(definition->imageModified(), 1);
    EXPECT_EQ(definition->isLoaded(), 1);
    definition->close();

    definition = openDefinition(unmodified, DrDb::kForRead);
    // An image without changes is not carried through paging, since its file can give it again.
    // The definition still counts as loaded, and imageCopyA() below rebuilds the picture.
    EXPECT_EQ(overrideOf(definition)->imageA(), nullptr) << "made again on demand";
    EXPECT_EQ(definition->isLoaded(), 1);
    std::unique_ptr<Pixa::Image> reloaded(overrideOf(definition)->imageCopyA(1));
    ASSERT_NE(reloaded, nullptr);
    expectLibtiffPixels(*reloaded, g_files.file("tiled.tif"), false);
    definition->close();
}

// Where an edited image's pixels lie goes with the image: to a copy, out to paging and back.
TEST_F(Filing, TheGeoreferenceGoesWithTheImage)
{
    // Opens and closes the definition at each call, so it may be used only while the definition is
    // closed.
    const auto tiePoints = [&](DrDbObjectId id) {
        DrDbRasterImageDef* definition = openDefinition(id, DrDb::kForRead);
        ImageGeoreference::GeoTiffTags tags;
        EXPECT_TRUE(overrideOf(definition)->georeference().geoTiffTags(tags));
        definition->close();
        return tags.tiePoints;
    };
    const DrDbObjectId geo = loadedDefinition("geo", g_files.file("geo.tif"));
    // Raster point (0, 0) lies at easting 500000 and northing 4200000, the upper left corner the
    // file was made with.
    EXPECT_EQ(tiePoints(geo), (std::vector<double>{0, 0, 0, 500000, 4200000, 0}));
    DrDbRasterImageDef* definition = openDefinition(geo);
    // Marks the image as changed, so that the paging below carries it out and back instead of
    // dropping it.
    paint(definition);
    // The matrix leads from a new pixel to the old one: new (0, 0) was old (5, 3). The old origin
    // therefore lies at (-5, -3) in the new picture, while its place on the ground stays the same.
    const DrGeMatrix2d cropped = DrGeMatrix2d::translation(DrGeVector2d(5, 3));
    overrideOf(definition)->followEdit(&cropped);
    definition->close();
    const std::vector<double> moved = {-5, -3, 0, 500000, 4200000, 0};
    EXPECT_EQ(tiePoints(geo), moved);

    ASSERT_EQ(hosttest::pageOut(geo), Drft::eOk);
    ASSERT_EQ(hosttest::pageIn(geo), Drft::eOk);
    EXPECT_EQ(tiePoints(geo), moved) << "paged out and in";

    definition = openDefinition(geo, DrDb::kForRead);
    DrDbDwgMemoryFiler filer(DrDb::kCopyFiler);
    ASSERT_EQ(overrideOf(definition)->subDwgOutFields(&filer), Drft::eOk);
    definition->close();
    const DrDbObjectId other = loadedDefinition("other", g_files.file("rgb.tif"));
    definition = openDefinition(other);
    ImageGeoreference::GeoTiffTags none;
    // The receiving definition starts without a georeference, so whatever it answers after reading
    // the record came with it.
    EXPECT_FALSE(overrideOf(definition)->georeference().geoTiffTags(none)) << "no GeoTIFF";
    filer.rewind();
    ASSERT_EQ(overrideOf(definition)->subDwgInFields(&filer), Drft::eOk);
    definition->close();
    EXPECT_EQ(tiePoints(other), moved) << "copied";

    // A warp no affine map describes leaves nothing to save.
    definition = openDefinition(geo);
    // A null matrix says that no affine map exists. The georeference is then given up rather than
    // saved with wrong positions.
    overrideOf(definition)->followEdit(nullptr);
    EXPECT_FALSE(overrideOf(definition)->georeference().geoTiffTags(none));
    definition->close();
}

// A grid scaled alike in x and y is no shift of the old one: the tie point and pixel scale
// become the transformation they stand for, followed by the scaling of raster coordinates
// that count from the outer corner of the first pixel (x to 2x - 1/2).
TEST_F(Filing, AScaledGridIsSavedAsATransformation)
{
    DrDbRasterImageDef* definition = openDefinition(loadedDefinition("geo", g_files.file("geo.tif")));
    ImageGeoreference::GeoTiffTags before, after;
    ASSERT_TRUE(overrideOf(definition)->georeference().geoTiffTags(before));
    // The two scales are read by index below, so the test stops here if they are absent.
    ASSERT_GE(before.pixelScale.size(), 2u);
    paint(definition);
    // Scaling by 2 leads new pixel x to old pixel 2x, so each new pixel covers twice the ground.
    const DrGeMatrix2d doubled = DrGeMatrix2d::scaling(2);
    overrideOf(definition)->followEdit(&doubled);
    ASSERT_TRUE(overrideOf(definition)->georeference().geoTiffTags(after));
    definition->close();
    const double sx = before.pixelScale[0], sy = before.pixelScale[1];
    EXPECT_TRUE(after.tiePoints.empty());
    ASSERT_EQ(after.transformation.size(), 16u);
    // A 4 x 4 matrix by rows: 0 and 5 are the scales, 3 and 7 the offsets. For x, 500000 + sx *
    // (2x - 1/2) gives a scale of 2 * sx and an offset of 500000 - sx / 2; with pixels of 2 metres
    // these are 4 and 499999. Northing falls as y grows, so the signs are turned: -4 and 4200001.
    const double expected[][2] = {{0, 2 * sx}, {1, 0}, {3, 500000 - sx / 2},
                                  {4, 0},      {5, -2 * sy}, {7, 4200000 + sy / 2}};
    for (const auto& [index, value] : expected)
        EXPECT_DOUBLE_EQ(after.transformation[size_t(index)], value) << index;
}

TEST_F(Filing, UndoRecordsKeepTheImageUnderSuccessiveKeys)
{
    DrDbRasterImageDef* definition = openDefinition(loadedDefinition("rgb", g_files.file("rgb.tif")));
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    // Reads the key that follows the version number, then goes back to the start so that the
    // record can still be read whole by the override.
    auto keyOf = [](DrDbDwgMemoryFiler& record) {
        record.rewind();
        std::int32_t version = -1;
        std::uint32_t key = 0;
        record.readInt32(&version);
        record.readUInt32(&key);
        record.rewind();
        return key;
    };
    // One record is taken before the paint and one after it, as the two ends of a single undo
    // step. They hold a key to the image, not its pixels.
    DrDbDwgMemoryFiler before(DrDb::kUndoFiler), after(DrDb::kUndoFiler);
    ASSERT_EQ(imp->dwgOutFields(&before), Drft::eOk);
    paint(definition);
    ASSERT_EQ(imp->dwgOutFields(&after), Drft::eOk);
    const std::uint32_t n = keyOf(before);
    EXPECT_GT(n, 0u);
    // The paint, the open's first change, had the host keep the definition as the open
    // found it (for a cancel): that record found the picture under key n and took no other.
    EXPECT_EQ(keyOf(after), n + 1);

    // Reading the first record is the undo and reading the second the redo. Both work on the same
    // definition, so the stored images have to survive being used.
    ASSERT_EQ(imp->dwgInFields(&before), Drft::eOk);
    // The reader must use up the record exactly; items left over would be taken for the next
    // object's.
    EXPECT_TRUE(before.atEnd());
    expectLibtiffPixels(*imp->imageA(), g_files.file("rgb.tif"), false);
    ASSERT_EQ(imp->dwgInFields(&after), Drft::eOk);
    EXPECT_EQ(firstPixel(imp->imageA()), kPainted);
    EXPECT_EQ(definition->imageModified(), 1);

    // A key the store does not hold: the file's pixels are not the state it names, so the
    // record is refused and the image stays as it is.
    DrDbDwgMemoryFiler unknown(DrDb::kUndoFiler);
    unknown.writeInt32(0);
    // Only two keys have been given out here, n and n + 1, so this one names no stored image. The
    // remaining items are written in full and in order, so that the refusal comes from the key and
    // not from a short record.
    unknown.writeUInt32(n + 1000);
    unknown.writeBool(true);
    // The map of its pixels to the file's: none moved.
    for (const double entry : {1, 0, 0, 0, 1, 0})
        unknown.writeDouble(entry);
    unknown.writeBool(true);
    unknown.writeVector2d(DrGeVector2d(48, 30));
    unknown.writeString(definition->sourceFileName());
    unknown.writeString(definition->activeFileName());
    unknown.writeBool(true);
    unknown.writeInt8(DrDbRasterImageDef::kInch);
    unknown.writeVector2d(definition->resolutionMMPerPixel());
    // The image and its modified flag are checked after the refusal, because a reader that let the
    // old image go before looking up the key would lose the user's edit.
    ASSERT_EQ(imp->dwgInFields(&unknown), Drft::eVetoed);
    EXPECT_EQ(definition->imageModified(), 1);
    ASSERT_NE(imp->imageA(), nullptr);
    EXPECT_EQ(firstPixel(imp->imageA()), kPainted);

    // Without an image a record carries key 0, four bytes as the reader reads them.
    ASSERT_EQ(definition->unload(1), Drft::eOk);
    DrDbDwgMemoryFiler empty(DrDb::kUndoFiler);
    ASSERT_EQ(imp->dwgOutFields(&empty), Drft::eOk);
    // Keys in use are above 0, as checked for n, so 0 can stand for no image without being
    // mistaken for one.
    EXPECT_EQ(keyOf(empty), 0u);
    ASSERT_EQ(imp->dwgInFields(&empty), Drft::eOk);
    EXPECT_TRUE(empty.atEnd());
    definition->close();
}

TEST_F(Filing, TheHostsUndoPutsTheImageBeforeAnEditBack)
{
    const DrDbObjectId id = loadedDefinition("rgb", g_files.file("rgb.tif"));
    ASSERT_EQ(hosttest::beginUndoGroup(db.get()), Drft::eOk);
    DrDbRasterImageDef* definition = openDefinition(id);
    paint(definition);
    // Closed before the group ends, so that the whole edit falls inside the group and a single
    // undo takes it back.
    definition->close();
    ASSERT_EQ(hosttest::endUndoGroup(db.get()), Drft::eOk);
    ASSERT_EQ(hosttest::undo(db.get()), Drft::eOk);
    definition = openDefinition(id, DrDb::kForRead);
    ASSERT_NE(overrideOf(definition)->imageA(), nullptr);
    // Compared with the file's pixels: painted ones would mean that the undo brought back the
    // record but not the image.
    expectLibtiffPixels(*overrideOf(definition)->imageA(), g_files.file("rgb.tif"), false);
    EXPECT_EQ(definition->isLoaded(), 1);
    definition->close();
}

TEST_F(Filing, APageInWithinAnUndoGroupIsNoChangeToUndo)
{
    const DrDbObjectId id = loadedDefinition("rgb", g_files.file("rgb.tif"));
    // Paged out before the group begins, so that opening the definition inside the group is what
    // brings it back in.
    ASSERT_EQ(hosttest::pageOut(id), Drft::eOk);
    ASSERT_EQ(hosttest::beginUndoGroup(db.get()), Drft::eOk);
    DrDbRasterImageDef* definition = openDefinition(id);
    paint(definition);
    definition->close();
    ASSERT_EQ(hosttest::endUndoGroup(db.get()), Drft::eOk);
    ASSERT_EQ(hosttest::undo(db.get()), Drft::eOk);
    definition = openDefinition(id, DrDb::kForRead);
    // Had the page-in been recorded as a change, the undo would go back to the paged-out state,
    // without name or image. Only the paint is to be undone.
    EXPECT_EQ(std::string(definition->sourceFileName()), stored(g_files.file("rgb.tif")));
    EXPECT_EQ(definition->isLoaded(), 1);
    std::unique_ptr<Pixa::Image> image(overrideOf(definition)->imageCopyA(1));
    ASSERT_NE(image, nullptr);
    expectLibtiffPixels(*image, g_files.file("rgb.tif"), false);
    definition->close();
}

TEST_F(Filing, TheOwnerGoesWithPurgeAndWblockRecordsAndComesBackFromWblockOnes)
{
    DrDbRasterImageDef* definition = openDefinition(addDefinition("rgb", g_files.file("rgb.tif")));
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    const DrDbObjectId owner = definition->ownerId();
    // Another valid id, different from the owner, so that it can be seen whether reading a record
    // changes the owner.
    const DrDbObjectId elsewhere = db->namedObjectsDictionaryId();
    for (const DrDb::FilerType type : {DrDb::kPurgeFiler, DrDb::kWblockCloneFiler, DrDb::kIdXlateFiler}) {
        SCOPED_TRACE(type);
        DrDbDwgMemoryFiler record(type);
        ASSERT_EQ(imp->dwgOutFields(&record), Drft::eOk);
        // Changed between writing and reading: if the old owner is found afterwards, it came out
        // of the record.
        ASSERT_EQ(definition->setOwnerId(elsewhere), Drft::eOk);
        record.rewind();
        ASSERT_EQ(imp->dwgInFields(&record), Drft::eOk);
        EXPECT_EQ(record.atEnd(), type != DrDb::kPurgeFiler) << "the owner is left to the caller of a purge";
        // Three outcomes: a wblock record restores the owner, a purge record leaves it unread for
        // the caller, and an id translation record is used up without changing it.
        EXPECT_EQ(definition->ownerId(), type == DrDb::kWblockCloneFiler ? owner : elsewhere);
        if (type == DrDb::kPurgeFiler) {
            DrDbObjectId left;
            EXPECT_EQ(record.readHardPointerId(&left), Drft::eOk);
            EXPECT_EQ(left, owner);
        }
        // Put back so that the next round writes the true owner again.
        ASSERT_EQ(definition->setOwnerId(owner), Drft::eOk);
    }
    definition->close();
}

TEST_F(Filing, TheExchangeRecordInTheTablesOrder)
{
    DrDbRasterImageDef* definition = openDefinition(loadedDefinition("rgb", g_files.file("rgb.tif")));
    DrDbDxfMemoryFiler filer;
    ASSERT_EQ(overrideOf(definition)->dxfOutFields(&filer), Drft::eOk);
    std::vector<int> codes;
    for (const DrDbDxfMemoryFiler::Item& item : filer.items())
        codes.push_back(item.code);
    // The order is part of the format: class name, version, file name, size, resolution, loaded
    // flag, units. A reader depends on it, as a later test shows by swapping the last two.
    EXPECT_EQ(codes, (std::vector<int>{100, 90, 1, 10, 11, 280, 281}));
    const std::vector<DrDbDxfMemoryFiler::Item>& items = filer.items();
    EXPECT_EQ(items[0].text, "DrDbRasterImageDef");
    EXPECT_EQ(items[1].integer, 0);
    EXPECT_EQ(items[2].text, stored(g_files.file("rgb.tif")));
    EXPECT_EQ(items[3].values[0], 48);
    EXPECT_EQ(items[3].values[1], 30);
    // The file was made at 300 pixels per inch, so a pixel is 25.4 / 300, about 0.0847 mm wide.
    // The division is not exact in binary, hence the small tolerance.
    EXPECT_NEAR(items[4].values[0], 25.4 / 300, 1e-12);
    EXPECT_EQ(items[5].integer, 1);
    EXPECT_EQ(items[6].integer, DrDbRasterImageDef::kInch);

    // This definition is added without a file, so everything it answers after the reading comes
    // from the record.
    DrDbRasterImageDef* other = openDefinition(addDefinition("other"));
    filer.rewind();
    ASSERT_EQ(overrideOf(other)->dxfInFields(&filer), Drft::eOk);
    EXPECT_TRUE(filer.atEOF());
    EXPECT_EQ(std::string(other->sourceFileName()), stored(g_files.file("rgb.tif")));
    EXPECT_EQ(other->isLoaded(), 1);
    EXPECT_EQ(other->resolutionUnits(), DrDbRasterImageDef::kInch);
    EXPECT_EQ(other->size(), DrGeVector2d(48, 30));
    other->close();
    // Closed before the whole drawing is written below, which goes through the same definition.
    definition->close();

    // The whole drawing as exchange text and back.
    std::string text;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), text), Drft::eOk);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingText(text.data(), text.size(), read), Drft::eOk);
    std::unique_ptr<DrDbDatabase> drawing(read);
    definition = openDefinition(definitionNamed(drawing.get(), "rgb"), DrDb::kForRead);
    EXPECT_EQ(definition->isLoaded(), 1);
    EXPECT_EQ(definition->resolutionUnits(), DrDbRasterImageDef::kInch);
    definition->close();
}

TEST_F(Filing, UnitsBeforeTheLoadedFlagEndTheExchangeRecord)
{
    DrDbDxfMemoryFiler filer;
    filer.writeString(100, "DrDbRasterImageDef");
    filer.writeInt32(90, 0);
    filer.writeString(1, g_files.file("rgb.tif").c_str());
    // The units stand before the loaded flag here, the reverse of the order the override writes.
    filer.writeInt8(281, DrDbRasterImageDef::kFoot);
    filer.writeBool(280, true);
    DrDbRasterImageDef* definition = openDefinition(addDefinition("rgb"));
    ASSERT_EQ(overrideOf(definition)->dxfInFields(&filer), Drft::eOk);
    EXPECT_EQ(definition->resolutionUnits(), DrDbRasterImageDef::kFoot);
    // The record says loaded, but the units end the reading, so the flag is never reached and the
    // definition stays unloaded.
    EXPECT_EQ(definition->isLoaded(), 0);
    resbuf next{};
    ASSERT_EQ(filer.readItem(&next), Drft::eOk);
    EXPECT_EQ(next.restype, 280) << "left to the caller";
    definition->close();
}

TEST_F(Filing, RecordsOfALaterVersionAreRefused)
{
    DrDbRasterImageDef* definition = openDefinition(addDefinition("rgb", g_files.file("rgb.tif")));
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    // The refused version goes first on purpose: the units must still be inches after it. Had
    // version 2 been read first, they would be centimetres already and the check for version 3
    // would fail.
    for (const std::int32_t version : {3, 2}) {
        SCOPED_TRACE(version);
        DrDbDwgMemoryFiler record(DrDb::kFileFiler);
        record.writeInt32(version);
        record.writeVector2d(DrGeVector2d(48, 30));
        record.writeString(g_files.file("rgb.tif").c_str());
        record.writeBool(false);
        record.writeInt8(DrDbRasterImageDef::kCentimeter);
        record.writeVector2d(DrGeVector2d(2, 2));
        EXPECT_EQ(imp->dwgInFields(&record), version == 2 ? Drft::eOk : Drft::eLaterVersion);
        EXPECT_EQ(definition->resolutionUnits(), version == 2 ? DrDbRasterImageDef::kCentimeter : DrDbRasterImageDef::kInch);
    }
    // 0x10000 has zero in its low 16 bits and is read as version 0, while 1 is already too late
    // for the exchange form. The two forms count versions separately: the drawing form takes 2.
    for (const std::int32_t version : {0, 1, 0x10000}) {
        SCOPED_TRACE(version);
        DrDbDxfMemoryFiler filer;
        filer.writeString(100, "DrDbRasterImageDef");
        filer.writeInt32(90, version);
        filer.writeInt8(281, DrDbRasterImageDef::kMeter);
        const Drft::ErrorStatus status = overrideOf(definition)->dxfInFields(&filer);
        EXPECT_EQ(status, version == 1 ? Drft::eLaterVersion : Drft::eOk) << "the low 16 bits count";
    }
    definition->close();
}

TEST_F(Filing, ARecordCutShortOrOfOtherItemsChangesNothing)
{
    // Its file differs from the target's, so a record applied in part would show in the target's
    // source name.
    const DrDbObjectId plain = addDefinition("plain", g_files.file("rgb.tif"));
    DrDbRasterImageDef* target = openDefinition(addDefinition("target", g_files.file("tiled.tif")));
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(target);
    const std::string source = target->sourceFileName();
    for (const DrDb::FilerType type : {DrDb::kFileFiler, DrDb::kCopyFiler, DrDb::kUndoFiler, DrDb::kPageFiler}) {
        DrDbRasterImageDef* definition = openDefinition(plain, DrDb::kForRead);
        DrDbDwgMemoryFiler whole(type);
        ASSERT_EQ(overrideOf(definition)->dwgOutFields(&whole), Drft::eOk);
        definition->close();
        // Tries each length from nothing to one byte short of the whole, so a cut falls inside and
        // between all items. The complete record is left out, as it would be accepted.
        for (size_t cut = 0; cut < whole.bytes().size(); ++cut) {
            SCOPED_TRACE(std::to_string(type) + " cut at " + std::to_string(cut));
            std::vector<std::uint8_t> bytes = whole.bytes();
            bytes.resize(cut);
            DrDbDwgMemoryFiler shortened(type);
            shortened.setBytes(bytes);
            EXPECT_EQ(imp->dwgInFields(&shortened), Drft::eFilerError);
            // Checked after each cut, because the target is used again for the next one: items
            // must be read completely before the first is applied.
            EXPECT_EQ(std::string(target->sourceFileName()), source);
        }
    }
    // An item of another type where the size is expected.
    DrDbDwgMemoryFiler wrong(DrDb::kFileFiler);
    wrong.writeInt32(0);
    wrong.writeString("48x30");
    EXPECT_EQ(imp->dwgInFields(&wrong), Drft::eFilerError);
    EXPECT_EQ(std::string(target->sourceFileName()), source);

    // What a record cut short after its addresses handed over is let go with it.
    const DrDbObjectId loaded = loadedDefinition("loaded", g_files.file("rgb.tif"));
    for (const DrDb::FilerType type : {DrDb::kCopyFiler, DrDb::kPageFiler}) {
        SCOPED_TRACE(type);
        DrDbRasterImageDef* definition = openDefinition(loaded);
        // Paging carries only a changed image, so without this the page record would hold no image
        // to let go.
        definition->setImageModified(1);
        DrDbDwgMemoryFiler whole(type);
        ASSERT_EQ(overrideOf(definition)->dwgOutFields(&whole), Drft::eOk);
        definition->close();
        // Written only for its length, which is that of a version, a flag and two addresses.
        // Cutting the real record there leaves both objects handed over and nothing after them.
        DrDbDwgMemoryFiler prefix(type);
        prefix.writeInt32(0);
        prefix.writeBool(false);
        prefix.writeAddress(nullptr);
        prefix.writeAddress(nullptr);
        std::vector<std::uint8_t> bytes = whole.bytes();
        bytes.resize(prefix.bytes().size());
        DrDbDwgMemoryFiler shortened(type);
        shortened.setBytes(bytes);
        EXPECT_EQ(imp->dwgInFields(&shortened), Drft::eFilerError);
        // The objects in the record were handed to the reader, which must let them go when it
        // fails. They must not end up in the target, which had no image before.
        EXPECT_EQ(imp->imageA(), nullptr);
    }
    target->close();
}

TEST_F(Filing, TheTesterServiceFilesNothing)
{
    DrDbRasterImageDef* definition = openDefinition(loadedDefinition("rgb", g_files.file("rgb.tif")));
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    // While this service is registered, the override's four filing methods only report their names
    // and leave records and definition alone.
    drrxRegisterService("PXSIMPTESTER");
    // Earlier output is removed, so that the text compared below is that of these four calls.
    hosttest::clearCommandLine();
    DrDbDwgMemoryFiler dwg(DrDb::kFileFiler);
    DrDbDxfMemoryFiler dxf;
    EXPECT_EQ(imp->dwgOutFields(&dwg), Drft::eOk);
    EXPECT_EQ(imp->dxfOutFields(&dxf), Drft::eOk);
    EXPECT_TRUE(dwg.bytes().empty());
    EXPECT_EQ(dxf.itemCount(), 0);
    // An empty record is accepted here, although without the service the same reading ends in
    // eFilerError, as the test of cut records shows for length 0.
    EXPECT_EQ(imp->dwgInFields(&dwg), Drft::eOk);
    EXPECT_EQ(imp->dxfInFields(&dxf), Drft::eOk);
    // The names stand in the order of the calls above, each followed by a comma.
    EXPECT_EQ(hosttest::commandLineText(), "VexiPixaDefImp::dwgOutFields,VexiPixaDefImp::dxfOutFields,"
                                           "VexiPixaDefImp::dwgInFields,VexiPixaDefImp::dxfInFields,");
    // Removing the entry hands the object back, so it is deleted here. The dictionary is shared by
    // the whole process: left in, the service would keep the tests that follow from filing
    // anything.
    delete drrxServiceDictionary()->remove("PXSIMPTESTER");
    EXPECT_EQ(definition->isLoaded(), 1);
    definition->close();
}

}  // namespace
