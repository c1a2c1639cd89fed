/*
 * Groups constant texts by their use in classes that hold nothing but public static members, so
 * callers read them through the class name without making an object. The values are in the source
 * file, not here: they cannot be joined to neighbouring literals at compile time, and a new member
 * needs a definition there or code using it will not link.
 */
#pragma once
// Names the product's modules pass to the host: system variables, commands and their
// options, functions, strings and files, each a constant text.
#include "hostext/export.h"

// Both the characters and the pointers are const, so callers can neither edit a text nor redirect
// a name to another one.
class VEXI_IB_API DrftVar {
public:
    static const char* const adserr;
    static const char* const cmdecho;
    static const char* const cvport;
    static const char* const dwgname;
    static const char* const dwgprefix;
    static const char* const filedia;
    static const char* const hpang;
    static const char* const hpdouble;
    static const char* const hpname;
    static const char* const hpscale;
    static const char* const hpspace;
    static const char* const lastpoint;
    static const char* const screensize;
    static const char* const snapang;
    static const char* const viewdir;
    static const char* const viewsize;
    static const char* const viewtwist;
    static const char* const viewctr;
    static const char* const dwgtitled;
    static const char* const cmdnames;
    static const char* const cmdactive;
    static const char* const elevation;
    static const char* const DATE;
    static const char* const worlducs;
    static const char* const worldview;
    static const char* const target;
};

class VEXI_IB_API DrftCmd {
public:
    static const char* const linetype;
    static const char* const menuload;
    static const char* const menuunload;
    static const char* const pan;
    static const char* const zoom;
};

// Kept apart from the commands: an option's text does not include the command it belongs to.
class VEXI_IB_API DrftCmdOpt {
public:
    static const char* const load;
};

class VEXI_IB_API DrftApi {
public:
    static const char* const colorDbox;
};

// These are texts even where they look like values: zero is the one-character string "0", not a
// number or a terminator.
class VEXI_IB_API DrftString {
public:
    static const char* const continuous;
    static const char* const bylayer;
    static const char* const byblock;
    static const char* const zero;
    static const char* const wcAll;
    static const char* const nullStr;
    static const char* const openBrace;
    static const char* const endBrace;
    static const char* const standard;
    static const char* const varies1;
    static const char* const varies2;
    static const char* const none;
};

class VEXI_IB_API DrftFile {
public:
    static const char* const ltypesStandard;
    static const char* const ltypesComplex;
};
