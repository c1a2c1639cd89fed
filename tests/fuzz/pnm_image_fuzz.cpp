// libFuzzer harness: a netpbm file, as the PNM test codec parses it, through the read
// descriptor into a tiled image (read whole, loaded on demand or kept as stored), read
// back in an orientation, written into, left behind, and read scaled. The first byte
// picks the session's file-image mode, the frame's stored orientation, whether frames
// reduce, the read orientation and the scaling method; the rest is the file.
//
// Build: cmake -DVEXI_BUILD_FUZZERS=ON with clang.

#include "fuzz_file_p.h"

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace Pixa;

namespace {

struct Setup {
    Setup()
    {
        // Paging volumes are made under unique names in the temporary folder and
        // unlinked at once, so no file outlives the process.
        createSession(std::filesystem::temp_directory_path().c_str());
        PIXASession::current()->registerCodec(&codec);
        PIXASession::current()->setMemoryLimit(64);
    }

    fuzz::InputFile input;
    PixaTest::PnmTestCodec codec;
};

void pullAll(RowProviderInterface* provider)
{
    const std::unique_ptr<RowProviderInterface> rows(provider);
    if (!rows || !rows->isValid())
        return;
    DataBuffer row(rows->bytesPerRow());
    for (int left = rows->rowsRemaining(); left > 0; --left)
        rows->getNextRow(row);
}

void exercise(Setup& setup, uint8_t knobs)
{
    PIXASession& session = *PIXASession::current();
    session.setFileImageMode(knobs % 3);
    setup.codec.setOrientation((knobs >> 2) & 7);
    setup.codec.setFrameSubSampling((knobs & 0x20) != 0);
    const int orientation = (knobs >> 5) & 7;

    FileReadDescriptor descriptor(PixaTest::fileSpecifierOf(setup.input.path()), &setup.codec);
    for (int frame = 0; frame < 2 && descriptor.setFrame(frame); ++frame) {
        const Size size = descriptor.getOrientedSize();
        if (int64_t(size.width) * size.height > 4'000'000)
            continue;
        {
            Image image(descriptor, DataModelAttributes::kTileDefault);
            ImageRep* rep = Image::rep(image);
            const Size whole = rep->size();
            pullAll(rep->read(whole, Offset(0, 0), orientation));
            const Size part((whole.width + 1) / 2, (whole.height + 2) / 3);
            pullAll(rep->read(part, Offset(whole.width - part.width, whole.height / 3), 4));
            auto* tiled = dynamic_cast<TiledImage*>(rep);
            if (tiled) {
                std::string tile(size_t(tiled->bytesPerTile()), char(knobs));
                tiled->writeTile({0, 0}, tile.data());
                Image copy(image);
                session.detachFromSourceFile(copy);
                pullAll(rep->read(whole, Offset(0, 0), 7 - orientation));
            }
        }
        pullAll(descriptor.scaledRead(knobs & 1 ? 0.37 : 1.9, knobs % 7));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size < 1)
        return 0;
    setup.input.write(data + 1, size - 1);
    if (PixaExceptionPtr failure = catchPixa([&] { exercise(setup, data[0]); }))
        (void)errorOf(*failure);
    return 0;
}
