/*
 * Supplies the texts behind the constants the header only declares. Each is a pointer initialized
 * from a string literal, so it is set before this module's run-time initializers execute and the
 * text must not be freed. Equal texts need not share an address, so compare contents, not
 * pointers.
 */
#include "hostext/framework/vexi/host_names.h"

// The text differs from the member's name: the variable is passed as errno, not adserr.
const char* const DrftVar::adserr = "errno";
const char* const DrftVar::cmdecho = "cmdecho";
const char* const DrftVar::cvport = "cvport";
const char* const DrftVar::dwgname = "dwgname";
const char* const DrftVar::dwgprefix = "dwgprefix";
const char* const DrftVar::filedia = "filedia";
const char* const DrftVar::hpang = "hpang";
const char* const DrftVar::hpdouble = "hpdouble";
const char* const DrftVar::hpname = "hpname";
const char* const DrftVar::hpscale = "hpscale";
const char* const DrftVar::hpspace = "hpspace";
const char* const DrftVar::lastpoint = "lastpoint";
const char* const DrftVar::screensize = "screensize";
const char* const DrftVar::snapang = "snapang";
const char* const DrftVar::viewdir = "viewdir";
const char* const DrftVar::viewsize = "viewsize";
const char* const DrftVar::viewtwist = "viewtwist";
const char* const DrftVar::viewctr = "viewctr";
const char* const DrftVar::dwgtitled = "dwgtitled";
const char* const DrftVar::cmdnames = "cmdnames";
const char* const DrftVar::cmdactive = "cmdactive";
const char* const DrftVar::elevation = "elevation";
const char* const DrftVar::DATE = "DATE";
const char* const DrftVar::worlducs = "worlducs";
const char* const DrftVar::worldview = "worldview";
const char* const DrftVar::target = "target";

// The punctuation belongs to the text and varies: linetype, pan and zoom start with an apostrophe,
// the two menu commands do not.
const char* const DrftCmd::linetype = "'_.LINETYPE";
const char* const DrftCmd::menuload = "_.MENULOAD";
const char* const DrftCmd::menuunload = "_.MENUUNLOAD";
const char* const DrftCmd::pan = "'_.-PAN";
const char* const DrftCmd::zoom = "'_.ZOOM";

const char* const DrftCmdOpt::load = "_LOAD";

const char* const DrftApi::colorDbox = "drft_colordlg";

const char* const DrftString::continuous = "CONTINUOUS";
const char* const DrftString::bylayer = "BYLAYER";
const char* const DrftString::byblock = "BYBLOCK";
const char* const DrftString::zero = "0";
const char* const DrftString::wcAll = "*";
// An empty string, not a null pointer: it can be read, and a test against nullptr does not detect
// it.
const char* const DrftString::nullStr = "";
const char* const DrftString::openBrace = "{";
const char* const DrftString::endBrace = "}";
const char* const DrftString::standard = "STANDARD";
// Has the asterisks that varies2 lacks, so a comparison with one does not match the other.
const char* const DrftString::varies1 = "*VARIES*";
const char* const DrftString::varies2 = "VARIES";
const char* const DrftString::none = "*NONE*";

const char* const DrftFile::ltypesStandard = "drft.lin";
const char* const DrftFile::ltypesComplex = "ltypeshp.lin";
