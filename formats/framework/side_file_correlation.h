#pragma once
// What the side-file correlations (world file, .res and .tab) share. A correlation made
// for an image being read finds its side file when it is built and reads it when the
// frame, having told it the image's size, asks; one made for an output names the side
// file beside the output and writes it when the writer asks. In terms of the external
// correlation: the read file is the side file, the write file the folder a side file is
// written into (when set), the write file name the image's path, the orientation the
// mode (4 when reading).

#include "formats/framework/correlation_set.h"
#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_correlation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace PixaFormats {

class TEV_FORMATS_API SideFileCorrelation : public Pixa::FormatCodecExternalCorrelation {
public:
    ~SideFileCorrelation() override;

    // Whether the side file was read for that image (by this correlation or the one it
    // was cloned from): its values stand, and are not read again.
    bool wasReadFor(const ImageGeometry& image) const;
    void readFor(const ImageGeometry& image) { m_readFor = image; }

protected:
    // For an image being read: not valid until its side file is found.
    SideFileCorrelation(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& image,
                        int nameId, int descriptionId);
    // For an output: the side file named with extension (with its dot) beside it.
    SideFileCorrelation(const Pixa::FileSpecifier& output, const std::string& extension,
                        int nameId, int descriptionId);
    SideFileCorrelation(const SideFileCorrelation& other);

    const Pixa::ImageFormatCodec* codec() const { return m_codec; }
    const Pixa::FileSpecifier& image() const { return m_image; }
    // Records the side file and its name; the correlation is worth reading from now on.
    // A file looked for and not there (present false) keeps its name, and is not looked
    // for again when the correlation reads.
    void foundSideFile(const Pixa::FileSpecifier& file, bool present = true);
    // The side file a writer just wrote: what a later read opens.
    void wroteSideFile(const Pixa::FileSpecifier& file);
    // The side file of an image being read that carries extension (with its dot) as its
    // key: the finder's file when there is a finder, else the image's name with that
    // extension beside it.
    void findSideFile(Pixa::FindFileInterface* finder, const char* extension);
    // The side file opened for reading; not open when it was not found.
    FileHandle openSideFile() const;
    // The side file's bytes; none when it cannot be opened or is larger than maxBytes.
    std::optional<std::string> readSideFileText(int64_t maxBytes) const;
    // The side file's path: in the output folder with name when a folder is set, the
    // side file found or named otherwise.
    std::string writePath(const std::string& name) const;

private:
    const Pixa::ImageFormatCodec* m_codec = nullptr;
    // A copy: correlations and their clones outlive the read file that made them.
    Pixa::FileSpecifier m_image;
    bool m_present = true;
    std::optional<ImageGeometry> m_readFor;
};

// A side file the writers write: values set by hand make the correlation valid, so a
// correlation filled in by a caller is written when attached to an output.
class TEV_FORMATS_API WritableSideFileCorrelation : public SideFileCorrelation {
public:
    ~WritableSideFileCorrelation() override;

    void setInsertionPoint(const Pixa::Point3d& point) override;
    void setScale(const Pixa::Vector2d& scale) override;
    void setRotation(const double& radians) override;
    void setResolution(const Pixa::Vector2d& resolution) override;
    void setResolutionUnits(Units units) override;

protected:
    using SideFileCorrelation::SideFileCorrelation;
    WritableSideFileCorrelation(const WritableSideFileCorrelation& other);
};

}  // namespace PixaFormats
