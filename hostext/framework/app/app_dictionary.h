#pragma once
// The dictionary of running applications of the product, published in the host's system
// registry under "VexiAppRegistry" while any is registered, so that applications find
// each other by name.
#include "host/drdb/rx_object.h"
#include "hostext/export.h"

class VexiAppDbx;

class VEXI_IB_API VexiAppDictionary : public DrRxObject {
public:
    // The name the dictionary is published under.
    static const char* const kDictionaryName;

    // The registered application of that name; null when none is registered under it or
    // nothing is published.
    static VexiAppDbx* getApp(const char* name);
};
