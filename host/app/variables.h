#pragma once
// planora's variables, as SETVAR sets them and dredGetVar answers them.
#include <string>

#include "host/base/resbuf.h"

// RTNORM with the value, RTERROR for an unknown variable.
int getVariable(const char* name, resbuf* result);
// An error text, or empty when the value was taken.
std::string setVariable(const std::string& name, const std::string& value);
// The host's own variables (VIEWDIR, RTDISPLAY, ANGDIR, ANGBASE) are not the drawing's:
// setting them changes no drawing.
bool isHostVariable(const std::string& name);
