/*
 * Composes and splits paths as plain text and runs file operations on the result through the C
 * library and POSIX calls. The constructors join their parts into the one string m_path, and the
 * name and extension methods cut that string up again without touching the disk. Questions and
 * operations go to the file system afresh on every call, so an answer holds only for the moment it
 * was given. Failures come back as return codes or null from the operations, and as exceptions
 * from the size, time and temporary-name methods. The counter for temporary names is the only
 * state shared between objects.
 */
#include "mrsid/kit/file_specification.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/string_conversions.h"

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbrel {
namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool endsInSeparator(const std::string& text)
{
    return !text.empty() && isSeparator(text.back());
}

// Backslash for a text written with backslashes only, '/' otherwise.
char separatorFor(const std::string& text)
{
    // A text with backslashes only, such as "a\b", gets a backslash; "a\b/c" and "abc" get '/'.
    return text.find('\\') != std::string::npos && text.find('/') == std::string::npos ? '\\'
                                                                                        : '/';
}

// The text followed by a separator unless it ends in one; an empty text stays empty.
void appendFolder(std::string& path, const std::string& folder)
{
    // An empty part must not add a separator, or joining "" and "x" would give the absolute path
    // "/x".
    if (folder.empty())
        return;
    // The separator is chosen from the whole path so far, so a sub-folder follows the style of the
    // folder before it: "a\b" and "c" give "a\b\c\".
    path += folder;
    if (!endsInSeparator(path))
        path += separatorFor(path);
}

std::string textOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string joined(const std::string& dir, const std::string& sub, const std::string& name)
{
    std::string path;
    appendFolder(path, dir);
    appendFolder(path, sub);
    return path + name;
}

// The index of the separator that ends the folder part, or npos. The last byte never
// separates, and neither does one at the very start.
std::size_t fileNameSeparator(const std::string& path)
{
    // Keeps size() - 2 from wrapping around. Searching from there skips a trailing separator: in
    // "a/b/" the result is 1, so the file name is "b/", and in "/abc" it is npos, so the name is
    // the whole text.
    if (path.size() < 2)
        return std::string::npos;
    const std::size_t last = path.find_last_of("/\\", path.size() - 2);
    return last == 0 ? std::string::npos : last;
}

bool statOf(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0;
}

std::string withoutLastDot(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::atomic<int32_t> g_temporaryCounter{0};

// Throws the plain Exception, so a handler for IOException does not catch it. The catalogue text
// is the format and the path its argument.
[[noreturn]] void throwCatalogueText(uint32_t status, const std::string& path)
{
    throw Exception(formatText(MessageCatalogue::getText(status), path.c_str()));
}

}  // namespace

// A constant-initialised pointer, so it is already set when constructors of static objects in
// other units use it.
const char* const FileSpecification::kUninitializedPath = "///:::\\\\\\UNITIALIZED_FILESPEC";

FileSpecification::FileSpecification() : m_path(kUninitializedPath) {}

FileSpecification::FileSpecification(const char* path) : m_path(textOrEmpty(path)) {}

FileSpecification::FileSpecification(const std::string& path) : m_path(path) {}

FileSpecification::FileSpecification(const char16_t* path) : m_path(narrowString(path)) {}

FileSpecification::FileSpecification(const char* dir, const char* name)
    : m_path(joined(textOrEmpty(dir), "", textOrEmpty(name)))
{
}

FileSpecification::FileSpecification(const char16_t* dir, const char16_t* name)
    : m_path(joined(narrowString(dir), "", narrowString(name)))
{
}

FileSpecification::FileSpecification(const char* dir, const char* sub, const char* name)
    : m_path(joined(textOrEmpty(dir), textOrEmpty(sub), textOrEmpty(name)))
{
}

FileSpecification::FileSpecification(const char16_t* dir, const char16_t* sub,
                                     const char16_t* name)
    : m_path(joined(narrowString(dir), narrowString(sub), narrowString(name)))
{
}

FileSpecification::FileSpecification(const Url& url)
{
    // The comparison is exact, so "FILE" is refused. The host becomes the leading folder: "srv",
    // "data" and "a.sid" give "srv/data/a.sid", and an empty host adds nothing.
    if (url.protocol != "file")
        throw InvalidArgumentException(MessageCatalogue::getText(Status::kInvalidProtocol));
    m_path = joined(url.host, url.directory, url.fileName);
}

FileSpecification& FileSpecification::operator=(const char* path)
{
    m_path = textOrEmpty(path);
    return *this;
}

FileSpecification& FileSpecification::operator=(const char16_t* path)
{
    m_path = narrowString(path);
    return *this;
}

FileSpecification::~FileSpecification() = default;

void FileSpecification::setPath(const char* path)
{
    m_path = textOrEmpty(path);
}

std::string FileSpecification::getFileName() const
{
    const std::size_t separator = fileNameSeparator(m_path);
    return separator == std::string::npos ? m_path : m_path.substr(separator + 1);
}

std::string FileSpecification::getExtension() const
{
    // Working on the file name alone keeps a dot in a folder from counting: "a.d/file" has no
    // extension, while "x.tar.gz" has "gz".
    const std::string name = getFileName();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool FileSpecification::exists() const
{
    if (isUninitialized())
        return false;
    std::FILE* file = open("rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

bool FileSpecification::isDirectory() const
{
    struct stat info;
    return statOf(m_path, info) && S_ISDIR(info.st_mode);
}

uint32_t FileSpecification::getSize() const
{
    struct stat info;
    // The order matters: info is filled by statOf and read only after that succeeded. Directories
    // fail at exists(). A size of 4294967295 is still returned, one byte more throws.
    if (!exists() || !statOf(m_path, info) || uint64_t(info.st_size) > UINT32_MAX)
        throw IOException(*this, IOException::kOpen);
    return uint32_t(info.st_size);
}

uint32_t FileSpecification::getAccessTime() const
{
    struct stat info;
    if (!exists() || !statOf(m_path, info))
        throw IOException(*this, IOException::kOpen);
    return uint32_t(info.st_atime);
}

std::FILE* FileSpecification::open(const char* mode) const
{
    std::FILE* file = std::fopen(m_path.c_str(), mode);
    struct stat info;
    // fopen can succeed on a directory when reading, so the opened file itself is examined and
    // closed again if it is one.
    if (file && (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::unique_ptr<std::ifstream> FileSpecification::openInputStream(std::ios::openmode mode) const
{
    // Tested first because a stream, too, may open on a directory and then fail only when read.
    if (isDirectory())
        return nullptr;
    auto stream = std::make_unique<std::ifstream>(m_path, mode | std::ios::in);
    return stream->is_open() ? std::move(stream) : nullptr;
}

int FileSpecification::renameTo(const FileSpecification& target) const
{
    return std::rename(m_path.c_str(), target.c_str()) == 0 ? 0 : -1;
}

int FileSpecification::renameFileName(const char* newName) const
{
    FileSpecification target = *this;
    // Folders in newName are dropped: "other/b.sid" applied to "dir/a.sid" renames to "dir/b.sid".
    target.setFileName(FileSpecification(newName).getFileName().c_str());
    return renameTo(target);
}

int FileSpecification::copyTo(const FileSpecification& target, bool overwrite) const
{
    // The source is opened first, so that a missing one does not create or truncate the target.
    std::FILE* source = open("rb");
    if (!source)
        return 1;
    // Create-new unless replacing, so that an existing target is never touched.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int output = ::open(target.c_str(), flags, 0666);
    bool copied = output >= 0;
    char block[65536];
    while (copied) {
        // A count of 0 means end of file or a read error, and ferror tells them apart. A write
        // shorter than the block counts as failure.
        const std::size_t got = std::fread(block, 1, sizeof block, source);
        if (got == 0) {
            copied = !std::ferror(source);
            break;
        }
        copied = ::write(output, block, got) == ssize_t(got);
    }
    std::fclose(source);
    // close comes first in the condition so that it runs even after a failed copy; its own result
    // counts because a write error may be reported only then.
    if (output >= 0)
        copied = ::close(output) == 0 && copied;
    return copied ? 0 : 1;
}

int FileSpecification::remove() const
{
    if (::unlink(m_path.c_str()) == 0)
        return 0;
    std::fputs(formatText(MessageCatalogue::getText(Status::kErrorDeletingFile), m_path.c_str()).c_str(),
               stderr);
    return -1;
}

int FileSpecification::makeDirectory() const
{
    if (isDirectory())
        return 0;
    return ::mkdir(m_path.c_str(), 0777) == 0 ? 0 : 1;
}

void FileSpecification::setFileName(const char* name)
{
    // Unlike getFileName, a separator at either end counts here: "dir/sub/" with "x" becomes
    // "dir/sub/x", and "/abc" becomes "/x". The sentinel contains separators itself, so it is
    // replaced whole.
    const std::size_t separator = m_path.find_last_of("/\\");
    if (separator != std::string::npos && !isUninitialized())
        m_path = m_path.substr(0, separator + 1) + textOrEmpty(name);
    else
        m_path = textOrEmpty(name);
}

void FileSpecification::setExtension(const char* extension)
{
    // Only the last extension changes: "dir/a.tar.gz" with "sid" becomes "dir/a.tar.sid". Null
    // drops the dot as well, whereas an empty extension keeps it.
    const std::string stem = withoutLastDot(getFileName());
    setFileName(extension ? (stem + '.' + extension).c_str() : stem.c_str());
}

FileSpecification FileSpecification::withoutExtension() const
{
    FileSpecification copy = *this;
    copy.setExtension(nullptr);
    return copy;
}

FileSpecification FileSpecification::makeUnique() const
{
    // Both tests are needed, as exists() is false for a directory. If "dir/a.sid" is taken,
    // "dir/a_1.sid" is tried, then "dir/a_2.sid".
    if (!exists() && !isDirectory())
        return *this;
    const std::string stem = withoutLastDot(getFileName());
    const std::string extension = getExtension();
    for (int32_t n = 1;; ++n) {
        FileSpecification candidate = *this;
        candidate.setFileName((stem + '_' + intToString(n) + '.' + extension).c_str());
        if (!candidate.exists() && !candidate.isDirectory())
            return candidate;
    }
}

FileSpecification FileSpecification::makeTemporary(const FileSpecification* directory)
{
    if (!directory) {
        // Like the run time's temporary names: the folder $TMPDIR names, else this one.
        const char* folder = std::getenv("TMPDIR");
        const FileSpecification temporary(folder && *folder ? folder : ".");
        const char* base = temporary.isDirectory() ? temporary.c_str() : ".";
        std::random_device entropy;
        for (;;) {
            // The random number is padded to eight hex digits, so 0x1a2b gives "tmp00001a2b".
            const FileSpecification candidate(base, ("tmp" + formatText("%08x", entropy())).c_str());
            if (!candidate.exists() && !candidate.isDirectory())
                return candidate;
        }
    }
    if (!directory->isDirectory())
        throwCatalogueText(Status::kTempDirectoryMissing, directory->getPath());
    // Every number is tried once per process; once the last is spent every call fails.
    int32_t n = g_temporaryCounter.load();
    while (n < 65536) {
        // Claims number n for this call. On failure the exchange loads the current counter into n,
        // and the loop tests the limit again. If two threads both read 7, one gets tmp7 and the
        // other goes on with 8.
        if (!g_temporaryCounter.compare_exchange_weak(n, n + 1))
            continue;
        const FileSpecification candidate(directory->c_str(), ("tmp" + intToString(n)).c_str());
        if (!candidate.exists())
            return candidate;
        n = g_temporaryCounter.load();
    }
    throwCatalogueText(Status::kTempFileInDirectory, directory->getPath());
}

int FileSpecification::scanDirectory(std::vector<FileSpecification>& files,
                                     std::vector<FileSpecification>& dirs) const
{
    return isDirectory() ? scanDirectory("*", files, dirs) : 1001;
}

int FileSpecification::scanDirectory(const char* pattern, std::vector<FileSpecification>& files,
                                     std::vector<FileSpecification>& dirs) const
{
    DIR* listing = ::opendir(m_path.c_str());
    if (!listing)
        return 1001;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // Without flags '*' also matches names that start with a dot, which is why "." and ".."
        // are sorted out below. A null pattern becomes empty and matches no entry.
        if (::fnmatch(textOrEmpty(pattern).c_str(), name.c_str(), 0) != 0)
            continue;
        const FileSpecification found(c_str(), name.c_str());
        // Folders go through the three-part constructor with an empty name, which leaves the
        // closing separator: "dir" and "sub" give "dir/sub/".
        if (!found.isDirectory())
            files.push_back(found);
        else if (name != "." && name != "..")
            dirs.emplace_back(c_str(), name.c_str(), "");
    }
    ::closedir(listing);
    return 0;
}

}  // namespace Nimbrel
