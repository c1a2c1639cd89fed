#pragma once
// The image-support helpers: opening image objects, fetching files, the image file
// extensions, the user's scale unit and unit names, and the drawing's raster variables.
#include "host/drdb/object.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"

class DRPXS_API PXSUtils {
public:
    // The definition or entity open in the mode; null when it cannot be opened or is of
    // another class.
    static DrDbRasterImageDef* openImageDef(DrDbObjectId id, DrDb::OpenMode mode, bool openErased = false);
    static DrDbRasterImage* openRasterEntity(DrDbObjectId id, DrDb::OpenMode mode, bool openErased = false);
    // Brings a file to a local path (written within 260 bytes, terminated): a local or
    // "file:" name is copied, 20000. 72 for a name that fits no buffer or is of a kind the
    // host cannot fetch, 3 for bad arguments.
    static int TransferFile(const char* name, char* localPath);
    // The image file extensions, separated by ';', written within 1024 bytes; false (an
    // empty text) when the buffer is missing.
    static bool getImageFileExtensions(char* buffer);
    // Non-zero when drawings are scaled to a user unit (the working drawing's insertion
    // units are set).
    static int userScale();
    // The name of the unit (-1: the user-scale unit) written within 128 bytes; false and an
    // empty text for an unknown unit.
    static bool getUserScaleText(char* buffer, int unit);
    // The factor that takes lengths in one unit (named as getUserScaleText names them) to
    // the other; false for an unknown name.
    static bool convertUnits(const char* fromUnit, const char* toUnit, double& factor);
};

// The drawing's raster settings: how the frame is drawn and the display quality.
class DRPXS_API DrDbRasterVariables : public DrDbObject {
public:
    enum FrameSettings : int { kImageFrameInvalid = -1, kImageFrameOff = 0, kImageFrameAbove = 1, kImageFrameBelow = 2 };
    enum ImageQuality : int { kImageQualityInvalid = -1, kImageQualityDraft = 0, kImageQualityHigh = 1 };

    DrDbRasterVariables();
    ~DrDbRasterVariables() override;
    DRRX_DECLARE_MEMBERS(DrDbRasterVariables);

    // Opens the drawing's object (null: the working drawing), made the first time.
    static DrDbRasterVariables* openRasterVariables(DrDb::OpenMode mode, DrDbDatabase* db = nullptr);

    FrameSettings imageFrame() const;
    Drft::ErrorStatus setImageFrame(FrameSettings frame);
    ImageQuality imageQuality() const;
    Drft::ErrorStatus setImageQuality(ImageQuality quality);
    DrDbRasterImageDef::Units userScale() const;
    Drft::ErrorStatus setUserScale(DrDbRasterImageDef::Units units);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    void setFiled(std::int16_t frame, std::int16_t quality, std::int16_t units);

    FrameSettings frame_ = kImageFrameAbove;
    ImageQuality quality_ = kImageQualityHigh;
    DrDbRasterImageDef::Units units_ = DrDbRasterImageDef::kNone;
};
