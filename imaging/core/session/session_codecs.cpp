/*
 * Keeps the session's list of image format codecs and picks the one that answers for a given file.
 * Registration admits a codec only when its interface major version matches, and the order of
 * registration is the order of probing. Lookup asks the ordinary codecs first and turns to the
 * late probes only when none of those claims the file.
 */
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/session/session.h"

namespace Pixa {
namespace {

constexpr int kInterfaceMajorVersion = 2;
constexpr int kCodecListGrowth = 10;

}  // namespace

bool PIXASession::isCompatible(FormatCodecApiVersionInterface* version)
{
    return version->majorVersion() == kInterfaceMajorVersion;
}

// The codec must not be null, as it is asked for its version at once; the minor version plays no
// part.
bool PIXASession::registerCodec(ImageFormatCodec* codec)
{
    int major = 0;
    int minor = 0;
    codec->getApiVersion(major, minor);
    if (major != kInterfaceMajorVersion)
        return false;
    // With 10 codecs and a capacity of 10, the next registration reserves room for 20.
    if (static_cast<int32_t>(m_codecs.size()) == m_codecCapacity) {
        m_codecCapacity += kCodecListGrowth;
        m_codecs.reserve(static_cast<size_t>(m_codecCapacity));
    }
    m_codecs.push_back(codec);
    return true;
}

int PIXASession::codecCount()
{
    return static_cast<int>(m_codecs.size());
}

ImageFormatCodec* PIXASession::codec(int index)
{
    if (index < 0 || index >= codecCount())
        return nullptr;
    return m_codecs[static_cast<size_t>(index)];
}

// The codec argument is written only on a match and otherwise keeps the caller's value.
int PIXASession::findCodec(const FileSpecifier& file, ImageFormatCodec*& codec)
{
    int answer = ImageFormatCodec::kNotThisFormat;
    for (ImageFormatCodec* candidate : m_codecs) {
        if (candidate->isLateProbe())
            continue;
        answer = candidate->identifyFile(file, m_findFile.get());
        // Any claim ends the search, even kUnsupportedVariant, so an earlier codec that merely
        // knows the file beats a later one that could read it.
        if (answer != ImageFormatCodec::kNotThisFormat) {
            codec = candidate;
            return answer;
        }
    }
    // Late probes claim files the ordinary codecs leave: first one that can read the
    // file, then one that at least knows it.
    for (const int wanted : {ImageFormatCodec::kIdentified, ImageFormatCodec::kUnsupportedVariant}) {
        for (ImageFormatCodec* candidate : m_codecs) {
            if (!candidate->isLateProbe())
                continue;
            answer = candidate->identifyFile(file, m_findFile.get());
            if (answer == wanted) {
                codec = candidate;
                return answer;
            }
        }
    }
    return answer;
}

}  // namespace Pixa
