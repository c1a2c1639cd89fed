/*
 * Reads a shape font file into a table of pen programs keyed by shape number, and plays those
 * programs to turn a string into line segments. Loading replaces the whole table. drawString
 * resets the pen, the scale and the position stack, then passes each byte of the text to
 * drawShape, which looks up the program and has play interpret it; play calls drawShape again for
 * subshapes. Pen, scale, stack and budget are members, so nested programs share them and the pen
 * carries on from one character to the next.
 */
#include "hostext/framework/stream/vexi_shx_font.h"

#include <cstring>
#include <strings.h>

#include "host/drge/linear_ent3d.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/vexi/vexi.h"

namespace {

constexpr unsigned kNotAShapeFont = 14091;
constexpr unsigned kStackFull = 14082;
constexpr unsigned kStackEmpty = 14083;

// Spelled out byte by byte, so no terminating NUL is counted: sizeof is exactly 25, the length
// compared and also the offset at which the record count starts.
constexpr char kHeader[25] = {'P', 'l', 'a', 'n', 'o', 'r', 'a', '-', '8', '6', ' ', 'u', 'n',
                              'i', 'f', 'o', 'n', 't', ' ', '1', '.', '0', '\r', '\n', 0x1A};
// Real fonts nest a subshape or two; deeper calls only come from shapes that call each other.
constexpr int kMaxSubshapeDepth = 8;
// Definition bytes one character may play, subshapes included: far above any real glyph,
// low enough that a hostile font cannot keep the interpreter busy or fill the memory.
constexpr int kBytesPerCharacter = 1 << 18;

// Indexed by the low four bits of a code, counter-clockwise from +x. The steps are not normalised:
// a diagonal of length 1 goes from (0,0) to (1,1).
constexpr double kDirections[16][2] = {{1, 0},   {1, 0.5},   {1, 1},   {0.5, 1},  {0, 1},    {-0.5, 1},
                                       {-1, 1},  {-1, 0.5},  {-1, 0},  {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                       {0, -1},  {0.5, -1},  {1, -1},  {1, -0.5}};

bool readExactly(std::FILE* file, void* buffer, size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}

// Low byte first, whatever the byte order of the machine: the bytes 0x34 0x12 give 0x1234. The
// value is left alone when the read fails.
bool readUint16(std::FILE* file, std::uint16_t& value)
{
    std::uint8_t bytes[2];
    if (!readExactly(file, bytes, 2))
        return false;
    value = std::uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

}  // namespace

// Takes ownership of the bytes, which must come from new[] because the destructor releases them
// with delete[].
VexiShxCharacterData::VexiShxCharacterData(std::uint16_t number, std::uint8_t* bytes, std::int16_t length)
    : m_number(number), m_length(length), m_bytes(bytes)
{
}

VexiShxCharacterData::~VexiShxCharacterData() { delete[] m_bytes; }

VexiShxFontData::VexiShxFontData(const char* fileName)
{
    const size_t length = fileName ? std::strlen(fileName) : 0;
    if (length > 4 && strcasecmp(fileName + length - 4, ".SHX") == 0)
        m_usable = loadShxFontFile(fileName);
}

VexiShxFontData::~VexiShxFontData()
{
    clear();
    if (m_file)
        std::fclose(m_file);
}

void VexiShxFontData::clear()
{
    delete[] m_fontName;
    m_fontName = nullptr;
    delete[] m_fontInfo;
    m_fontInfo = nullptr;
    // The map holds plain void pointers and RemoveAll does not delete what they point to, so the
    // shapes are freed here first.
    POSITION position = m_shapes.GetStartPosition();
    while (position) {
        WORD key = 0;
        void* shape = nullptr;
        m_shapes.GetNextAssoc(position, key, shape);
        delete static_cast<VexiShxCharacterData*>(shape);
    }
    m_shapes.RemoveAll();
}

int VexiShxFontData::loadShxFontFile(const char* fileName)
{
    // Cleared before the file is opened: a load that fails at fopen leaves an empty font, not the
    // shapes of the earlier one.
    clear();
    m_file = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!m_file)
        return 0;
    const auto fail = [this] {
        std::fclose(m_file);
        m_file = nullptr;
        return 0;
    };
    char head[40];
    if (!readExactly(m_file, head, sizeof head))
        return fail();
    if (std::memcmp(head, kHeader, sizeof kHeader) != 0) {
        Vexi::drutPrintf(VexiRmCString(vexiIbModuleName()), kNotAShapeFont);
        return fail();
    }
    std::int32_t records = 0;
    std::uint16_t infoLength = 0;
    // The 40-byte read went past these fields, so the position is set back to the first byte after
    // the header.
    if (std::fseek(m_file, 25, SEEK_SET) != 0 || !readExactly(m_file, &records, 4) ||
        !readUint16(m_file, infoLength))
        return fail();
    // The record holds the name and its 6 information bytes: shorter ones leave no room.
    if (infoLength < 6)
        return fail();
    const size_t nameLength = infoLength - 6u;
    // One byte more than the file holds, for the terminator. A record of exactly 6 bytes gives an
    // empty name.
    m_fontName = new char[nameLength + 1];
    m_fontName[nameLength] = '\0';
    m_fontInfo = new std::uint8_t[6];
    if (!readExactly(m_file, m_fontName, nameLength) || !readExactly(m_file, m_fontInfo, 6))
        return fail();
    // Starts at 1 because the information record just read is included in the count: a count of 3
    // means two shapes follow.
    for (std::int32_t i = 1; i < records; ++i) {
        std::uint16_t number = 0, recordLength = 0;
        if (!readUint16(m_file, number) || !readUint16(m_file, recordLength))
            return fail();
        // The name (not kept) and its NUL must fit in the record: a longer one is no shape.
        unsigned nameBytes = 0;
        // The NUL counts as a name byte: a record of 10 bytes whose name is "AB" spends 3 on it
        // and leaves 7 for the definition.
        for (int c = 1; c != 0;) {
            if ((c = std::fgetc(m_file)) == EOF || ++nameBytes > recordLength)
                return fail();
        }
        const unsigned definitionLength = recordLength - nameBytes;
        auto* bytes = new std::uint8_t[definitionLength ? definitionLength : 1];
        if (!readExactly(m_file, bytes, definitionLength)) {
            delete[] bytes;
            return fail();
        }
        // Indexing creates a null entry for a new number, where delete does nothing. A number that
        // occurs twice frees the earlier shape and keeps the later one.
        void*& entry = m_shapes[number];
        delete static_cast<VexiShxCharacterData*>(entry);
        entry = new VexiShxCharacterData(number, bytes, std::int16_t(definitionLength));
    }
    std::fclose(m_file);
    m_file = nullptr;
    return 1;
}

void VexiShxFontData::drawString(const char* text, DrArray<void*>& output, int vertical, double scale)
{
    m_x = m_y = 0.0;
    m_penDown = 1;
    m_horizontal = !vertical;
    m_skipNext = 0;
    m_scale = scale;
    m_top = -1;
    m_output = &output;
    for (const char* c = text; c && *c; ++c) {
        // Through unsigned char, so that a byte such as 0xE9 looks up shape 233 and not a negative
        // number.
        m_character = static_cast<unsigned char>(*c);
        // Refilled per character and not per shape: subshapes draw on what their caller has left.
        m_budget = kBytesPerCharacter;
        drawShape(m_character);
    }
    m_output = nullptr;
}

// A number with no shape draws nothing. Outside drawString there is no output array, so a shape
// then moves the pen without adding segments.
void VexiShxFontData::drawShape(int number)
{
    void* found = nullptr;
    if (number < 0 || number > 0xFFFF || !m_shapes.Lookup(WORD(number), found) || m_depth >= kMaxSubshapeDepth)
        return;
    ++m_depth;
    // play restarts m_position at 0 for the inner shape, so the caller's offset is kept here and
    // put back.
    const int outer = m_position;
    play(*static_cast<const VexiShxCharacterData*>(found));
    m_position = outer;
    --m_depth;
}

// A step that does not change the position adds no segment, so the output holds none of zero
// length.
void VexiShxFontData::move(double dx, double dy)
{
    const double x = m_x + dx, y = m_y + dy;
    if (m_penDown && m_output && (x != m_x || y != m_y))
        m_output->append(new DrGeLineSeg3d(DrGePoint3d(m_x, m_y, 0.0), DrGePoint3d(x, y, 0.0)));
    m_x = x;
    m_y = y;
}

void VexiShxFontData::jump(double dx, double dy)
{
    m_x += dx;
    m_y += dy;
}

// The position is the one just after the code byte, hence the look back by one. For the bytes 9 1
// 2 0 0 and position 1 the result is 5, past the closing zero pair. A result beyond the length is
// fine: it ends the loop in play.
int VexiShxFontData::skipOperands(const std::uint8_t* bytes, int length, int position) const
{
    switch (bytes[position - 1]) {
    case 3: case 4: case 7: return position + 1;
    case 8: case 10: return position + 2;
    case 11: return position + 5;
    case 12: return position + 3;
    case 9:
        while (position + 1 < length && (bytes[position] || bytes[position + 1]))
            position += 2;
        return position + 2;
    case 13:
        while (position + 2 < length && (bytes[position] || bytes[position + 1]))
            position += 3;
        return position + 3;
    default: return position;
    }
}

void VexiShxFontData::play(const VexiShxCharacterData& shape)
{
    const std::uint8_t* bytes = shape.bytes();
    const int length = shape.length();
    // Operands are signed bytes: 0xFE reads as -2.
    const auto signedAt = [bytes](int i) { return double(static_cast<std::int8_t>(bytes[i])); };
    m_position = 0;
    // Every operand read below is checked against the end: a truncated instruction ends
    // the shape.
    while (m_position < length && m_budget-- > 0) {
        const std::uint8_t code = bytes[m_position++];
        // The instruction is dropped together with its operands; otherwise those would be read as
        // codes.
        if (m_skipNext) {
            m_skipNext = 0;
            m_position = skipOperands(bytes, length, m_position);
            continue;
        }
        // The high four bits are the length and the low four the direction: 0x24 moves 2 units
        // along direction 4, straight up.
        if (code >= 16) {
            const double* direction = kDirections[code & 15];
            const double distance = (code >> 4) * m_scale;
            move(direction[0] * distance, direction[1] * distance);
            continue;
        }
        switch (code) {
        case 1: m_penDown = 1; break;
        case 2: m_penDown = 0; break;
        // Code 3 divides the scale and code 4 multiplies it: after 3 with operand 2, a scale of 1
        // becomes 0.5. The change lasts into later characters.
        case 3:
        case 4:
            if (m_position >= length)
                return;
            // A factor of 0 would make the scale infinite or zero for the rest of the text.
            if (const double factor = signedAt(m_position++); factor != 0.0)
                m_scale = code == 3 ? m_scale / factor : m_scale * factor;
            break;
        case 5:
            // There is room for four positions, indices 0 to 3. A fifth push is reported and
            // dropped.
            if (m_top >= 3) {
                Vexi::drutPrintf(VexiRmCString(vexiIbModuleName()), kStackFull, intptr_t(m_character));
            } else {
                ++m_top;
                m_stack[m_top][0] = m_x;
                m_stack[m_top][1] = m_y;
            }
            break;
        case 6:
            if (m_top < 0) {
                Vexi::drutPrintf(VexiRmCString(vexiIbModuleName()), kStackEmpty, intptr_t(m_character));
            } else {
                // Assigned directly and not through move, so going back to a saved position draws
                // no line.
                m_x = m_stack[m_top][0];
                m_y = m_stack[m_top][1];
                --m_top;
            }
            break;
        case 7: {
            if (m_position >= length)
                return;
            const int subshape = bytes[m_position++];
            const int resume = m_position;
            drawShape(subshape);
            m_position = resume;
            break;
        }
        case 8:
            if (m_position + 2 > length)
                return;
            move(signedAt(m_position) * m_scale, signedAt(m_position + 1) * m_scale);
            m_position += 2;
            break;
        case 9:
            // Each pair costs one unit of budget, and a zero pair ends the run. When the budget
            // gives out here it is already negative, so the outer loop stops as well.
            while (m_position + 2 <= length && m_budget-- > 0) {
                const double dx = signedAt(m_position) * m_scale, dy = signedAt(m_position + 1) * m_scale;
                m_position += 2;
                move(dx, dy);
                if (dx == 0.0 && dy == 0.0)
                    break;
            }
            break;
        case 10: m_position += 2; break;
        case 11: m_position += 5; break;
        case 12:
            if (m_position + 3 > length)
                return;
            jump(signedAt(m_position) * m_scale, signedAt(m_position + 1) * m_scale);
            m_position += 3;
            break;
        case 13:
            while (m_position + 3 <= length && m_budget-- > 0) {
                const double dx = signedAt(m_position) * m_scale, dy = signedAt(m_position + 1) * m_scale;
                m_position += 3;
                jump(dx, dy);
                if (dx == 0.0 && dy == 0.0)
                    break;
            }
            break;
        case 14:
            // The instruction after code 14 counts for vertical text alone, so horizontal text
            // skips it.
            if (m_horizontal)
                m_skipNext = 1;
            break;
        default: break;
        }
    }
}
