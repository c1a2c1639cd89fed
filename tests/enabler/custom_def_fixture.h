#pragma once
// Custom definitions made in a test's drawing: each a host definition open for write, with
// the custom implementation in the override's place, closed when the test ends.
#include <string>
#include <vector>

#include "enabler/custom/custom_def_imp.h"
#include "tests/enabler/override_fixture.h"

namespace customtest {

class CustomDefTest : public overridetest::EnablerTest {
protected:
    void TearDown() override
    {
        for (DrDbRasterImageDef* definition : opened)
            definition->close();
        opened.clear();
        EnablerTest::TearDown();
    }
    VexiCustomRasterImageDefImp* customDefinition()
    {
        auto* definition =
            open<DrDbRasterImageDef>(addDefinition("custom" + std::to_string(opened.size())), DrDb::kForWrite);
        opened.push_back(definition);
        return static_cast<VexiCustomRasterImageDefImp*>(
            VexiDbRasterImageDefImpConstructor(definition, nullptr, definition->imageImp()));
    }
    static DrArray<VexiRmCString> names(const std::vector<std::string>& paths)
    {
        DrArray<VexiRmCString> out;
        for (const std::string& path : paths)
            out.append(VexiRmCString(path.c_str()));
        return out;
    }

    std::vector<DrDbRasterImageDef*> opened;
};

}  // namespace customtest
