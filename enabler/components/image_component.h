#pragma once
// One band or file of a multi-file, multi-band image definition: where its pixels come
// from (an open read descriptor and its file), their layout, size, resolution and
// placement in millimetres, the band's name and group, the image built from the
// descriptor on first use, how samples of more than 8 bits are shown, and a bounded undo
// stack of earlier images. The array of a definition's components (and the custom
// definition implementation) load, copy and undo it; everyone may read it.

#include "enabler/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/region.h"
#include "imaging/core/values/string_buffer.h"

#include <cstdint>
#include <memory>

namespace Pixa {
class FileReadDescriptor;
class Image;
}  // namespace Pixa

// The pixel layout of a descriptor's frame, kept after the descriptor has gone.
class VEXI_ENABLER_API ImageDataAttributes : public Pixa::DataModelAttributes {
public:
    ImageDataAttributes();
    ImageDataAttributes(const ImageDataAttributes& other);
    ImageDataAttributes& operator=(const ImageDataAttributes& other);
    ~ImageDataAttributes() override;

    PixelType basicPixelType() const override;
    int bitsUsed() const override;
    DataModelType dataModelType() const override;
    PixelType pixelType() const override;

    // 1 when the frame declares sample format 1 (its samples are not plain unsigned
    // integers).
    int sampleFormat() const { return m_sampleFormat; }

    // The attributes of the descriptor's selected frame; all zero without a frame.
    void set(const Pixa::FileReadDescriptor* descriptor);

private:
    int32_t m_basicPixelType = 0;
    int32_t m_bitsUsed = 0;
    int32_t m_dataModelType = 0;
    int32_t m_pixelType = 0;
    int32_t m_sampleFormat = 0;
};

// Where an image lies, in millimetres: its origin, and its full width and height as
// vectors.
struct ImageLocation {
    Pixa::Point3d origin{0, 0, 0};
    Pixa::Vector2d u{0, 0};
    Pixa::Vector2d v{0, 0};
};

// A bounded stack of owned image copies; slot 0 holds the oldest.
class VEXI_ENABLER_API ImageStack {
public:
    // A capacity below 1 stores nothing.
    explicit ImageStack(int capacity);
    ImageStack(const ImageStack& other);
    ImageStack& operator=(const ImageStack&) = delete;
    ~ImageStack();

    // Stores a copy of image (the caller keeps its own); a full stack drops its oldest.
    void push(const Pixa::Image* image);
    // Hands the newest entry to the caller, who owns it; false (out null) when empty.
    bool pop(Pixa::Image*& out);
    int count() const { return m_count; }
    int capacity() const { return m_capacity; }

private:
    std::unique_ptr<std::unique_ptr<Pixa::Image>[]> m_slots;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

class VEXI_ENABLER_API ImageComponent {
public:
    // How samples of more than 8 bits are shown: their low byte, or the top 8 of the
    // bits they use.
    enum BitReductionMethod : int32_t { kLowByte = 0, kHighBits = 1 };

    // The image, built from the descriptor when first asked for. The imaging library's
    // exceptions from building it reach the caller.
    const Pixa::Image* image() const;
    // The component's own image; false when there is none.
    bool imageEdit(Pixa::Image*& out);
    // A new copy the caller owns; null when no image can be built.
    Pixa::Image* imageCopy();

    const Pixa::FileReadDescriptor* readDescriptor() const { return m_descriptor.get(); }
    ImageDataAttributes dataAttributes() const { return m_attributes; }
    // The file when loaded; else an empty path.
    Pixa::FileSpecifier fileName() const;
    // The band name (group) and its index, only while loaded.
    bool name(Pixa::StringBuffer& out, int& index) const;
    bool group(Pixa::StringBuffer& out, int& index) const;
    Pixa::Size size() const { return m_size; }

    // True for samples of more than 8 used bits that are plain unsigned integers and that no
    // colour model describes (RGB pixels use 24 or 32 bits of 8-bit samples).
    bool hasValidReductionMethod() const;
    BitReductionMethod reductionMethod() const { return m_reductionMethod; }
    void setReductionMethod(BitReductionMethod method);

    // Drops the image and the undo entries; the descriptor and the undo stack stay.
    void unload();

    ImageLocation locationInMM() const { return m_location; }
    void resolution(Pixa::Vector2d& out, Pixa::FormatCodecCorrelation::Units& units) const;
    void resolutionInMM(Pixa::Vector2d& out) const;
    static double convertValue(const double& value, Pixa::FormatCodecCorrelation::Units from,
                               Pixa::FormatCodecCorrelation::Units to);

private:
    friend class ImageComponentArray;
    friend class VexiCustomRasterImageDefImp;

    ImageComponent();
    ~ImageComponent();
    ImageComponent(const ImageComponent&) = delete;
    // Takes the other's image, undo stack, reduction method, descriptor, data model
    // override, band name and group and attributes; the file, size, placement and the
    // rest stay this component's.
    ImageComponent& operator=(const ImageComponent& other);

    // A single file through the codec that reads it; false, with nothing kept when the
    // file could be opened at first, for a file no codec reads or that fails to open.
    bool load(const Pixa::FileSpecifier& file);
    // One frame of a band set; the imaging library's exceptions reach the caller.
    bool load(const Pixa::FileReadDescriptor* descriptor, int frame);
    void uPush();
    bool uPop();
    void uPurge();
    // Takes effect for the next undo stack; an existing one keeps its capacity.
    void setUndoStackElements(int elements);
    int undoStackElements() const { return m_undoStackElements; }

    bool openImage() const;
    void releaseDescriptor();
    void placeFrom(const Pixa::FormatCodecCorrelation& correlation);
    void remapImage() const;

    std::unique_ptr<Pixa::DataModel> m_dataModelOverride;
    std::unique_ptr<Pixa::FileReadDescriptor> m_descriptor;
    ImageDataAttributes m_attributes;
    Pixa::FileSpecifier m_file;
    Pixa::StringBuffer m_name;
    int32_t m_nameIndex = 0;
    Pixa::StringBuffer m_group;
    int32_t m_groupIndex = -1;
    Pixa::Size m_size;
    std::unique_ptr<ImageStack> m_undoStack;
    int32_t m_undoStackElements = 10;
    ImageLocation m_location;
    Pixa::Vector2d m_resolution{1.0, 1.0};
    mutable std::unique_ptr<Pixa::Image> m_image;
    Pixa::FormatCodecCorrelation::Units m_units = Pixa::FormatCodecCorrelation::kMillimeters;
    BitReductionMethod m_reductionMethod = kHighBits;
};
