#pragma once
// planora's display: plays a drawing's model space through the drawing interfaces into a
// picture and writes it as PNG.
//
// Device convention: the picture's pixels, x to the right and y down, pixel (i, j)
// covering [i - 0.5, i + 0.5] x [j - 0.5, j + 0.5]. The window (drawing units, y up) maps
// onto the picture with `scale` device pixels per drawing unit, its upper-left corner on
// the picture's upper-left pixel edge. Without a window the drawing's extents are shown
// with a margin of one pixel on every side. Images are asked for their rows top row first
// (orientation 0), in the request's own device frame: the rectangle's upper-left pixel is
// (0, 0) of the request.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/drdb/database.h"
#include "host/drdb/output_file.h"
#include "host/drpxsobj/scan_lines.h"

// Who answers an image entity's scan lines: the display asks it for each image it shows and
// hands each answer back to it.
class ScanLineSource {
public:
    virtual ~ScanLineSource() = default;
    virtual DrGiSentScanLines* getScanLines(DrDbObjectId entity, const DrGiRequestScanLines& request) = 0;
    virtual void freeScanLines(DrDbObjectId entity, DrGiSentScanLines* lines) = 0;
};

struct DisplayOptions {
    std::string output;
    double scale = 1.0;
    // Drawing-space window: lower-left x, y and upper-right x, y; the drawing's extents when
    // not given.
    std::optional<std::array<double, 4>> window;
    DrGiImageOrg organization = kDrGiRGBA;  // a colour organisation
    bool engine = false;            // rows made by the raster engine (delivery mode 1)
    // The picture is drawn and written in bands of rows of at most this many bytes (one row
    // at least), so a large window takes bounded memory; images are asked once a band. What
    // the drawing drew is kept for the bands up to as many bytes; past that the drawing is
    // walked again for each band, so that a drawing of many entities takes bounded memory
    // too.
    std::int64_t bandBytes = std::int64_t(32) << 20;
};

inline constexpr char kNotDrawn[] = "not drawn";

struct DisplayResult {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    int imagesDrawn = 0;
    // Images that show their frame only: the entity and what was wrong with its rows, or
    // kNotDrawn when it asked for none.
    struct FrameOnly {
        DrDbObjectId entity;
        std::string error;
    };
    std::vector<FrameOnly> frameOnly;
};

// An RGB picture over white, or a band of one: `height` rows from picture row `top` of a
// picture `pictureHeight` rows high. Coordinates are the picture's; what falls outside the
// band is left out.
struct Canvas {
    int width = 0, height = 0;
    int top = 0, pictureHeight = 0;
    std::vector<std::uint8_t> rgb;
    Canvas(int w, int h) : Canvas(w, h, 0, h) {}
    Canvas(int w, int h, int firstRow, int pictureRows);
    void blend(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    void line(double x0, double y0, double x1, double y1, std::uint32_t rgb);
};

// The picture's pixels an image covers: those whose centres lie in its frame, the
// parallelogram of its outer pixel edges. Without a frame every pixel counts.
struct Cover {
    bool whole = true;
    DrGeMatrix2d deviceToPixel;  // picture pixel centres to the image's pixel coordinates
    double width = 0, height = 0;
    bool covers(int x, int y) const;
};

// Lays an answer's rows over the canvas with the rectangle's upper-left pixel at (x0, y0),
// after checking the answer against the request: status 0, rows there, row bytes and buffer
// size enough for the rectangle. An answer that does not fit is refused (error set) and
// nothing of it is read. Only the pixels the cover holds are laid: what the rows hold
// around the image's frame is the rectangle's, not the image's.
bool composite(Canvas& canvas, int x0, int y0, const DrGiRequestScanLines& request,
               const DrGiSentScanLines* answer, std::string& error, const Cover& cover = {});

DisplayResult display(DrDbDatabase* db, const DisplayOptions& options, ScanLineSource* source);

// An 8-bit RGB PNG written band by band, replacing its file as the host replaces any file it
// writes (host/drdb/output_file.h): through a partial file renamed into place only when
// complete, so a failed write leaves no file; only a regular file (a link to one written
// through) or a new name. Each step answers an error text, empty when it went well; after
// an error the stream is done.
struct png_struct_def;
struct png_info_def;
class PngStream {
public:
    PngStream();
    ~PngStream();
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;
    std::string open(const std::string& path, int width, int height);
    std::string write(const Canvas& band);  // the next rows, top first
    std::string finish();

    struct Errors;

private:
    std::string startImage(int width, int height);
    std::string writeRows(const Canvas& band);
    std::string endImage();
    void abandon();
    std::string refuse(const std::string& error);

    std::string path_;
    std::unique_ptr<drdb::PartialOutput> output_;
    std::FILE* file_ = nullptr;
    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    std::unique_ptr<Errors> errors_;
};

// Each PNG the display writes carries a text chunk of this key and text: the mark of a
// picture DISPLAY may replace. A PNG without it is a picture of the user's, or another
// program's, and stays.
inline constexpr char kDisplayMarkKey[] = "Software", kDisplayMarkText[] = "planora DISPLAY";
// Whether the file is a PNG that carries the display's mark.
bool writtenByDisplay(const std::string& path);
// Why DISPLAY does not write over the file at the path, one it did not write.
std::string displayReplaceRefusal(const std::string& path);

// The whole picture written at once, as PngStream writes it.
std::string writePng(const Canvas& canvas, const std::string& path);
