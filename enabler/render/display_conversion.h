#pragma once
// The last stage of the own display pipelines: rows in the imaging library's layouts
// (red, green, blue, alpha pixels; palette indexes; gray levels) turned into one of the
// host's colour organisations, kDrGiRGBA to kDrGiRGB (the 3-byte ones give 3 x width
// bytes a row).

#include "enabler/export.h"
#include "host/drdb/gi_image_org.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>

// Reorders the bytes of RGB rows into an organisation. The input is connected converted
// to 32-bit RGB; when no conversion exists the filter stays uninitialised and invalid.
// The 4-byte codes are rearranged in the consumer's own row; within valid-data spans
// only, when the input has spans.
class VEXI_ENABLER_API ConvertRgbaOrgA : public Pixa::ImageFilter {
public:
    ConvertRgbaOrgA(Pixa::RowProviderInterface* input, DrGiImageOrg organization);
    ~ConvertRgbaOrgA() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    // The input's spans, which say which pixels hold the image; for the 3-byte codes start
    // and length count bytes of the packed row.
    bool hasSpans() override;
    int numSpans() override;
    bool getNextSpan(int& start, int& length) override;

protected:
    // throwOnFailure: an input that cannot be converted throws instead of leaving the
    // filter uninitialised.
    ConvertRgbaOrgA(Pixa::RowProviderInterface* input, DrGiImageOrg organization, bool throwOnFailure);

private:
    DrGiImageOrg m_organization;
    bool m_converts = false;
    Pixa::RowProviderInterface* m_input = nullptr;
    int32_t m_rowsRemaining = 0;
    int32_t m_width = 0;
    int32_t m_inputBytesPerRow = 0;
    Pixa::DataBuffer m_rowBuffer;
};

// Expands palette indexes or gray levels into colour pixels of an organisation through a
// table of 256 pixels built once. Any input other than palette or gray leaves the filter
// uninitialised and invalid.
class VEXI_ENABLER_API ConvertPaletteOrgA : public Pixa::ImageFilter {
public:
    ConvertPaletteOrgA(Pixa::RowProviderInterface* input, DrGiImageOrg organization);
    ~ConvertPaletteOrgA() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    // The input's spans; for the 3-byte codes in bytes of the packed row.
    bool hasSpans() override;
    int numSpans() override;
    bool getNextSpan(int& start, int& length) override;

private:
    DrGiImageOrg m_organization;
    Pixa::RowProviderInterface* m_input = nullptr;
    int32_t m_rowsRemaining = 0;
    int32_t m_width = 0;
    Pixa::DataBuffer m_rowBuffer;
    uint32_t m_table[256] = {};
    bool m_prepared = false;
};

// Converts as ConvertRgbaOrgA does, for callers that want a failure as an exception: an
// input that cannot be converted to RGB makes the constructor throw the filter exception
// "No valid inputs". Packed rows report their spans as the whole row in bytes.
class VEXI_ENABLER_API ConvertRgbaOrg : public ConvertRgbaOrgA {
public:
    ConvertRgbaOrg(Pixa::RowProviderInterface* input, DrGiImageOrg organization);
    ~ConvertRgbaOrg() override;

    bool hasSpans() override;
    int numSpans() override;
    bool getNextSpan(int& start, int& length) override;
};
