/*
 * Connects the codec interface to the netpbm scanner, reader and writer. Files and streams are
 * both turned into a ByteSource first, so reading takes the same path through PnmReadFile for
 * either. Identification runs the same scan that opening does, and writing is handed to
 * PnmWriteFile with the stream, or with null when a file is to be opened later.
 */
#include "tests/support/pnm_test_codec.h"

#include "tests/support/byte_source_p.h"
#include "tests/support/pnm_layout_p.h"
#include "tests/support/pnm_read_file_p.h"
#include "tests/support/pnm_write_file_p.h"
#include "tests/support/test_paths.h"

namespace PixaTest {

PnmTestCodec::PnmTestCodec() : TestFormatCodec("PNM test image", "Binary netpbm images (PBM, PGM, PPM)") {}

PnmTestCodec::~PnmTestCodec() = default;

int PnmTestCodec::accessModes()
{
    return kCanRead | kCanWrite;
}

bool PnmTestCodec::supportsFeature(int feature)
{
    return feature == kFeatureStreaming;
}

int PnmTestCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    const std::string path = pathOf(file);
    // An empty path and a file that cannot be opened both end as a null source, reported as not
    // this format.
    const auto source = path.empty() ? nullptr : ByteSource::openFile(path);
    return source ? scanPnm(*source).identification : int(kNotThisFormat);
}

bool PnmTestCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    PnmKind kind;
    int maxValue;
    // These are the two tests PnmWriteFrame::isComplete makes, so a change to one side must be
    // made to the other. The kind and maximum found here are dropped.
    return pnmSizeFits(size.width, size.height) &&
           pnmFormatFor(model.dataModelType(), Pixa::DataModelAttributes::bitsPerPixel(model.basicPixelType()),
                        model.bitsUsed(), kind, maxValue);
}

Pixa::ReadImageFileInterface* PnmTestCodec::openForRead(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    const std::string path = pathOf(file);
    return new PnmReadFile(this, file, path.empty() ? nullptr : ByteSource::openFile(path));
}

Pixa::WriteImageFileInterface* PnmTestCodec::openForWrite()
{
    return new PnmWriteFile(this, nullptr);
}

Pixa::ReadImageFileInterface* PnmTestCodec::openForRead(Pixa::DataStreamInterface* stream)
{
    return new PnmReadFile(this, Pixa::FileSpecifier(), stream ? ByteSource::readStream(stream) : nullptr);
}

Pixa::WriteImageFileInterface* PnmTestCodec::openForWrite(Pixa::DataStreamInterface* stream)
{
    return stream ? new PnmWriteFile(this, stream) : nullptr;
}

}  // namespace PixaTest
