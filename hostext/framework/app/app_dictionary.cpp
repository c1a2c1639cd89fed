#include "hostext/framework/app/app_dictionary.h"

#include "hostext/framework/app/app_dbx.h"

const char* const VexiAppDictionary::kDictionaryName = "VexiAppRegistry";

VexiAppDbx* VexiAppDictionary::getApp(const char* name)
{
    if (!name)
        return nullptr;
    auto* applications = dynamic_cast<DrRxDictionary*>(drrxSysRegistry()->at(kDictionaryName));
    return applications ? dynamic_cast<VexiAppDbx*>(applications->at(name)) : nullptr;
}
