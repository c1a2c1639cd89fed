#pragma once
// Properties that hold plain values: the generic int, double, boolean, text and date
// properties (the codecs derive from them and give them ids), and the small structured
// values the library names itself (sample format, association, colour).

#include "imaging/core/codec/format_codec_property.h"
#include "imaging/core/values/image_pixel.h"

namespace Pixa {

class TEV_IMAGING_API FormatCodecIntProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecIntProperty(int minimum, int maximum, int defaultValue);
    FormatCodecIntProperty(const FormatCodecIntProperty& other);
    FormatCodecIntProperty& operator=(const FormatCodecIntProperty& other);
    ~FormatCodecIntProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual int getDefaultValue(int& value) const;
    virtual int getValue() const;
    // Takes a value within [minimum, maximum]; keeps the old one otherwise.
    virtual bool setValue(int value);
    virtual void getRange(int& minimum, int& maximum) const;

protected:
    int32_t m_current;
    int32_t m_default;
    int32_t m_maximum;
    int32_t m_minimum;
};

class TEV_IMAGING_API FormatCodecDoubleProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecDoubleProperty(const double& minimum, const double& maximum,
                              const double& defaultValue);
    FormatCodecDoubleProperty(const FormatCodecDoubleProperty& other);
    FormatCodecDoubleProperty& operator=(const FormatCodecDoubleProperty& other);
    ~FormatCodecDoubleProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual void getDefaultValue(double& value) const;
    // Takes a value within [minimum, maximum]; keeps the old one otherwise.
    virtual bool setValue(const double& value);
    virtual void getValue(double& value) const;
    virtual void getRange(double& minimum, double& maximum) const;

protected:
    double m_default;
    double m_maximum;
    double m_minimum;
    double m_current;
};

class TEV_IMAGING_API FormatCodecBooleanProperty : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecBooleanProperty(bool defaultValue);
    FormatCodecBooleanProperty(const FormatCodecBooleanProperty& other);
    FormatCodecBooleanProperty& operator=(const FormatCodecBooleanProperty& other);
    ~FormatCodecBooleanProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    bool getDefaultValue(bool& value) const;
    bool getValue(bool& value) const;
    void setValue(bool value);

protected:
    bool m_default;
    bool m_current;
};

class TEV_IMAGING_API FormatCodecStringProperty : public FormatCodecPropertyInterface {
public:
    // maxLength is recorded for the user interface, never enforced here.
    FormatCodecStringProperty(const StringBuffer& defaultValue, int maxLength);
    FormatCodecStringProperty(const FormatCodecStringProperty& other);
    FormatCodecStringProperty& operator=(const FormatCodecStringProperty& other);
    ~FormatCodecStringProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual void getDefaultValue(StringBuffer& value) const;
    virtual void getValue(StringBuffer& value) const;
    // False only when the copy of the text could not be allocated.
    virtual bool setValue(const StringBuffer& value);
    virtual int getMaxLength() const;
    virtual int getExtra() const;

protected:
    StringBuffer m_default;
    StringBuffer m_current;
    int32_t m_maxLength;
    int32_t m_extra = 0;
};

// A calendar date of which only the year, or the year and month, may be known.
class TEV_IMAGING_API FormatCodecDateProperty : public FormatCodecPropertyInterface {
public:
    enum Precision : int32_t { kDay = 0, kMonth = 1, kYear = 2 };

    FormatCodecDateProperty(const int& year, const int& month, const int& day);
    FormatCodecDateProperty(const int& year, const int& month);
    explicit FormatCodecDateProperty(const int& year);
    FormatCodecDateProperty(const FormatCodecDateProperty& other);
    FormatCodecDateProperty& operator=(const FormatCodecDateProperty& other);
    ~FormatCodecDateProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    int getYear() const { return m_year; }
    int getMonth() const { return m_month; }
    int getDay() const { return m_day; }
    bool hasDay() const { return m_precision == kDay; }
    bool hasMonth() const { return m_precision != kYear; }

protected:
    int32_t m_precision;
    int32_t m_year;
    int32_t m_month;
    int32_t m_day;
};

// The sample format of the pixels as a code of the codec's own.
class TEV_IMAGING_API FormatCodecSampleFormatProperty : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecSampleFormatProperty(int format);
    FormatCodecSampleFormatProperty(int format, int secondFormat);
    FormatCodecSampleFormatProperty(const FormatCodecSampleFormatProperty& other);
    FormatCodecSampleFormatProperty& operator=(const FormatCodecSampleFormatProperty& other);
    ~FormatCodecSampleFormatProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    int getFormat(int& format) const;

protected:
    int32_t m_format;
    int32_t m_secondFormat;
};

// Two numbers that tie a frame to others; what they mean is the codec's.
class TEV_IMAGING_API FormatCodecAssociation : public FormatCodecPropertyInterface {
public:
    FormatCodecAssociation(int first, int second);
    FormatCodecAssociation(const FormatCodecAssociation& other);
    FormatCodecAssociation& operator=(const FormatCodecAssociation& other);
    ~FormatCodecAssociation() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual int getFirst() const;
    virtual void setFirst(int first);
    virtual int getSecond() const;
    virtual void setSecond(int second);

protected:
    int32_t m_first;
    int32_t m_second;
};

// A pixel value of the file (a background colour, for instance) with a codec setting.
class TEV_IMAGING_API FormatCodecColorProperty : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecColorProperty(int setting);
    FormatCodecColorProperty(const FormatCodecColorProperty& other);
    FormatCodecColorProperty& operator=(const FormatCodecColorProperty& other);
    ~FormatCodecColorProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual ImagePixel getColor() const;
    virtual int getSetting() const;
    virtual bool setColor(ImagePixel color, int setting);

protected:
    ImagePixel m_color;
    int32_t m_setting;
};

}  // namespace Pixa
