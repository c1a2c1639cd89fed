#pragma once
// The 2048-byte text header of a CALS type 1 file: eleven records of 128 bytes, each a
// keyword and its value padded with spaces, then 640 spaces.

#include "formats/framework/export.h"

#include <array>
#include <cstdint>
#include <string>

class TEV_FORMATS_API CalsHeader {
public:
    static constexpr int kBlockBytes = 2048;
    static constexpr int kRecordBytes = 128;
    static constexpr int kRecords = 11;

    enum Record : int {
        kSrcDocId,
        kDstDocId,
        kTxtFilId,
        kFigId,
        kSrcGph,
        kDocCls,
        kRType,
        kROrient,
        kRPelCnt,
        kRDensty,
        kNotes,
    };
    // The text records in the order their properties are listed.
    static constexpr Record kTextRecords[] = {kSrcDocId, kDstDocId, kTxtFilId, kFigId,
                                              kSrcGph,   kDocCls,   kNotes};

    // Every text "NONE", type 1, orientation 0 and 270, 1 x 1 pixels, density 300.
    CalsHeader();

    // The record's keyword, colon included.
    static const char* keyword(Record record);

    // A text too long for its record is cut at the record's end.
    void setText(Record record, const std::string& text);
    // What follows the first colon, without leading and trailing spaces.
    std::string text(Record record) const;

    void setRType(int type);
    void setROrient(int rotation, int secondAngle);
    void setRPelCnt(int pixelsPerLine, int lines);
    void setRDensty(int density);
    // 1 for type 1, 2 for any other.
    int rtype() const;
    void rorient(int& rotation, int& secondAngle) const;
    void rpelcnt(int& pixelsPerLine, int& lines) const;
    int rdensty() const;

    uint8_t* block() { return m_block.data(); }
    const uint8_t* block() const { return m_block.data(); }

private:
    void writeRecord(Record record, const std::string& value);
    // The record as a terminated text, for the C library's conversions.
    std::string recordText(Record record) const;
    // The numbers after the first colon and after the first comma.
    long firstNumber(Record record) const;
    long secondNumber(Record record) const;

    std::array<uint8_t, kBlockBytes> m_block;
};
