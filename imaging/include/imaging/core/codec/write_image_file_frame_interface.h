#pragma once
// The description of one frame to write: size, pixels, palette and properties.

#include "imaging/core/export.h"
#include "imaging/core/values/string_buffer.h"

#include <cstdint>

namespace Pixa {

class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;

class TEV_IMAGING_API WriteImageFileFrameInterface {
public:
    virtual ~WriteImageFileFrameInterface();
    virtual void setSize(int height, int width) = 0;
    virtual void setDataModelType(int type) = 0;
    // Storage bits of the basic pixel type, then the significant ones.
    virtual void setBitsPerPixel(int bits) = 0;
    virtual void setBitsUsed(int bits) = 0;
    virtual void setNumPaletteEntries(int count) = 0;
    virtual void setPalette(const unsigned char* rgb) = 0;
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getPropertyByKind(int propertyId) = 0;
    virtual bool setProperty(const FormatCodecPropertyInterface& property) = 0;
    virtual void resetProperties() = 0;
    virtual bool isComplete() = 0;
};

}  // namespace Pixa
