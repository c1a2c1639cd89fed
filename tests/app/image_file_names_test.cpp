// The names of images' files that saves and copies write beside a drawing file, and which
// of them a drawing file's own are: hand-worked names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/app/image_files.h"
#include "tests/support/fixture_files.h"

namespace {

TEST(ImageFileNames, TheDrawingANameWasGivenForIsItsStem)
{
    const struct {
        const char* file;
        const char* key;
        const char* stem;  // empty: no save's name
    } cases[] = {
        {"d-img.tif", "img", "d"},
        {"/w/site-2-img.tif", "img", "site-2"},
        {"d-img-1.tif", "img", "d"},
        {"d-img-12.tif", "img", "d"},
        {"d-img-2.tif", "img-2", "d"},  // the key's own number
        {"a\\b\\d-img.tif", "img", "d"},
        {"d-img-0.tif", "img", ""},  // numbers start at 1
        {"d-img-01.tif", "img", ""},
        {"d-img-x.tif", "img", ""},
        {"d-img-.tif", "img", ""},
        {"-img.tif", "img", ""},
        {"img.tif", "img", ""},
        {"d-img.tiff", "img", ""},
        {"d-img.TIF", "img", ""},
        {"dimg.tif", "img", ""},
        {"d-logo.tif", "img", ""},
        {"d-img-1-1.tif", "img", ""},
        {".tif", "img", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imagefiles::drawingStemOf(c.file, c.key), c.stem) << c.file << " " << c.key;
}

// A drawing file's own is one in its folder (reached by any path) under its stem.
TEST(ImageFileNames, ADrawingsOwnFileLiesBesideIt)
{
    PixaTest::TemporaryFolder folder;
    std::filesystem::create_directory(folder.file("sub"));
    for (const char* file : {"d-img.tif", "d-img-3.tif", "e-img.tif", "sub/d-img.tif"})
        std::ofstream(folder.file(file)) << "x";
    const std::string at = folder.path() + "/";
    const struct {
        std::string file, drawing;
        bool own;
    } cases[] = {
        {at + "d-img.tif", at + "d.pld", true},
        {at + "d-img-3.tif", at + "d.pld", true},
        {at + "sub/../d-img.tif", at + "d.pld", true},
        {at + "e-img.tif", at + "d.pld", false},
        {at + "sub/d-img.tif", at + "d.pld", false},
        {at + "d-img.tif", at + "sub/d.pld", false},
        {at + "d-img.tif", at + "d.plx", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imagefiles::writtenFor(c.file, "img", c.drawing), c.own) << c.file << " " << c.drawing;
}

}  // namespace
