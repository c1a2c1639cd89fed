#pragma once
// The PNG format properties: the ancillary chunks of a PNG (transparency, density,
// background, gamma, physical scale, page offset, sRGB intent, histogram, gray
// significant bits, texts) and the zlib compression level, handed to the imaging library
// as property objects. Each can put its chunk into libpng's info structure before an
// image is written; a value that does not fit the image writes nothing.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <cstdint>
#include <vector>

struct png_struct_def;
struct png_info_def;

// Puts a property's chunk into the info structure of a PNG being written; colour type and
// bit depth are already set there. False when nothing was written.
class TEV_FORMATS_API PngChunkWriter {
public:
    virtual ~PngChunkWriter();
    virtual bool writeChunk(png_struct_def* png, png_info_def* info) const = 0;
};

// The chunk properties that have no typed imaging-library meaning.
class TEV_FORMATS_API PngCustomProperty : public PngChunkWriter {
public:
    enum Kind : int32_t {
        kGammaKind = 0,
        kScaleKind = 1,
        kPageOffsetKind = 2,
        kSRGBKind = 3,
        kHistogramKind = 4,
        kGraySignificantBitsKind = 5,
        // Texts of types 1-9 are kinds 6-14, the title (type 0) kind 15.
        kFirstTextKind = 6,
        kTitleKind = 15,
    };
    static constexpr int kKindCount = 16;

    ~PngCustomProperty() override;
    virtual int kind() const;
    // Whether libpng takes the chunk before the palette is set.
    bool beforePalette() const { return m_beforePalette; }

    // The message id of a kind's name (its description is the next id); 0 outside 0-15.
    static int nameId(int kind);

protected:
    PngCustomProperty(int kind, bool beforePalette) : m_kind(kind), m_beforePalette(beforePalette) {}
    PngCustomProperty(const PngCustomProperty&) = default;
    PngCustomProperty& operator=(const PngCustomProperty&) = default;

    int32_t m_kind;
    bool m_beforePalette;
};

// An alternative of a choice: a name and a description only.
class TEV_FORMATS_API PngVoidProperty : public Pixa::FormatCodecPropertyInterface {
public:
    PngVoidProperty(int nameId, int descriptionId);
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API PngIntegerProperty : public Pixa::FormatCodecIntProperty {
public:
    PngIntegerProperty(int nameId, int descriptionId, int minimum, int maximum, int defaultValue);
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API PngDoubleProperty : public Pixa::FormatCodecDoubleProperty {
public:
    PngDoubleProperty(int nameId, int descriptionId, double minimum, double maximum, double defaultValue);
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API PngStringProperty : public Pixa::FormatCodecStringProperty {
public:
    PngStringProperty(int nameId, int descriptionId, int maxLength, const Pixa::StringBuffer& value);
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// A choice among alternatives (PngVoidProperty), with a name and a description.
class TEV_FORMATS_API PngEnumProperty : public Pixa::FormatCodecExclusivePropertySetInterface {
public:
    // Alternatives as pairs of name and description ids.
    PngEnumProperty(int nameId, int descriptionId, std::initializer_list<std::pair<int, int>> alternatives);
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// Transparency kinds 1 palette alphas, 2 gray alphas, 3 one key colour; 0 an alpha
// channel or none.
class TEV_FORMATS_API PngTransparency : public Pixa::FormatCodecTransparency, public PngChunkWriter {
public:
    // The kind that fits a PNG colour type: 2 gray, 3 colour, 1 palette, 0 otherwise.
    explicit PngTransparency(int colourType);
    // The same kind and table as a transparency of another codec.
    explicit PngTransparency(const Pixa::FormatCodecTransparency& other);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    static int kindFor(int colourType);
};

// Units: 0 none, 1 centimetre, 2 inch.
class TEV_FORMATS_API PngDensity : public Pixa::FormatCodecDensity, public PngChunkWriter {
public:
    PngDensity(double x = 1.0, double y = 1.0, int units = 1);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    int getDensityKind() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;
};

// The background colour as a pixel: type 5 bitonal or 6 gray (a level), 7 palette (an
// index) or 8 colour (red, green, blue in bytes 0-2).
class TEV_FORMATS_API PngBackground : public Pixa::FormatCodecColorProperty, public PngChunkWriter {
public:
    PngBackground();
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;
};

// One zlib level: 0, 1, 3, 6 or 9.
class TEV_FORMATS_API PngCompressionType : public Pixa::FormatCodecPropertyInterface {
public:
    explicit PngCompressionType(int level);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    int level() const { return m_level; }

private:
    int32_t m_level;
};

class TEV_FORMATS_API PngCompression : public Pixa::FormatCodecExclusivePropertySetInterface,
                                       public PngChunkWriter {
public:
    static constexpr int kDefaultLevel = 6;

    explicit PngCompression(int level = kDefaultLevel);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    // The selected level; 6 when the selection is not a level.
    int level() const;
    // Selects a level of the list; any other level leaves the selection.
    void selectLevel(int level);
};

class TEV_FORMATS_API PngGamma : public Pixa::FormatCodecDoubleProperty, public PngCustomProperty {
public:
    static constexpr double kDefaultGamma = 0.45455;

    explicit PngGamma(double gamma = kDefaultGamma);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;
};

// Members: width, height (doubles) and unit (0 unspecified, 1 metre, 2 radian).
class TEV_FORMATS_API PngScale : public Pixa::FormatCodecInclusivePropertySetInterface,
                                 public PngCustomProperty {
public:
    PngScale();
    PngScale(int unit, double width, double height);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    void getValues(int& unit, double& width, double& height) const;
};

// Members: x, y (integers) and unit (0 pixel, 1 micrometre).
class TEV_FORMATS_API PngPageOffset : public Pixa::FormatCodecInclusivePropertySetInterface,
                                      public PngCustomProperty {
public:
    PngPageOffset();
    PngPageOffset(int x, int y, int unit);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    void getValues(int& x, int& y, int& unit) const;
};

// The rendering intent 0-3 is the selection.
class TEV_FORMATS_API PngSRGB : public Pixa::FormatCodecExclusivePropertySetInterface,
                                public PngCustomProperty {
public:
    explicit PngSRGB(int intent = 0);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;
};

// How often each palette entry is used.
class TEV_FORMATS_API PngHistogram : public Pixa::FormatCodecPropertyInterface, public PngCustomProperty {
public:
    PngHistogram();
    PngHistogram(int count, const uint16_t* frequencies);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    int count() const { return int(m_frequencies.size()); }
    // Copies min(n, count) frequencies out; sets min(n, count) of them (the size stays).
    void getFrequencies(int n, uint16_t* out) const;
    void setFrequencies(int n, const uint16_t* in);

private:
    std::vector<uint16_t> m_frequencies;
};

class TEV_FORMATS_API PngGraySignificantBits : public Pixa::FormatCodecIntProperty,
                                               public PngCustomProperty {
public:
    explicit PngGraySignificantBits(int bits);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;
};

// Text types 0-9: Title, Author, Description, Copyright, Creation Time, Software,
// Disclaimer, Warning, Source, Comment. Written compressed (zTXt).
class TEV_FORMATS_API PngText : public PngStringProperty, public PngCustomProperty {
public:
    static constexpr int kTypeCount = 10;
    static constexpr int kMaxLength = 4096;

    explicit PngText(int type);
    PngText(int type, const Pixa::StringBuffer& value);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    int type() const { return m_type; }
    static const char* keyword(int type);
    // The type whose keyword is exactly this one; 0 for any other keyword.
    static int typeOf(const char* keyword);

private:
    int32_t m_type;
};

class TEV_FORMATS_API PngPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    PngPropertySetIterator();
    ~PngPropertySetIterator() override;
};
