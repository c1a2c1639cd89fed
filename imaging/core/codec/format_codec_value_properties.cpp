/*
 * Implements the codec properties that carry one small setting, such as a number, a flag, a text,
 * a date or a color. The int, double, boolean and string classes start with the current value
 * equal to the default and hold the two apart, so the default stays readable after setValue. Each
 * constructor passes an id and a data type to the base, which lets code holding only the base type
 * tell what it has. The copy members and clone come from a shared macro that copies field by
 * field.
 */
#include "imaging/core/codec/format_codec_value_properties.h"

#include "imaging/core/codec/format_codec_property_p.h"

namespace Pixa {

// The default becomes the current value without being held against the range, so choosing one
// inside it is up to the caller.
FormatCodecIntProperty::FormatCodecIntProperty(int minimum, int maximum, int defaultValue)
    : FormatCodecPropertyInterface(kCodecProperty, kIntData, 1),
      m_current(defaultValue),
      m_default(defaultValue),
      m_maximum(maximum),
      m_minimum(minimum)
{
}

// Clone and the copy members take in a newly added field by themselves, provided its type copies
// its own contents.
PIXA_DEFINE_PROPERTY_VALUE(FormatCodecIntProperty)

int FormatCodecIntProperty::getDefaultValue(int& value) const
{
    value = m_default;
    return value;
}

int FormatCodecIntProperty::getValue() const
{
    return m_current;
}

bool FormatCodecIntProperty::setValue(int value)
{
    // Both ends belong to the range: with 0 to 100, the values 0 and 100 are accepted, while -1
    // and 101 are refused and the old value stays.
    if (value < m_minimum || value > m_maximum)
        return false;
    m_current = value;
    return true;
}

void FormatCodecIntProperty::getRange(int& minimum, int& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
}

// The arguments are copied into the fields, so the references need not outlive the call.
FormatCodecDoubleProperty::FormatCodecDoubleProperty(const double& minimum, const double& maximum,
                                                     const double& defaultValue)
    : FormatCodecPropertyInterface(kCodecProperty, kDoubleData, 1),
      m_default(defaultValue),
      m_maximum(maximum),
      m_minimum(minimum),
      m_current(defaultValue)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecDoubleProperty)

void FormatCodecDoubleProperty::getDefaultValue(double& value) const
{
    value = m_default;
}

bool FormatCodecDoubleProperty::setValue(const double& value)
{
    // Written so that a NaN, which compares false both ways, is refused.
    if (!(value >= m_minimum && value <= m_maximum))
        return false;
    m_current = value;
    return true;
}

void FormatCodecDoubleProperty::getValue(double& value) const
{
    value = m_current;
}

void FormatCodecDoubleProperty::getRange(double& minimum, double& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
}

FormatCodecBooleanProperty::FormatCodecBooleanProperty(bool defaultValue)
    : FormatCodecPropertyInterface(kCodecProperty, kBooleanData, 1),
      m_default(defaultValue),
      m_current(defaultValue)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecBooleanProperty)

bool FormatCodecBooleanProperty::getDefaultValue(bool& value) const
{
    value = m_default;
    return value;
}

// The result is the flag itself, the same as in value, and not a sign of success: a false here
// means that the property is off. The same holds for getDefaultValue.
bool FormatCodecBooleanProperty::getValue(bool& value) const
{
    value = m_current;
    return value;
}

void FormatCodecBooleanProperty::setValue(bool value)
{
    m_current = value;
}

// The maximum length is kept for getMaxLength to report. Neither this constructor nor setValue
// measures a text against it, so a caller that must keep to the limit asks for it first.
FormatCodecStringProperty::FormatCodecStringProperty(const StringBuffer& defaultValue, int maxLength)
    : FormatCodecPropertyInterface(kCodecProperty, kStringData, 1),
      m_default(defaultValue),
      m_current(defaultValue),
      m_maxLength(maxLength)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecStringProperty)

void FormatCodecStringProperty::getDefaultValue(StringBuffer& value) const
{
    value = m_default;
}

void FormatCodecStringProperty::getValue(StringBuffer& value) const
{
    value = m_current;
}

// The current text is overwritten before the outcome is known, so after a false the former text is
// gone; the default is still there.
bool FormatCodecStringProperty::setValue(const StringBuffer& value)
{
    m_current = value;
    // A failed allocation leaves the text without a block (even an empty text has one).
    return m_current.data() != nullptr;
}

int FormatCodecStringProperty::getMaxLength() const
{
    return m_maxLength;
}

int FormatCodecStringProperty::getExtra() const
{
    return m_extra;
}

namespace {

// A part of 0 counts as not given: month 5 with day 12 is known to the day, month 5 with day 0 to
// the month, and 0 with 0 to the year.
FormatCodecDateProperty::Precision datePrecision(int month, int day)
{
    if (month > 0 && day == 0)
        return FormatCodecDateProperty::kMonth;
    if (month <= 0 && day <= 0)
        return FormatCodecDateProperty::kYear;
    return FormatCodecDateProperty::kDay;
}

}  // namespace

FormatCodecDateProperty::FormatCodecDateProperty(const int& year, const int& month, const int& day)
    : FormatCodecPropertyInterface(kCodecProperty, kDateData, 1),
      m_precision(datePrecision(month, day)),
      m_year(year),
      m_month(month),
      m_day(day)
{
}

// The day is stored as -1 for not given, so the month alone decides the precision: 5 gives kMonth,
// 0 or less gives kYear.
FormatCodecDateProperty::FormatCodecDateProperty(const int& year, const int& month)
    : FormatCodecPropertyInterface(kCodecProperty, kDateData, 1),
      m_precision(month > 0 ? kMonth : kYear),
      m_year(year),
      m_month(month),
      m_day(-1)
{
}

FormatCodecDateProperty::FormatCodecDateProperty(const int& year)
    : FormatCodecPropertyInterface(kCodecProperty, kDateData, 1),
      m_precision(kYear),
      m_year(year),
      m_month(-1),
      m_day(-1)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecDateProperty)

FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(int format)
    : FormatCodecSampleFormatProperty(format, format)
{
}

// The one-argument constructor passes its format twice, so the second format equals the first
// unless a caller names another. getFormat gives the first.
FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(int format, int secondFormat)
    : FormatCodecPropertyInterface(kSampleFormatId, kStructuredData, 1),
      m_format(format),
      m_secondFormat(secondFormat)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecSampleFormatProperty)

int FormatCodecSampleFormatProperty::getFormat(int& format) const
{
    format = m_format;
    return format;
}

FormatCodecAssociation::FormatCodecAssociation(int first, int second)
    : FormatCodecPropertyInterface(kAssociationId, kStructuredData, 1),
      m_first(first),
      m_second(second)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecAssociation)

int FormatCodecAssociation::getFirst() const
{
    return m_first;
}

void FormatCodecAssociation::setFirst(int first)
{
    m_first = first;
}

int FormatCodecAssociation::getSecond() const
{
    return m_second;
}

void FormatCodecAssociation::setSecond(int second)
{
    m_second = second;
}

// Only the setting is chosen here; the color is a one-bit pixel of value 0 until setColor replaces
// both.
FormatCodecColorProperty::FormatCodecColorProperty(int setting)
    : FormatCodecPropertyInterface(kColorId, kStructuredData, 1),
      m_color(DataModelAttributes::kOneBit, 0),
      m_setting(setting)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecColorProperty)

ImagePixel FormatCodecColorProperty::getColor() const
{
    return m_color;
}

int FormatCodecColorProperty::getSetting() const
{
    return m_setting;
}

// Color and setting change together, and any pair is taken, so the result is always true.
bool FormatCodecColorProperty::setColor(ImagePixel color, int setting)
{
    m_color = color;
    m_setting = setting;
    return true;
}

}  // namespace Pixa
