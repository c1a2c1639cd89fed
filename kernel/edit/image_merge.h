#pragma once
// Lays source images into a destination: each source placed through an affine transform,
// optionally clipped by a polygon or a disc, converted to the destination's pixel kind
// and optionally keyed, then all of them merged over the destination into one row
// provider. Also the rotation of a whole image into its bounding box.

#include "host/base/dr_array.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"
#include "imaging/core/image/image.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/error_code.h"
#include "kernel/export.h"

#include <cstdint>
#include <memory>

namespace PixaFilters {
class SpanProviderInterface;
}

class VEXI_KERNEL_API VexiImageMerge {
public:
    struct ListNode {
        Pixa::RowProviderInterface* provider = nullptr;  // owned until the merged provider takes it
        Pixa::Offset offset;
        Pixa::ImagePixel key;
        bool transparent = false;
        ListNode* next = nullptr;
    };

    // For colour work: background shows where no source and no destination pixel lands;
    // the references are subtracted from each colour source's brightness and contrast.
    VexiImageMerge(Pixa::Image* destination, Pixa::ImagePixel background, double brightnessReference,
                   double contrastReference);
    // For bitonal work; the colours are not used.
    VexiImageMerge(Pixa::Image* destination, Pixa::RgbColor, Pixa::RgbColor);
    ~VexiImageMerge();
    VexiImageMerge(const VexiImageMerge&) = delete;
    VexiImageMerge& operator=(const VexiImageMerge&) = delete;

    // The source turned by angle (radians, x towards y) into its bounding box, uncovered
    // pixels fill, in the source's pixel kind; null on failure. The provider reads the
    // source as it goes: keep the source alive and unchanged until it is read or deleted.
    static Pixa::RowProviderInterface* rotate(Pixa::Image* source, const double& angle, Pixa::ImagePixel fill);
    // The same built into a new image, owned by the caller; null result on failure. Always 0.
    static VexErrorCode rotate(Pixa::Image* source, const double& angle, Pixa::ImagePixel fill, Pixa::Image*& result);

    // A colour source; clip in source pixels (empty for none).
    VexErrorCode add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::ImagePixel key, bool transparent,
                     const DrArray<DrGePoint2d>& clip, double brightness, double contrast);
    // A colour source clipped by the disc of the arc's circle.
    VexErrorCode add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::ImagePixel key, bool transparent,
                     const DrGeCircArc2d& clip, double brightness, double contrast);
    // A bitonal source: set bits in foreground, clear bits in background (transparent with
    // the flag).
    VexErrorCode add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::RgbColor foreground,
                     Pixa::RgbColor background, bool transparent, const DrArray<DrGePoint2d>& clip);
    VexErrorCode add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::RgbColor foreground,
                     Pixa::RgbColor background, bool transparent, const DrGeCircArc2d& clip);

    // The merged region (owned by the caller), whether it outgrew the destination, and its
    // place in destination pixels. Call once, after the last add; always 0.
    VexErrorCode result(Pixa::RowProviderInterface*& merged, bool& grown, Pixa::Offset& offset);

private:
    // Placement: out size and offset of the source's tile in destination pixels; the
    // transform is moved so that it maps the source into that tile.
    void calculateOutput(const DrArray<DrGePoint2d>& points, DrGeMatrix2d& transform, Pixa::Size& size,
                         Pixa::Offset& offset);
    void calculateOutput(const Pixa::Size& sourceSize, DrGeMatrix2d& transform, Pixa::Size& size,
                         Pixa::Offset& offset);
    void calculateOutput(const DrGeCircArc2d& circle, const Pixa::Size& sourceSize, DrGeMatrix2d& transform,
                         Pixa::Size& size, Pixa::Offset& offset);
    // Whether the polygon is the source's own rectangle under an axis-parallel transform,
    // so that no clip is needed.
    bool boundaryAtExtents(const DrArray<DrGePoint2d>& polygon, const Pixa::Size& sourceSize,
                           const DrGeMatrix2d& transform);
    PixaFilters::SpanProviderInterface* getClipBoundary(const Pixa::Size& size, const DrArray<DrGePoint2d>& polygon,
                                                        const DrGeMatrix2d& transform);
    PixaFilters::SpanProviderInterface* getClipBoundary(const Pixa::Size& size, const DrGeCircArc2d& circle,
                                                        const DrGeMatrix2d& transform);

    VexErrorCode addColor(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::ImagePixel key, bool transparent,
                          double brightness, double contrast, const Pixa::Size& size, const Pixa::Offset& offset,
                          ListNode*& node);
    VexErrorCode addBitonal(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::RgbColor foreground,
                            Pixa::RgbColor background, bool transparent, const Pixa::Size& size,
                            const Pixa::Offset& offset, ListNode*& node);
    Pixa::RowProviderInterface* processGray(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key, bool transparent);
    Pixa::RowProviderInterface* processRgb(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key, bool transparent,
                                           Pixa::Image* source);
    Pixa::RowProviderInterface* processPalette(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                               bool transparent);
    static bool palettesMatch(const Pixa::DataModel& destination, const Pixa::DataModel& source);
    // The number of colours that found no place in the destination's palette.
    int addColorsToDestination(Pixa::RgbColor* colours, int count, int, bool);

    // Shared by the four adds: placement, the per-kind build and the clip.
    template <class Clip, class Build>
    VexErrorCode place(Pixa::Image* source, const DrGeMatrix2d& transform, const Clip& clip, Build build);
    Pixa::RowProviderInterface* diffuseToDestination(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                                     bool transparent);
    Pixa::RowProviderInterface* toDestinationPalette(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                                     bool transparent);
    Pixa::RowProviderInterface* paletteToGray(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                              bool transparent);
    Pixa::RowProviderInterface* paletteToRgb(Pixa::RowProviderInterface* rows);
    void append(ListNode* node, const Pixa::Size& size);

    int32_t mCount = 0;
    ListNode* mFirst = nullptr;
    ListNode** mNextLink = &mFirst;
    Pixa::Image* mDestination;
    Pixa::ImagePixel mBackground;
    uint8_t mKeyIndex = 0;
    int32_t mDestinationType;
    double mBrightnessReference;
    double mContrastReference;
    std::unique_ptr<uint32_t[]> mUsage;
    Pixa::Offset mMinimum;
    Pixa::Size mSize;
};
