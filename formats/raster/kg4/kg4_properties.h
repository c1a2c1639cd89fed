#pragma once
// What the KG4 and RLC trailers carry besides the image, as properties: the parameter
// record (georeference, density, foreground colour), RLC's referenced files and the lists
// of raster edits. The two families are twins that differ in their kind numbers and
// texts (and RLC's rotation); each class is one template over the family.

#include "formats/framework/export.h"
#include "formats/framework/property_lookup.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"
#include "imaging/core/values/geometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace PixaFormats {

enum class TrailerFamily { kKg4, kRlc };

// Property kinds of a family, by what they are.
enum class TrailerKind { kForegroundColor, kImageReference, kEdits, kRectangle, kPolygon, kCircle, kDonut, kArc };
TEV_FORMATS_API int trailerKindNumber(TrailerFamily family, TrailerKind kind);
// The name text id of a kind number; 0 for a number the family does not have.
TEV_FORMATS_API int trailerKindNameId(TrailerFamily family, int kind);

}  // namespace PixaFormats

// The mixins that give a KG4 or an RLC property its family's kind number; callers tell a
// trailer property from the imaging library's own by them.
class TEV_FORMATS_API Kg4Property {
public:
    explicit Kg4Property(int kind) : m_kind(kind) {}
    virtual ~Kg4Property() = default;
    virtual int propertyKind() const { return m_kind; }

private:
    int32_t m_kind;
};

class TEV_FORMATS_API RlcProperty {
public:
    explicit RlcProperty(int kind) : m_kind(kind) {}
    virtual ~RlcProperty() = default;
    virtual int propertyKind() const { return m_kind; }

private:
    int32_t m_kind;
};

// The mixin of a family.
template <PixaFormats::TrailerFamily F>
using TrailerProperty = std::conditional_t<F == PixaFormats::TrailerFamily::kKg4, Kg4Property, RlcProperty>;

// From the parameter block: insertion point, scale, density (resolution 1 / density, in
// inches) and, for RLC, the rotation in degrees.
template <PixaFormats::TrailerFamily F>
class TEV_FORMATS_API TrailerCorrelation : public Pixa::FormatCodecCorrelation {
public:
    explicit TrailerCorrelation(const uint8_t* parameters);
    ~TrailerCorrelation() override;
};

class TEV_FORMATS_API Kg4Correlation final : public TrailerCorrelation<PixaFormats::TrailerFamily::kKg4> {
public:
    using TrailerCorrelation::TrailerCorrelation;
    ~Kg4Correlation() override;
};

class TEV_FORMATS_API RlcCorrelation final : public TrailerCorrelation<PixaFormats::TrailerFamily::kRlc> {
public:
    using TrailerCorrelation::TrailerCorrelation;
    ~RlcCorrelation() override;
};

template <PixaFormats::TrailerFamily F>
class TEV_FORMATS_API TrailerDensity final : public Pixa::FormatCodecDensity {
public:
    explicit TrailerDensity(double density);
    TrailerDensity(const TrailerDensity& other);
    ~TrailerDensity() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    int getDensityKind() const override;

private:
    int32_t m_kind = 2;
};

template <PixaFormats::TrailerFamily F>
class TEV_FORMATS_API TrailerForegroundColor final : public Pixa::FormatCodecColorProperty, public TrailerProperty<F> {
public:
    explicit TrailerForegroundColor(int16_t colour);
    TrailerForegroundColor(const TrailerForegroundColor& other);
    ~TrailerForegroundColor() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// RLC: the name of a referenced image file.
class TEV_FORMATS_API RlcImageReference final : public Pixa::FormatCodecStringProperty, public RlcProperty {
public:
    explicit RlcImageReference(const std::string& name);
    RlcImageReference(const RlcImageReference& other);
    ~RlcImageReference() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

template <PixaFormats::TrailerFamily F>
class TEV_FORMATS_API TrailerRasterEdits final : public Pixa::FormatCodecInclusivePropertySetInterface,
                                                 public TrailerProperty<F> {
public:
    TrailerRasterEdits();
    TrailerRasterEdits(const TrailerRasterEdits& other);
    ~TrailerRasterEdits() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// What every raster edit has: its shape (0 rectangle, 1 polygon, 2 circle, 3 donut, 4 arc)
// and the mode flag of its record. The shapes' values are carried as stored.
template <PixaFormats::TrailerFamily F>
class TEV_FORMATS_API TrailerRasterEdit : public Pixa::FormatCodecPropertyInterface, public TrailerProperty<F> {
public:
    enum Shape : int32_t { kRectangle, kPolygon, kCircle, kDonut, kArc };
    static constexpr int kMostVertices = 10;

    // The edit a 168-byte record describes; null for a record of another shape or mode, or
    // a polygon with a vertex count outside 1-10.
    static std::unique_ptr<TrailerRasterEdit> fromRecord(const uint8_t* record);
    ~TrailerRasterEdit() override;

    Shape shape() const { return m_shape; }
    bool mode() const { return m_mode; }

protected:
    TrailerRasterEdit(Shape shape, bool mode);
    TrailerRasterEdit(const TrailerRasterEdit& other);

private:
    Shape m_shape;
    bool m_mode;
};

template <PixaFormats::TrailerFamily F>
class TEV_FORMATS_API TrailerRectangleEdit final : public TrailerRasterEdit<F> {
public:
    explicit TrailerRectangleEdit(bool mode = false);
    TrailerRectangleEdit(const TrailerRectangleEdit& other);
    ~TrailerRectangleEdit() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    void setValues(double first, double second, double third, double fourth);
    void getValues(double& first, double& second, double& third, double& fourth) const;

private:
    std::array<double, 4> m_values{};
};

template <PixaFormats::TrailerFamily F>
class TEV_FORMATS_API TrailerPolygonEdit final : public TrailerRasterEdit<F> {
public:
    using TrailerRasterEdit<F>::kMostVertices;

    explicit TrailerPolygonEdit(bool mode = false);
    TrailerPolygonEdit(const TrailerPolygonEdit& other);
    ~TrailerPolygonEdit() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    // False, nothing changed, without points or for a count outside 1-10.
    bool setVertices(int count, const Pixa::Point2d* points);
    int vertexCount() const { return m_vertexCount; }
    // False for an index outside the vertices.
    bool vertex(int index, Pixa::Point2d& point) const;

private:
    std::array<Pixa::Point2d, kMostVertices> m_vertices{};
    int32_t m_vertexCount = 0;
};

// Circles, donuts and arcs: a centre and a radius; donuts and arcs a second radius, arcs
// a third and a fourth value besides. Shape is TrailerRasterEdit's kCircle, kDonut or kArc.
template <PixaFormats::TrailerFamily F, int Shape>
class TEV_FORMATS_API TrailerRoundEdit final : public TrailerRasterEdit<F> {
    static constexpr bool kHasSecondRadius = Shape != TrailerRasterEdit<F>::kCircle;
    static constexpr bool kHasArcValues = Shape == TrailerRasterEdit<F>::kArc;

public:
    explicit TrailerRoundEdit(bool mode = false);
    TrailerRoundEdit(const TrailerRoundEdit& other);
    ~TrailerRoundEdit() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    void setCentre(const Pixa::Point2d& centre) { m_centre = centre; }
    const Pixa::Point2d& centre() const { return m_centre; }
    void setRadius(double radius) { m_radius = radius; }
    double radius() const { return m_radius; }
    void setSecondRadius(double radius) requires kHasSecondRadius { m_secondRadius = radius; }
    double secondRadius() const requires kHasSecondRadius { return m_secondRadius; }
    void setThirdValue(double value) requires kHasArcValues { m_third = value; }
    double thirdValue() const requires kHasArcValues { return m_third; }
    void setFourthValue(double value) requires kHasArcValues { m_fourth = value; }
    double fourthValue() const requires kHasArcValues { return m_fourth; }

private:
    Pixa::Point2d m_centre;
    double m_radius = 0;
    double m_secondRadius = 0;
    double m_third = 0;
    double m_fourth = 0;
};

using Kg4Density = TrailerDensity<PixaFormats::TrailerFamily::kKg4>;
using RlcDensity = TrailerDensity<PixaFormats::TrailerFamily::kRlc>;
using Kg4ForegroundColor = TrailerForegroundColor<PixaFormats::TrailerFamily::kKg4>;
using RlcForegroundColor = TrailerForegroundColor<PixaFormats::TrailerFamily::kRlc>;
using Kg4RasterEdits = TrailerRasterEdits<PixaFormats::TrailerFamily::kKg4>;
using RlcRasterEdits = TrailerRasterEdits<PixaFormats::TrailerFamily::kRlc>;
using Kg4RasterEdit = TrailerRasterEdit<PixaFormats::TrailerFamily::kKg4>;
using RlcRasterEdit = TrailerRasterEdit<PixaFormats::TrailerFamily::kRlc>;
using Kg4RectangleEdit = TrailerRectangleEdit<PixaFormats::TrailerFamily::kKg4>;
using RlcRectangleEdit = TrailerRectangleEdit<PixaFormats::TrailerFamily::kRlc>;
using Kg4PolygonEdit = TrailerPolygonEdit<PixaFormats::TrailerFamily::kKg4>;
using RlcPolygonEdit = TrailerPolygonEdit<PixaFormats::TrailerFamily::kRlc>;
using Kg4CircleEdit = TrailerRoundEdit<PixaFormats::TrailerFamily::kKg4, Kg4RasterEdit::kCircle>;
using RlcCircleEdit = TrailerRoundEdit<PixaFormats::TrailerFamily::kRlc, RlcRasterEdit::kCircle>;
using Kg4DonutEdit = TrailerRoundEdit<PixaFormats::TrailerFamily::kKg4, Kg4RasterEdit::kDonut>;
using RlcDonutEdit = TrailerRoundEdit<PixaFormats::TrailerFamily::kRlc, RlcRasterEdit::kDonut>;
using Kg4ArcEdit = TrailerRoundEdit<PixaFormats::TrailerFamily::kKg4, Kg4RasterEdit::kArc>;
using RlcArcEdit = TrailerRoundEdit<PixaFormats::TrailerFamily::kRlc, RlcRasterEdit::kArc>;

// A KG4 file's trailer properties; empty for a file whose trailer cannot be read.
class TEV_FORMATS_API Kg4PropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    explicit Kg4PropertySetIterator(const Pixa::FileSpecifier& file);
    ~Kg4PropertySetIterator() override;
};

// An RLC file's properties of directory entry index, and with edits its raster edits.
class TEV_FORMATS_API RlcPropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    RlcPropertySetIterator(const Pixa::FileSpecifier& file, int directoryIndex, bool edits);
    ~RlcPropertySetIterator() override;
};
