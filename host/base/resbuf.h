#pragma once
// The host's result buffer: one node of a singly linked chain of group-coded values.
#include <cstdint>

// Result-type codes of the value a node carries.
enum : short {
    RTNONE = 5000,
    RTREAL = 5001,
    RTPOINT = 5002,
    RTSHORT = 5003,
    RTANG = 5004,
    RTSTR = 5005,
    RTENAME = 5006,
    RTPICKS = 5007,
    RTORINT = 5008,
    RT3DPOINT = 5009,
    RTLONG = 5010,
    RTVOID = 5014,
    RTLB = 5016,
    RTLE = 5017,
    RTDOTE = 5018,
    RTNIL = 5019,
    RTDXF0 = 5020,
    RTT = 5021,
    RTNORM = 5100,  // the normal answer of a host query
    RTERROR = -5001,  // a host query that failed
};

// Group code of a binary chunk in extended data.
constexpr short kResbufBinaryChunk = 1004;

struct resbuf_binary {
    short clen;
    char* buf;
};

union resbuf_value {
    double rreal;
    double rpoint[3];
    short rint;
    char* rstring;
    std::int32_t rlname[2];
    std::int32_t rlong;
    resbuf_binary rbinary;
};

struct resbuf {
    resbuf* rbnext;
    short restype;
    resbuf_value resval;
};
