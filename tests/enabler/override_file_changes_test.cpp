// A definition whose file changes on disk after its image was read: copied over in place
// (a time that differs by nanoseconds only), another file renamed over the name (the same
// size and time, another inode), or a picture of another size written in place (the same
// time). Whichever of its answers is asked first (scan lines, size, a copy of the image,
// the image opened for an edit) is the new file's, as a definition made afresh answers;
// an image with changes of its own is kept, and its display says the file changed.
#include <gtest/gtest.h>

#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "enabler/override/def_imp_override.h"
#include "enabler/module/application.h"
#include "enabler/override/load_failure.h"
#include "host/drdb/hooks.h"
#include "host/drpxsobj/scan_lines.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/fixture_files.h"
#include "tests/support/replaced_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::Answer;
using overridetest::EnablerTest;

PixaTest::SharedFixture g_pictures("enabler-file-changes", PixaTest::makeReplacementPictures);

using Change = PixaTest::Replacement;

class OverrideFileChanges : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        ASSERT_FALSE(g_pictures.folder().empty());
    }

    // A loaded definition of a copy of the old picture, its image read and drawn once.
    DrDbObjectId shownDefinition(const std::string& path, const std::string& extension)
    {
        std::filesystem::copy_file(g_pictures.file("old" + extension), path,
                                   std::filesystem::copy_options::overwrite_existing);
        const DrDbObjectId id = addDefinition("image" + std::to_string(++count_), path);
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        delete definition->imageCopy(1);
        EXPECT_FALSE(pixelsDrawn(definition).empty());
        definition->close();
        return id;
    }

    // The image drawn at its own size from (0, 0) into a 12 x 14 rectangle, red, green,
    // blue, alpha a pixel; empty for an answer without rows.
    static std::vector<std::uint8_t> pixelsDrawn(DrDbRasterImageDef* definition)
    {
        DrGiRequestScanLines request;
        request.pixelMaxX = 11;
        request.pixelMaxY = 13;
        request.organization = kDrGiRGBA;
        request.orientation = kDrGiXLeftToRightTopFirst;
        request.background = 0xFFFFFF;
        request.engineBypass = 1;
        Answer answer(definition->makeScanLines(&request, DrGeMatrix2d(), nullptr, 1, 0, 50, 50, 0));
        if (!answer || answer->failed || !answer->pixelBuffer)
            return {};
        return std::vector<std::uint8_t>(answer->pixelBuffer, answer->pixelBuffer + 12 * 14 * 4);
    }

    int count_ = 0;
    PixaTest::TemporaryFolder scratch_;
};

TEST_F(OverrideFileChanges, WhatIsAskedFirstAfterAChangeIsTheNewFiles)
{
    for (const std::string extension : {".tif", ".png"})
        for (const Change change : {Change::inPlaceAnotherTime, Change::renamedOverSameTime, Change::inPlaceSameTime}) {
            const std::string replacement = g_pictures.file((change == Change::inPlaceSameTime ? "gray" : "new") +
                                                             extension);
            SCOPED_TRACE(replacement + " " + std::to_string(int(change)));
            const std::string path = scratch_.file("shown" + extension);
            if (change != Change::inPlaceSameTime) {
                ASSERT_EQ(std::filesystem::file_size(g_pictures.file("old" + extension)),
                          std::filesystem::file_size(replacement));
            }
            // What a definition made afresh answers for the new file.
            const DrDbObjectId freshId = addDefinition("fresh" + std::to_string(++count_), replacement);
            auto* fresh = open<DrDbRasterImageDef>(freshId, DrDb::kForWrite);
            ASSERT_EQ(fresh->load(), Drft::eOk);
            const DrGeVector2d freshSize = fresh->size();
            const std::vector<std::uint8_t> freshPixels = pixelsDrawn(fresh);
            std::unique_ptr<Pixa::Image> freshImage(overrideOf(fresh)->imageCopyA(1));
            ASSERT_TRUE(freshImage);
            const std::vector<std::uint8_t> freshRgba = overridetest::rgbaOf(*freshImage);
            fresh->close();

            // Each of these asked first.
            const DrDbObjectId drawn = shownDefinition(path, extension);
            ASSERT_TRUE(PixaTest::replaceFile(path, replacement, change));
            auto* definition = open<DrDbRasterImageDef>(drawn, DrDb::kForRead);
            EXPECT_EQ(pixelsDrawn(definition), freshPixels) << "scan lines";
            definition->close();

            const DrDbObjectId sized = shownDefinition(path, extension);
            ASSERT_TRUE(PixaTest::replaceFile(path, replacement, change));
            definition = open<DrDbRasterImageDef>(sized, DrDb::kForRead);
            EXPECT_EQ(definition->size().x, freshSize.x) << "size";
            EXPECT_EQ(definition->size().y, freshSize.y) << "size";
            definition->close();

            const DrDbObjectId copied = shownDefinition(path, extension);
            ASSERT_TRUE(PixaTest::replaceFile(path, replacement, change));
            definition = open<DrDbRasterImageDef>(copied, DrDb::kForRead);
            std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(1));
            ASSERT_TRUE(copy);
            EXPECT_EQ(overridetest::rgbaOf(*copy), freshRgba) << "a copy";
            definition->close();

            const DrDbObjectId edited = shownDefinition(path, extension);
            ASSERT_TRUE(PixaTest::replaceFile(path, replacement, change));
            definition = open<DrDbRasterImageDef>(edited, DrDb::kForWrite);
            Pixa::Image* opened = nullptr;
            ASSERT_EQ(overrideOf(definition)->openImageA(opened), Drft::eOk);
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(overridetest::rgbaOf(*opened), freshRgba) << "opened for an edit";
            EXPECT_EQ(overrideOf(definition)->closeImageA(), Drft::eOk);
            definition->close();
        }
}

// An image opened for an edit holds the user's work: a change of its file does not take
// it away. Read whole, its pixels are all the first file's still: it shows as it was, and
// the image and what the definition answers stay as they were.
TEST_F(OverrideFileChanges, AnImageWithChangesOfItsOwnStaysAsItWasRead)
{
    const std::string path = scratch_.file("edited.tif");
    const DrDbObjectId id = shownDefinition(path, ".tif");
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    Pixa::Image* opened = nullptr;
    ASSERT_EQ(overrideOf(definition)->openImageA(opened), Drft::eOk);
    const std::vector<std::uint8_t> drawn = pixelsDrawn(definition);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(overrideOf(definition)->closeImageA(), Drft::eOk);
    definition->close();

    ASSERT_TRUE(PixaTest::replaceFile(path, g_pictures.file("gray.tif"), Change::inPlaceSameTime));
    definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    EXPECT_EQ(definition->size().x, 12);
    EXPECT_EQ(overrideOf(definition)->imageA(), opened);
    EXPECT_EQ(pixelsDrawn(definition), drawn);
    char words[64] = "";
    EXPECT_EQ(vexiPixaLoadFailure(definition, words, int(sizeof words)), kVexiPixaNoFailure);
    definition->close();
}

// However a definition came by its file (loaded by name, given another active file, given
// a descriptor, paged out with its changes and back in, each cloned with its image), it
// keeps to the file as that was opened: an image opened for an edit is drawn as it was
// read, also once the file changed, and while the definition was paged out.
TEST_F(OverrideFileChanges, TheFileWatchedIsTheOneOpenedHoweverTheDefinitionCameByIt)
{
    const std::string path = scratch_.file("watched.tif");
    const auto edit = [&](DrDbRasterImageDef* definition) {
        Pixa::Image* opened = nullptr;
        ASSERT_EQ(overrideOf(definition)->openImageA(opened), Drft::eOk);
        EXPECT_EQ(overrideOf(definition)->closeImageA(), Drft::eOk);
    };
    const struct {
        const char* way;
        std::function<DrDbRasterImageDef*()> definition;  // open, edited, of the file at path
    } ways[] = {
        {"loaded", [&] {
             auto* definition = open<DrDbRasterImageDef>(shownDefinition(path, ".tif"), DrDb::kForWrite);
             edit(definition);
             return definition;
         }},
        {"another active file", [&] {
             const std::string first = scratch_.file("first.tif");
             auto* definition = open<DrDbRasterImageDef>(shownDefinition(first, ".tif"), DrDb::kForWrite);
             // Edited before and after: the image stays, and the file watched is the new name's.
             edit(definition);
             std::filesystem::copy_file(first, path, std::filesystem::copy_options::overwrite_existing);
             EXPECT_EQ(definition->setActiveFileName(path.c_str()), Drft::eOk);
             EXPECT_FALSE(pixelsDrawn(definition).empty());
             edit(definition);
             return definition;
         }},
        {"a descriptor given", [&] {
             std::filesystem::copy_file(g_pictures.file("old.tif"), path,
                                        std::filesystem::copy_options::overwrite_existing);
             const Pixa::FileReadDescriptor descriptor(
                 Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath));
             auto* definition =
                 open<DrDbRasterImageDef>(addDefinition("given" + std::to_string(++count_)), DrDb::kForWrite);
             EXPECT_EQ(overrideOf(definition)->setImageA(nullptr, &descriptor, 0), Drft::eOk);
             edit(definition);
             return definition;
         }},
        {"paged out and in", [&] {
             const DrDbObjectId id = shownDefinition(path, ".tif");
             auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
             edit(definition);
             definition->close();
             EXPECT_EQ(hosttest::pageOut(id), Drft::eOk);
             EXPECT_EQ(hosttest::pageIn(id), Drft::eOk);
             return open<DrDbRasterImageDef>(id, DrDb::kForWrite);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        DrDbRasterImageDef* definition = way.definition();
        ASSERT_NE(definition, nullptr);
        const std::vector<std::uint8_t> drawn = pixelsDrawn(definition);
        EXPECT_FALSE(drawn.empty());
        // A clone carries the image and what its file was. (The clone of a definition
        // given another active file reads the file its name leads to.)
        std::unique_ptr<DrDbRasterImageDef> clone;
        if (std::string(way.way) != "another active file") {
            clone.reset(static_cast<DrDbRasterImageDef*>(definition->clone()));
            ASSERT_NE(clone, nullptr);
            EXPECT_FALSE(pixelsDrawn(clone.get()).empty());
        }
        ASSERT_TRUE(PixaTest::replaceFile(path, g_pictures.file("new.tif"), Change::inPlaceAnotherTime));
        EXPECT_EQ(pixelsDrawn(definition), drawn);
        if (clone) {
            EXPECT_EQ(pixelsDrawn(clone.get()), drawn);
        }
        clone.reset();
        definition->close();
    }
    // A file that changed while its definition was paged out.
    const DrDbObjectId id = shownDefinition(path, ".tif");
    DrDbRasterImageDef* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    edit(definition);
    const std::vector<std::uint8_t> drawn = pixelsDrawn(definition);
    definition->close();
    ASSERT_EQ(hosttest::pageOut(id), Drft::eOk);
    ASSERT_TRUE(PixaTest::replaceFile(path, g_pictures.file("new.tif"), Change::inPlaceAnotherTime));
    ASSERT_EQ(hosttest::pageIn(id), Drft::eOk);
    definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    EXPECT_EQ(pixelsDrawn(definition), drawn);
    definition->close();
}

// An image read whole holds no descriptor of its file once loaded and shown: a drawing of
// thousands of them does not run out.
TEST_F(OverrideFileChanges, AnImageReadWholeHoldsNoDescriptorOfItsFile)
{
    const auto openDescriptors = [] {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    };
    const std::string path = scratch_.file("small.tif");
    std::filesystem::copy_file(g_pictures.file("old.tif"), path);
    const int before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        auto* definition = open<DrDbRasterImageDef>(addDefinition("small" + std::to_string(i), path), DrDb::kForWrite);
        ASSERT_EQ(definition->load(), Drft::eOk);
        delete definition->imageCopy(1);
        EXPECT_FALSE(pixelsDrawn(definition).empty());
        EXPECT_EQ(definition->size().x, 12);
        definition->close();
    }
    EXPECT_EQ(openDescriptors(), before);
}

// A definition the host loaded before the enabler came, and that the enabler took over,
// keeps to the file the override opened.
class TakenOverFileChanges : public OverrideFileChanges {
protected:
    TakenOverFileChanges() { loadAtStart = false; }
};

TEST_F(TakenOverFileChanges, TheFileWatchedIsTheOneTheOverrideOpened)
{
    const std::string path = scratch_.file("host.tif");
    std::filesystem::copy_file(g_pictures.file("old.tif"), path);
    const DrDbObjectId id = addDefinition("host", path);
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    ASSERT_EQ(definition->load(), Drft::eOk);
    definition->close();
    VexiPixaDefImpApplication::loadModule(true, true);
    VexiPixaDefImpApplication::addImpToExistingEntities(db.get());
    definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    ASSERT_NE(overrideOf(definition), nullptr);
    Pixa::Image* opened = nullptr;
    ASSERT_EQ(overrideOf(definition)->openImageA(opened), Drft::eOk);
    EXPECT_EQ(overrideOf(definition)->closeImageA(), Drft::eOk);
    EXPECT_FALSE(pixelsDrawn(definition).empty());
    const std::vector<std::uint8_t> drawn = pixelsDrawn(definition);
    ASSERT_TRUE(PixaTest::replaceFile(path, g_pictures.file("new.tif"), Change::inPlaceAnotherTime));
    EXPECT_EQ(pixelsDrawn(definition), drawn);
    definition->close();
    VexiPixaDefImpApplication::unloadModule();
}

}  // namespace
