// The definition's two file names: the source name as the user gave it and the drawing
// keeps it, and the active name of the file actually read. Every change is offered to the
// drawing's file-access reactors first, which may refuse it or give another path.
#include <unistd.h>

#include <cstring>
#include <string>

#include "enabler/override/def_imp_override.h"
#include "enabler/override/file_names_p.h"
#include "enabler/services/find_file.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/pxs_utils.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/values/exceptions.h"
#include "strings/vexi_rm_cstring.h"

namespace {

bool hasFolder(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

std::string currentFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::setSourceFileName(const char* name)
{
    traced("setSourceFileName");
    std::string wanted = name ? name : "";
    int found = 0;
    std::string replacement;
    if (notifyOnPathChange(self()->sourceFileName(), wanted.c_str(), found, replacement) != 0)
        return Drft::eFileAccessRefused;
    if (found && !replacement.empty())
        wanted = replacement;
    if (!enabler::fitsPathBuffer(wanted.c_str()))
        return Drft::eFileAccessRefused;
    self()->assertWriteEnabled();
    sourceName_ = wanted;
    notifyOnAttach(self()->sourceFileName());
    self()->searchForActivePath();

    // Drawings keep the folders of a local name with '\', also when the file cannot be
    // had: the name a drawing is read back with is the name it holds.
    auto keepStoredSeparators = [this] {
        if (!enabler::isUrl(sourceName_))
            for (char& c : sourceName_)
                if (c == '/')
                    c = '\\';
    };
    bool remote = false;
    char local[260] = "";
    if (enabler::isUrl(activeName_) && enabler::fitsPathBuffer(activeName_.c_str())) {
        const int transfer = PXSUtils::TransferFile(activeName_.c_str(), local);
        remote = enabler::isLocalCopy(transfer);
        if (!remote && transfer != enabler::kTransferNotNeeded) {
            keepStoredSeparators();
            return Drft::eFileAccessRefused;
        }
    }
    self()->searchForActivePath();
    keepStoredSeparators();

    const std::string file = remote ? std::string(local) : activeName_;
    if (openImageFile(file.c_str()) != Drft::eOk) {
        recordImageFileAttributes();
        return file.empty() ? Drft::eFileAccessRefused : Drft::eInvalidInput;
    }
    // Drawings name files with '\' where this system's names have '/': a name that differs
    // only so is the same file.
    const char* source = self()->sourceFileName();
    if (enabler::localPathOf(file.c_str()) != enabler::localPathOf(source) && self()->isLoaded()) {
        // The unload lets the old file go; the file just opened is kept aside so that
        // its attributes, not nothing, are what gets recorded.
        std::unique_ptr<Pixa::FileReadDescriptor> opened = std::move(readDescriptor_);
        self()->unload(1);
        readDescriptor_ = std::move(opened);
    }
    recordImageFileAttributes();
    if (!keepOpenedForLoad_)
        closeImageFile();
    return Drft::eOk;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::setActiveFileName(const char* name)
{
    traced("setActiveFileName");
    self()->assertWriteEnabled();
    std::string wanted = name ? name : "";
    int found = 0;
    std::string replacement;
    const char* source = self()->sourceFileName();
    if (notifyOnOpen(source, wanted.c_str(), found, replacement) != 0 ||
        notifyOnPathChange(source, wanted.c_str(), found, replacement) != 0)
        return Drft::eFileAccessRefused;
    if (found && !replacement.empty())
        wanted = replacement;
    if (!enabler::fitsPathBuffer(wanted.c_str()))
        return Drft::eFileAccessRefused;

    std::string file = wanted;
    if (enabler::isUrl(wanted)) {
        char local[260] = "";
        const int transfer = PXSUtils::TransferFile(wanted.c_str(), local);
        if (!enabler::isLocalCopy(transfer) && transfer != enabler::kTransferNotNeeded)
            return Drft::eFileAccessRefused;
        file = local;
    }
    const Pixa::FileSpecifier specifier = enabler::fileSpecifierOf(file.c_str());
    if (file.empty() || !enabler::isReadableImage(specifier))
        return Drft::eInvalidInput;
    std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
    if (Pixa::catchPixa([&] { descriptor = std::make_unique<Pixa::FileReadDescriptor>(specifier); }))
        return Drft::eInvalidInput;
    closeImageFile();
    readDescriptor_ = std::move(descriptor);
    activeName_ = wanted;
    recordImageFileAttributes();
    if (!self()->isLoaded())
        closeImageFile();
    return Drft::eOk;
}

const char* VexiPixaDefImpImpRasterImageDef::searchForActivePath()
{
    traced("searchForActivePath");
    self()->assertWriteEnabled();
    int found = 0;
    std::string replacement;
    if (notifyOnOpen(self()->sourceFileName(), nullptr, found, replacement) != 0)
        return nullptr;
    if (found && !replacement.empty()) {
        activeName_ = replacement;
        return activeName_.c_str();
    }
    const char* sourceText = self()->sourceFileName();
    const std::string source = sourceText ? sourceText : "";
    if (source.empty())
        return nullptr;
    if (enabler::isUrl(source)) {
        activeName_ = source;
        return activeName_.c_str();
    }
    // A drawing's relative name is read from the drawing's folder; a file of that name in
    // the current folder is another file, which only the search below may offer.
    const std::string fromDrawing = enabler::pathFromDrawingFolder(self()->database(), source);
    if (!fromDrawing.empty()) {
        if (access(fromDrawing.c_str(), R_OK) == 0)
            activeName_ = fromDrawing;
        else
            search(source);
    } else if (access(enabler::localPathOf(source.c_str()).c_str(), R_OK) == 0) {
        activeName_ = source;
        if (!hasFolder(source)) {
            std::string folder = currentFolder();
            if (!folder.empty() && folder.back() != '/')
                folder += '/';
            activeName_ = folder + source;
        }
    } else {
        search(source);
    }
    return activeName_.empty() ? nullptr : activeName_.c_str();
}

void VexiPixaDefImpImpRasterImageDef::search(const std::string& source)
{
    char extensions[1024] = "";
    PXSUtils::getImageFileExtensions(extensions);
    std::string path;
    if (CFindFile::searchForFile(self()->database(), path, source.c_str(), extensions, checkForValidImageFile) ==
        Drft::eOk)
        activeName_ = path;
}

void VexiPixaDefImpImpRasterImageDef::getReferenceName(VexiRmCString& name) const
{
    name = enabler::baseNameOf(self()->sourceFileName()).c_str();
}
