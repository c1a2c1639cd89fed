/*
 * Finds, opens and names the small file that accompanies an image. An object built for reading
 * starts invalid until findSideFile locates a file; one built for an output derives its names from
 * the output path and becomes valid through a setter. m_present decides whether openSideFile tries
 * to open anything, and m_readFile follows the file last found or written.
 */
#include "formats/framework/side_file_correlation.h"

#include "formats/framework/file_handle.h"
#include "formats/framework/module_functions.h"
#include "formats/framework/side_file_names_p.h"

namespace PixaFormats {

namespace {

constexpr int kSideFileReadMode = 4;

Pixa::StringBuffer multiByteText(const std::string& text)
{
    // The length passed includes the terminating zero.
    return Pixa::StringBuffer(static_cast<int>(text.size() + 1), text.c_str(),
                              Pixa::StringBuffer::kMultiByte);
}

}  // namespace

SideFileCorrelation::SideFileCorrelation(const Pixa::ImageFormatCodec* codec,
                                         const Pixa::FileSpecifier& image, int nameId,
                                         int descriptionId)
    : m_codec(codec), m_image(image)
{
    loadResourceString(nameId, m_name);
    loadResourceString(descriptionId, m_description);
    m_valid = false;
    m_orientation = kSideFileReadMode;
    // The image's own name is kept, so a derived writeFile can take the base name from it.
    m_writeFileName = image.string();
}

SideFileCorrelation::SideFileCorrelation(const Pixa::FileSpecifier& output,
                                         const std::string& extension, int nameId,
                                         int descriptionId)
    : m_image(output)
{
    loadResourceString(nameId, m_name);
    loadResourceString(descriptionId, m_description);
    m_valid = false;
    const std::string path = nativePath(output);
    const PathParts parts = splitPath(path);
    const std::string name = parts.baseName + extension;
    // With base name map and extension .res this is map.res in the output's folder. m_writeFile
    // keeps the folder alone, and m_writeFileName the full output path.
    m_readFile = fileSpecifierFor(parts.folder + name);
    m_readFileName = multiByteText(name);
    m_writeFile = fileSpecifierFor(parts.folder);
    m_writeFileName = multiByteText(path);
}

SideFileCorrelation::SideFileCorrelation(const SideFileCorrelation& other) = default;

SideFileCorrelation::~SideFileCorrelation() = default;

bool SideFileCorrelation::wasReadFor(const ImageGeometry& image) const
{
    const auto& read = m_readFor;
    // Before a first read m_readFor is empty and the answer is false. Pixel sizes are compared
    // exactly.
    return read && read->rows == image.rows && read->columns == image.columns &&
           read->hasPixelSize == image.hasPixelSize && read->pixelSize == image.pixelSize &&
           read->units == image.units;
}

void SideFileCorrelation::foundSideFile(const Pixa::FileSpecifier& file, bool present)
{
    m_readFile = file;
    m_readFileName = multiByteText(fileNameOf(nativePath(file)));
    // Valid here means that a name is known; the file itself may be absent, which m_present
    // records.
    m_valid = true;
    m_present = present;
}

void SideFileCorrelation::wroteSideFile(const Pixa::FileSpecifier& file)
{
    m_readFile = file;
    m_present = true;
}

void SideFileCorrelation::findSideFile(Pixa::FindFileInterface* finder, const char* extension)
{
    if (finder) {
        // A finder has the last word: if it finds nothing, the folder of the image is not
        // searched.
        if (const auto found = askFinder(finder, m_codec, m_image, extension))
            foundSideFile(*found);
    } else if (const auto name = besideImage(m_image, extension)) {
        foundSideFile(fileSpecifierFor(name->path), name->found);
    }
}

FileHandle SideFileCorrelation::openSideFile() const
{
    // A closed handle stands for an absent file, so callers need just one isOpen check.
    return m_present ? FileHandle::openForReading(nativePath(m_readFile)) : FileHandle();
}

std::optional<std::string> SideFileCorrelation::readSideFileText(int64_t maxBytes) const
{
    const auto file = openSideFile();
    const int64_t size = file.size();
    if (!file.isOpen() || size < 0 || size > maxBytes)
        return std::nullopt;
    std::string text(static_cast<size_t>(size), '\0');
    // A short read cuts the text to the bytes that arrived.
    text.resize(file.readAt(0, text.data(), text.size()));
    return text;
}

std::string SideFileCorrelation::writePath(const std::string& name) const
{
    const std::string folder = nativePath(m_writeFile);
    // Without an output folder, as after the reading constructor, the path of the side file
    // already known is used and name is ignored.
    return folder.empty() ? nativePath(m_readFile) : joinPath(folder, name);
}

WritableSideFileCorrelation::WritableSideFileCorrelation(const WritableSideFileCorrelation& other) =
    default;

WritableSideFileCorrelation::~WritableSideFileCorrelation() = default;

void WritableSideFileCorrelation::setInsertionPoint(const Pixa::Point3d& point)
{
    FormatCodecExternalCorrelation::setInsertionPoint(point);
    // Setting a single value is enough to make the correlation valid; the setters below do the
    // same.
    m_valid = true;
}

void WritableSideFileCorrelation::setScale(const Pixa::Vector2d& scale)
{
    FormatCodecExternalCorrelation::setScale(scale);
    m_valid = true;
}

void WritableSideFileCorrelation::setRotation(const double& radians)
{
    FormatCodecExternalCorrelation::setRotation(radians);
    m_valid = true;
}

void WritableSideFileCorrelation::setResolution(const Pixa::Vector2d& resolution)
{
    FormatCodecExternalCorrelation::setResolution(resolution);
    m_valid = true;
}

void WritableSideFileCorrelation::setResolutionUnits(Units units)
{
    FormatCodecExternalCorrelation::setResolutionUnits(units);
    m_valid = true;
}

}  // namespace PixaFormats
