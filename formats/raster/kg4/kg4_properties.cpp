/*
 * Turns the trailer records of KG4 and RLC files into property objects. The two iterator
 * constructors open the file, read its trailer and check the format number, then pick directory
 * entries by type: 2 for parameters, 5 for raster edits and, in RLC, 4 for a referenced file. A
 * record is checked against the file's bounds and copied to memory before it is decoded, so the
 * decoders take bare pointers and rely on their callers for the length. What cannot be read adds
 * nothing to the set.
 */
#include "formats/raster/kg4/kg4_properties.h"

#include "formats/framework/file_handle.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/kg4/kg4_trailer.h"

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

using PixaFormats::TrailerFamily;
using PixaFormats::TrailerKind;

namespace PixaFormats {

// RLC numbers the kinds in enum order from 1, so kEdits is 3 and kArc is 8. KG4 has no image
// reference: its foreground colour takes number 1 and the rest keep their enum index, kEdits 2 to
// kArc 7. kImageReference must not be asked of KG4, where it would give 1 as well.
int trailerKindNumber(TrailerFamily family, TrailerKind kind)
{
    const int index = int(kind);
    if (family == TrailerFamily::kRlc)
        return index + 1;
    return kind == TrailerKind::kForegroundColor ? 1 : index;
}

// Ids go up in twos because each name is followed by its description. KG4 kind 2 gives 6108, RLC
// kind 3 gives 12110. RLC's first two kinds are stored in swapped order, hence their own cases.
int trailerKindNameId(TrailerFamily family, int kind)
{
    if (family == TrailerFamily::kKg4)
        return kind >= 1 && kind <= 7 ? 6104 + 2 * kind : 0;
    if (kind == 1)
        return 12108;
    if (kind == 2)
        return 12106;
    return kind >= 3 && kind <= 8 ? 12104 + 2 * kind : 0;
}

}  // namespace PixaFormats

namespace {

// Serves both families, whatever its name says; the caller's nameId already decides whose texts
// are loaded.
template <TrailerFamily F>
void loadKg4Texts(int nameId, Pixa::StringBuffer& name, Pixa::StringBuffer& description)
{
    loadResourceString(nameId, name);
    loadResourceString(nameId + 1, description);
}

// Goes from kind to family number to text id: kEdits is number 2 and id 6108 in KG4, but number 3
// and id 12110 in RLC.
template <TrailerFamily F>
void loadKindTexts(TrailerKind kind, Pixa::StringBuffer& name, Pixa::StringBuffer& description)
{
    loadKg4Texts<F>(PixaFormats::trailerKindNameId(F, PixaFormats::trailerKindNumber(F, kind)), name, description);
}

// Indexed by TrailerRasterEdit's Shape, so the order must stay that of its enumerators, rectangle
// 0 to arc 4.
constexpr TrailerKind kShapeKinds[] = {TrailerKind::kRectangle, TrailerKind::kPolygon, TrailerKind::kCircle,
                                       TrailerKind::kDonut, TrailerKind::kArc};

}  // namespace

// Reads doubles from the start of the parameter block: x, y, scale and density, 32 bytes in all,
// and for RLC a rotation in the next 8. The caller vouches for that length.
template <TrailerFamily F>
TrailerCorrelation<F>::TrailerCorrelation(const uint8_t* p)
{
    using PixaFormats::doubleAt;
    setInsertionPoint({doubleAt(p), doubleAt(p + 8), 0});
    setScale({doubleAt(p + 16), doubleAt(p + 16)});
    const double density = doubleAt(p + 24);
    // The trailer stores dots per inch while a correlation wants the size of a dot: 200 becomes
    // 0.005 inch.
    setResolution({1.0 / density, 1.0 / density});
    setResolutionUnits(kInches);
    // The last factor is 1 / 180, so the stored degrees become radians: 90 gives about 1.5708.
    if (F == TrailerFamily::kRlc)
        setRotation(doubleAt(p + 32) * 3.141592653589793 * 0.005555555555555556);
    m_usage = 1;
    // Correlation and density have no kind number, so their text ids are given outright. They lie
    // on either side of the kinds' ids: 6104 and 6120 around 6106-6118 in KG4, 12104 and 12122
    // around 12106-12120 in RLC.
    loadKg4Texts<F>(F == TrailerFamily::kKg4 ? 6104 : 12104, m_name, m_description);
}

template <TrailerFamily F>
TrailerCorrelation<F>::~TrailerCorrelation() = default;

Kg4Correlation::~Kg4Correlation() = default;
RlcCorrelation::~RlcCorrelation() = default;

template <TrailerFamily F>
TrailerDensity<F>::TrailerDensity(double density) : FormatCodecDensity(0, 0, 2)
{
    // The trailer holds a single density, which serves both axes.
    m_x = m_y = density;
    m_units = 2;
    m_usage = 1;
    loadKg4Texts<F>(F == TrailerFamily::kKg4 ? 6120 : 12122, m_name, m_description);
}

template <TrailerFamily F>
TrailerDensity<F>::TrailerDensity(const TrailerDensity& other) = default;
template <TrailerFamily F>
TrailerDensity<F>::~TrailerDensity() = default;

// Copies by the concrete class, so the density kind goes along with the base's values. The caller
// owns the copy, as with the other clone() methods here.
template <TrailerFamily F>
Pixa::FormatCodecPropertyInterface* TrailerDensity<F>::clone() const
{
    return new TrailerDensity(*this);
}

template <TrailerFamily F>
int TrailerDensity<F>::getDensityKind() const
{
    return m_kind;
}

template <TrailerFamily F>
TrailerForegroundColor<F>::TrailerForegroundColor(int16_t colour)
    : FormatCodecColorProperty(1), TrailerProperty<F>(PixaFormats::trailerKindNumber(F, TrailerKind::kForegroundColor))
{
    m_usage = 1;
    // Only the low byte of the stored 16-bit colour is kept: 1 stays 1, -1 becomes 255.
    setColor(Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, uint8_t(colour)), 1);
    loadKindTexts<F>(TrailerKind::kForegroundColor, m_name, m_description);
}

template <TrailerFamily F>
TrailerForegroundColor<F>::TrailerForegroundColor(const TrailerForegroundColor& other) = default;
template <TrailerFamily F>
TrailerForegroundColor<F>::~TrailerForegroundColor() = default;

template <TrailerFamily F>
Pixa::FormatCodecPropertyInterface* TrailerForegroundColor<F>::clone() const
{
    return new TrailerForegroundColor(*this);
}

// The length passed to the base counts the terminator, so a name of 8 characters gives 9.
RlcImageReference::RlcImageReference(const std::string& name)
    : FormatCodecStringProperty(Pixa::AsciiStringBuffer(name.c_str()), int(name.size()) + 1),
      RlcProperty(PixaFormats::trailerKindNumber(TrailerFamily::kRlc, TrailerKind::kImageReference))
{
    // The raster edits share this id, so it does not tell them from a reference; propertyKind()
    // does.
    m_id = kCodecProperty;
    m_usage = 1;
    m_level = 1;
    loadKindTexts<TrailerFamily::kRlc>(TrailerKind::kImageReference, m_name, m_description);
}

RlcImageReference::RlcImageReference(const RlcImageReference& other) = default;
RlcImageReference::~RlcImageReference() = default;

Pixa::FormatCodecPropertyInterface* RlcImageReference::clone() const
{
    return new RlcImageReference(*this);
}

template <TrailerFamily F>
TrailerRasterEdits<F>::TrailerRasterEdits() : TrailerProperty<F>(PixaFormats::trailerKindNumber(F, TrailerKind::kEdits))
{
    m_id = kCodecProperty;
    m_usage = 1;
    m_level = 1;
    loadKindTexts<F>(TrailerKind::kEdits, m_name, m_description);
}

template <TrailerFamily F>
TrailerRasterEdits<F>::TrailerRasterEdits(const TrailerRasterEdits& other) = default;
template <TrailerFamily F>
TrailerRasterEdits<F>::~TrailerRasterEdits() = default;

template <TrailerFamily F>
Pixa::FormatCodecPropertyInterface* TrailerRasterEdits<F>::clone() const
{
    return new TrailerRasterEdits(*this);
}

// The shape indexes kShapeKinds before the body runs, so it must be one of the five enumerators.
template <TrailerFamily F>
TrailerRasterEdit<F>::TrailerRasterEdit(Shape shape, bool mode)
    : TrailerProperty<F>(PixaFormats::trailerKindNumber(F, kShapeKinds[shape])), m_shape(shape), m_mode(mode)
{
    m_id = kCodecProperty;
    m_usage = 1;
    if (F == TrailerFamily::kRlc)
        m_level = 1;
    loadKindTexts<F>(kShapeKinds[shape], m_name, m_description);
}

template <TrailerFamily F>
TrailerRasterEdit<F>::TrailerRasterEdit(const TrailerRasterEdit& other) = default;
template <TrailerFamily F>
TrailerRasterEdit<F>::~TrailerRasterEdit() = default;

template <TrailerFamily F>
TrailerRectangleEdit<F>::TrailerRectangleEdit(bool mode) : TrailerRasterEdit<F>(TrailerRasterEdit<F>::kRectangle, mode)
{
}

template <TrailerFamily F>
TrailerRectangleEdit<F>::TrailerRectangleEdit(const TrailerRectangleEdit& other) = default;
template <TrailerFamily F>
TrailerRectangleEdit<F>::~TrailerRectangleEdit() = default;

template <TrailerFamily F>
Pixa::FormatCodecPropertyInterface* TrailerRectangleEdit<F>::clone() const
{
    return new TrailerRectangleEdit(*this);
}

template <TrailerFamily F>
void TrailerRectangleEdit<F>::setValues(double first, double second, double third, double fourth)
{
    m_values = {first, second, third, fourth};
}

template <TrailerFamily F>
void TrailerRectangleEdit<F>::getValues(double& first, double& second, double& third, double& fourth) const
{
    first = m_values[0];
    second = m_values[1];
    third = m_values[2];
    fourth = m_values[3];
}

template <TrailerFamily F>
TrailerPolygonEdit<F>::TrailerPolygonEdit(bool mode) : TrailerRasterEdit<F>(TrailerRasterEdit<F>::kPolygon, mode)
{
}

template <TrailerFamily F>
TrailerPolygonEdit<F>::TrailerPolygonEdit(const TrailerPolygonEdit& other) = default;
template <TrailerFamily F>
TrailerPolygonEdit<F>::~TrailerPolygonEdit() = default;

template <TrailerFamily F>
Pixa::FormatCodecPropertyInterface* TrailerPolygonEdit<F>::clone() const
{
    return new TrailerPolygonEdit(*this);
}

// On false, point keeps what it held. The sign is checked before the cast to size_t, which would
// turn -1 into a huge index.
template <TrailerFamily F>
bool TrailerPolygonEdit<F>::vertex(int index, Pixa::Point2d& point) const
{
    if (index < 0 || index >= m_vertexCount)
        return false;
    point = m_vertices[size_t(index)];
    return true;
}

template <TrailerFamily F>
bool TrailerPolygonEdit<F>::setVertices(int count, const Pixa::Point2d* points)
{
    if (count < 1 || count > kMostVertices || !points)
        return false;
    // Older vertices past the new count stay in the array but cannot be reached: after 10 and then
    // 3 vertices, vertex() refuses index 3 and up.
    std::copy(points, points + count, m_vertices.begin());
    m_vertexCount = count;
    return true;
}

// The shape is a plain int in the template's parameters and is cast back to the base's enum here.
template <TrailerFamily F, int Shape>
TrailerRoundEdit<F, Shape>::TrailerRoundEdit(bool mode)
    : TrailerRasterEdit<F>(typename TrailerRasterEdit<F>::Shape(Shape), mode)
{
}

template <TrailerFamily F, int Shape>
TrailerRoundEdit<F, Shape>::TrailerRoundEdit(const TrailerRoundEdit& other) = default;
template <TrailerFamily F, int Shape>
TrailerRoundEdit<F, Shape>::~TrailerRoundEdit() = default;

template <TrailerFamily F, int Shape>
Pixa::FormatCodecPropertyInterface* TrailerRoundEdit<F, Shape>::clone() const
{
    return new TrailerRoundEdit(*this);
}

namespace {

// Circle, donut or arc from the values of its record: centre, radius, then what the shape
// has of the second radius and the arc's two values.
template <class Round>
std::unique_ptr<Round> roundEdit(const uint8_t* values, bool mode)
{
    using PixaFormats::doubleAt;
    auto edit = std::make_unique<Round>(mode);
    edit->setCentre({doubleAt(values), doubleAt(values + 8)});
    edit->setRadius(doubleAt(values + 16));
    // The class itself decides what is read, since a setter exists only for the shapes that have
    // the value. A circle takes 24 bytes of values, a donut 32 and an arc 48.
    if constexpr (requires { edit->setSecondRadius(0.0); })
        edit->setSecondRadius(doubleAt(values + 24));
    if constexpr (requires { edit->setThirdValue(0.0); }) {
        edit->setThirdValue(doubleAt(values + 32));
        edit->setFourthValue(doubleAt(values + 40));
    }
    return edit;
}

}  // namespace

// Byte 0 of a record is the shape, byte 1 the mode, bytes 2-3 a polygon's vertex count, and the
// values start at byte 8. Ten vertices of 16 bytes fill it exactly: 8 + 160 = 168. The caller must
// supply all 168 bytes, as nothing is checked here.
template <TrailerFamily F>
std::unique_ptr<TrailerRasterEdit<F>> TrailerRasterEdit<F>::fromRecord(const uint8_t* record)
{
    using PixaFormats::doubleAt;
    const int mode = record[1];
    // Modes 0 and 4 are the two that a bool can carry on; a record with another one is refused
    // rather than mapped to either.
    if (mode != 0 && mode != 4)
        return nullptr;
    const bool flag = mode == 4;
    const uint8_t* v = record + 8;
    switch (record[0]) {
    case kRectangle: {
        // Stored values 1, 2, 3, 4 therefore come out of getValues() as 1, 4, 3, 2.
        auto edit = std::make_unique<TrailerRectangleEdit<F>>(flag);
        // Stored first, fourth, third, second.
        edit->setValues(doubleAt(v), doubleAt(v + 24), doubleAt(v + 16), doubleAt(v + 8));
        return edit;
    }
    case kPolygon: {
        const int count = PixaFormats::int16At(record + 2);
        Pixa::Point2d points[kMostVertices];
        // The count comes from the file, so the loop is bounded by the array too. With 12 it stops
        // after 10 points, with -1 it does not run, and setVertices() then refuses both counts.
        for (int i = 0; i < count && i < kMostVertices; ++i)
            points[i] = {doubleAt(v + 16 * i), doubleAt(v + 16 * i + 8)};
        auto edit = std::make_unique<TrailerPolygonEdit<F>>(flag);
        if (!edit->setVertices(count, points))
            return nullptr;
        return edit;
    }
    case kCircle:
        return roundEdit<TrailerRoundEdit<F, kCircle>>(v, flag);
    case kDonut:
        return roundEdit<TrailerRoundEdit<F, kDonut>>(v, flag);
    case kArc:
        return roundEdit<TrailerRoundEdit<F, kArc>>(v, flag);
    default:
        return nullptr;
    }
}

// The template members are defined in this source file, so other sources can link only to the
// instantiations listed here. A new family or round shape needs its own lines.
template class TrailerCorrelation<TrailerFamily::kKg4>;
template class TrailerCorrelation<TrailerFamily::kRlc>;
template class TrailerDensity<TrailerFamily::kKg4>;
template class TrailerDensity<TrailerFamily::kRlc>;
template class TrailerForegroundColor<TrailerFamily::kKg4>;
template class TrailerForegroundColor<TrailerFamily::kRlc>;
template class TrailerRasterEdits<TrailerFamily::kKg4>;
template class TrailerRasterEdits<TrailerFamily::kRlc>;
template class TrailerRasterEdit<TrailerFamily::kKg4>;
template class TrailerRasterEdit<TrailerFamily::kRlc>;
template class TrailerRectangleEdit<TrailerFamily::kKg4>;
template class TrailerRectangleEdit<TrailerFamily::kRlc>;
template class TrailerPolygonEdit<TrailerFamily::kKg4>;
template class TrailerPolygonEdit<TrailerFamily::kRlc>;
template class TrailerRoundEdit<TrailerFamily::kKg4, Kg4RasterEdit::kCircle>;
template class TrailerRoundEdit<TrailerFamily::kRlc, RlcRasterEdit::kCircle>;
template class TrailerRoundEdit<TrailerFamily::kKg4, Kg4RasterEdit::kDonut>;
template class TrailerRoundEdit<TrailerFamily::kRlc, RlcRasterEdit::kDonut>;
template class TrailerRoundEdit<TrailerFamily::kKg4, Kg4RasterEdit::kArc>;
template class TrailerRoundEdit<TrailerFamily::kRlc, RlcRasterEdit::kArc>;

namespace {

// The trailer of a file of the family, or none.
bool openTrailer(const Pixa::FileSpecifier& file, int formatNumber, PixaFormats::FileHandle& handle,
                 PixaFormats::Trailer& trailer)
{
    if (!PixaFormats::namesRealFile(file))
        return false;
    handle = PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(file));
    // The order matters: the format number means something only after the trailer has been read.
    // The handle stays open for the caller, who reads the records through it.
    return handle.isOpen() && PixaFormats::readTrailer(handle, trailer) == PixaFormats::TrailerRead::kRead &&
           trailer.formatNumber == formatNumber;
}

// The record of a directory entry; false when it does not lie whole in the file.
bool readRecord(const PixaFormats::FileHandle& handle, const PixaFormats::Trailer& trailer,
                const PixaFormats::TrailerEntry& entry, int64_t bytes, std::vector<uint8_t>& record)
{
    // The size comes from the file: nothing is allocated for a record the file cannot hold.
    record.clear();
    // A refused record leaves the vector empty, not with the bytes of the entry read before it,
    // since callers reuse one vector.
    if (!PixaFormats::insideFile(trailer, entry.offset, bytes))
        return false;
    record.assign(size_t(bytes), 0);
    return handle.readExactly(entry.offset, record.data(), record.size());
}

// The raster edits of a type 5 entry; nothing for records the entry's length cannot hold.
template <TrailerFamily F>
void appendEdits(const PixaFormats::FileHandle& handle, const PixaFormats::Trailer& trailer,
                 const PixaFormats::TrailerEntry& entry, Pixa::FormatCodecPropertySetIterator& set)
{
    std::vector<uint8_t> records;
    // The product is taken in 64 bits so that a large item count cannot wrap and pass. With
    // 168-byte records, 3 items need a length of at least 504; if the entry is shorter, none of
    // its edits are taken.
    if (entry.items < 0 || int64_t(entry.items) * PixaFormats::kEditRecordBytes > entry.length ||
        !readRecord(handle, trailer, entry, entry.length, records))
        return;
    // Records that fromRecord() refuses are skipped one by one. The list is appended once it is
    // filled, and also when it ends up empty.
    TrailerRasterEdits<F> edits;
    for (int i = 0; i < entry.items; ++i)
        if (const auto edit = TrailerRasterEdit<F>::fromRecord(records.data() + i * PixaFormats::kEditRecordBytes))
            edits.append(*edit);
    set.append(edits);
}

// The properties of a parameter block, and its record's foreground colour.
template <TrailerFamily F>
void appendParameters(const uint8_t* parameters, int16_t colour, Pixa::FormatCodecPropertySetIterator& set)
{
    // Uses the final class of the family, not the template base, so a dynamic_cast to
    // Kg4Correlation or RlcCorrelation finds it. The density at byte 24 is the value the
    // correlation has just turned into its resolution.
    set.append(std::conditional_t<F == TrailerFamily::kKg4, Kg4Correlation, RlcCorrelation>(parameters));
    set.append(TrailerDensity<F>(PixaFormats::doubleAt(parameters + 24)));
    set.append(TrailerForegroundColor<F>(colour));
}

}  // namespace

Kg4PropertySetIterator::Kg4PropertySetIterator(const Pixa::FileSpecifier& file)
{
    PixaFormats::FileHandle handle;
    PixaFormats::Trailer trailer;
    if (!openTrailer(file, PixaFormats::kKg4FormatNumber, handle, trailer))
        return;
    std::vector<uint8_t> record;
    // Goes through the whole directory, so a file with several parameter records gets a set of
    // properties for each, in directory order.
    for (const PixaFormats::TrailerEntry& entry : trailer.entries) {
        // The parameter block begins at byte 8 of a type 2 record, and the colour is at byte 56 of
        // the record itself.
        if (entry.type == 2 && readRecord(handle, trailer, entry, PixaFormats::kParameterRecordBytes, record))
            appendParameters<TrailerFamily::kKg4>(record.data() + 8, PixaFormats::int16At(record.data() + 56), *this);
        else if (entry.type == 5)
            appendEdits<TrailerFamily::kKg4>(handle, trailer, entry, *this);
    }
}

Kg4PropertySetIterator::~Kg4PropertySetIterator() = default;

RlcPropertySetIterator::RlcPropertySetIterator(const Pixa::FileSpecifier& file, int directoryIndex, bool edits)
{
    PixaFormats::FileHandle handle;
    PixaFormats::Trailer trailer;
    if (!openTrailer(file, PixaFormats::kRlcFormatNumber, handle, trailer))
        return;
    std::vector<uint8_t> record;
    // An index outside the directory adds no entry properties, but the raster edits below are
    // still read if asked for.
    if (directoryIndex >= 0 && size_t(directoryIndex) < trailer.entries.size()) {
        const PixaFormats::TrailerEntry& entry = trailer.entries[size_t(directoryIndex)];
        if (entry.type == 2 && readRecord(handle, trailer, entry, PixaFormats::kParameterRecordBytes, record)) {
            appendParameters<TrailerFamily::kRlc>(record.data() + 8, PixaFormats::int16At(record.data() + 56), *this);
        } else if (entry.type == 4 && readRecord(handle, trailer, entry, PixaFormats::kReferenceRecordBytes, record)) {
            // The name takes the rest of the record from byte 56, and strnlen keeps the search for
            // its end inside the record.
            const uint8_t* name = record.data() + 56;
            const size_t length = strnlen(reinterpret_cast<const char*>(name), size_t(record.size() - 56));
            // Here the block begins at the record's first byte, so the offsets are 8 lower than in
            // a type 2 record: density at 24 instead of 32, colour at 48 instead of 56.
            append(RlcCorrelation(record.data()));
            append(RlcDensity(PixaFormats::doubleAt(record.data() + 24)));
            // A name without its terminator is damage: no reference is made of it.
            if (length < record.size() - 56)
                append(RlcImageReference(std::string(reinterpret_cast<const char*>(name), length)));
            append(RlcForegroundColor(PixaFormats::int16At(record.data() + 48)));
        }
    }
    // Edits do not depend on directoryIndex: those of every type 5 entry in the file are added.
    if (edits)
        for (const PixaFormats::TrailerEntry& entry : trailer.entries)
            if (entry.type == 5)
                appendEdits<TrailerFamily::kRlc>(handle, trailer, entry, *this);
}

RlcPropertySetIterator::~RlcPropertySetIterator() = default;
