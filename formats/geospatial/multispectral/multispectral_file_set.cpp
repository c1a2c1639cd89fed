/*
 * Collects the band files of one multispectral image and hands them on in the order they were
 * accepted. The first accepted file supplies the reference coordinate text and corners, and each
 * later file is compared with that reference, not with its predecessor. To compare, the file is
 * opened through the inner codec and the correlation of its frame 0 is read. A find-file object
 * then walks the kept files by index, so the set must be filled before that object is made and
 * must outlive it.
 */
#include "formats/geospatial/multispectral/multispectral_file_set.h"

#include "formats/framework/geotiff_correlation.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

bool sameText(const Pixa::StringBuffer& a, const Pixa::StringBuffer& b)
{
    // Compares bytes, so the same characters in two encodings count as different. The sizes must
    // match before memcmp may read that many bytes from both sides.
    return a.encoding() == b.encoding() && a.numBytes() == b.numBytes() &&
           (a.numBytes() == 0 || std::memcmp(a.data(), b.data(), size_t(a.numBytes())) == 0);
}

bool within(const Pixa::Point2d& p, const Pixa::Point2d& reference, double xTolerance, double yTolerance)
{
    return std::fabs(p.x - reference.x) <= xTolerance && std::fabs(p.y - reference.y) <= yTolerance;
}

}  // namespace

MultispectralFileSet::MultispectralFileSet(MsMultiFileFormatCodec* codec) : m_codec(codec)
{
    m_files.reserve(20);
}

MultispectralFileSet::~MultispectralFileSet() = default;

int MultispectralFileSet::addFileToSet(const Pixa::FileSpecifier& file)
{
    const int answer = m_hasFirstFile ? checkNextFile(file) : checkFirstFile(file);
    if (answer != kAccepted)
        return answer;
    // Set before the file is stored: if storing fails, the reference taken from this file stays in
    // force and the next file goes to checkNextFile.
    m_hasFirstFile = true;
    try {
        m_files.push_back(std::make_unique<Pixa::FileSpecifier>(file));
    } catch (const std::bad_alloc&) {
        return kNotStored;
    }
    return kAccepted;
}

int MultispectralFileSet::numFiles() const
{
    return int(m_files.size());
}

const Pixa::FileSpecifier* MultispectralFileSet::getFile(int index) const
{
    return index >= 0 && size_t(index) < m_files.size() ? m_files[size_t(index)].get() : nullptr;
}

MsGeoTiffFileSet::MsGeoTiffFileSet(MsMultiFileFormatCodec* codec) : MultispectralFileSet(codec) {}

MsGeoTiffFileSet::~MsGeoTiffFileSet() = default;

bool MsGeoTiffFileSet::readGeoCorners(const Pixa::FileSpecifier& file, Pixa::StringBuffer& text,
                                      GeoCorners& corners) const
{
    Pixa::ImageFormatCodec* inner = codec() ? codec()->codec() : nullptr;
    if (!inner)
        return false;
    // The locals are destroyed in reverse order, property set, then frame, then file, and the
    // results are copied out while all three are alive.
    std::unique_ptr<Pixa::ReadImageFileInterface> read(inner->openForRead(file));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read ? read->openFrame(0) : nullptr);
    if (!frame)
        return false;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
    const auto* correlation =
        set ? dynamic_cast<const GeoTiffCorrelation*>(set->getPropertyById(Pixa::FormatCodecPropertyInterface::kCorrelationId))
            : nullptr;
    if (!correlation)
        return false;
    correlation->getCoordinateText(text);
    corners.upperLeft = correlation->getUpperLeft();
    corners.upperRight = correlation->getUpperRight();
    corners.lowerLeft = correlation->getLowerLeft();
    corners.lowerRight = correlation->getLowerRight();
    return true;
}

int MsGeoTiffFileSet::checkFirstFile(const Pixa::FileSpecifier& file)
{
    if (!codec() || codec()->identifyFile(file, nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return kUnreadable;
    // The reference is written straight into the members. readGeoCorners leaves its outputs alone
    // until it has found a correlation, so a rejected file does not disturb them.
    return readGeoCorners(file, m_referenceText, m_referenceCorners) ? kAccepted : kRejected;
}

int MsGeoTiffFileSet::checkNextFile(const Pixa::FileSpecifier& file)
{
    if (!codec() || codec()->identifyFile(file, nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return kUnreadable;
    Pixa::StringBuffer text;
    GeoCorners corners;
    if (!readGeoCorners(file, text, corners) || !sameText(text, m_referenceText))
        return kRejected;
    const GeoCorners& r = m_referenceCorners;
    // The tolerance scales with the reference extent: corners at x 1000 and 3000 give 0.05 * 2000
    // = 100, so an upper left x from 900 to 1100 passes. fabs keeps it positive whichever way an
    // axis runs.
    const double xTolerance = m_tolerance * std::fabs(r.upperRight.x - r.upperLeft.x);
    const double yTolerance = m_tolerance * std::fabs(r.upperLeft.y - r.lowerLeft.y);
    const bool inside = within(corners.upperLeft, r.upperLeft, xTolerance, yTolerance) &&
                        within(corners.upperRight, r.upperRight, xTolerance, yTolerance) &&
                        within(corners.lowerLeft, r.lowerLeft, xTolerance, yTolerance) &&
                        within(corners.lowerRight, r.lowerRight, xTolerance, yTolerance);
    return inside ? kAccepted : kRejected;
}

// The count is taken once, here; files added to the set later are not handed out.
MultispectralFindFile::MultispectralFindFile(MultispectralFileSet* set, Pixa::FindFileInterface* chained)
    : m_chained(chained), m_set(set), m_count(set ? set->numFiles() : 0)
{
}

MultispectralFindFile::~MultispectralFindFile() = default;

bool MultispectralFindFile::findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&,
                                     const Pixa::StringBuffer&, Pixa::FileSpecifier& next)
{
    if (!m_set || m_next >= m_count)
        return false;
    const Pixa::FileSpecifier* file = m_set->getFile(m_next);
    if (!file) {
        // Ends the walk for good, as later calls then stop at the first test.
        m_next = m_count;
        return false;
    }
    next = *file;
    ++m_next;
    return true;
}

bool MultispectralFindFile::check(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                                  const Pixa::FileSpecifier& referenced, Pixa::FileSpecifier& found)
{
    return m_chained && m_chained->check(codec, file, referenced, found);
}
