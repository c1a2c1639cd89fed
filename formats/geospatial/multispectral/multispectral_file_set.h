#pragma once
// Band-file sets of a multispectral image: the files a caller offers are tested against
// the first one accepted (same coordinate system, corners within 5 % of its extent) and
// kept in order; a find-file object hands the kept files to the multispectral read file.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/values/geometry.h"

#include <memory>
#include <vector>

class MsMultiFileFormatCodec;

// World coordinates of the raster positions (0, 0), (width, 0), (0, height), (width, height).
struct GeoCorners {
    Pixa::Point2d upperLeft{0, 0};
    Pixa::Point2d upperRight{0, 0};
    Pixa::Point2d lowerLeft{0, 0};
    Pixa::Point2d lowerRight{0, 0};
};

class TEV_FORMATS_API MultispectralFileSet {
public:
    enum Answer : int32_t { kNotStored = 0, kAccepted = 1, kRejected = 2, kUnreadable = 3 };

    explicit MultispectralFileSet(MsMultiFileFormatCodec* codec);
    MultispectralFileSet(const MultispectralFileSet&) = delete;
    MultispectralFileSet& operator=(const MultispectralFileSet&) = delete;
    virtual ~MultispectralFileSet();
    virtual int checkFirstFile(const Pixa::FileSpecifier& file) = 0;
    virtual int checkNextFile(const Pixa::FileSpecifier& file) = 0;

    // 1 accepted, 2 rejected, 3 unreadable, 0 accepted but not stored.
    int addFileToSet(const Pixa::FileSpecifier& file);
    int numFiles() const;
    // The accepted file, owned by the set; null outside 0 to numFiles() − 1.
    const Pixa::FileSpecifier* getFile(int index) const;

protected:
    MsMultiFileFormatCodec* codec() const { return m_codec; }

private:
    MsMultiFileFormatCodec* m_codec;
    bool m_hasFirstFile = false;
    std::vector<std::unique_ptr<Pixa::FileSpecifier>> m_files;
};

class TEV_FORMATS_API MsGeoTiffFileSet final : public MultispectralFileSet {
public:
    explicit MsGeoTiffFileSet(MsMultiFileFormatCodec* codec);
    ~MsGeoTiffFileSet() override;

    int checkFirstFile(const Pixa::FileSpecifier& file) override;
    int checkNextFile(const Pixa::FileSpecifier& file) override;

    // The GeoTIFF coordinate text and corners of the file's first frame; false when it has
    // no GeoTIFF correlation.
    bool readGeoCorners(const Pixa::FileSpecifier& file, Pixa::StringBuffer& text, GeoCorners& corners) const;

private:
    Pixa::StringBuffer m_referenceText;
    GeoCorners m_referenceCorners;
    double m_tolerance = 0.05;
};

class TEV_FORMATS_API MultispectralFindFile final : public Pixa::FindFileInterface {
public:
    // Neither is owned; either may be null.
    MultispectralFindFile(MultispectralFileSet* set, Pixa::FindFileInterface* chained);
    ~MultispectralFindFile() override;

    // The set's files, once each in order, whatever is asked for.
    bool findNext(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                  const Pixa::StringBuffer& pattern, Pixa::FileSpecifier& next) override;
    // The chained finder's answer; false without one.
    bool check(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
               const Pixa::FileSpecifier& referenced, Pixa::FileSpecifier& found) override;

private:
    Pixa::FindFileInterface* m_chained;
    MultispectralFileSet* m_set;
    int32_t m_count;
    int32_t m_next = 0;
};
