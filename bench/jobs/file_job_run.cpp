// The jobs of bench_file_job, each run as a process of its own and timed from its start
// to its exit. A program apart from the benchmark, so that what a job loads and starts is
// what a user's program of the codec library would: the codec library and the libraries
// it needs, and no benchmark framework.
//   file_job_run --copy SOURCE OUTPUT FOLDER
//     the source's first frame into an uncompressed TIFF, every setting the writer's
//     default;
//   file_job_run --job shrink|turn serial|overlapped SOURCE OUTPUT FOLDER
//     the source shrunk by 10 % with Lanczos3 (or turned a quarter), written as a tiled
//     LZW TIFF; "overlapped" runs the reader, the filter and the writer each on a thread.
// FOLDER holds the session's paging volume. The exit status is 0 when the output was
// written.
#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "imaging/filters/transform/resampler.h"

#include "tests/support/row_hand_over.h"

#include <memory>
#include <string>

using namespace Pixa;

namespace {

FileSpecifier pathSpecifier(const std::string& path)
{
    return FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath);
}

// Tiled LZW, as the source.
int writeTiledLzw(FileReadDescriptor& source, RowProviderInterface* rows, const std::string& out)
{
    std::unique_ptr<RowProviderInterface> owned(rows);
    FileWriteDescriptor writer(source.formatCodec());
    if (!writer.setFileSpecifier(pathSpecifier(out)))
        return 2;
    writer.createFrame(*rows->dataModel(), rows->size());
    if (!writer.readyToWrite())
        return 3;
    std::unique_ptr<FormatCodecPropertyInterface> organization(writer.getProperty(4));
    auto* tiles = dynamic_cast<TiffDataOrganization*>(organization.get());
    if (!tiles || !tiles->setOrganization(1) || !tiles->setTileSize(256, 256) || !writer.setProperty(*tiles))
        return 4;
    const int bits = rows->dataModel()->basicPixelType() == DataModelAttributes::kEightBit ? 8 : 24;
    if (!writer.setProperty(TiffCompression(bits, TiffCompressionType::kLzw, false, true, false)))
        return 5;
    return writer.write(owned.release()) == 1 ? 0 : 6;
}

// The session a job runs in, every codec registered, until the job ends.
class JobSession {
public:
    explicit JobSession(const std::string& pagingFolder) : m_ready(createSession(pagingFolder.c_str()))
    {
        for (int i = 0; m_ready && i < getFormatCodecCount(); ++i)
            PIXASession::current()->registerCodec(getFormatCodec(i));
    }
    ~JobSession()
    {
        if (m_ready)
            destroySession();
    }
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;
    bool ready() const { return m_ready; }

private:
    bool m_ready;
};

int copyFrame(const std::string& in, const std::string& out, const std::string& pagingFolder)
{
    const JobSession session(pagingFolder);
    if (!session.ready())
        return 10;
    FileReadDescriptor file(pathSpecifier(in));
    std::unique_ptr<RowProviderInterface> rows(file.imp()->read());
    if (!rows)
        return 11;
    FileWriteDescriptor writer(file.formatCodec());
    if (!writer.setFileSpecifier(pathSpecifier(out)))
        return 2;
    writer.createFrame(*rows->dataModel(), rows->size());
    if (!writer.readyToWrite())
        return 3;
    return writer.write(rows.release()) == 1 ? 0 : 6;
}

int runJob(const std::string& job, const std::string& mode, const std::string& in, const std::string& out,
           const std::string& pagingFolder)
{
    const JobSession session(pagingFolder);
    if (!session.ready())
        return 10;

    FileReadDescriptor file(pathSpecifier(in));
    std::unique_ptr<Image> image;
    std::unique_ptr<RowProviderInterface> source;
    if (job == "turn") {
        image = std::make_unique<Image>(file, DataModelAttributes::kTileDefault);
        ImageRep* rep = Image::rep(*image);
        // Columns from the right, each top down: a quarter turn counter-clockwise.
        source.reset(rep->read(rep->size(), Offset(0, 0), 1));
    } else {
        source.reset(file.imp()->read());
    }
    if (!source)
        return 11;
    auto compute = [&](RowProviderInterface* rows) -> RowProviderInterface* {
        if (job == "turn")
            return rows;
        const Size size = rows->size();
        return makeResampleFilter(rows, Size(size.width * 9 / 10, size.height * 9 / 10), kLanczos3Kernel, false,
                                  false);
    };
    if (mode == "serial")
        return writeTiledLzw(file, compute(source.release()), out);

    // Reader, filter and writer each on a thread: the reader's rows go to the filter, the
    // filter's to the writer on this thread. The stages close and join on the way out.
    PixaTest::RowStage reading(source.release());
    RowProviderInterface* toWrite = reading.rows();
    std::unique_ptr<PixaTest::RowStage> filtering;
    if (job != "turn") {
        filtering = std::make_unique<PixaTest::RowStage>(compute(toWrite));
        toWrite = filtering->rows();
    }
    return writeTiledLzw(file, toWrite, out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--copy")
        return copyFrame(argv[2], argv[3], argv[4]);
    if (argc == 7 && std::string(argv[1]) == "--job")
        return runJob(argv[2], argv[3], argv[4], argv[5], argv[6]);
    return 1;
}
