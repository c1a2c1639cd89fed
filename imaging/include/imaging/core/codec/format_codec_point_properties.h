#pragma once
// Positions carried by a file: a point of two or three coordinates, and a geographic
// position in latitude and longitude.

#include "imaging/core/codec/format_codec_property.h"

namespace Pixa {

// A point keeps the shape it was first given: two or three coordinates, real or integer.
class TEV_IMAGING_API FormatCodecPointProperty : public FormatCodecPropertyInterface {
public:
    enum Format : int32_t { kTwoCoordinates = 0, kThreeCoordinates = 1 };
    enum Precision : int32_t { kRealValues = 0, kIntegerValues = 1 };

    FormatCodecPointProperty();
    FormatCodecPointProperty(const double& x, const double& y);
    FormatCodecPointProperty(const double& x, const double& y, const double& z);
    FormatCodecPointProperty(const int& x, const int& y);
    FormatCodecPointProperty(const int& x, const int& y, const int& z);
    FormatCodecPointProperty(const FormatCodecPointProperty& other);
    FormatCodecPointProperty& operator=(const FormatCodecPointProperty& other);
    ~FormatCodecPointProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    // Each getter answers only for a set point of its own shape.
    virtual bool getPoint(int& x, int& y, int& z) const;
    virtual bool getPoint(int& x, int& y) const;
    virtual bool getPoint(double& x, double& y, double& z) const;
    virtual bool getPoint(double& x, double& y) const;
    // A setter fixes the shape of an unset point, and is refused by a point of another.
    virtual bool setPoint(int x, int y, int z);
    virtual bool setPoint(int x, int y);
    virtual bool setPoint(double x, double y, double z);
    virtual bool setPoint(double x, double y);
    virtual int getFormat() const;
    virtual int getPrecision() const;

protected:
    double m_x = 0;
    double m_y = 0;
    double m_z = 0;
    bool m_set = false;
    int32_t m_format = kTwoCoordinates;
    int32_t m_precision = kRealValues;

private:
    bool hasShape(Format format, Precision precision) const;
    bool store(Format format, Precision precision, double x, double y, double z);
};

// A geographic position, held in seconds of arc. Unset until a setter succeeds.
class TEV_IMAGING_API FormatCodecLatLonProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecLatLonProperty();
    FormatCodecLatLonProperty(const FormatCodecLatLonProperty& other);
    FormatCodecLatLonProperty& operator=(const FormatCodecLatLonProperty& other);
    ~FormatCodecLatLonProperty() override;
    FormatCodecPropertyInterface* clone() const override;

    // Degrees, minutes and seconds of both coordinates, with the degree sign of the
    // Windows-1252 texts the host shows.
    bool getText(StringBuffer& text) const override;
    // Minutes and seconds come out unsigned: the sign stays with the degrees, so a
    // position between -1 and 0 degrees reads as positive.
    virtual bool getDegreesMinutesSeconds(int& latDegrees, int& latMinutes, double& latSeconds,
                                          int& lonDegrees, int& lonMinutes,
                                          double& lonSeconds) const;
    virtual bool getDegrees(double& lat, double& lon) const;
    virtual bool getSeconds(double& lat, double& lon) const;
    virtual bool setDegreesMinutesSeconds(int latDegrees, int latMinutes, double latSeconds,
                                          int lonDegrees, int lonMinutes, double lonSeconds);
    virtual bool setDegrees(double lat, double lon);
    virtual bool setSeconds(double lat, double lon);

protected:
    double m_latitude = 0;
    double m_longitude = 0;
    bool m_set = false;

private:
    bool store(double latSeconds, double lonSeconds);
};

}  // namespace Pixa
