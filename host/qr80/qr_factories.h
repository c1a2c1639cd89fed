#pragma once
// The engine's factories: resampling, colour adjustment, look-up tables, error diffusion,
// palettes and their generation, polygon clips and the chunk encoder.
//
// A filter factory owns its input from the moment it answers a filter. When it answers
// null (a bad argument, an invalid input, no memory, an injected failure) nothing is
// taken: the input is still the caller's, who may go on with it. Factories never answer
// an invalid filter, unless a test injects one (hooks.h).
#include <cstdint>
#include <memory>

#include "host/qr80/qr80.h"

// Resamples the image into rows of the size. The transform carries source pixel
// coordinates to output pixel coordinates (pixel centres at whole numbers, see qr80.h);
// each output pixel takes the source at the transform's inverse of its centre. Quality 1
// takes the nearest pixel, 3 interpolates between the four nearest (bilinear; colours
// weighted by their alpha, edge pixels repeated outwards). Output pixels whose centre
// falls outside the source (-0.5 to width - 0.5, likewise down) take the fill pixel (as a
// source pixel would be carried, for kind 1). A 1-bit source gives 1-bit rows at
// quality 1 and 8-bit gray rows at quality 3 (ink 0, paper 255, edges between); an
// indexed source keeps its indices (nearest) at either quality. Null for a null image,
// a transform that is singular or not affine, a size below 1 pixel or a quality other
// than 1 or 3.
QR80_API Qrf* newQrfAnyAffine(const QrImg& image, const Qr2DTransform& transform, const QrSize& size,
                              std::int32_t quality, const QrPixel& fill);
// The rectangle of a source of the size that newQrfAnyAffine reads for an output of the
// size through the transform: the pixels under the output pixels' centres and those they
// blend with. False (nothing set) when no output pixel's centre falls on the source, or the
// transform is refused as newQrfAnyAffine refuses it.
QR80_API bool qrResampledRegion(const Qr2DTransform& transform, const QrSize& size, const QrSize& source,
                                QrSize& regionSize, QrOffset& regionOffset);
// newQrfAnyAffine over a source of sourceSize of which the image holds the part from
// offset on (at least the region qrResampledRegion gives): the same rows, reading no pixel
// outside the part. A request that covers a little of a large source so makes only the
// part's rows of a source that is worked before it is resampled. Null also for a part that
// does not lie inside the source.
QR80_API Qrf* newQrfAnyAffineOf(const QrImg& part, const QrOffset& offset, const QrSize& sourceSize,
                                const Qr2DTransform& transform, const QrSize& size, std::int32_t quality,
                                const QrPixel& fill);

// Brightness, contrast and fade of displayed pixels, each 0 to 100 (neutral 50, 50, 0),
// made into tone tables: a tone table T from brightness and contrast, blended by fade
// percent towards the fade colour, per channel for colours and by 0.299 R + 0.587 G +
// 0.114 B for gray levels.
class QR80_API QrColorAdjustTable {
public:
    static constexpr double neutralBrightness = 50;
    static constexpr double neutralContrast = 50;
    static constexpr double neutralFade = 0;

    double brightness() const { return brightness_; }
    double contrast() const { return contrast_; }
    double fade() const { return fade_; }
    const CsRgb8& fadeColour() const { return fadeColour_; }
    // The tone of a level before fade.
    std::uint8_t tone(std::uint8_t level) const { return tone_[level]; }
    // Level of channel 0 red, 1 green or 2 blue after tone and fade.
    std::uint8_t channel(int channel, std::uint8_t level) const { return channels_[channel][level]; }
    // A gray level after tone and fade.
    std::uint8_t gray(std::uint8_t level) const { return gray_[level]; }
    // A palette entry after tone and fade: faded entries keep their alpha, others become
    // opaque.
    CsRgb8 entry(const CsRgb8& colour) const;

private:
    friend QrColorAdjustTable* newQrColorAdjustTable(double, double, double, const CsRgb8&);
    QrColorAdjustTable() = default;
    double brightness_ = neutralBrightness, contrast_ = neutralContrast, fade_ = neutralFade;
    CsRgb8 fadeColour_;
    std::uint8_t tone_[256] = {};
    std::uint8_t channels_[3][256] = {};
    std::uint8_t gray_[256] = {};
};
// Null for a value that is not a number, or a fade outside 0-100.
QR80_API QrColorAdjustTable* newQrColorAdjustTable(double brightness, double contrast, double fade,
                                                   const CsRgb8& fadeColour);
// Adjusts the input by the table (which it copies): plain gray levels through the gray
// table, 32-bit colours channel by channel (alpha kept), and the entries of any other
// 8-bit space (indices kept); 1-bit rows pass unchanged. Null for a null table.
QR80_API Qrf* newQrfColorAdjust(Qrf* filter, const QrColorAdjustTable* table);

// Look-up tables of count entries (1-256); a value past the table keeps its own value.
// newQrfLut8: bits become 8-bit levels table[bit] (space csGray); 8-bit values table[v]
// (the input's space); 32-bit colours have red, green and blue looked up (alpha kept).
QR80_API Qrf* newQrfLut8(Qrf* filter, const std::uint8_t* table, std::int32_t count);
// newQrfLut32: bits and 8-bit values become the 32-bit entry table[v] (a value past the
// table its colour in the input's space); 32-bit colours look each channel up in that
// channel of the entries: red in red, ..., alpha in alpha. RGBA rows in csRgb.
QR80_API Qrf* newQrfLut32(Qrf* filter, const CsRgb8* table, std::int32_t count);

// Error diffusion (Floyd-Steinberg, left to right) of the input's colours to the space:
// a bitonal space (or one of two entries) gives 1-bit rows (gray levels below 128 after
// the carried error become the darker entry, ink), an indexed or gray space 8-bit
// indices of its nearest entries. Null for a space of no entries.
QR80_API Qrf* newQrfDiffuse(Qrf* filter, const CsSpace& space);

// Nearest entries of a palette: smallest squared distance in red, green and blue, the
// lower index on ties, never the transparent index (-1 or an index outside the palette:
// none is skipped).
class QrPaletteMapTable {
public:
    virtual ~QrPaletteMapTable() = default;
    virtual const CsSpace& colorSpace() const = 0;
    virtual std::int32_t transparentIndex() const = 0;
    virtual std::uint8_t indexOf(const CsRgb8& colour) const = 0;
};
// Null for a space that is not indexed (nor gray), or one whose only entry is the
// transparent one.
QR80_API QrPaletteMapTable* newQrPaletteMapTable(const CsSpace& space, std::int32_t transparentIndex);
// Indices of the table's palette for the input's colours (8-bit rows in the table's
// space): quality 1 the nearest entries, 3 diffused (Floyd-Steinberg). With transparent
// set and a table that has a transparent index, pixels of alpha below 128 take it (and
// carry no error). The filter keeps what it needs of the table.
QR80_API Qrf* newQrfColorToAnyPaletteConvert(Qrf* filter, std::int32_t quality, const QrPaletteMapTable* table,
                                            std::int32_t transparent, std::int32_t reserved);

// What a palette generation is asked for, and afterwards what it made.
class QrPalGenInfo {
public:
    virtual ~QrPalGenInfo() = default;
    virtual std::int32_t colours() const = 0;
    // The colours made by the last generation (csNone before one).
    virtual const CsSpace& colorSpace() const = 0;
};
// An octree generation (type 2, colours of red, green and blue) of at most colours
// entries (1-256). Null for another type or count.
QR80_API QrPalGenInfo* newQrPalGenInfoOctree(std::int32_t type, std::int32_t colours);
// Generates the palette of every opaque pixel (alpha not 0) the rows give, read to the
// end (the rows stay the caller's): an image of no more colours than asked gets exactly
// its colours, another exactly the number asked, each the mean of the pixels it stands
// for. Answers the number of colours, 0 on failure (rows that fail, none opaque).
QR80_API std::int32_t qrGeneratePalette(QrPalGenInfo* info, Qrf* rows);

// Pixels whose centres lie outside the polygon (points x, y pairs of doubles, even-odd
// rule, centres at whole numbers) become the fill pixel; the others pass. Null for fewer
// than 3 points, a coordinate that is not a finite number, or a fill pixel of no kind.
QR80_API Qrf* newQrfClipToPolygon(Qrf* filter, const double* points, std::int32_t count, const QrPixel& fill);

// Encodes the rows of a filter (taken, also when the encoder is invalid) in the first
// encoding of names (null-terminated) the engine knows:
// "RAW": the rows' bytes, top row first, row after row.
// "RLE8": the rows' bytes run-length coded as bitmap RLE8 does: pairs of a count
// (1-255) and a byte repeated that often; 0 then n (3-255) and n literal bytes padded to
// an even length; 0, 0 at the end of each row; 0, 1 at the end.
// With none known the encoder is invalid. Null for a null or invalid filter or a size
// larger than the filter's (qrSizeAny: the filter's); the filter then stays the caller's.
class QrChunkEncoder {
public:
    virtual ~QrChunkEncoder() = default;
    virtual bool isValid() const = 0;
    // The size of what is encoded: the rows' top-left part of that size.
    virtual QrSize size() const = 0;
    // Runs the rows through the encoding (once), reporting progress as a paste does, and
    // answers the encoded bytes with the index in names of the encoding used and their
    // count. Null (both values 0) for an invalid encoder, rows that fail, an encoding that
    // would pass 2 GB, or a stop through progress (interrupted() then true).
    virtual const std::uint8_t* data(std::int32_t& encoding, std::int32_t& bytes) = 0;
    virtual bool interrupted() const = 0;
};
QR80_API QrChunkEncoder* newQrChunkEncoder(Qrf* filter, const QrSize& size, const char* const* names);
