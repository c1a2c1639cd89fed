/*
 * Exercises FileSpecification first as path text, then against real files. The early tests compose
 * paths, split them into names and extensions, and probe the sentinel that marks an unset
 * specification. The later ones work in a scratch folder supplied by the fixture, whose helpers
 * build full paths and write or read small files. Failure is reported in several ways, and the
 * tests pin down which applies where: an exception, a non-zero status, a null handle or a line on
 * standard error.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace Nimbrel;

namespace {

// The fixture needs a name of its own, because GoogleTest does not let TEST and TEST_F share one
// suite name.
class FileSpecificationFiles : public kit_test::ScratchFolder {};

// Directory order is unspecified, so the paths are sorted before comparison. Expected lists must
// be written in sorted order too.
std::vector<std::string> pathsOf(const std::vector<FileSpecification>& list)
{
    std::vector<std::string> paths;
    for (const auto& spec : list)
        paths.push_back(spec.getPath());
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(FileSpecification, ComposesPathsFromParts)
{
    struct Row {
        FileSpecification spec;
        const char* path;
    };
    // A folder written with backslashes is joined with a backslash, the others with a slash, and a
    // separator already at the end is not doubled. A null or empty folder adds nothing, while an
    // empty file name leaves the path ending in a separator. In the wide row, U+00E9 becomes the
    // single byte 0xE9.
    const Row rows[] = {
        {FileSpecification("C:\\maps", "tile.sid"), "C:\\maps\\tile.sid"},
        {FileSpecification("C:\\maps\\", "tile.sid"), "C:\\maps\\tile.sid"},
        {FileSpecification(static_cast<const char*>(nullptr), "tile.sid"), "tile.sid"},
        {FileSpecification("", "tile.sid"), "tile.sid"},
        {FileSpecification("C:\\data", "maps", ""), "C:\\data\\maps\\"},
        {FileSpecification("C:\\data", "", "a.sid"), "C:\\data\\a.sid"},
        {FileSpecification(u"C:\\data", u"maps", u"a.sid"), "C:\\data\\maps\\a.sid"},
        {FileSpecification(u"C:\\maps", u"t\u00E9.sid"), "C:\\maps\\t\xE9.sid"},
        {FileSpecification("/srv/maps", "tile.sid"), "/srv/maps/tile.sid"},
        {FileSpecification("/srv/maps/", "sub", "tile.sid"), "/srv/maps/sub/tile.sid"},
        {FileSpecification("maps", "tile.sid"), "maps/tile.sid"},
        {FileSpecification(Url{"file", "", "C:\\maps", "tile.sid"}), "C:\\maps\\tile.sid"},
        {FileSpecification(Url{"file", "", "/srv/maps", "tile.sid"}), "/srv/maps/tile.sid"},
        {FileSpecification(Url{"file", "host", "", ""}), "host/"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.spec.getPath(), row.path);
    try {
        // The protocol comparison is case-sensitive, so "File" is refused. The protocol message
        // becomes the detail of the argument message, and since both end in a full stop, the
        // expected text ends in two.
        FileSpecification(Url{"File", "", "C:/maps", "tile.sid"});
        FAIL() << "a protocol other than \"file\" is refused";
    } catch (const InvalidArgumentException& e) {
        EXPECT_STREQ(e.getMessage(),
                     "[4][2334]Invalid argument passed to function: [4][4018]Invalid protocol..");
    }
}

TEST(FileSpecification, NamesAndExtensions)
{
    struct Row {
        const char* path;
        const char* fileName;
        const char* extension;
    };
    // Both slash and backslash separate, and the last of either kind decides. A separator at the
    // very start or end of the path does not split it, so "\tile.sid" and "maps\" keep theirs. The
    // extension is looked for in the file name alone: the dot in "ver.2" is not one, and
    // "tile.tar.gz" yields "gz".
    const Row rows[] = {
        {"C:\\maps\\tile.sid", "tile.sid", "sid"}, {"C:\\maps\\", "maps\\", ""},
        {"\\tile.sid", "\\tile.sid", "sid"},        {"C:\\ver.2\\tile", "tile", ""},
        {"tile.tar.gz", "tile.tar.gz", "gz"},       {"/srv/maps/tile.sid", "tile.sid", "sid"},
        {"/tile.sid", "/tile.sid", "sid"},          {"a/b\\c.x", "c.x", "x"},
    };
    for (const Row& row : rows) {
        const FileSpecification spec(row.path);
        EXPECT_EQ(spec.getFileName(), row.fileName) << row.path;
        EXPECT_EQ(spec.getExtension(), row.extension) << row.path;
    }

    FileSpecification sid("C:\\maps\\tile.sid");
    sid.setExtension("sdw");
    EXPECT_EQ(sid.getPath(), "C:\\maps\\tile.sdw");
    FileSpecification bare("C:\\maps\\tile");
    bare.setExtension("sdw");
    EXPECT_EQ(bare.getPath(), "C:\\maps\\tile.sdw");
    // A null extension removes the dot as well, so no "tile." is left behind.
    sid.setExtension(nullptr);
    EXPECT_EQ(sid.getPath(), "C:\\maps\\tile");
    // The dot in the folder name "ver.2" must survive when the extension goes.
    EXPECT_EQ(FileSpecification("/srv/ver.2/tile.sid").withoutExtension().getPath(),
              "/srv/ver.2/tile");
    FileSpecification renamed("/srv/maps/tile.sid");
    renamed.setFileName("other.sid");
    EXPECT_EQ(renamed.getPath(), "/srv/maps/other.sid");
}

TEST(FileSpecification, TheUninitialisedSentinel)
{
    FileSpecification none;
    EXPECT_EQ(std::string(none.c_str()), "///:::\\\\\\UNITIALIZED_FILESPEC");
    // Nine punctuation characters and the twenty of the name make 29.
    EXPECT_EQ(none.getPath().size(), 29u);
    EXPECT_TRUE(none.isUninitialized());
    EXPECT_FALSE(none.exists());
    // The whole text has to match: with ".x" added, the path is an ordinary one.
    EXPECT_FALSE(FileSpecification("///:::\\\\\\UNITIALIZED_FILESPEC.x").isUninitialized());
    // The sentinel contains separators, yet its front part must not be kept as a folder. Setting a
    // file name replaces the whole text.
    none.setFileName("a.sid");
    EXPECT_EQ(none.getPath(), "a.sid");
    none = u"wide.sid";
    EXPECT_EQ(none.getPath(), "wide.sid");
    EXPECT_TRUE(FileSpecification("a") != FileSpecification("A"));
}

TEST_F(FileSpecificationFiles, QueriesAndFileOperations)
{
    writeFile("tile.sid", "0123456789");
    const FileSpecification tile(path("tile.sid"));
    EXPECT_TRUE(tile.exists());
    EXPECT_FALSE(tile.isDirectory());
    EXPECT_EQ(tile.getSize(), 10u);
    struct stat info;
    // A fatal assertion, since info would be read uninitialised below if stat failed.
    ASSERT_EQ(::stat(tile.c_str(), &info), 0);
    // The access time is compared as a 32-bit value, so the wider time_t is narrowed in the same
    // way.
    EXPECT_EQ(tile.getAccessTime(), uint32_t(info.st_atime));

    const FileSpecification dir(folder());
    EXPECT_TRUE(dir.isDirectory());
    EXPECT_FALSE(dir.exists()) << "a folder does not exist as a file";
    EXPECT_EQ(dir.open("rb"), nullptr);

    // Asking a missing file for its size throws, and the message joins the general I/O text, the
    // text for the open kind and the path. Opening or copying the same file below reports failure
    // without throwing.
    const FileSpecification missing(path("gone.sid"));
    try {
        missing.getSize();
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.getMessage()),
                  "[4][2210]An I/O problem has occurred. [4][4003]Cannot open file. " + path("gone.sid"));
        EXPECT_EQ(e.getKind(), IOException::kOpen);
    }
    EXPECT_THROW(missing.getAccessTime(), IOException);

    // The caller owns the returned FILE and has to close it.
    std::FILE* file = tile.open("rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    auto stream = tile.openInputStream(std::ios::binary);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->get(), '0');
    EXPECT_EQ(missing.openInputStream(std::ios::binary), nullptr);

    // The second argument permits overwriting. With false, an existing target gives 1 and keeps
    // its "x"; with true, it is replaced by the ten bytes of the source.
    EXPECT_EQ(tile.copyTo(FileSpecification(path("copy.sid")), false), 0);
    EXPECT_EQ(readFile("copy.sid"), "0123456789");
    writeFile("other.sid", "x");
    EXPECT_EQ(tile.copyTo(FileSpecification(path("other.sid")), false), 1);
    EXPECT_EQ(readFile("other.sid"), "x");
    EXPECT_EQ(tile.copyTo(FileSpecification(path("other.sid")), true), 0);
    EXPECT_EQ(readFile("other.sid"), "0123456789");
    EXPECT_EQ(missing.copyTo(FileSpecification(path("never.sid")), true), 1);

    // This uses up copy.sid: from here on, the content is found under moved.sid.
    EXPECT_EQ(FileSpecification(path("copy.sid")).renameTo(FileSpecification(path("moved.sid"))), 0);
    EXPECT_TRUE(FileSpecification(path("moved.sid")).exists());
    EXPECT_EQ(missing.renameTo(FileSpecification(path("x.sid"))), -1);
    const FileSpecification moved(path("moved.sid"));
    // The folder in the argument is ignored. The file stays in the scratch folder and takes just
    // the last part, renamed.sid, as its new name.
    EXPECT_EQ(moved.renameFileName("/elsewhere/renamed.sid"), 0);
    EXPECT_TRUE(FileSpecification(path("renamed.sid")).exists());
    EXPECT_EQ(moved.getPath(), path("moved.sid")) << "a moved file keeps the path it was given";

    const FileSpecification sub(path("sub"));
    EXPECT_EQ(sub.makeDirectory(), 0);
    // A folder that already exists counts as success, so the call can be repeated. Missing parent
    // folders are not created, which is why "no/such/level" gives 1.
    EXPECT_EQ(sub.makeDirectory(), 0);
    EXPECT_TRUE(sub.isDirectory());
    EXPECT_EQ(FileSpecification(path("no/such/level")).makeDirectory(), 1);
}

TEST_F(FileSpecificationFiles, RemoveReportsFailureOnStandardError)
{
    writeFile("doomed.sid", "x");
    EXPECT_EQ(FileSpecification(path("doomed.sid")).remove(), 0);
    EXPECT_FALSE(FileSpecification(path("doomed.sid")).exists());
    // Capturing starts after the successful removal, so the comparison covers the output of the
    // failing call alone. The expected text has no line break at the end.
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSpecification(path("doomed.sid")).remove(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[4][4016]Error deleting file " + path("doomed.sid") + ".");
}

TEST_F(FileSpecificationFiles, UniqueNamesSkipWhatExists)
{
    const FileSpecification fresh(path("free.sid"));
    EXPECT_EQ(fresh.makeUnique(), fresh);
    writeFile("tile.sid", "x");
    writeFile("tile_1.sid", "x");
    // The number goes before the extension and rises until a name is free: tile.sid and tile_1.sid
    // are taken, which gives tile_2.sid.
    EXPECT_EQ(FileSpecification(path("tile.sid")).makeUnique().getPath(), path("tile_2.sid"));
    writeFile("notes", "x");
    // A name without an extension still gains the dot, hence "notes_1." with nothing after it.
    EXPECT_EQ(FileSpecification(path("notes")).makeUnique().getPath(), path("notes_1."));
    // Folders count as taken here, although exists() is false for a folder. A search that relied
    // on exists() alone would hand back folder.d unchanged.
    std::filesystem::create_directory(path("folder.d"));
    EXPECT_EQ(FileSpecification(path("folder.d")).makeUnique().getPath(), path("folder_1.d"));
}

TEST_F(FileSpecificationFiles, TemporaryNamesCountUpUntilTheCounterIsSpent)
{
    // The counter is process-wide: only this test takes names in a given folder.
    const FileSpecification dir(folder());
    EXPECT_EQ(FileSpecification::makeTemporary(&dir).getPath(), path("tmp0"));
    // Occupying tmp1 makes the next call pass over it to tmp2, so a skipped number is spent as
    // well.
    writeFile("tmp1", "taken");
    EXPECT_EQ(FileSpecification::makeTemporary(&dir).getPath(), path("tmp2"));
    const FileSpecification missing(path("none"));
    try {
        FileSpecification::makeTemporary(&missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.getMessage()), "[4][2377]Error: Specified temp directory \"" +
                                                   path("none") +
                                                   "\" is not accessible or does not exist.");
    }
    const FileSpecification anywhere = FileSpecification::makeTemporary();
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(anywhere.getFileName().rfind("tmp", 0), 0u);
    EXPECT_FALSE(anywhere.exists());

    // The numbers 0 to 2 are gone, so these 65533 calls take 3 to 65535 and leave none for the
    // calls below.
    for (int i = 3; i < 65536; ++i)
        FileSpecification::makeTemporary(&dir);
    // The second attempt shows that the failure lasts: the counter must not start again at 0 after
    // the first refusal.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            FileSpecification::makeTemporary(&dir);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.getMessage()),
                      "[4][2227]Error creating file in temp directory " + folder() +
                          ".  Make sure write permissions are available and the temp directory "
                          "is not full.");
        }
    }
}

TEST_F(FileSpecificationFiles, ScanDirectoryListsFilesAndFolders)
{
    writeFile("a.sid", "x");
    writeFile(".hidden", "x");
    std::filesystem::create_directory(path("sub"));
    writeFile("sub/inner.sid", "x");
    std::vector<FileSpecification> files, dirs;
    // An entry placed in the list beforehand shows that scanning appends and does not clear.
    files.emplace_back("kept");
    EXPECT_EQ(FileSpecification(folder()).scanDirectory(files, dirs), 0);
    // The extra parentheses stop the commas inside the braces from splitting the macro's
    // arguments. Hidden files are listed, but sub/inner.sid is not, because the scan stays on one
    // level.
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{path(".hidden"), path("a.sid"), "kept"}));
    // Folders come back with a trailing slash, unlike files.
    EXPECT_EQ(pathsOf(dirs), (std::vector<std::string>{path("sub") + "/"}));

    std::vector<FileSpecification> sids, none;
    EXPECT_EQ(FileSpecification(folder()).scanDirectory("*.sid", sids, none), 0);
    EXPECT_EQ(pathsOf(sids), (std::vector<std::string>{path("a.sid")}));

    std::vector<FileSpecification> unchangedFiles, unchangedDirs;
    // A plain file and a missing path give the same status, and neither touches the lists.
    EXPECT_EQ(FileSpecification(path("a.sid")).scanDirectory(unchangedFiles, unchangedDirs), 1001);
    EXPECT_EQ(FileSpecification(path("gone")).scanDirectory("*", unchangedFiles, unchangedDirs), 1001);
    EXPECT_TRUE(unchangedFiles.empty());
    EXPECT_TRUE(unchangedDirs.empty());
}
