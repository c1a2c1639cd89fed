#pragma once
// One image of a file: its size, pixels, palette, row iterator and properties.

#include "imaging/core/export.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/string_buffer.h"

#include <cstdint>

namespace Pixa {

class RowIteratorInterface;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;

class TEV_IMAGING_API ReadImageFileFrameInterface {
public:
    virtual ~ReadImageFileFrameInterface();
    virtual int frameNumber() = 0;
    virtual void getSize(int& height, int& width) = 0;
    virtual int dataModelType() = 0;
    virtual DataModelAttributes::PixelType pixelType() = 0;
    virtual int bitsPerPixel() = 0;
    // Bit 0: stored rows run right to left; bit 1: bottom to top; bit 2: rows are columns.
    virtual int orientation() = 0;
    virtual int numPaletteEntries() = 0;
    virtual void getPalette(int count, unsigned char* rgb) = 0;
    virtual RowIteratorInterface* createRowIterator() = 0;
    virtual bool isTiled(int& tileHeight, int& tileWidth) = 0;
    virtual FormatCodecPropertySetIterator* createPropertySetIterator() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getPropertyByKind(int propertyId) = 0;
};

}  // namespace Pixa
