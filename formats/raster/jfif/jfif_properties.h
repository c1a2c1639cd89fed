/*
 * Declares the objects that carry a JPEG's settings and header data through the library's generic
 * property interface. Comment and progressive output also derive from JfifProperty, whose kind
 * number tells them apart, while density and quality have only their library bases. The header's
 * density and comments are collected in the set iterator.
 */
#pragma once
// The JPEG format properties: pixel density of the JFIF header, quality, comments and
// progressive output.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <cstdint>

// The two properties of JPEG's own: kind 0 a comment, 1 progressive output.
class TEV_FORMATS_API JfifProperty {
public:
    enum Kind : int32_t { kCommentKind = 0, kProgressiveKind = 1 };

    // Being virtual, it makes the type polymorphic, so a dynamic_cast from a library property
    // pointer can reach the JfifProperty part of an object.
    virtual ~JfifProperty();
    virtual int kind() const;

protected:
    explicit JfifProperty(int kind) : m_kind(kind) {}
    JfifProperty(const JfifProperty&) = default;
    JfifProperty& operator=(const JfifProperty&) = default;

    int32_t m_kind;
};

// Units: 0 none, 1 centimetre, 2 inch.
class TEV_FORMATS_API JfifDensity : public Pixa::FormatCodecDensity {
public:
    JfifDensity(double x = 1.0, double y = 1.0, int units = 0);
    Pixa::FormatCodecPropertyInterface* clone() const override;
    int getDensityKind() const override;
};

// JPEG quality 0-100.
class TEV_FORMATS_API JfifCompression : public Pixa::FormatCodecIntProperty {
public:
    JfifCompression();
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API JfifComment : public Pixa::FormatCodecStringProperty, public JfifProperty {
public:
    // A comment segment's 16-bit length counts its own two bytes, which leaves at most 65533 for
    // the text; reading cuts such a comment to 65500.
    static constexpr int kMaxReadLength = 65500;
    // With the two length bytes this makes 65532, within the 65535 a segment can state.
    static constexpr int kMaxWriteLength = 65530;

    JfifComment();
    explicit JfifComment(const Pixa::StringBuffer& text);
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API JfifProgressiveOutput : public Pixa::FormatCodecBooleanProperty, public JfifProperty {
public:
    explicit JfifProgressiveOutput(bool progressive = false);
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API JfifPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    JfifPropertySetIterator();
    ~JfifPropertySetIterator() override;
};
