#pragma once
// The module globals, set by the module's application object as it comes and goes.
class VexiAppDbx;

namespace hostext {

extern VexiAppDbx* g_moduleApp;

}  // namespace hostext
