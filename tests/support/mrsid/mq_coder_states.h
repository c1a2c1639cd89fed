#pragma once
// The MQ coder's probability states as the coding standards publish them (ISO/IEC 15444-1
// Table C.2, ITU-T T.88 Table E.1): Qe, the next state after an MPS and after an LPS
// renormalisation, and whether an LPS swaps the sense of the MPS. Typed here from the
// published table, apart from the decoder's own copy, so that the tests' encoder and
// reference decoder check that copy instead of sharing it.

#include <cstdint>

namespace PixaTest {

struct MqCoderState {
    uint16_t qe;
    uint8_t nextMps;
    uint8_t nextLps;
    bool switchMps;
};

constexpr int kMqCoderStateCount = 47;

inline constexpr MqCoderState kMqCoderStates[kMqCoderStateCount] = {
    /*  0 */ {0x5601, 1, 1, true},
    /*  1 */ {0x3401, 2, 6, false},
    /*  2 */ {0x1801, 3, 9, false},
    /*  3 */ {0x0AC1, 4, 12, false},
    /*  4 */ {0x0521, 5, 29, false},
    /*  5 */ {0x0221, 38, 33, false},
    /*  6 */ {0x5601, 7, 6, true},
    /*  7 */ {0x5401, 8, 14, false},
    /*  8 */ {0x4801, 9, 14, false},
    /*  9 */ {0x3801, 10, 14, false},
    /* 10 */ {0x3001, 11, 17, false},
    /* 11 */ {0x2401, 12, 18, false},
    /* 12 */ {0x1C01, 13, 20, false},
    /* 13 */ {0x1601, 29, 21, false},
    /* 14 */ {0x5601, 15, 14, true},
    /* 15 */ {0x5401, 16, 14, false},
    /* 16 */ {0x5101, 17, 15, false},
    /* 17 */ {0x4801, 18, 16, false},
    /* 18 */ {0x3801, 19, 17, false},
    /* 19 */ {0x3401, 20, 18, false},
    /* 20 */ {0x3001, 21, 19, false},
    /* 21 */ {0x2801, 22, 19, false},
    /* 22 */ {0x2401, 23, 20, false},
    /* 23 */ {0x2201, 24, 21, false},
    /* 24 */ {0x1C01, 25, 22, false},
    /* 25 */ {0x1801, 26, 23, false},
    /* 26 */ {0x1601, 27, 24, false},
    /* 27 */ {0x1401, 28, 25, false},
    /* 28 */ {0x1201, 29, 26, false},
    /* 29 */ {0x1101, 30, 27, false},
    /* 30 */ {0x0AC1, 31, 28, false},
    /* 31 */ {0x09C1, 32, 29, false},
    /* 32 */ {0x08A1, 33, 30, false},
    /* 33 */ {0x0521, 34, 31, false},
    /* 34 */ {0x0441, 35, 32, false},
    /* 35 */ {0x02A1, 36, 33, false},
    /* 36 */ {0x0221, 37, 34, false},
    /* 37 */ {0x0141, 38, 35, false},
    /* 38 */ {0x0111, 39, 36, false},
    /* 39 */ {0x0085, 40, 37, false},
    /* 40 */ {0x0049, 41, 38, false},
    /* 41 */ {0x0025, 42, 39, false},
    /* 42 */ {0x0015, 43, 40, false},
    /* 43 */ {0x0009, 44, 41, false},
    /* 44 */ {0x0005, 45, 42, false},
    /* 45 */ {0x0001, 45, 43, false},
    /* 46 */ {0x5601, 46, 46, false},
};

}  // namespace PixaTest
