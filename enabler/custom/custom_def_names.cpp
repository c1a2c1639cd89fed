// The custom definition's file names: the source name the user gave, the active name of the
// file found, and the band files of a multispectral definition moved together. Every
// change is offered to the drawing's file-access reactors first.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "enabler/custom/custom_def_imp.h"
#include "enabler/override/file_names_p.h"
#include "enabler/override/override_p.h"
#include "enabler/services/find_file.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/pxs_utils.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

// The order matters: reactors may refuse or replace the name, the final name is checked, and only
// then is the definition changed. Once sourceFileName_ is assigned, a refusal further down still
// leaves the new source name in place, so an error here does not mean the old name was kept.
Drft::ErrorStatus VexiCustomRasterImageDefImp::setSourceFileName(const char* name)
{
    std::string wanted = name ? name : "";
    // For a multispectral definition the name is only a label: both names take it as given, no
    // reactor is asked, and the band files stay as they are.
    if (isMultiSpectral()) {
        sourceFileName_ = activeFileName_ = wanted;
        return Drft::eOk;
    }
    int found = 0;
    std::string replacement;
    if (enabler::pathChanging(self(), self()->sourceFileName(), wanted.c_str(), found, replacement) != 0)
        return Drft::eFileAccessRefused;
    if (found && !replacement.empty())
        wanted = replacement;
    // Tested after the replacement, so a name supplied by a reactor must pass as well.
    if (!enabler::fitsPathBuffer(wanted.c_str()))
        return Drft::eFileAccessRefused;
    self()->assertWriteEnabled();
    sourceFileName_ = wanted;
    enabler::fileAttached(self(), self()->sourceFileName());
    bool copied = false;
    char local[260] = "";
    if (enabler::isUrl(sourceFileName_)) {
        const int transfer = PXSUtils::TransferFile(sourceFileName_.c_str(), local);
        copied = enabler::isLocalCopy(transfer);
        if (!copied && transfer != enabler::kTransferNotNeeded)
            return Drft::eFileAccessRefused;
    }
    // The name stays as given, '/' between folders as this system names files; drawings
    // that named them with '\\' are still read, every name made local before it is used.
    self()->searchForActivePath();
    const char* source = self()->sourceFileName();
    // When the first file name already equals the source, the bands are left alone and success is
    // returned without testing the file.
    if (fileNames_.length() > 0 && std::string(fileNames_[0]) == source)
        return Drft::eOk;
    // resolveFile hands a web name back unchanged, so for a fetched source the readability test
    // has to use the local copy.
    const std::string file = copied ? std::string(local) : activeFileName_;
    if (file.empty() || !enabler::isReadableImage(enabler::fileSpecifierOf(file.c_str())))
        return Drft::eFileAccessRefused;
    // A remote source is read from its local copy: the source name itself opens nothing.
    DrArray<VexiRmCString> names;
    names.append(VexiRmCString(copied ? local : source));
    setFileNames(names);
    return Drft::eOk;
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::setActiveFileName(const char* name)
{
    std::string wanted = name ? name : "";
    int found = 0;
    std::string replacement;
    const char* source = self()->sourceFileName();
    // pathChanging is asked only when fileOpening did not refuse. Both receive the same found and
    // replacement, which are read once after both have answered.
    if (enabler::fileOpening(self(), source, wanted.c_str(), found, replacement) != 0 ||
        enabler::pathChanging(self(), source, wanted.c_str(), found, replacement) != 0)
        return Drft::eFileAccessRefused;
    if (found && !replacement.empty())
        wanted = replacement;
    if (!enabler::fitsPathBuffer(wanted.c_str()))
        return Drft::eFileAccessRefused;
    // Only the folder part of the name counts for a multispectral definition; moveBandFiles puts
    // each band's own file name behind it.
    if (isMultiSpectral())
        return moveBandFiles(wanted);
    std::string file = wanted;
    if (enabler::isUrl(wanted)) {
        char local[260] = "";
        const int transfer = PXSUtils::TransferFile(wanted.c_str(), local);
        if (!enabler::isLocalCopy(transfer) && transfer != enabler::kTransferNotNeeded)
            return Drft::eFileAccessRefused;
        file = local;
    }
    activeFileName_ = file;
    DrArray<VexiRmCString> names;
    names.append(VexiRmCString(file.c_str()));
    setFileNames(names);
    return Drft::eOk;
}

// Moves the whole set or nothing: names are built and tested in a separate list, and setFileNames
// is reached only after a codec has accepted each file. With path "/new/scene_b3.tif", a band
// "/old/scene_b1.tif" becomes "/new/scene_b1.tif". At least one file name must be held, because
// the first moved name picks the codec.
Drft::ErrorStatus VexiCustomRasterImageDefImp::moveBandFiles(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    // The separator stays with the folder, so a file name can be appended directly. A path without
    // a separator gives an empty folder and leaves bare band names.
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::vector<std::string> moved;
    for (const VexiRmCString& name : fileNames_) {
        const char* text = name;
        const char* own = text;
        // After the loop own points just past the last separator of either style, or at the whole
        // name when there is none.
        for (const char* c = text; *c; ++c)
            if (*c == '\\' || *c == '/')
                own = c + 1;
        std::string next = folder + own;
        if (enabler::isUrl(next)) {
            char local[260] = "";
            const int transfer = PXSUtils::TransferFile(next.c_str(), local);
            if (enabler::isLocalCopy(transfer))
                next = local;
            else if (transfer != enabler::kTransferNotNeeded)
                return Drft::eFileAccessRefused;
        }
        moved.push_back(next);
    }
    MsMultiFileFormatCodec* codec = getMultispectralCodec(moved.front().c_str());
    if (!codec)
        return Drft::eInvalidInput;
    std::unique_ptr<MultispectralFileSet> set;
    // If createFileSet throws, the reset never happens and set stays null, which the next test
    // turns into a refusal.
    Pixa::catchPixa([&] { set.reset(codec->createFileSet()); });
    if (!set)
        return Drft::eFileAccessRefused;
    // A single file that the set does not accept ends the move, with the definition's names still
    // untouched.
    for (const std::string& file : moved) {
        int answer = 0;
        Pixa::catchPixa([&] { answer = set->addFileToSet(enabler::fileSpecifierOf(file.c_str())); });
        if (answer != MultispectralFileSet::kAccepted)
            return Drft::eInvalidInput;
    }
    DrArray<VexiRmCString> names;
    // The names are read back from the set because its order, not that of the old list, decides
    // which band comes first.
    for (int i = 0; i < set->numFiles(); ++i)
        names.append(VexiRmCString(enabler::pathOf(*set->getFile(i)).c_str()));
    set.reset();
    setFileNames(names);
    return Drft::eOk;
}

// The pointer returned belongs to activeFileName_ and lasts only until that string changes. A
// refusal by the reactors returns null and leaves the active name alone, while a search that finds
// nothing empties it.
const char* VexiCustomRasterImageDefImp::searchForActivePath()
{
    int found = 0;
    std::string replacement;
    if (enabler::fileOpening(self(), self()->sourceFileName(), nullptr, found, replacement) != 0)
        return nullptr;
    // A name supplied by a reactor is taken as it is, without going through resolveFile.
    if (found && !replacement.empty()) {
        activeFileName_ = replacement;
        return activeFileName_.c_str();
    }
    activeFileName_ = std::string(resolveFile(self()->sourceFileName()));
    return activeFileName_.empty() ? nullptr : activeFileName_.c_str();
}

VexiRmCString VexiCustomRasterImageDefImp::resolveFile(const char* name) const
{
    const std::string wanted = name ? name : "";
    if (wanted.empty() || enabler::isUrl(wanted))
        return VexiRmCString(wanted.c_str());
    // A folder is readable too, but never a band file: taken for one, its name would be
    // made whole and kept as found, though it loads nothing.
    auto isReadableFile = [](const std::string& path) {
        // stat follows symbolic links, so a link to a regular file counts as one.
        struct stat entry {};
        return access(path.c_str(), R_OK) == 0 && stat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
    };
    // A drawing's relative name is read from the drawing's folder, which the host's file
    // search looks in first; one in the current folder is another file, which only the
    // search may offer after it.
    const bool fromDrawing = !enabler::pathFromDrawingFolder(self()->database(), wanted).empty();
    // The local form serves only for the test; the name returned keeps the spelling it was given.
    const std::string local = enabler::localPathOf(wanted.c_str());
    if (!fromDrawing && isReadableFile(local)) {
        // A name with a folder part is returned as given. A bare name is tied to the current
        // folder, so that a later change of folder cannot redirect it: "site.tif" in "/work"
        // becomes "/work/site.tif".
        if (wanted.find_first_of("/\\") != std::string::npos)
            return VexiRmCString(wanted.c_str());
        char folder[260];
        // getcwd fails when the folder does not fit the buffer; the bare name is then returned
        // unchanged.
        if (!getcwd(folder, sizeof folder))
            return VexiRmCString(wanted.c_str());
        std::string path = folder;
        // The root folder already ends in a separator, so none is added there.
        if (path.back() != '/' && path.back() != '\\')
            path += '/';
        return VexiRmCString((path + wanted).c_str());
    }
    char extensions[1024] = "";
    PXSUtils::getImageFileExtensions(extensions);
    std::string path;
    if (CFindFile::searchForFile(self()->database(), path, wanted.c_str(), extensions, checkForValidImageFile) ==
        Drft::eOk)
        return VexiRmCString(path.c_str());
    return VexiRmCString();
}

// Goes on past a failure: if the second of three names is not found, the first and third are still
// replaced, the second keeps its text, and the result is false. An empty name counts as not found,
// and an empty list gives true.
bool VexiCustomRasterImageDefImp::resolveFileNames(DrArray<VexiRmCString>& names) const
{
    bool all = true;
    for (VexiRmCString& name : names) {
        const VexiRmCString resolved = resolveFile(name);
        if (std::string(resolved).empty())
            all = false;
        else
            name = resolved;
    }
    return all;
}

int VexiCustomRasterImageDefImp::entityCount(int* activeInLockedLayer) const
{
    return enabler::countImageEntities(self(), activeInLockedLayer);
}

QrImg* VexiCustomRasterImageDefImp::imageCopy(int load) const
{
    // The copy is owned here until it is moved into engineImageOf; when imageCopyA has no image,
    // the result is null.
    std::unique_ptr<Pixa::Image> copy(imageCopyA(load));
    return copy ? enabler::engineImageOf(std::move(copy)) : nullptr;
}
