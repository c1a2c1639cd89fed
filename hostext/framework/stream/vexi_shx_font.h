#pragma once
// Shape fonts: the outlines text is drawn with when the streamer turns it into line work.
// A font file holds one little pen program per character; the font reads them into a table
// and plays the programs of a string as straight segments in font units, the pen starting
// at the origin.
#include <cstdint>
#include <cstdio>

#include "hostext/export.h"
#include "host/base/dr_array.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/object.h"

// One shape: its number and its definition bytes.
class VEXI_IB_API VexiShxCharacterData : public CObject {
public:
    VexiShxCharacterData(std::uint16_t number, std::uint8_t* bytes, std::int16_t length);
    ~VexiShxCharacterData() override;
    VexiShxCharacterData(const VexiShxCharacterData&) = delete;
    VexiShxCharacterData& operator=(const VexiShxCharacterData&) = delete;

    std::uint16_t number() const { return m_number; }
    // Definitions longer than 32767 bytes read as the 16 bits say: unsigned.
    int length() const { return std::uint16_t(m_length); }
    const std::uint8_t* bytes() const { return m_bytes; }

private:
    std::uint16_t m_number;
    std::int16_t m_length;
    std::uint8_t* m_bytes;
};

class VEXI_IB_API VexiShxFontData : public CObject {
public:
    // A file name ending in ".SHX" (any case) is loaded at once; the font is usable when
    // that load succeeds.
    explicit VexiShxFontData(const char* fileName);
    ~VexiShxFontData() override;
    VexiShxFontData(const VexiShxFontData&) = delete;
    VexiShxFontData& operator=(const VexiShxFontData&) = delete;

    // 1 when the file was read whole, 0 otherwise; shapes read before a failure stay.
    int loadShxFontFile(const char* fileName);
    // Appends the segments of the text (new DrGeLineSeg3d, the array's owner deletes them)
    // to output.
    void drawString(const char* text, DrArray<void*>& output, int vertical, double scale);
    void drawShape(int number);

    int usable() const { return m_usable; }
    const char* fontName() const { return m_fontName ? m_fontName : ""; }
    int shapeCount() const { return int(m_shapes.GetCount()); }

private:
    void clear();
    void move(double dx, double dy);
    // A move without drawing, whatever the pen.
    void jump(double dx, double dy);
    // The operand bytes a code takes, for a skipped instruction; stops at the end.
    int skipOperands(const std::uint8_t* bytes, int length, int position) const;
    void play(const VexiShxCharacterData& shape);

    char* m_fontName = nullptr;
    std::uint8_t* m_fontInfo = nullptr;
    CMapWordToPtr m_shapes;
    std::FILE* m_file = nullptr;
    int m_usable = 0;
    double m_x = 0.0, m_y = 0.0, m_scale = 1.0;
    int m_position = 0;
    int m_penDown = 1;
    DrArray<void*>* m_output = nullptr;
    int m_horizontal = 1;
    int m_skipNext = 0;
    double m_stack[4][2] = {};
    int m_top = -1;
    int m_character = 0;
    // Guards against fonts whose subshapes call each other or that would play for ever.
    int m_depth = 0;
    int m_budget = 0;
};
