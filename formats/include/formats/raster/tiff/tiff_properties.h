#pragma once
// The TIFF format properties: what a TIFF directory says about its image, handed to the
// imaging library as property objects, and written back into a directory being written.
// Every class but the two plain helpers at the end carries the TiffProperty mix-in, which
// names the property's TIFF kind and writes it as TIFF fields.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct tiff TIFF;

class TEV_FORMATS_API TiffProperty {
public:
    enum Kind : int32_t {
        kTypedKind = 0,  // data organisation, density, association, transparency
        kByteOrderKind = 1,
        kPhotometricKind = 2,
        kArtistKind = 3,
        kCopyrightKind = 4,
        kDateTimeKind = 5,
        kFillOrderKind = 6,
        kGrayResponseKind = 7,
        kHostComputerKind = 8,
        kImageDescriptionKind = 9,
        kMakeKind = 10,
        kModelKind = 11,
        kSoftwareKind = 12,
        kCompressionKind = 13,
        kPrivateTagKind = 14,
        kSampleRangeKind = 15,
    };

    virtual ~TiffProperty();
    virtual int kind() const;
    // Writes the property into the current directory of a TIFF being written; whether
    // libtiff accepted it.
    virtual bool writeTag(TIFF* tif) const = 0;

protected:
    explicit TiffProperty(int kind) : m_kind(kind) {}
    TiffProperty(const TiffProperty&) = default;
    TiffProperty& operator=(const TiffProperty&) = default;

    int32_t m_kind;
};

// A property with only a name and a description: an alternative of a choice.
class TEV_FORMATS_API TiffVoidProperty : public Pixa::FormatCodecPropertyInterface {
public:
    TiffVoidProperty(int nameId, int descriptionId);
    TiffVoidProperty(const TiffVoidProperty& other);
    ~TiffVoidProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API TiffIntProperty : public Pixa::FormatCodecIntProperty {
public:
    TiffIntProperty(int nameId, int descriptionId, int minimum, int maximum, int defaultValue);
    TiffIntProperty(const TiffIntProperty& other);
    ~TiffIntProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// One compression a directory may use. Codes: 0 none, 1 CCITT RLE, 2 CCITT RLE word,
// 3 Group 3, 4 Group 4, 5 LZW, 6 PackBits, 7 old-style JPEG, 8 JPEG, 9 Deflate.
class TEV_FORMATS_API TiffCompressionType : public Pixa::FormatCodecPropertyInterface,
                                            public TiffProperty {
public:
    enum Code : int32_t {
        kNone = 0,
        kCcittRle = 1,
        kCcittRleWord = 2,
        kGroup3 = 3,
        kGroup4 = 4,
        kLzw = 5,
        kPackBits = 6,
        kOldJpeg = 7,
        kJpeg = 8,
        kDeflate = 9,
    };

    explicit TiffCompressionType(int code);
    TiffCompressionType(const TiffCompressionType& other);
    ~TiffCompressionType() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    // An alternative alone writes nothing: TiffCompression writes the one selected.
    bool writeTag(TIFF* tif) const override;

    int compressionCode() const { return m_compressionCode; }
    // The Compression value written for the code, and the code a stored value reads as.
    uint16_t tiffCompression() const;
    static int codeOf(uint16_t tiffCompression);

private:
    int32_t m_compressionCode;
};

class TEV_FORMATS_API TiffCompression : public Pixa::FormatCodecExclusivePropertySetInterface,
                                        public TiffProperty {
public:
    // The compressions that fit an image of that many bits per pixel (extra samples not
    // counted), with code selected when it is one of them. LZW is offered for reading
    // only; gray images of more than one bit and images above 8 bits may be JPEG.
    TiffCompression(int bitsPerPixel, int code, bool forWriting, bool offerLzw,
                    bool grayMultiBit);
    TiffCompression(const TiffCompression& other);
    ~TiffCompression() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeTag(TIFF* tif) const override;

private:
    void offer(int code);
};

// Organisation codes: 0 one strip, 1 tiles, 2 strips. Tiles requested by a caller are
// square, with an edge that is a multiple of the granularity TIFF asks for (16).
class TEV_FORMATS_API TiffDataOrganization : public Pixa::FormatCodecDataOrganization,
                                             public TiffProperty {
public:
    static constexpr int kTileGranularity = 16;

    explicit TiffDataOrganization(int organization);
    TiffDataOrganization(const TiffDataOrganization& other);
    ~TiffDataOrganization() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool getText(Pixa::StringBuffer& text) const override;
    // Takes the width as the edge of a square tile; the height is not used.
    bool setTileSize(int width, int height) override;
    bool writeTag(TIFF* tif) const override;

    // The tiles of a file being read, as the file has them.
    void setStoredTileSize(int width, int height);

private:
    int32_t m_granularity = kTileGranularity;
};

// Units: 0 none, 1 centimetre, 2 inch.
class TEV_FORMATS_API TiffDensity : public Pixa::FormatCodecDensity, public TiffProperty {
public:
    TiffDensity(double x, double y, int units);
    TiffDensity(const TiffDensity& other);
    ~TiffDensity() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool getText(Pixa::StringBuffer& text) const override;
    int getDensityKind() const override;
    bool writeTag(TIFF* tif) const override;
};

// The first setting: 0 a reduced-resolution image, 1 a page of a document, 2 a full
// image; the second is the image it belongs to.
class TEV_FORMATS_API TiffAssociation : public Pixa::FormatCodecAssociation, public TiffProperty {
public:
    TiffAssociation(int association, int image);
    TiffAssociation(const TiffAssociation& other);
    ~TiffAssociation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool getText(Pixa::StringBuffer& text) const override;
    bool writeTag(TIFF* tif) const override;
};

// An alpha channel: a fourth, unassociated alpha sample.
class TEV_FORMATS_API TiffTransparency : public Pixa::FormatCodecTransparency, public TiffProperty {
public:
    TiffTransparency();
    TiffTransparency(const TiffTransparency& other);
    ~TiffTransparency() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeTag(TIFF* tif) const override;
};

// 0 white is zero, 1 black is zero.
class TEV_FORMATS_API TiffPhotometricInterpretation
    : public Pixa::FormatCodecExclusivePropertySetInterface,
      public TiffProperty {
public:
    explicit TiffPhotometricInterpretation(int selection);
    TiffPhotometricInterpretation(const TiffPhotometricInterpretation& other);
    ~TiffPhotometricInterpretation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeTag(TIFF* tif) const override;
};

// 0 most significant bit first, 1 least significant bit first.
class TEV_FORMATS_API TiffFillOrder : public Pixa::FormatCodecExclusivePropertySetInterface,
                                      public TiffProperty {
public:
    TiffFillOrder();
    TiffFillOrder(const TiffFillOrder& other);
    ~TiffFillOrder() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeTag(TIFF* tif) const override;
};

// The optical density of each gray level: entry i over the divisor.
class TEV_FORMATS_API TiffGrayResponseCurve : public Pixa::FormatCodecPropertyInterface,
                                              public TiffProperty {
public:
    TiffGrayResponseCurve();
    TiffGrayResponseCurve(const TiffGrayResponseCurve& other);
    ~TiffGrayResponseCurve() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeTag(TIFF* tif) const override;

    virtual int entryCount() const;
    // entryCount() values into the caller's array.
    virtual void responseValues(float* values) const;
    virtual void setTable(int count, const uint16_t* values, int divisor);
    virtual int divisor() const;
    // Null for an empty curve.
    virtual const uint16_t* table() const;

private:
    std::vector<uint16_t> m_table;
    int32_t m_divisor = 1;
};

// A text tag of the directory (artist, copyright, date, host, description, make, model,
// software), or the byte order of the file (kind 1, never written).
class TEV_FORMATS_API TiffText : public Pixa::FormatCodecStringProperty, public TiffProperty {
public:
    static constexpr int kMaxLength = 4096;

    // The kind's default text.
    explicit TiffText(int kind);
    TiffText(int kind, const Pixa::StringBuffer& value);
    TiffText(const TiffText& other);
    ~TiffText() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeTag(TIFF* tif) const override;

    // The TIFF tag of a text kind; 0 for the byte order and other kinds.
    static uint32_t tagOf(int kind);
};

// A tag the codec keeps without knowing it: number, TIFF field type (1-12), value count
// and the value bytes in the machine's byte order.
class TEV_FORMATS_API TiffPrivateTag : public Pixa::FormatCodecPropertyInterface,
                                       public TiffProperty {
public:
    TiffPrivateTag(uint16_t tag, int fieldType, uint32_t count, const void* value);
    TiffPrivateTag(const TiffPrivateTag& other);
    ~TiffPrivateTag() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeTag(TIFF* tif) const override;

    virtual uint16_t tagNumber() const;
    virtual int fieldType() const;
    virtual uint32_t valueCount() const;
    virtual size_t byteSize() const;
    // Copies byteSize() bytes; false when there is no value or no buffer.
    virtual bool copyValue(void* buffer) const;
    // Replaces the value by count values of the property's type.
    virtual bool setValue(const void* value, uint32_t count);

    // Bytes of one value of a TIFF field type; 0 for a type outside 1-12.
    static size_t bytesPerValue(int fieldType);

private:
    uint16_t m_tag;
    int32_t m_fieldType;
    uint32_t m_count = 0;
    std::vector<uint8_t> m_value;
};

// The smallest and largest sample values, as two int members.
class TEV_FORMATS_API TiffSampleRange : public Pixa::FormatCodecInclusivePropertySetInterface,
                                        public TiffProperty {
public:
    TiffSampleRange();
    TiffSampleRange(const TiffSampleRange& other);
    ~TiffSampleRange() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool getText(Pixa::StringBuffer& text) const override;
    bool writeTag(TIFF* tif) const override;

    virtual void getValues(uint16_t& minimum, uint16_t& maximum) const;
    virtual void setValues(uint16_t minimum, uint16_t maximum);
};

class TEV_FORMATS_API TiffFormatCodecPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    TiffFormatCodecPropertySetIterator();
    ~TiffFormatCodecPropertySetIterator() override;
};
