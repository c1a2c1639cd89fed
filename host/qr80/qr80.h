#pragma once
// The outside raster engine: reference-counted images and colour spaces, row filters that
// pull their inputs one row at a time, file descriptors read through reader plug-ins (the
// TIFF and PNG readers are built in), and the engine's process-wide objects. The filter
// factories are in qr_factories.h.
//
// Pixel coordinates: rows run downwards, and pixel (x, y) has its centre at (x, y) and
// covers x - 0.5 to x + 0.5 and y - 0.5 to y + 0.5, as in the host's raster entities.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/base/export.h"

struct QrSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const QrSize&, const QrSize&) = default;
};

struct QrOffset {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Pixel types: 1 one bit (a set bit is ink), 2 eight-bit gray level or palette index,
// 3 RGB in 32-bit pixels (alpha 255), 4 RGBA. 0 means "any" where a type is asked for.
enum QrPixTyp : std::int32_t { qrPixTypAny = 0, qrPixTyp1 = 1, qrPixTyp8 = 2, qrPixTypRgb = 3, qrPixTypRgba = 4 };

// A pixel of any type: the kind and four components; only the low 8 bits of each count.
// Kind 1 is a value as the pixel type at hand stores it: component 0 the bit, level or
// index of a 1- or 8-bit pixel, components 0-3 the four bytes of a 32-bit one. Kind 2 is
// a gray level (component 0), kind 3 a colour (red, green, blue; opaque) and kind 4 a
// colour with its alpha; these are converted to the pixel type and colour space at hand
// as rows are (the nearest entry of a palette, ink below gray 128). Kind 0 is no pixel.
struct QrPixel {
    std::int32_t kind = 0;
    std::int32_t c[4] = {0, 0, 0, 0};
};

// 32-bit pixels are these bytes in this order.
struct CsRgb8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const CsRgb8&, const CsRgb8&) = default;
};

// 3 x 3 doubles by rows.
struct Qr2DTransform {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// Kinds of colour space.
enum CsType : std::int32_t { csTypeNone = 0, csTypeBitonal = 1, csTypeGray = 2, csTypeIndexed = 3, csTypeRgb = 4 };

struct CsSpaceRep;

// A colour space: no space, bitonal (two entries), gray (levels), indexed (a palette) or
// RGB. Copies share one representation; a change first makes it this handle's own.
class QR80_API CsSpace {
public:
    CsSpace();
    explicit CsSpace(CsType type);
    CsSpace(const CsSpace& other);
    CsSpace& operator=(const CsSpace& other);
    ~CsSpace();

    CsType type() const;
    bool isIndexed() const;
    bool isBitonal() const;
    // Entries of an indexed, bitonal or gray space; 0 for RGB and none.
    std::int32_t count() const;
    std::int32_t firstIndex() const;
    // Copies up to count entries from index first into dest; answers the number copied.
    std::int32_t entries(std::int32_t count, std::int32_t first, CsRgb8* dest) const;
    CsRgb8 entry(std::int32_t index) const;
    // 0 when set; 3 for an index outside the space.
    int setEntry(std::int32_t index, const CsRgb8& colour);
    // Same kind and the same entries.
    bool sameAs(const CsSpace& other) const;
    // The colour of a pixel value of this space (a level, index or bit).
    CsRgb8 colourOf(std::int32_t value) const;

private:
    friend struct CsSpaceAccess;
    explicit CsSpace(CsSpaceRep* rep);
    CsSpaceRep* rep_;
    void makeUnique();
};

// A new indexed (or bitonal, gray) space of count entries, set from entries when given
// (else opaque black), over the kind of base: csBitonal gives a bitonal space, csGray a
// gray one, anything else an indexed one. Null for a count outside 1-256.
QR80_API CsSpace* csSpaceRepConstructor1(const CsSpace& base, std::int32_t count, std::int32_t reserved,
                                         const CsRgb8* entries, std::int32_t reserved2);
// Over csRgb: an indexed colour cube of levels[0] x levels[1] x levels[2] opaque colours
// running from colours[0] to colours[1] in red, green and blue (red changing slowest;
// 6, 7, 6 from black to white gives the 252-colour cube). Over any other space: a gray
// (indexed over an indexed space) space of levels[0] levels running from colours[0] to
// colours[1], alpha included (256 levels black to white are the plain gray levels). No
// colours: black to white. Null for a level count outside 2-256, or a cube of more than
// 256 colours.
QR80_API CsSpace* csSpaceRepConstructor2(const CsSpace& base, const std::int32_t* levels, std::int32_t reserved,
                                         const CsRgb8* colours, std::int32_t reserved2);

QR80_API extern const CsSpace csRgb;
QR80_API extern const CsSpace csGray;     // 256 levels
QR80_API extern const CsSpace csBitonal;  // 0 white paper, 1 black ink
QR80_API extern const CsSpace csNone;
QR80_API extern const CsRgb8 csWhite;
QR80_API extern const CsRgb8 csBlack;
QR80_API extern const QrPixel qrPixelNull;
QR80_API extern const QrPixel qrPixelZero;
QR80_API extern const QrOffset qrOffsetOrigin;
QR80_API extern const QrSize qrSizeFull;  // the whole image (a reader from the offset on)
QR80_API extern const QrSize qrSizeAny;   // whatever size the source has

// Bytes of one row of a pixel type: (w + 7) / 8, w, or 4w; 0 for no type or a width that
// does not fit.
QR80_API std::int32_t qrBytesPerRow(QrPixTyp type, std::int32_t width);

// A row of bytes; over the caller's memory, or its own when given none.
class QR80_API QrBuffer {
public:
    QrBuffer(std::int32_t bytes, void* memory);
    ~QrBuffer();
    QrBuffer(const QrBuffer&) = delete;
    QrBuffer& operator=(const QrBuffer&) = delete;
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::int32_t bytes() const { return bytes_; }

private:
    std::int32_t bytes_;
    std::unique_ptr<std::uint8_t[]> own_;
    std::uint8_t* data_;
};
// Null when the memory cannot be had.
QR80_API QrBuffer* newQrBuffer(std::int32_t bytes, void* memory);

// A filter that can start its rows at any row, as a reader of an image's pixels can: the
// rows it passes over cost nothing. A filter's castToReadContext answers it, null for one
// that makes its rows in order only (from the rows before, or from what it read of them);
// an image over such a filter reads the band of rows it needs without those above it.
class QR80_API QrReadContext {
public:
    // Makes row (0 to the filter's height - 1) the next row the filter gives; false when
    // it cannot, the filter as it was.
    virtual bool startAtRow(std::int32_t row) = 0;

protected:
    ~QrReadContext() = default;
};

// A row filter. It owns its inputs. Rows come top first; getNextRow answers null once no
// row remains, and restore starts again from the first row. An inactive filter hands on
// the rows of its input 0 unchanged.
class QR80_API QrFilter {
public:
    virtual ~QrFilter();
    virtual QrSize size() const;
    virtual QrPixTyp pixTyp() const;
    virtual const CsSpace& colorSpace() const;
    virtual void setColorSpace(const CsSpace& space);
    virtual std::int32_t bytesPerRow() const;
    virtual const std::uint8_t* getNextRow();
    virtual int restore();
    virtual std::int32_t rowsRemaining() const;
    virtual bool isValid() const;
    virtual QrReadContext* castToReadContext();
    // Makes the next row; null when it cannot.
    virtual QrBuffer* produceRow() = 0;
    // Called by restore after the inputs are restored; non-zero fails the restore.
    virtual int processRestore();
    virtual int isActive() const;

    QrFilter(const QrFilter&) = delete;
    QrFilter& operator=(const QrFilter&) = delete;

protected:
    explicit QrFilter(int inputCount);
    void init(const QrSize& size, QrPixTyp type, const CsSpace& space);
    // Takes the input into the slot. When a pixel type (not 0) or a space is asked for and
    // the input's differ, a conversion filter is put between. False (the input deleted)
    // for a slot out of range, a null input or a conversion that cannot be made.
    bool connectInput(int index, QrFilter* input, QrPixTyp type = qrPixTypAny, const CsSpace* space = nullptr);
    const std::uint8_t* getNextInputRow(int index);
    QrFilter* input(int index) const;
    int inputCount() const { return int(inputs_.size()); }
    void markFailed() { failed_ = true; }
    // For a read context: row is the next row getNextRow gives; false for a row outside the
    // filter.
    bool setNextRow(std::int32_t row);

private:
    std::vector<QrFilter*> inputs_;  // owned
    QrSize size_;
    QrPixTyp type_ = qrPixTypAny;
    CsSpace space_;
    std::int32_t bytesPerRow_ = 0;
    std::int32_t remaining_ = 0;
    bool initialised_ = false;
    bool failed_ = false;
};
using Qrf = QrFilter;

// Converts rows of any type and space to the type and space asked for: colours through the
// source space, gray by 0.299 R + 0.587 G + 0.114 B + 0.5, indices by the nearest entry,
// bits set where the gray level is below 128. pixel is what stands for no colour (unused
// by the plain conversion). Null for a null filter or a type outside 1-4.
QR80_API Qrf* newQrfConvert(Qrf* filter, const CsSpace& space, QrPixTyp type, const QrPixel& pixel);

struct QrImgRep;

// An image: pixels of one type in one colour space. Copies share one representation; a
// change first makes it this handle's own, so a copy never sees a later change.
class QR80_API QrImg {
public:
    QrImg();
    QrImg(const QrImg& other);
    QrImg& operator=(const QrImg& other);
    ~QrImg();

    bool isNull() const;
    QrSize size() const;
    QrPixTyp pixTyp() const;
    CsSpace colorSpace() const;
    std::int32_t bytesPerRow() const;
    // A row of the pixels; null outside the image or when the source failed. An image
    // over a filter reads its rows by bands, in order, and keeps the band at hand: its row
    // is good until the next row of another band is asked of the image (through any of
    // its handles). A row above the band reads the filter again from its top.
    const std::uint8_t* row(std::int32_t y) const;
    // A filter over a rectangle of the image (qrSizeFull: to its right and bottom edges);
    // it keeps the pixels as they are now. Null outside the image.
    Qrf* reader(const QrSize& size = qrSizeFull, const QrOffset& offset = qrOffsetOrigin) const;
    // Writes the filter's rows at the offset (taking the filter), converted to the image's
    // type and space; with a polygon (x, y pairs of doubles in image pixels, centres at
    // whole numbers) only the pixels whose centres lie inside it by the even-odd rule.
    // The work remaining is reported to the progress callback of qrRep as it goes, 100
    // down to 0; a non-zero answer stops the paste, leaving the rows written so far.
    // 0 on success, 3 for bad input or a source that failed, 6 when the pixels cannot be
    // had, 180 when stopped.
    int paste(Qrf* filter, const QrOffset& offset, const double* polygon = nullptr, std::int32_t points = 0);
    // Every pixel becomes the pixel (converted as QrPixel says); 0, or 3 for a null image
    // or no pixel.
    int fill(const QrPixel& pixel);

private:
    friend struct QrImgAccess;
    QrImgRep* rep_ = nullptr;
    bool makeUnique();
};

// An image over a filter (taken): its rows are read from it on first use. size qrSizeAny
// takes the filter's. Null for a null or invalid filter.
QR80_API QrImg* qrImgRepConstructor3(Qrf* filter, const QrSize& size, std::int32_t reserved);
// An image over the caller's pixels, rows of qrBytesPerRow bytes, not copied: the caller
// keeps them alive as long as the image reads them. A change through the image's only
// handle writes the caller's pixels; a change through one of several handles (a copy, a
// reader) copies them first, so that the others keep what they saw.
QR80_API QrImg* qrImgRepConstructor6(void* pixels, const QrSize& size, QrPixTyp type, const CsSpace& space);

// A display running, from its first request to its last: an image kept for it serves
// every request of the display, so that the rows it read once serve them all, and goes
// when the last display running ends (displays may run one within another). Whoever draws
// many requests (the host's display) holds one while it draws; between displays an image's
// pixels or file may change, and nothing kept for an earlier one is used.
class QR80_API QrDisplayRun {
public:
    QrDisplayRun();
    ~QrDisplayRun();
    QrDisplayRun(const QrDisplayRun&) = delete;
    QrDisplayRun& operator=(const QrDisplayRun&) = delete;
};
// Whether a display runs.
QR80_API bool qrDisplayRunning();
// A new handle of the image kept under the key for the displays running; null when none
// is kept there, or no display runs.
QR80_API QrImg* qrKeptImage(const void* key);
// Keeps a handle of the image under the key until the last display running ends (in place
// of one kept there before); nothing when no display runs. The image must not read what
// may go before that (a copy of its source serves).
QR80_API void qrKeepImage(const void* key, const QrImg& image);
// Forgets the image kept under the key: what the key names was made anew.
QR80_API void qrForgetImage(const void* key);
// The image's pixels through the 32-bit table (newQrfLut32 of its rows), an image of its
// own. While displays run it is kept with the image for them, under the table's entries:
// every request of a display reads pixels tabled once, however many requests read them.
// Null when the engine cannot make it.
QR80_API QrImg* qrTabledImage(const QrImg& image, const CsRgb8* table, std::int32_t count);

struct QrAnalyzerSlot;

// An image file as a reader plug-in sees it: the analyzer that identified it, its first
// image's size, type, space, resolution and file-type name.
class QR80_API QrFileDesc {
public:
    ~QrFileDesc();
    QrFileDesc(const QrFileDesc&) = delete;
    QrFileDesc& operator=(const QrFileDesc&) = delete;

    const char* path() const { return path_.c_str(); }
    // 0 when a reader took the file; 22 when none knows it, 3 when it is damaged.
    int status() const { return status_; }
    bool isValid() const { return status_ == 0; }
    const char* typeName() const { return typeName_.c_str(); }
    // The size of the image at full resolution.
    QrSize size() const { return size_; }
    QrPixTyp pixTyp() const { return type_; }
    const CsSpace& colorSpace() const { return space_; }
    // Bits per sample and samples per pixel of the file itself, before the reader made 1-,
    // 8- or 32-bit pixels of them.
    std::int32_t bitsPerSample() const { return bitsPerSample_; }
    std::int32_t samplesPerPixel() const { return samplesPerPixel_; }
    // The file's photometric kind as TIFF numbers it (0/1 gray, 2 RGB, 3 palette).
    std::int32_t photometric() const { return photometric_; }
    // Pixels per unit and the unit as TIFF numbers it (1 none, 2 inch, 3 centimetre).
    double xResolution() const { return xResolution_; }
    double yResolution() const { return yResolution_; }
    int resolutionUnit() const { return resolutionUnit_; }
    // A filter over the file's pixels, read tile by tile; null when it cannot be read. A
    // width (not -1) asks a reader that keeps several resolutions for the coarsest one at
    // least that wide; a reader that keeps one serves it. A tile that fails fails the
    // read.
    Qrf* newReader(std::int32_t width = -1) const;
    // A new image over the file's pixels (at the resolution newReader chooses); null when
    // it cannot be read.
    QrImg* image(std::int32_t width = -1) const;

private:
    friend QrFileDesc* qrFileDescConstructor2(const char*, std::int32_t, std::int32_t);
    QrFileDesc();
    std::string path_, typeName_;
    int status_ = 22;
    QrSize size_;
    QrPixTyp type_ = qrPixTypAny;
    CsSpace space_;
    std::int32_t bitsPerSample_ = 0, samplesPerPixel_ = 0;
    double xResolution_ = 0, yResolution_ = 0;
    int resolutionUnit_ = 1;
    std::int32_t photometric_ = 1;
    // The analyzer that took the file; it keeps its plug-in loaded.
    std::shared_ptr<const QrAnalyzerSlot> analyzer_;
};
// A descriptor of the file, identified by the reader plug-ins on QR80_PLUGIN_PATH first
// and then by the built-in readers; never null for a name (its status tells), null for
// none.
QR80_API QrFileDesc* qrFileDescConstructor2(const char* fileName, std::int32_t reserved, std::int32_t reserved2);

// The colour system: counted, made by csInit, gone at the csExit of the last reference.
class QR80_API CsSystem {
public:
    using ColourCallback = int (*)();
    void addRef() { ++references_; }
    void release();
    int references() const { return references_; }
    ColourCallback setColourCallback(ColourCallback callback);
    ColourCallback colourCallback() const { return callback_; }

private:
    friend int csInit();
    int references_ = 1;
    ColourCallback callback_ = nullptr;
};
QR80_API extern CsSystem* csRep;
// Makes the colour system (a reference) unless it exists; 0.
QR80_API int csInit();
// Drops the colour system whatever its references.
QR80_API void csExit();

// The engine's main object. A render asks the progress callback with the percent of work
// remaining, 100 down to 0; a non-zero answer stops the render.
class QR80_API QrMain {
public:
    using ProgressCallback = int (*)(int remainingPercent);
    void addRef() { ++references_; }
    void release();
    int references() const { return references_; }
    ProgressCallback setProgressCallback(ProgressCallback callback);
    ProgressCallback progressCallback() const { return progress_; }
    void setFileAccess(const char* name) { fileAccess_ = name ? name : ""; }
    const char* fileAccess() const { return fileAccess_.c_str(); }
    void setCheckpointFile(const char* name, std::int32_t size, std::int32_t flag);
    const char* checkpointFile() const { return checkpoint_.c_str(); }
    std::int32_t checkpointSize() const { return checkpointSize_; }
    std::int64_t memoryLimit() const { return memory_; }
    // Asks the callback; non-zero when the render is to stop.
    int reportProgress(int remainingPercent) const;

private:
    friend int qrEnter(std::int32_t, std::int32_t, std::int32_t);
    int references_ = 1;
    ProgressCallback progress_ = nullptr;
    std::string fileAccess_, checkpoint_;
    std::int32_t checkpointSize_ = 0;
    std::int64_t memory_ = 0;
};
QR80_API extern QrMain* qrRep;
// Makes the main object with a memory budget in bytes (a reference more when it exists);
// 0, or 3 for a budget below 1.
QR80_API int qrEnter(std::int32_t memory, std::int32_t reserved, std::int32_t reserved2);
