#pragma once
// What a custom image definition shows for one of its colour-map records: one band as it
// is stored, one elevation band coloured through a colour map, or up to three bands
// resampled onto one grid and shown as red, green and blue. Each kind answers for the
// displayed image: its pixels (as an image or as rows), data model, size, placement and
// resolution. Records come from drawings and may name a band the definition does not
// hold: such a band is simply missing, never an error.

#include "enabler/components/image_component.h"
#include "enabler/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <memory>

class ImageComponentArray;
class VexiDbColormap;
class VexiDemDataModel;

namespace Pixa {
class DataModel;
class Image;
class RowProviderInterface;
}  // namespace Pixa

class VEXI_ENABLER_API ColorMapImp {
public:
    // The colour-map record's type.
    enum Type : int32_t { kDisplayable = 0, kPalette = 1, kBandAssignment = 2 };

    ColorMapImp(const ColorMapImp&) = delete;
    ColorMapImp& operator=(const ColorMapImp&) = delete;
    virtual ~ColorMapImp();

    virtual int type() const;
    // Drops the coloured image kept, so that the next request builds it again.
    virtual void invalidate() = 0;
    // A new row provider over the region of the displayed image, owned by the caller;
    // option is the read orientation of the imaging library (4 unchanged). Null when
    // there is nothing to read.
    virtual Pixa::RowProviderInterface* read(const Pixa::Offset& offset, const Pixa::Size& size, int option) = 0;
    // The displayed image; who owns it depends on the kind.
    virtual Pixa::Image* image() = 0;
    virtual const Pixa::DataModel* dataModel() = 0;
    virtual Pixa::Size size() = 0;
    // The displayed image's position in millimetres: its lower-left corner and its full
    // width and height as vectors.
    virtual bool location(Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis) = 0;
    virtual bool resolution(Pixa::Vector2d& resolution, Pixa::FormatCodecCorrelation::Units& units) = 0;

protected:
    explicit ColorMapImp(Type type);

    int32_t m_type;
};

// One band as stored.
class VEXI_ENABLER_API DisplayableColorMapImp : public ColorMapImp {
public:
    // bands: the definition's, not owned.
    DisplayableColorMapImp(ImageComponentArray* bands, int band);
    ~DisplayableColorMapImp() override;

    void invalidate() override;
    Pixa::RowProviderInterface* read(const Pixa::Offset& offset, const Pixa::Size& size, int option) override;
    // A copy of the band's image, kept here until invalidate: every caller borrows it.
    Pixa::Image* image() override;
    const Pixa::DataModel* dataModel() override;
    Pixa::Size size() override;
    bool location(Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis) override;
    bool resolution(Pixa::Vector2d& resolution, Pixa::FormatCodecCorrelation::Units& units) override;

private:
    int32_t m_band;
    ImageComponentArray* m_bands;
    std::unique_ptr<Pixa::Image> m_copy;
};

// One elevation band coloured through a colour map: classes of elevation, slope or
// aspect, flat or interpolated, optionally hill-shaded.
class VEXI_ENABLER_API PaletteColorMapImp : public ColorMapImp {
public:
    // Horizontal units of the cell size.
    enum HorizontalUnits : int32_t { kUnknown = 0, kFeet = 1, kMetres = 2, kArcSeconds = 3, kRadians = 4 };

    // bands: the definition's, not owned. Reads the band's cell size in the unit of its
    // elevations.
    PaletteColorMapImp(ImageComponentArray* bands, int band);
    ~PaletteColorMapImp() override;

    // Deletes the image copy.
    void invalidate() override;
    Pixa::RowProviderInterface* read(const Pixa::Offset& offset, const Pixa::Size& size, int option) override;
    // The image copy, coloured by the data model; owned here. Null before setColormap.
    Pixa::Image* image() override;
    const Pixa::DataModel* dataModel() override;
    Pixa::Size size() override;
    bool location(Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis) override;
    bool resolution(Pixa::Vector2d& resolution, Pixa::FormatCodecCorrelation::Units& units) override;

    // Builds the colouring from the map. Does nothing while an image copy exists: the
    // owner calls invalidate first.
    virtual void setColormap(const VexiDbColormap* colormap);

    double cellWidth() const { return m_cellWidth; }
    double cellHeight() const { return m_cellHeight; }
    int horizontalUnits() const { return m_horizontalUnits; }
    // 0 unknown, 1 feet, 2 metres.
    int elevationUnits() const { return m_elevationUnits; }
    float verticalExaggeration() const { return m_verticalExaggeration; }

private:
    ImageComponent* band() const;
    // The copy, made when missing; null when the band has no image.
    Pixa::Image* imageCopy();
    void readCellSize();

    int32_t m_band;
    ImageComponentArray* m_bands;
    std::unique_ptr<Pixa::Image> m_copy;
    float m_verticalExaggeration = 1.0f;
    std::unique_ptr<VexiDemDataModel> m_model;
    double m_cellWidth = 1.0;
    double m_cellHeight = 1.0;
    int32_t m_horizontalUnits = kUnknown;
    int32_t m_elevationUnits = 0;
};

// Up to three bands resampled onto one grid of square pixels, the finest of theirs, over
// the rectangle that encloses them all, and shown as red, green and blue.
class VEXI_ENABLER_API BandAssignmentColorMapImp : public ColorMapImp {
public:
    enum Channel : int32_t { kRed = 0, kGreen = 1, kBlue = 2 };

    // bands: the definition's, not owned. No channel assigned, all used.
    explicit BandAssignmentColorMapImp(ImageComponentArray* bands);
    ~BandAssignmentColorMapImp() override;

    // Deletes the built image.
    void invalidate() override;
    // Null: the combined image is read through image.
    Pixa::RowProviderInterface* read(const Pixa::Offset& offset, const Pixa::Size& size, int option) override;
    // The combined image, built when it is not; owned here. Null when nothing can be built.
    Pixa::Image* image() override;
    // 24-bit RGB.
    const Pixa::DataModel* dataModel() override;
    Pixa::Size size() override;
    // The combined grid's place; false while there is none.
    bool location(Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis) override;
    // The combined pixel size in the unit of the first band's resolution; false while there
    // is no grid.
    bool resolution(Pixa::Vector2d& resolution, Pixa::FormatCodecCorrelation::Units& units) override;

    // The band of a channel (-1: none); another channel number changes nothing. Either
    // change drops the built image.
    void setBand(int channel, int band);
    void setChannelFlag(int channel, bool used);

private:
    // The bands of the channels that take part, in the order red, green, blue; null for a
    // channel that does not.
    void takenBands(ImageComponent* taken[3]) const;
    void changeChannels();
    void computeGeometry();
    void build();

    int32_t m_channelBand[3] = {-1, -1, -1};
    bool m_channelUsed[3] = {true, true, true};
    std::unique_ptr<Pixa::Image> m_image;
    ImageComponentArray* m_bands;
    ImageLocation m_location;
    Pixa::RgbModel m_model{24};
    Pixa::FormatCodecCorrelation::Units m_units = Pixa::FormatCodecCorrelation::kMillimeters;
    Pixa::Vector2d m_resolution{0, 0};
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_built = false;
    bool m_geometryValid = false;
};
