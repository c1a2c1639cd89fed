// An application module for planora's tests: puts a definition implementation in front of
// the host's whose scan lines are the tests' asymmetric gradient over the definition's
// pixels.
#include <cmath>
#include <set>

#include "host/drdb/dynamic_linker.h"
#include "host/drpxsobj/raster_image_def.h"
#include "tests/app/gradient.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

RasterImageDefImpCreator g_previous = nullptr;
class GradientDefImp;
// The implementations this module made and that still live: taken out of their chains
// when the module goes, since their code goes with it.
std::set<GradientDefImp*> g_live;

class GradientDefImp : public RasterImageDefImp {
public:
    GradientDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next)
        : RasterImageDefImp(definition, previous, next)
    {
        if (!next && g_previous)
            setNextImageImp(g_previous(definition, this, nullptr));
        if (previous)
            previous->setNextImageImp(this);
        g_live.insert(this);
    }
    ~GradientDefImp() override { g_live.erase(this); }
    const char* rasterImageDefImpID() const override { return "GRADIENT"; }

    DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                     DrArray<DrGePoint2d>*, int, int, double, double, double) const override
    {
        const DrGeVector2d size = RasterImageDefImp::size();
        const int w = int(size.x), h = int(size.y);
        DrGeMatrix2d toImage;
        if (!request || w < 2 || h < 2 || !pixelToScreen.inverse(toImage))
            return nullptr;
        return apptest::gradientAnswer(*request, toImage, w, h);
    }
};

RasterImageDefImp* createGradient(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                  RasterImageDefImp* next)
{
    return new GradientDefImp(definition, previous, next);
}

}  // namespace

EXPORT int drrxGetApiVersion() { return kDrrxApiVersion; }

EXPORT int drrxEntryPoint(int message, void*)
{
    if (message == DrRx::kInitAppMsg) {
        g_previous = RasterImageDefImpCreatorMgr::getCreateInstance();
        RasterImageDefImpCreatorMgr::setCreateInstance(createGradient);
    } else if (message == DrRx::kUnloadAppMsg) {
        RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(createGradient, g_previous);
        while (!g_live.empty()) {
            GradientDefImp* imp = *g_live.begin();
            RasterImageDefImp* previous = imp->prevImageImp();
            RasterImageDefImp* next = imp->nextImageImp();
            if (previous)
                previous->setNextImageImp(next);
            else if (imp->self())
                imp->self()->setImageImp(next);
            if (next)
                next->setPrevImageImp(previous);
            delete imp;
        }
    }
    return 0;
}
