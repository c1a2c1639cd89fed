#pragma once
// The four version bytes that follow "msid" at the start of every generation 3 file, and
// the rule by which the reader accepts a file's version.

#include "mrsid/kit/kernel_stream.h"

#include <cstdint>
#include <string>

namespace Nimbrel {

class Mg3FileVersion {
public:
    // The current version, 3.0.26.'q'.
    Mg3FileVersion() { reset(); }
    Mg3FileVersion(uint8_t major, uint8_t minor, uint8_t revision, char letter)
        : m_major(major), m_minor(minor), m_revision(revision), m_letter(letter)
    {
    }

    void reset();
    bool operator==(const Mg3FileVersion& other) const = default;

    uint8_t getMajor() const { return m_major; }
    uint8_t getMinor() const { return m_minor; }
    uint8_t getRevision() const { return m_revision; }
    char getLetter() const { return m_letter; }

    // "msid" and the four bytes in one write; 2002 unless all eight were written.
    int32_t write(KernelStream& stream) const;
    // "3.0.26.q".
    std::string toString() const;
    // The current version, or minor 0, revision 26 and a letter up to 'q'. The major byte
    // chose the generation 3 reader before this is asked.
    bool isSupported() const;
    bool isVersion3026o() const { return m_minor == 0 && m_revision == 26 && m_letter == 'o'; }
    bool isVersion3026q() const { return m_minor == 0 && m_revision == 26 && m_letter == 'q'; }

private:
    uint8_t m_major = 3;
    uint8_t m_minor = 0;
    uint8_t m_revision = 26;
    char m_letter = 'q';
};

}  // namespace Nimbrel
