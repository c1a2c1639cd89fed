#pragma once
// The dictionary of running applications of the product, published in the host's system
// registry under "VexiAppRegistry" while any is registered, so that applications find
// each other by name.
#include "host/base/dr_array.h"
#include "host/drdb/rx_object.h"
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"

class VexiAppDbx;

class VEXI_IB_API VexiAppDictionary : public DrRxObject {
public:
    ~VexiAppDictionary() override;
    VexiAppDictionary(const VexiAppDictionary&) = delete;
    VexiAppDictionary& operator=(const VexiAppDictionary&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiAppDictionary);

    // The name the dictionary is published under.
    static const char* const kDictionaryName;

    // Puts the application under its name, publishing the dictionary first when it is the
    // first; a name already taken is refused with alert 14033.
    static void registerApp(VexiAppDbx* application);
    // Takes the application's entry out when the entry is this application (another one
    // of the same name keeps its own); the dictionary goes when it is left empty.
    static void unRegisterApp(VexiAppDbx* application);
    // The registered application of that name; null when none is registered under it or
    // nothing is published.
    static VexiAppDbx* getApp(const char* name);
    // Appends every registered application, in the dictionary's order.
    static void getApps(DrArray<VexiAppDbx*>& applications);

private:
    explicit VexiAppDictionary(DrRxDictionary* applications);

    DrRxDictionary* m_applications;
    static VexiAppDictionary* s_instance;
};
