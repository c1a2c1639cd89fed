/*
 * Locates a file by running up to four searches in turn, stopping at the first candidate the
 * acceptor takes: the host's search with the name as given, the project folders with that name,
 * the project folders with the bare name, and the host again with the bare name if it differs. The
 * host is asked for one exact name at a time, while project folders are listed and matched by
 * prefix, so one name can yield several candidates there. The found path is written only on
 * acceptance, so a failed search leaves the caller's string as it was.
 */
#include "enabler/services/find_file.h"

#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "platform/mbcs.h"

#include <algorithm>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kPathLength = 260;
constexpr int kSearchHint = 4;

Drft::ErrorStatus ask(CFindFile::Acceptor acceptor, const std::string& candidate)
{
    return acceptor ? acceptor(candidate.c_str()) : Drft::eOk;
}

// The host's file search; empty when the host does not find the name.
std::string hostLookup(DrDbDatabase* database, const std::string& name)
{
    if (!s_pServices)
        return {};
    char buffer[kPathLength] = {};
    if (s_pServices->findFile(buffer, kPathLength, name.c_str(), database, kSearchHint) != Drft::eOk)
        return {};
    // The path can take at most 259 characters; the last byte is reset in case the host filled the
    // whole buffer.
    buffer[kPathLength - 1] = '\0';
    return buffer;
}

// The list has at least one entry: null or empty text yields a single empty string, and "tif;png"
// yields "tif" and "png". Empty pieces between separators are kept.
std::vector<std::string> splitExtensions(const char* extensions)
{
    std::vector<std::string> list;
    std::string text = extensions ? extensions : "";
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        list.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return list;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The part after the last folder separator (either kind).
std::string bareName(const std::string& name)
{
    const size_t last = name.find_last_of("\\/");
    return last == std::string::npos ? name : name.substr(last + 1);
}

// opendir and stat split folders at forward slashes only, while names and search paths may carry
// backslashes.
std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The files of a folder whose names begin with prefix (without regard to case, as the
// host's file system compares), sorted so that every run offers them in one order.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return names;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.size() < prefix.size())
            continue;
        if (::strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        struct stat info {};
        // Only a confirmed folder is dropped; an entry that stat cannot examine stays a candidate.
        if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        names.push_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

Drft::ErrorStatus CFindFile::searchForFile(DrDbDatabase* database, std::string& found, const char* fileName,
                                           const char* extensions, Acceptor acceptor)
{
    if (!fileName || !*fileName)
        return Drft::eKeyNotFound;
    if (searchPlanoraPaths(database, found, fileName, extensions, acceptor) == Drft::eOk)
        return Drft::eOk;
    if (searchProjectPaths(database, found, fileName, acceptor) == Drft::eOk)
        return Drft::eOk;
    const std::string bare = bareName(fileName);
    const Drft::ErrorStatus status = searchProjectPaths(database, found, bare.c_str(), acceptor);
    if (status == Drft::eOk)
        return status;
    // Without a folder part the two names are equal, and the first search has already asked the
    // host for this one. For "maps/site.tif" the bare "site.tif" is still untried there.
    if (_mbsicmp(reinterpret_cast<const unsigned char*>(bare.c_str()),
                 reinterpret_cast<const unsigned char*>(fileName)) != 0)
        return searchPlanoraPaths(database, found, bare.c_str(), extensions, acceptor);
    return status;
}

Drft::ErrorStatus CFindFile::searchPlanoraPaths(DrDbDatabase* database, std::string& found, const char* fileName,
                                                const char* extensions, Acceptor acceptor)
{
    const std::string name = fileName;
    // A dot anywhere, even in a folder part, makes the name count as complete, so the extensions
    // are skipped. "site" with "tif;png" is looked up as "site.tif", "site.png" and then "site".
    if (name.find('.') != std::string::npos) {
        const std::string path = hostLookup(database, name);
        if (path.empty())
            return Drft::eKeyNotFound;
        const Drft::ErrorStatus answer = ask(acceptor, path);
        if (answer == Drft::eOk)
            found = path;
        return answer;
    }
    Drft::ErrorStatus status = Drft::eKeyNotFound;
    for (const std::string& extension : splitExtensions(extensions)) {
        const std::string path = hostLookup(database, name + "." + extension);
        if (path.empty())
            continue;
        const Drft::ErrorStatus answer = ask(acceptor, path);
        if (answer == Drft::eOk) {
            found = path;
            return answer;
        }
        // A rejection outlasts later names that are not found, so the caller gets the acceptor's
        // answer instead of eKeyNotFound.
        status = answer;
    }
    const std::string path = hostLookup(database, name);
    if (path.empty())
        return status;
    const Drft::ErrorStatus answer = ask(acceptor, path);
    if (answer == Drft::eOk)
        found = path;
    return answer;
}

Drft::ErrorStatus CFindFile::searchProjectPaths(DrDbDatabase* database, std::string& found, const char* fileName,
                                                Acceptor acceptor)
{
    std::string pattern = fileName;
    // The added dot closes the stem: "site" becomes the prefix "site.", which fits "site.tif" but
    // not "site2.tif".
    if (pattern.find('.') == std::string::npos)
        pattern += '.';
    // The folders the name carries, and the beginning every matching file name shares.
    const size_t last = pattern.find_last_of("\\/");
    const std::string folderPart = last == std::string::npos ? "" : pattern.substr(0, last + 1);
    const std::string prefix = last == std::string::npos ? pattern : pattern.substr(last + 1);

    DrHostProjectPaths* provider = s_pServices ? s_pServices->projectPaths() : nullptr;
    if (!provider)
        return Drft::eKeyNotFound;
    // From here on the name has to be released, so once it is held no return may come before the
    // end of the method.
    char* project = provider->projectName(database);
    if (!project)
        return Drft::eKeyNotFound;
    Drft::ErrorStatus status = Drft::eKeyNotFound;
    const int count = provider->searchPathCount(project);
    char** paths = provider->searchPaths(project);
    for (int index = 0; paths && index < count; ++index) {
        // This test is not part of the loop condition because the remaining strings must still be
        // freed after a match; acceptance only ends the searching.
        if (status != Drft::eOk && paths[index]) {
            std::string folder = paths[index];
            if (folder.empty() || !isSeparator(folder.back()))
                folder += '/';
            // The result ends in a slash, which is cut off for the listing and kept for building
            // candidates. "/proj" with "maps\site.tif" gives "/proj/maps/", listed as
            // "/proj/maps".
            const std::string searched = withSlashes(folder + folderPart);
            for (const std::string& match : filesStartingWith(searched.substr(0, searched.size() - 1), prefix)) {
                const std::string candidate = searched + match;
                status = ask(acceptor, candidate);
                if (status == Drft::eOk) {
                    found = candidate;
                    break;
                }
            }
        }
        drutDelString(paths[index]);
        // Cleared so that the array handed to releaseSearchPaths keeps no pointer to a freed
        // string.
        paths[index] = nullptr;
    }
    if (paths)
        provider->releaseSearchPaths(paths);
    provider->releaseProjectName(project);
    return status;
}
