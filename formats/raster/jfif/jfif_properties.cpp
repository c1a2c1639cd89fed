/*
 * Fills in the JPEG properties. Each constructor gives its library base starting values, then sets
 * the usage, loads the name and description from string resources, and stores the caller's value
 * last where it takes one. Each clone runs the copy constructor, so the new object carries the
 * current value and texts along.
 */
#include "formats/raster/jfif/jfif_properties.h"

#include "formats/framework/module_functions.h"

namespace {

// Resource ids go in pairs, the name first and the description right after it: 7104 for the
// density also takes 7105, so a new property needs two adjacent ids.
void loadJfifTexts(int nameId, Pixa::StringBuffer& name, Pixa::StringBuffer& description)
{
    loadResourceString(nameId, name);
    loadResourceString(nameId + 1, description);
}

}  // namespace

JfifProperty::~JfifProperty() = default;

int JfifProperty::kind() const
{
    return m_kind;
}

JfifDensity::JfifDensity(double x, double y, int units) : Pixa::FormatCodecDensity(1.0, 1.0, 0)
{
    m_usage = 2;
    loadJfifTexts(7104, m_name, m_description);
    m_x = x;
    m_y = y;
    m_units = units;
}

Pixa::FormatCodecPropertyInterface* JfifDensity::clone() const
{
    return new JfifDensity(*this);
}

int JfifDensity::getDensityKind() const
{
    return 0;
}

JfifCompression::JfifCompression() : Pixa::FormatCodecIntProperty(0, 100, 100)
{
    m_id = 2;
    m_usage = 3;
    loadJfifTexts(7110, m_name, m_description);
}

Pixa::FormatCodecPropertyInterface* JfifCompression::clone() const
{
    return new JfifCompression(*this);
}

JfifComment::JfifComment() : JfifComment(Pixa::AsciiStringBuffer("")) {}

// The base starts with an empty text and the write limit; the comment itself goes into m_current
// afterwards.
JfifComment::JfifComment(const Pixa::StringBuffer& text)
    : Pixa::FormatCodecStringProperty(Pixa::AsciiStringBuffer(""), kMaxWriteLength), JfifProperty(kCommentKind)
{
    m_usage = 2;
    loadJfifTexts(7106, m_name, m_description);
    m_current = text;
}

Pixa::FormatCodecPropertyInterface* JfifComment::clone() const
{
    return new JfifComment(*this);
}

JfifProgressiveOutput::JfifProgressiveOutput(bool progressive)
    : Pixa::FormatCodecBooleanProperty(false), JfifProperty(kProgressiveKind)
{
    m_usage = 3;
    loadJfifTexts(7108, m_name, m_description);
    m_current = progressive;
}

Pixa::FormatCodecPropertyInterface* JfifProgressiveOutput::clone() const
{
    return new JfifProgressiveOutput(*this);
}

JfifPropertySetIterator::JfifPropertySetIterator() = default;
JfifPropertySetIterator::~JfifPropertySetIterator() = default;
