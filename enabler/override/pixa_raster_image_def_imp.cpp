/*
 * Keeps definition implementations linked in their host chain and entered in one process-wide list
 * from construction to destruction. The installed services hub is a second piece of shared state:
 * progress switching goes through it and is refused while it is null. The remaining functions help
 * find image files, where identifyImage asks the library for a codec and the readability checks
 * build on its answer, and translate orientation codes and web names.
 */
#include "enabler/override/pixa_raster_image_def_imp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "enabler/module/application.h"
#include "enabler/override/file_names_p.h"
#include "enabler/override/override_p.h"
#include "enabler/services/imaging_services.h"
#include "enabler/services/progress_handlers.h"
#include "host/drdb/database.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/host_services.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/values/exceptions.h"

namespace {

ImagingServices* g_installedHub = nullptr;

}  // namespace

VexiPixaRasterImageDefImp::VexiPixaRasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                     RasterImageDefImp* next)
    : RasterImageDefImp(definition, previous, next)
{
    // Only an implementation with nothing behind it builds a successor; one given a next keeps it.
    // The creator receives this as the previous link and null as the next.
    if (!next)
        if (RasterImageDefImpCreator creator = VexiPixaDefImpApplication::previousDefinitionCreator())
            setNextImageImp(creator(definition, this, nullptr));
    if (previous)
        previous->setNextImageImp(this);
    liveImplementations().append(this);
}

// Leaves previous pointing where it did, so the creator has to link it to this object itself.
VexiPixaRasterImageDefImp::VexiPixaRasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                     RasterImageDefImp* next, LinkedByCreator)
    : RasterImageDefImp(definition, previous, next)
{
    liveImplementations().append(this);
}

VexiPixaRasterImageDefImp::~VexiPixaRasterImageDefImp() { liveImplementations().remove(this); }

::ImagingServices* VexiPixaRasterImageDefImp::imagingServices() { return g_installedHub; }

// Replaces the pointer without deleting the hub it held.
void VexiPixaRasterImageDefImp::setImagingServices(::ImagingServices* hub) { g_installedHub = hub; }

DrArray<VexiPixaRasterImageDefImp*>& VexiPixaRasterImageDefImp::liveImplementations()
{
    // Made on the first call, so the list exists before the first constructor appends to it.
    static DrArray<VexiPixaRasterImageDefImp*> live;
    return live;
}

void VexiPixaRasterImageDefImp::deleteVexiPixaRasterImageDefImp(VexiPixaRasterImageDefImp* imp)
{
    enabler::deleteFromChain(imp);
}

bool VexiPixaRasterImageDefImp::processingProgressHandler(bool begin, double amount)
{
    // One handler for the process; the one it displaced comes back when the work ends.
    static ImageProcessProgressHandler handler;
    // There is one slot for the displaced handler, so a begin that succeeded should be ended
    // before the next one.
    static Pixa::ProgressCallbackInterface* displaced = nullptr;
    ::ImagingServices* hub = imagingServices();
    auto restore = [&] {
        if (hub)
            hub->setProgressHandler(displaced);
        displaced = nullptr;
    };
    if (!begin) {
        restore();
        return true;
    }
    DrHostInternals* internals = s_pServices ? s_pServices->internalServices() : nullptr;
    // A 1000 by 1000 request reaches the threshold and 999 by 1000 does not; a negative amount
    // passes whatever the size.
    if ((amount >= 1000000.0 || amount < 0) && internals && internals->modeQuery(0) == 0 && hub) {
        handler.reset();
        displaced = hub->setProgressHandler(&handler);
        return true;
    }
    restore();
    return false;
}

// An empty result means the name cannot be placed under the drawing's folder: either part is
// empty, the path is already absolute, or the name is a URL.
std::string enabler::pathFromDrawingFolder(const DrDbDatabase* db, const std::string& name)
{
    const std::string local = localPathOf(name.c_str());
    const std::string folder = drdbNamesFolder(db);
    if (folder.empty() || local.empty() || local.front() == '/' || isUrl(name))
        return {};
    return folder.back() == '/' ? folder + local : folder + '/' + local;
}

// Finds out by trying: opens up to eight descriptors, closes them again and looks at why an open
// failed.
bool enabler::descriptorsRunOut()
{
    constexpr int kHeldByALoad = 8;
    int held[kHeldByALoad];
    int opened = 0, error = 0;
    for (; opened < kHeldByALoad; ++opened)
        if ((held[opened] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) {
            // Saved at once, because the close calls below may overwrite errno.
            error = errno;
            break;
        }
    for (int i = 0; i < opened; ++i)
        ::close(held[i]);
    // EMFILE is the limit of the process, ENFILE that of the system; other failures do not count
    // as running out.
    return error == EMFILE || error == ENFILE;
}

int enabler::identifyImage(const Pixa::FileSpecifier& file, Pixa::ImageFormatCodec*& codec)
{
    // Stays -1 if findCodec throws, so a failure can't be mistaken for the 0 that isReadableImage
    // takes as success.
    int answer = -1;
    codec = nullptr;
    Pixa::catchPixa([&] { answer = Pixa::FileReadDescriptor::findCodec(file, codec); });
    return answer;
}

int enabler::identifyImage(const Pixa::FileSpecifier& file)
{
    Pixa::ImageFormatCodec* codec = nullptr;
    return identifyImage(file, codec);
}

bool enabler::isReadableImage(const Pixa::FileSpecifier& file) { return identifyImage(file) == 0; }

Drft::ErrorStatus checkForValidImageFile(const char* name)
{
    // The null and empty tests must come before localPathOf, and an unreadable path is turned down
    // without asking any codec.
    if (!name || !*name || access(enabler::localPathOf(name).c_str(), R_OK) != 0)
        return Drft::eKeyNotFound;
    return enabler::isReadableImage(enabler::fileSpecifierOf(name)) ? Drft::eOk : Drft::eKeyNotFound;
}

void convertToOrientFlip(DrGiImageOrient orient, int& rotation, int& flip)
{
    // Indexed by the orientation code, each pair being turns and flip: code 4 gives one quarter
    // turn with a flip. Codes outside 0 to 7 leave both outputs as the caller set them.
    static const int kTable[8][2] = {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {1, 1}, {3, 0}, {1, 0}, {3, 1}};
    const int code = int(orient);
    if (code < 0 || code > 7)
        return;
    rotation = kTable[code][0];
    flip = kTable[code][1];
}

void convertUrlSeparators(char* name)
{
    if (!name)
        return;
    // The scheme is matched anywhere in the name and by exact case, so "HTTP:" does not count.
    bool web = false;
    for (const char* scheme : {"http:", "https:", "ftp:", "file:"})
        web = web || std::strstr(name, scheme) != nullptr;
    if (!web)
        return;
    for (char* c = name; *c; ++c)
        if (*c == '/')
            *c = '\\';
}
