#pragma once
// The base every codec of the library derives from: its identity and capability answers,
// read from one table per codec. A format's codec hands its table to the constructor and
// overrides the operations its format gives a body: identifyFile, canWrite and the open
// operations. Until it does, the codec recognises no file and opens nothing.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property.h"

#include <cstdint>
#include <initializer_list>
#include <span>

namespace PixaFormats {

// Every codec of the library speaks interface version 2.0.
constexpr int kApiMajorVersion = 2;
constexpr int kApiMinorVersion = 0;

// How canCreateFile tries an output path.
enum class OutputProbe {
    kNone,             // answers false
    kCreate,           // makes the file new and removes it again
    kCreateRealFiles,  // the same, for specifiers that name a real file only
};

// A set of small codes (feature codes, property ids) as bits.
constexpr uint32_t codeSet(std::initializer_list<int> codes)
{
    uint32_t bits = 0;
    for (int code : codes)
        bits |= 1u << code;
    return bits;
}

struct CodecIdentity {
    // ",2,0,<major>,<minor>,<build>,<class name>,PIXABUILD".
    const char* versionText;
    int32_t accessModes;
    OutputProbe outputProbe;
    bool lateProbe;
    bool companionFiles;
    uint32_t features;     // codeSet of the codes supportsFeature accepts
    uint32_t propertyIds;  // codeSet of the property ids supportsProperty accepts
    // Message ids of the format names; an index out of range gives the first.
    std::span<const int32_t> formatTextIds;
    int32_t descriptionId;
    int32_t notesId;
    int32_t extraTextId;  // 0: the empty text
    // Message ids of the names of the codec's own properties (property id 0).
    std::span<const int32_t> propertyNameIds = {};
};

class TEV_FORMATS_API CommonFormatCodec : public Pixa::ImageFormatCodec {
public:
    ~CommonFormatCodec() override;

    int getCodecVersion(int& major, int& minor, int& build) override;
    void getApiVersion(int& major, int& minor) override;
    int accessModes() override;
    bool canCreateFile(const Pixa::FileSpecifier& file) override;
    bool isLateProbe() override;
    bool usesCompanionFiles() override;
    bool isMultispectral() override;
    bool supportsFeature(int feature) override;
    bool supportsProperty(int propertyId, const Pixa::FormatCodecPropertyInterface* property) override;
    int numFormatTexts() override;
    void getFormatText(int index, Pixa::StringBuffer& text) override;
    void getFormatDescription(Pixa::StringBuffer& text) override;
    void getFormatNotes(Pixa::StringBuffer& text) override;
    void getExtraText(Pixa::StringBuffer& text) override;
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file) override;
    Pixa::WriteImageFileInterface* openForWrite() override;
    Pixa::ReadImageFileInterface* openForReadFrom(const Pixa::ReadImageFileInterface& open) override;

protected:
    explicit CommonFormatCodec(const CodecIdentity& identity);

    // Whether name is the name of one of the codec's own properties.
    virtual bool isOwnPropertyName(const Pixa::StringBuffer& name);

    const CodecIdentity& identity() const { return m_identity; }

private:
    const CodecIdentity& m_identity;
};

// The interface-version object of a codec class: version 2.0.
class TEV_FORMATS_API CommonFormatCodecApiVersion : public Pixa::FormatCodecApiVersionInterface {
public:
    ~CommonFormatCodecApiVersion() override;
    int majorVersion() override;
    int minorVersion() override;
};

}  // namespace PixaFormats
