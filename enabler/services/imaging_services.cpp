#include "enabler/services/imaging_services.h"

#include "enabler/render/engine_routines.h"
#include "formats/framework/module_functions.h"
#include "host/drdb/entity.h"
#include "host/drdb/host_services.h"
#include "host/drdb/services.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/units.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/qr80/qr80.h"
#include "imaging/core/codec/format_codec_api_version_interface.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "platform/mbcs.h"
#include "platform/registry.h"
#include "platform/temp_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFolderLength = 260;
constexpr int kUnitTextLength = 128;
constexpr int kHostConversionDone = 5100;

// Opens the enabler's key for reading, made when it is missing.
HKEY openSettingsKey(const std::string& path)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// A string value into the folder buffer, always terminated; a value of another type or
// one that does not fit leaves the buffer empty.
void readFolder(const std::string& path, char (&folder)[kFolderLength])
{
    folder[0] = '\0';
    HKEY key = openSettingsKey(path);
    if (!key)
        return;
    DWORD type = 0;
    DWORD size = kFolderLength;
    char value[kFolderLength] = {};
    if (RegQueryValueExA(key, "QRCheckpointDir", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size <= kFolderLength) {
        value[kFolderLength - 1] = '\0';
        std::memcpy(folder, value, kFolderLength);
    }
    RegCloseKey(key);
}

// A 32-bit number; false (and the value left) when the key or a number value is missing.
bool readNumber(const std::string& path, const char* name, DWORD& value)
{
    HKEY key = openSettingsKey(path);
    if (!key)
        return false;
    DWORD type = 0;
    DWORD number = 0;
    DWORD size = sizeof number;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof number)
        value = number;
    RegCloseKey(key);
    return true;
}

// A new empty file with a unique name in the folder; empty when none can be made.
std::string newTemporaryFile(const char* folder, const char* prefix)
{
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(folder, prefix, 0, name) == 0)
        return {};
    return name;
}

bool sameTypeName(const char* a, const char* b)
{
    return _mbsicmp(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b)) == 0;
}

bool versionAccepted(Pixa::PIXASession* session, int index)
{
    Pixa::FormatCodecApiVersionInterface* version = getFormatCodecApiVersion(index);
    return version && session->isCompatible(version);
}

int colourSystemAnswer()
{
    return 1;
}

}  // namespace

ImagingServices::ImagingServices() : m_proxy(this) {}

ImagingServices::~ImagingServices()
{
    // The meter of the engine's renders goes with the module, then the engine's statics.
    releaseEngineProgress();
    if (m_holdsEngine && qrRep)
        qrRep->release();
    if (m_holdsColourSystem && csRep)
        csRep->release();
    Pixa::destroySession();
    // The session listed the codecs until now; the next load makes them anew.
    releaseFormatCodecs(-1);
    if (m_checkpoint >= 0)
        ::close(m_checkpoint);
}

Drft::ErrorStatus ImagingServices::initialize()
{
    const std::string path = std::string(drrxProductKey()) + "\\PXS";
    char folder[kFolderLength] = {};
    readFolder(path, folder);
    DWORD limitMegabytes = 0;
    readNumber(path, "CheckpointLimit", limitMegabytes);
    DWORD plot = 0;
    if (readNumber(path, "QRUseDeprecatedPlot", plot))
        m_plotFlag = plot != 0 ? 1 : 0;

    if (folder[0] == '\0' && s_pServices)
        s_pServices->tempFolder(kFolderLength, folder);
    folder[kFolderLength - 1] = '\0';

    // The enabler's load made the session already; this call only hands it back. When it
    // has to build one, the limit bounds its paging.
    // The name is reserved by the empty file made for it, which goes again at once: a
    // session built here makes its paging volume there exclusively and unlinks it while
    // open, so nothing is left behind even by a process that is killed.
    m_sessionFile = newTemporaryFile(folder, "");
    if (!m_sessionFile.empty())
        ::unlink(m_sessionFile.c_str());
    const Pixa::FileSpecifier sessionFile(Pixa::AsciiStringBuffer(m_sessionFile.c_str()), Pixa::FileSpecifier::kPath);
    const int64_t limitBytes = int64_t(limitMegabytes) << 20;
    if (Pixa::PixaExceptionPtr failure =
            Pixa::catchPixa([&] { m_session = Pixa::createSession(sessionFile, limitBytes); }))
        m_session = Pixa::PIXASession::current();

    if (m_session)
        loadImageFileReaders();

    // The engine's statics, held from the module's load to its unload: a colour system
    // another module made is shared, the main object counted.
    if (!m_holdsColourSystem) {
        if (csRep)
            csRep->addRef();
        else
            csInit();
        m_holdsColourSystem = csRep != nullptr;
    }
    if (!m_holdsEngine)
        m_holdsEngine = qrEnter(8388608, 0, 0) == 0;
    if (csRep)
        csRep->setColourCallback(colourSystemAnswer);
    if (qrRep) {
        qrRep->setFileAccess("win32io");
        m_checkpointFile = newTemporaryFile(folder, "QR8");
        // The engine gets the name the file was made under, unique in the folder when it was
        // made. Nothing opens the file by that name again: it is the process's own, held
        // open and unlinked at once, so it goes with the process however that ends.
        if (m_checkpoint >= 0)
            ::close(m_checkpoint);
        m_checkpoint = m_checkpointFile.empty() ? -1 : ::open(m_checkpointFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (!m_checkpointFile.empty())
            ::unlink(m_checkpointFile.c_str());
        qrRep->setCheckpointFile(m_checkpointFile.c_str(), 16384, 1);
    }
    return Drft::eOk;
}

int ImagingServices::loadImageFileReaders()
{
    int registered = 0;
    const int count = getFormatCodecCount();
    for (int index = 0; index < count; ++index) {
        Pixa::ImageFormatCodec* codec = getFormatCodec(index);
        if (codec && versionAccepted(m_session, index) && m_session->registerCodec(codec))
            ++registered;
    }
    return registered;
}

Pixa::ProgressCallbackInterface* ImagingServices::setProgressHandler(Pixa::ProgressCallbackInterface* handler)
{
    if (m_session) {
        if (!handler && progressHandlerInstalled())
            m_previousCallback = m_session->setProgressCallback(m_previousCallback);
        else if (handler && !progressHandlerInstalled())
            m_previousCallback = m_session->setProgressCallback(&m_proxy);
    }
    Pixa::ProgressCallbackInterface* before = m_progressHandler;
    m_progressHandler = handler;
    m_userAbort = 0;
    return before;
}

const char* ImagingServices::readFilterString()
{
    m_filterText.clear();
    const int count = m_session ? m_session->codecCount() : 0;
    for (int index = 0; index < count; ++index) {
        Pixa::ImageFormatCodec* codec = m_session->codec(index);
        if (!codec)
            continue;
        if (index > 0)
            m_filterText += ';';
        Pixa::StringBuffer text;
        codec->getFormatDescription(text);
        m_filterText += text.c_str();
        m_filterText += ':';
        const int names = codec->numFormatTexts();
        for (int name = 0; name < names; ++name) {
            if (name > 0)
                m_filterText += ',';
            codec->getFormatText(name, text);
            m_filterText += text.c_str();
        }
    }
    return m_filterText.c_str();
}

const Pixa::ImageFormatCodec* ImagingServices::findCodec(const char* typeName, int accessBit)
{
    if (!typeName || !m_session)
        return nullptr;
    const char* searched = sameTypeName(typeName, "CALS1") ? "CALS" : typeName;
    const Pixa::ImageFormatCodec* found = nullptr;
    const int count = m_session->codecCount();
    for (int index = 0; index < count; ++index) {
        Pixa::ImageFormatCodec* codec = m_session->codec(index);
        if (!codec)
            continue;
        const int modes = codec->accessModes();
        if (modes != accessBit && modes != (Pixa::ImageFormatCodec::kCanRead | Pixa::ImageFormatCodec::kCanWrite))
            continue;
        if (!versionAccepted(m_session, index))
            continue;
        const int names = codec->numFormatTexts();
        for (int name = 0; name < names; ++name) {
            Pixa::StringBuffer text;
            codec->getFormatText(name, text);
            if (sameTypeName(searched, text.c_str())) {
                found = codec;
                break;
            }
        }
    }
    return found;
}

const Pixa::ImageFormatCodec* ImagingServices::getReadCodec(const char* typeName)
{
    return findCodec(typeName, Pixa::ImageFormatCodec::kCanRead);
}

const Pixa::ImageFormatCodec* ImagingServices::getWriteCodec(const char* typeName)
{
    return findCodec(typeName, Pixa::ImageFormatCodec::kCanWrite);
}

int ImagingServices::userAborted()
{
    const int aborted = m_userAbort;
    m_userAbort = 0;
    return aborted;
}

void ImagingServices::setImageLoadProvider(ImageLoader* provider)
{
    m_imageLoadProvider = provider;
}

void ImagingServices::getImageLoadProvider(ImageLoader*& provider) const
{
    provider = m_imageLoadProvider;
}

int ImagingServices::useQRtoPlot()
{
    return m_plotFlag;
}

int ImagingServices::progressHandlerInstalled() const
{
    return m_progressHandler ? 1 : 0;
}

void ImagingServices::setUserAbort(int abort)
{
    m_userAbort = abort;
}

Pixa::ProgressCallbackInterface* ImagingServices::progressHandler() const
{
    return m_progressHandler;
}

DrDbRasterImageDef::Units ImagingServices::pixaToDefUnits(Pixa::FormatCodecCorrelation::Units units)
{
    const int code = int(units);
    return code >= 1 && code <= 20 ? DrDbRasterImageDef::Units(code) : DrDbRasterImageDef::kNone;
}

Pixa::FormatCodecCorrelation::Units ImagingServices::defToPixaUnits(DrDbRasterImageDef::Units units)
{
    return Pixa::FormatCodecCorrelation::Units(pixaToDefUnits(Pixa::FormatCodecCorrelation::Units(int(units))));
}

double ImagingServices::convertValue(double value, DrDbRasterImageDef::Units from, DrDbRasterImageDef::Units to)
{
    char fromText[kUnitTextLength] = {};
    char toText[kUnitTextLength] = {};
    PXSUtils::getUserScaleText(fromText, from);
    PXSUtils::getUserScaleText(toText, to);
    for (char* text : {fromText, toText})
        if (char* blank = std::strchr(text, ' '))
            *blank = '_';
    double result = 1.0;
    if (drutCvUnit(value, fromText, toText, &result) == kHostConversionDone)
        return result;
    return value;
}

Drft::ErrorStatus ImagingServices::rx_updateBlockReferences(DrDbObjectId blockId)
{
    DrDbObject* object = nullptr;
    Drft::ErrorStatus status = drdbOpenDrDbObject(object, blockId, DrDb::kForRead, false);
    if (status != Drft::eOk)
        return status;
    auto* block = dynamic_cast<DrDbBlockTableRecord*>(object);
    if (!block) {
        object->close();
        return Drft::eWrongObjectType;
    }
    DrDbBlockReferenceIdIterator* raw = nullptr;
    status = block->newBlockReferenceIdIterator(raw);
    std::unique_ptr<DrDbBlockReferenceIdIterator> references(raw);
    if (status != Drft::eOk) {
        block->close();
        return status;
    }
    for (references->start(); !references->done(); references->step()) {
        DrDbObjectId referenceId;
        status = references->getBlockReferenceId(referenceId);
        if (status != Drft::eOk)
            continue;
        DrDbEntity* reference = nullptr;
        status = drdbOpenDrDbEntity(reference, referenceId, DrDb::kForWrite);
        if (status != Drft::eOk)
            continue;
        reference->assertWriteEnabled(true, true);
        reference->close();
    }
    references.reset();
    block->close();
    return status;
}

unsigned int ImagingServices::qr_progress_method(long)
{
    return 0;
}
