#pragma once
// Writes shape fonts as the format is documented (no public program makes them): the
// 25-byte header, the record count, the font-information record (name and 6 bytes), then
// one record per shape (number, length after the two fields, name with its NUL,
// definition bytes).
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ShxShape {
    ShxShape(std::uint16_t number, std::vector<std::uint8_t> definition, std::string name = {})
        : number(number), definition(std::move(definition)), name(std::move(name))
    {
    }
    std::uint16_t number;
    std::vector<std::uint8_t> definition;
    std::string name;
};

inline std::vector<std::uint8_t> shxFontBytes(const std::vector<ShxShape>& shapes, const std::string& fontName = "test")
{
    const std::string header = "Planora-86 unifont 1.0\r\n\x1A";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    const auto put16 = [&bytes](unsigned value) {
        bytes.push_back(std::uint8_t(value));
        bytes.push_back(std::uint8_t(value >> 8));
    };
    const std::uint32_t records = std::uint32_t(shapes.size() + 1);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(records >> (8 * i)));
    put16(unsigned(fontName.size() + 1 + 6));
    bytes.insert(bytes.end(), fontName.begin(), fontName.end());
    bytes.push_back(0);
    for (std::uint8_t info : {10, 2, 0, 0, 0, 0})
        bytes.push_back(info);
    for (const ShxShape& shape : shapes) {
        put16(shape.number);
        put16(unsigned(shape.name.size() + 1 + shape.definition.size()));
        bytes.insert(bytes.end(), shape.name.begin(), shape.name.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), shape.definition.begin(), shape.definition.end());
    }
    // Short fonts are padded: the loader reads 40 bytes before it looks at anything.
    while (bytes.size() < 40)
        bytes.push_back(0);
    return bytes;
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace testsupport
