#pragma once
// The object enabler's hub between its definition implementations and the two imaging
// engines: the imaging session with the codec library's codecs, and the outside raster
// engine. One exists from the enabler's load to its unload; deleting it ends the session.

#include "enabler/export.h"
#include "enabler/services/progress_handlers.h"
#include "host/base/error_status.h"
#include "host/drdb/object_id.h"
#include "host/drpxsobj/raster_image_def.h"
#include "imaging/core/codec/format_codec_correlation.h"

#include <cstdint>
#include <string>

namespace Pixa {
class ImageFormatCodec;
class PIXASession;
class ProgressCallbackInterface;
}  // namespace Pixa

// What loads images for a caller; the hub only keeps the pointer.
class ImageLoader;

class VEXI_ENABLER_API ImagingServices {
public:
    ImagingServices();
    // Ends the imaging session and removes the temporary files the hub made. Every image
    // and definition implementation of the enabler must be gone by then.
    virtual ~ImagingServices();
    ImagingServices(const ImagingServices&) = delete;
    ImagingServices& operator=(const ImagingServices&) = delete;

    // Reads the enabler's settings, takes the session, registers the codecs and sets up
    // the outside raster engine. Always 0: whatever cannot be set up keeps its default.
    virtual Drft::ErrorStatus initialize();
    // Installs handler (null removes it) and returns the one installed before.
    virtual Pixa::ProgressCallbackInterface* setProgressHandler(Pixa::ProgressCallbackInterface* handler);
    // "description:name,name;description:name" for every registered codec, valid until
    // the next call or the hub's end.
    virtual const char* readFilterString();
    // The last registered codec that reads (writes) files of the type, or null.
    virtual const Pixa::ImageFormatCodec* getReadCodec(const char* typeName);
    virtual const Pixa::ImageFormatCodec* getWriteCodec(const char* typeName);
    // 1 once after the user stopped an operation, then 0.
    virtual int userAborted();
    virtual void setImageLoadProvider(ImageLoader* provider);
    virtual void getImageLoadProvider(ImageLoader*& provider) const;
    // 1 when plots go through the outside raster engine.
    virtual int useQRtoPlot();

    // Unit codes 1 to 20 are shared by both numberings; every other code is 0.
    static DrDbRasterImageDef::Units pixaToDefUnits(Pixa::FormatCodecCorrelation::Units units);
    static Pixa::FormatCodecCorrelation::Units defToPixaUnits(DrDbRasterImageDef::Units units);
    // A length in one unit in another, through the host's unit converter; the value as
    // given when the host cannot convert.
    static double convertValue(double value, DrDbRasterImageDef::Units from, DrDbRasterImageDef::Units to);
    // Opens every reference of the block for write and marks it modified; the status of
    // the last step.
    static Drft::ErrorStatus rx_updateBlockReferences(DrDbObjectId blockId);
    // A progress function of the outside engine that never stops a render.
    static unsigned int qr_progress_method(long remaining);

    // The session the hub took, null before initialize.
    Pixa::PIXASession* session() const { return m_session; }
    // The engine's checkpoint file; empty when none could be made.
    const std::string& checkpointFile() const { return m_checkpointFile; }

private:
    friend class ProgressHandlerProxy;

    int loadImageFileReaders();
    int progressHandlerInstalled() const;
    void setUserAbort(int abort);
    Pixa::ProgressCallbackInterface* progressHandler() const;
    const Pixa::ImageFormatCodec* findCodec(const char* typeName, int accessBit);

    Pixa::ProgressCallbackInterface* m_progressHandler = nullptr;
    Pixa::ProgressCallbackInterface* m_previousCallback = nullptr;
    int32_t m_userAbort = 0;
    Pixa::PIXASession* m_session = nullptr;
    ProgressHandlerProxy m_proxy;
    int32_t m_plotFlag = 0;
    ImageLoader* m_imageLoadProvider = nullptr;
    std::string m_filterText;
    // The names of the two files the hub makes in the checkpoint folder, both unlinked as
    // soon as they are made; the checkpoint file stays open while the hub lives.
    std::string m_sessionFile;
    std::string m_checkpointFile;
    int m_checkpoint = -1;
    // References the hub holds on the engine's colour system and main object.
    bool m_holdsColourSystem = false;
    bool m_holdsEngine = false;
};
