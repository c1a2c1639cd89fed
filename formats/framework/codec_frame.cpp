/*
 * Answers the questions asked of a codec from its identity record, m_identity: version, access
 * modes, features, properties and resource texts. Identifying, opening and writing decline here,
 * so a codec has to supply its own versions of those it supports. Opening a reader from an open
 * one leads to opening by file alone, and that to opening by file and finder. identifyFileWith is
 * the frame for a codec's own file test.
 */
#include "formats/framework/codec_frame.h"

#include "formats/framework/module_functions.h"
#include "imaging/core/values/exceptions.h"

#include <cstdlib>
#include <cstring>

namespace PixaFormats {

CommonFormatCodec::CommonFormatCodec(const CodecIdentity& identity) : m_identity(identity) {}

CommonFormatCodec::~CommonFormatCodec() = default;

int CommonFormatCodec::getCodecVersion(int& major, int& minor, int& build)
{
    // Fields after the leading comma: interface major and minor, then the codec's own
    // major, minor and build ("0510" reads as 510).
    int fields[5] = {};
    // With ",3,10,1,2,0510" the fields become 3, 10, 1, 2 and 510, so the caller gets 1, 2 and
    // build 510. Text before the first comma is skipped; a null text or missing fields leave
    // zeros.
    const char* field = m_identity.versionText;
    for (int& value : fields) {
        field = field ? std::strchr(field, ',') : nullptr;
        if (!field)
            break;
        // Steps past the comma first, or the next strchr would find the same one again. Base 10
        // keeps a leading zero from meaning octal.
        value = static_cast<int>(std::strtol(++field, nullptr, 10));
    }
    major = fields[2];
    minor = fields[3];
    build = fields[4];
    return build;
}

void CommonFormatCodec::getApiVersion(int& major, int& minor)
{
    major = kApiMajorVersion;
    minor = kApiMinorVersion;
}

int CommonFormatCodec::accessModes()
{
    return m_identity.accessModes;
}

bool CommonFormatCodec::canCreateFile(const Pixa::FileSpecifier& file)
{
    switch (m_identity.outputProbe) {
    case OutputProbe::kCreate:
        return canCreateNewFile(nativePath(file));
    case OutputProbe::kCreateRealFiles:
        // The probe makes and removes a real file, so the kind is tested before the file system is
        // touched.
        return file.kind() == Pixa::FileSpecifier::kPath && canCreateNewFile(nativePath(file));
    case OutputProbe::kNone:
        break;
    }
    return false;
}

bool CommonFormatCodec::isLateProbe()
{
    return m_identity.lateProbe;
}

bool CommonFormatCodec::usesCompanionFiles()
{
    return m_identity.companionFiles;
}

bool CommonFormatCodec::isMultispectral()
{
    return false;
}

bool CommonFormatCodec::supportsFeature(int feature)
{
    // The range test comes first because a shift by a negative or too large count is undefined.
    // With features 5, bits 0 and 2 are set: features 0 and 2 are supported, 1 is not.
    return feature >= 0 && feature < 32 && (m_identity.features >> feature & 1u) != 0;
}

bool CommonFormatCodec::supportsProperty(int propertyId,
                                         const Pixa::FormatCodecPropertyInterface* property)
{
    // Codec properties share this one id, so the name decides; without a property there is no name
    // to compare.
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCodecProperty)
        return property && isOwnPropertyName(property->getName());
    return propertyId > 0 && propertyId < 32 && (m_identity.propertyIds >> propertyId & 1u) != 0;
}

bool CommonFormatCodec::isOwnPropertyName(const Pixa::StringBuffer& name)
{
    for (int32_t id : m_identity.propertyNameIds) {
        Pixa::StringBuffer own;
        loadResourceString(id, own);
        if (Pixa::stringBuffersEqual(own, name))
            return true;
    }
    return false;
}

int CommonFormatCodec::numFormatTexts()
{
    return static_cast<int>(m_identity.formatTextIds.size());
}

void CommonFormatCodec::getFormatText(int index, Pixa::StringBuffer& text)
{
    const auto& ids = m_identity.formatTextIds;
    // An index out of range falls back to the first text: with three ids, both -1 and 7 give
    // ids[0]. An empty list has no first entry, hence the id 0.
    const bool inRange = index >= 0 && static_cast<size_t>(index) < ids.size();
    loadResourceString(ids.empty() ? 0 : ids[inRange ? static_cast<size_t>(index) : 0], text);
}

void CommonFormatCodec::getFormatDescription(Pixa::StringBuffer& text)
{
    loadResourceString(m_identity.descriptionId, text);
}

void CommonFormatCodec::getFormatNotes(Pixa::StringBuffer& text)
{
    loadResourceString(m_identity.notesId, text);
}

void CommonFormatCodec::getExtraText(Pixa::StringBuffer& text)
{
    // Id 0 means no extra text. The one byte is the terminator, which the buffer's size includes.
    if (m_identity.extraTextId == 0)
        text.set(1, "", Pixa::StringBuffer::kAscii);
    else
        loadResourceString(m_identity.extraTextId, text);
}

int CommonFormatCodec::identifyFile(const Pixa::FileSpecifier&, Pixa::FindFileInterface*)
{
    return kNotThisFormat;
}

bool CommonFormatCodec::canWrite(const Pixa::DataModel&, Pixa::Size)
{
    return false;
}

Pixa::ReadImageFileInterface* CommonFormatCodec::openForRead(const Pixa::FileSpecifier&,
                                                            Pixa::FindFileInterface*)
{
    return nullptr;
}

Pixa::ReadImageFileInterface* CommonFormatCodec::openForRead(const Pixa::FileSpecifier& file)
{
    return openForRead(file, nullptr);
}

Pixa::WriteImageFileInterface* CommonFormatCodec::openForWrite()
{
    return nullptr;
}

Pixa::ReadImageFileInterface* CommonFormatCodec::openForReadFrom(
    const Pixa::ReadImageFileInterface& open)
{
    return openForRead(open.fileSpecifier());
}

CommonFormatCodecApiVersion::~CommonFormatCodecApiVersion() = default;

int CommonFormatCodecApiVersion::majorVersion()
{
    // The same constants as in getApiVersion, so the version object and the codec agree.
    return kApiMajorVersion;
}

int CommonFormatCodecApiVersion::minorVersion()
{
    return kApiMinorVersion;
}

int identifyFileWith(const Pixa::FileSpecifier& file,
                     const std::function<int(const FileHandle&)>& probe)
{
    if (!namesRealFile(file))
        return Pixa::ImageFormatCodec::kNotThisFormat;
    try {
        // The handle closes when this scope is left, also by an exception, so a probe must not
        // keep the descriptor.
        const FileHandle handle = FileHandle::openForReading(nativePath(file));
        return handle.isOpen() ? probe(handle) : Pixa::ImageFormatCodec::kNotThisFormat;
    } catch (Pixa::PIXAException* e) {
        // These exceptions are thrown as pointers, so the catcher has to delete them.
        delete e;
    } catch (...) {
    }
    return Pixa::ImageFormatCodec::kNotThisFormat;
}

}  // namespace PixaFormats
