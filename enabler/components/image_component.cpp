/*
 * Opens one raster file or frame, builds its image late and steps that image back through saved
 * copies. Both load() overloads drop the previous descriptor, open a new one and read size, layout
 * and placement from it, while the pixels wait for image(), imageEdit() or imageCopy(), which all
 * go through openImage(). m_image is the single working image: openImage() fills it from
 * m_descriptor, uPush() stacks a copy, uPop() replaces it, and unload() empties it so that the
 * next request builds it anew.
 */
#include "enabler/components/image_component.h"

#include "enabler/components/bit_remap.h"
#include "enabler/services/imaging_services.h"
#include "imaging/core/codec/format_codec_band_properties.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

namespace {

using Units = Pixa::FormatCodecCorrelation::Units;
using DMA = Pixa::DataModelAttributes;

// The descriptor's queries open its frame on demand; they change what it holds, never
// what it names.
Pixa::FileReadDescriptor* queried(const Pixa::FileReadDescriptor* descriptor)
{
    return const_cast<Pixa::FileReadDescriptor*>(descriptor);
}

// Takes ownership of what getProperty() returns. The raw pointer is released only after the cast
// has succeeded, so a property of another class is deleted here and the caller gets null, just as
// when there is no property.
template <class Property>
std::unique_ptr<Property> propertyOf(Pixa::FileReadDescriptor& descriptor, int kind)
{
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(descriptor.getProperty(kind));
    if (auto* typed = dynamic_cast<Property*>(property.get())) {
        property.release();
        return std::unique_ptr<Property>(typed);
    }
    return nullptr;
}

Pixa::FileSpecifier emptyFile()
{
    return Pixa::FileSpecifier(Pixa::StringBuffer(), Pixa::FileSpecifier::kPath);
}

}  // namespace

// ---- ImageDataAttributes ------------------------------------------------------------------

ImageDataAttributes::ImageDataAttributes() = default;
ImageDataAttributes::ImageDataAttributes(const ImageDataAttributes& other) = default;
ImageDataAttributes& ImageDataAttributes::operator=(const ImageDataAttributes& other) = default;
ImageDataAttributes::~ImageDataAttributes() = default;

DMA::PixelType ImageDataAttributes::basicPixelType() const
{
    return PixelType(m_basicPixelType);
}

int ImageDataAttributes::bitsUsed() const
{
    return m_bitsUsed;
}

DMA::DataModelType ImageDataAttributes::dataModelType() const
{
    return DataModelType(m_dataModelType);
}

DMA::PixelType ImageDataAttributes::pixelType() const
{
    return PixelType(m_pixelType);
}

// Starts from zeros, so a null source or a frame without a data model leaves no values of an
// earlier frame behind.
void ImageDataAttributes::set(const Pixa::FileReadDescriptor* source)
{
    *this = ImageDataAttributes();
    if (!source)
        return;
    Pixa::FileReadDescriptor& descriptor = *queried(source);
    if (const Pixa::DataModel* model = descriptor.dataModel()) {
        m_basicPixelType = model->basicPixelType();
        m_bitsUsed = model->bitsUsed();
        m_dataModelType = model->dataModelType();
        m_pixelType = model->pixelType();
    }
    if (auto format = propertyOf<Pixa::FormatCodecSampleFormatProperty>(descriptor,
                                                                        Pixa::FormatCodecPropertyInterface::kSampleFormatId)) {
        int value = 0;
        format->getFormat(value);
        // Only format 1 is recorded. Any other value, like a missing property, leaves 0, which
        // hasValidReductionMethod() requires.
        if (value == 1)
            m_sampleFormat = 1;
    }
}

// ---- ImageStack ---------------------------------------------------------------------------

ImageStack::ImageStack(int capacity) : m_capacity(capacity > 0 ? capacity : 0)
{
    m_slots = std::make_unique<std::unique_ptr<Pixa::Image>[]>(size_t(m_capacity));
}

// The delegated constructor gives the same capacity with empty slots. Entries keep their slot
// numbers and null entries stay null, so both stacks pop in the same order, each with its own
// images.
ImageStack::ImageStack(const ImageStack& other) : ImageStack(other.m_capacity)
{
    for (int32_t slot = 0; slot < other.m_count; ++slot)
        if (other.m_slots[slot])
            m_slots[slot] = std::make_unique<Pixa::Image>(*other.m_slots[slot]);
    m_count = other.m_count;
}

ImageStack::~ImageStack() = default;

void ImageStack::push(const Pixa::Image* image)
{
    if (m_capacity < 1)
        return;
    // The copy is made before any slot moves, so an exception from copying leaves the stack as it
    // was. A null image is stored as a null entry and still counts.
    std::unique_ptr<Pixa::Image> copy = image ? std::make_unique<Pixa::Image>(*image) : nullptr;
    if (m_count == m_capacity) {
        // With capacity 3 holding A, B, C, pushing D moves B and C down over A and leaves B, C, D.
        // The count stays 3, so the store below lands in slot 2.
        for (int32_t slot = 0; slot + 1 < m_capacity; ++slot)
            m_slots[slot] = std::move(m_slots[slot + 1]);
        m_slots[m_capacity - 1].reset();
    } else {
        ++m_count;
    }
    m_slots[m_count - 1] = std::move(copy);
}

// A null entry is used up like any other but returns false, so false does not prove that the stack
// is empty; count() does.
bool ImageStack::pop(Pixa::Image*& out)
{
    out = nullptr;
    if (m_count > 0) {
        --m_count;
        out = m_slots[m_count].release();
    }
    return out != nullptr;
}

// ---- ImageComponent -----------------------------------------------------------------------

ImageComponent::ImageComponent() : m_file(emptyFile()) {}

ImageComponent::~ImageComponent()
{
    m_image.reset();
    m_descriptor.reset();
    m_undoStack.reset();
}

ImageComponent& ImageComponent::operator=(const ImageComponent& other)
{
    // Without this test, self-assignment would destroy the image and undo stack before they could
    // be copied.
    if (this == &other)
        return *this;
    m_image.reset();
    m_undoStack.reset();
    // Only an image that has already been built is copied. Otherwise m_image stays null and
    // openImage() builds it later from the descriptor copied below.
    if (other.m_image)
        m_image = std::make_unique<Pixa::Image>(*other.m_image);
    if (other.m_undoStack)
        m_undoStack = std::make_unique<ImageStack>(*other.m_undoStack);
    m_reductionMethod = other.m_reductionMethod;
    m_descriptor.reset(other.m_descriptor ? new Pixa::FileReadDescriptor(*other.m_descriptor) : nullptr);
    if (other.m_dataModelOverride) {
        m_dataModelOverride.reset(other.m_dataModelOverride->clone());
        if (Pixa::ImageRep* rep = m_image ? Pixa::Image::rep(*m_image) : nullptr)
            rep->setDataModel(*m_dataModelOverride);
    }
    m_groupIndex = other.m_groupIndex;
    m_name = other.m_name;
    m_group = other.m_group;
    m_attributes = other.m_attributes;
    return *this;
}

// Const because m_image is a mutable cache. An image already there is kept, even one that came
// from the undo stack, and so is not remapped here. Without an image or a descriptor the result is
// false.
bool ImageComponent::openImage() const
{
    if (!m_image && m_descriptor) {
        m_image = std::make_unique<Pixa::Image>(*m_descriptor, DMA::kTileDefault);
        if (hasValidReductionMethod())
            remapImage();
    }
    return m_image != nullptr;
}

// The image shows its samples through a BitRemapDm of the component's method; when the
// image refuses it, it stays as it was built.
void ImageComponent::remapImage() const
{
    Pixa::ImageRep* rep = m_image ? Pixa::Image::rep(*m_image) : nullptr;
    if (!rep)
        return;
    // An exception from the library ends here, so a refused remap fails neither openImage() nor
    // setReductionMethod().
    Pixa::catchPixa([&] { rep->setDataModel(BitRemapDm(rep->dataModel(), m_reductionMethod)); });
}

const Pixa::Image* ImageComponent::image() const
{
    openImage();
    return m_image.get();
}

// The component keeps ownership of the pointer. It dangles once m_image is replaced or dropped, as
// by uPop(), unload() or a new load().
bool ImageComponent::imageEdit(Pixa::Image*& out)
{
    openImage();
    out = m_image.get();
    return out != nullptr;
}

Pixa::Image* ImageComponent::imageCopy()
{
    if (!openImage())
        return nullptr;
    return new Pixa::Image(*m_image);
}

Pixa::FileSpecifier ImageComponent::fileName() const
{
    return m_descriptor ? m_file : emptyFile();
}

bool ImageComponent::name(Pixa::StringBuffer& out, int& index) const
{
    if (!m_descriptor)
        return false;
    out = m_name;
    index = m_nameIndex;
    return true;
}

bool ImageComponent::group(Pixa::StringBuffer& out, int& index) const
{
    if (!m_descriptor)
        return false;
    out = m_group;
    index = m_groupIndex;
    return true;
}

bool ImageComponent::hasValidReductionMethod() const
{
    // Bits used count a pixel's samples together: an RGB or palette image of 8-bit samples
    // already shows as it is, and remapped as one wide sample it would show nothing right.
    return m_attributes.bitsUsed() > 8 && m_attributes.sampleFormat() == 0 &&
           m_attributes.dataModelType() == DMA::kGeneric;
}

// Ignored when the layout has nothing to reduce, such as 8 bits used, or when the method is
// already set. If no image has been built yet, remapImage() does nothing and openImage() applies
// the stored method later.
void ImageComponent::setReductionMethod(BitReductionMethod method)
{
    if (!hasValidReductionMethod() || method == m_reductionMethod)
        return;
    m_reductionMethod = method;
    remapImage();
}

void ImageComponent::unload()
{
    m_image.reset();
    // Earlier images come back newest first until one is not usable; none is kept.
    Pixa::Image* entry = nullptr;
    while (m_undoStack && m_undoStack->pop(entry)) {
        // pop() handed over ownership, so the image is stored in m_image at once; each reset frees
        // the entry taken before it.
        m_image.reset(entry);
        const Pixa::ImageRep* rep = Pixa::Image::rep(*m_image);
        if (!rep || !rep->isValid())
            break;
    }
    m_image.reset();
}

// The image goes before the descriptor it was built from. File, names, size and attributes are not
// cleared, which is why fileName(), name() and group() test m_descriptor before they answer.
void ImageComponent::releaseDescriptor()
{
    unload();
    m_descriptor.reset();
    m_dataModelOverride.reset();
}

void ImageComponent::resolution(Pixa::Vector2d& out, Units& units) const
{
    out = m_resolution;
    units = m_units;
}

void ImageComponent::resolutionInMM(Pixa::Vector2d& out) const
{
    out = m_resolution;
    if (m_units != Pixa::FormatCodecCorrelation::kMillimeters) {
        out.x = convertValue(out.x, m_units, Pixa::FormatCodecCorrelation::kMillimeters);
        out.y = convertValue(out.y, m_units, Pixa::FormatCodecCorrelation::kMillimeters);
    }
}

double ImageComponent::convertValue(const double& value, Units from, Units to)
{
    return ImagingServices::convertValue(value, ImagingServices::pixaToDefUnits(from), ImagingServices::pixaToDefUnits(to));
}

bool ImageComponent::load(const Pixa::FileSpecifier& file)
{
    // Only an answer of 0 lets the load go on; -1 stands until the call has answered. This comes
    // before releaseDescriptor(), so a refused file leaves the component with what it had loaded.
    int answer = -1;
    if (Pixa::catchPixa([&] { answer = Pixa::FileReadDescriptor::isEncodedBy(file, nullptr); }) || answer != 0)
        return false;
    releaseDescriptor();
    Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
        m_descriptor = std::make_unique<Pixa::FileReadDescriptor>(file);
        // m_descriptor must be set before this point: the attributes are read from it, and
        // placeFrom() asks it for the oriented size.
        m_attributes.set(m_descriptor.get());
        m_size = m_descriptor->getOrientedSize();
        m_descriptor->getFileSpecifier(m_file);
        if (auto correlation = propertyOf<Pixa::FormatCodecCorrelation>(*m_descriptor,
                                                                        Pixa::FormatCodecPropertyInterface::kCorrelationId)) {
            placeFrom(*correlation);
        } else if (auto density = propertyOf<Pixa::FormatCodecDensity>(*m_descriptor,
                                                                       Pixa::FormatCodecPropertyInterface::kDensityId)) {
            int units = 0;
            double x = 0.0;
            double y = 0.0;
            density->getUnits(units);
            density->getValues(x, y);
            // A density counts pixels per unit while m_resolution holds units per pixel, hence the
            // inverse: 300 becomes 1/300. A zero density is skipped to avoid the division, and
            // that axis keeps the resolution it had.
            if (x != 0.0)
                m_resolution.x = 1.0 / x;
            if (y != 0.0)
                m_resolution.y = 1.0 / y;
            // Code 2 is taken as inches and any other code as centimetres. Only the resolution and
            // its unit change here, not m_location.
            m_units = units == 2 ? Pixa::FormatCodecCorrelation::kInches : Pixa::FormatCodecCorrelation::kCentimeters;
        }
    });
    if (failure) {
        // A file that cannot be read through leaves nothing behind.
        m_descriptor.reset();
        m_attributes = ImageDataAttributes();
        m_size = Pixa::Size();
        m_file = emptyFile();
        return false;
    }
    return true;
}

bool ImageComponent::load(const Pixa::FileReadDescriptor* descriptor, int frame)
{
    // Runs before the null test, so a null descriptor also empties the component.
    releaseDescriptor();
    if (!descriptor)
        return false;
    // The frame is selected on a private copy, which leaves the caller's descriptor on its own
    // frame. The copy becomes m_descriptor only once setFrame() has succeeded.
    auto copy = std::make_unique<Pixa::FileReadDescriptor>(*descriptor);
    // A frame that cannot be opened would leave the copy on another frame.
    if (!copy->setFrame(frame))
        return false;
    m_descriptor = std::move(copy);
    m_size = m_descriptor->getOrientedSize();
    m_attributes.set(m_descriptor.get());

    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties(m_descriptor->newPropertySetIterator());
    if (!properties)
        return true;
    int bandNames = 0;
    for (properties->start(); !properties->endOfList(); properties->step()) {
        Pixa::FormatCodecPropertyInterface* property = properties->current();
        if (!property)
            continue;
        switch (property->getId()) {
        case Pixa::FormatCodecPropertyInterface::kCorrelationId:
            if (auto* correlation = dynamic_cast<Pixa::FormatCodecCorrelation*>(property))
                placeFrom(*correlation);
            break;
        case Pixa::FormatCodecPropertyInterface::kMultispectralBandNameId:
            if (auto* band = dynamic_cast<Pixa::FormatCodecMultispectralBandName*>(property)) {
                // Later band names overwrite earlier ones while the index counts them from 0, so
                // after two of them the component holds the second name and file, with index 1.
                band->getBandName(m_name);
                band->getFile(m_file);
                m_nameIndex = bandNames++;
            }
            break;
        case Pixa::FormatCodecPropertyInterface::kMultispectralBucketId:
            if (auto* bucket = dynamic_cast<Pixa::FormatCodecMultispectralBucket*>(property)) {
                m_groupIndex = bucket->getBucketNumber();
                bucket->getBucketName(m_group);
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// Sets m_location in millimetres but keeps m_resolution in the file's own units, with m_units
// beside it; resolutionInMM() converts on request. Needs m_descriptor for the pixel size.
void ImageComponent::placeFrom(const Pixa::FormatCodecCorrelation& correlation)
{
    const Units mm = Pixa::FormatCodecCorrelation::kMillimeters;
    Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    correlation.getResolutionUnits(units);
    Pixa::Point3d origin{0, 0, 0};
    correlation.getInsertionPoint(origin);
    if (units != mm) {
        origin.x = convertValue(origin.x, units, mm);
        origin.y = convertValue(origin.y, units, mm);
        origin.z = convertValue(origin.z, units, mm);
    }
    m_location.origin = origin;
    Pixa::Vector2d resolution(1.0, 1.0);
    correlation.getResolution(resolution);
    m_resolution = resolution;

    const Pixa::Size size = m_descriptor->getOrientedSize();
    // The full extent is pixels times resolution: 200 pixels at 0.01 inch give 2 inches, or 50.8
    // mm after conversion, and a scale of 2 makes that 101.6 mm.
    Pixa::Vector2d u(size.width * resolution.x, 0.0);
    Pixa::Vector2d v(0.0, size.height * resolution.y);
    if (units != mm) {
        // One component per vector is enough because the other is still 0. After the rotation
        // below both could be non-zero, so the conversion has to come first.
        u.x = convertValue(u.x, units, mm);
        v.y = convertValue(v.y, units, mm);
    }
    Pixa::Vector2d scale(1.0, 1.0);
    correlation.getScale(scale);
    u *= scale.x;
    v *= scale.y;
    double rotation = 0.0;
    correlation.getRotation(rotation);
    u.rotate(rotation);
    v.rotate(rotation);
    m_location.u = u;
    m_location.v = v;
    m_units = units;
}

// Saves only an image that has been built; it does not build one. The stack is created on the
// first push, which fixes its capacity at the current m_undoStackElements.
void ImageComponent::uPush()
{
    if (!m_image)
        return;
    if (!m_undoStack)
        m_undoStack = std::make_unique<ImageStack>(m_undoStackElements);
    m_undoStack->push(m_image.get());
}

bool ImageComponent::uPop()
{
    if (!m_undoStack || m_undoStack->count() == 0)
        return false;
    Pixa::Image* entry = nullptr;
    if (!m_undoStack->pop(entry))
        return false;
    // The current image is given up before the entry is checked, so on a false result from the
    // line below the unusable entry has already replaced it. The earlier false returns leave
    // m_image alone.
    m_image.reset(entry);
    const Pixa::ImageRep* rep = Pixa::Image::rep(*m_image);
    return rep && rep->isValid();
}

// Deletes the stack itself, not just its entries, so the next uPush() creates one with the latest
// element count.
void ImageComponent::uPurge()
{
    m_undoStack.reset();
}

void ImageComponent::setUndoStackElements(int elements)
{
    if (!m_undoStack)
        m_undoStackElements = elements;
}
