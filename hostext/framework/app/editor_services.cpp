/*
 * Answers for a session without an editor. Requests that need one to fetch or set something return
 * kNoEditor, while plain questions return fixed values, such as no command running and a view
 * along the Z axis. The class keeps no state; only the list of active drawings looks outside, at
 * the host's working database.
 */
#include "hostext/framework/app/editor_services.h"

#include "host/drdb/host_services.h"
#include "hostext/framework/app/rx_class_p.h"

namespace {

// Host status 2: the answer needs an editor that is not there.
constexpr Drft::ErrorStatus kNoEditor = Drft::eNotApplicable;

}  // namespace

VEXI_DEFINE_RX_MEMBERS(VexiAppEditorServices, "DrRxService")

const char* VexiAppEditorServices::serviceName() { return "VexiAppEditorServices"; }

Drft::ErrorStatus VexiAppEditorServices::getCurrentSelectionSet(DrArray<DrDbObjectId>&)
{
    return kNoEditor;
}

DrDbObjectId VexiAppEditorServices::getCurrentVportId() { return DrDbObjectId(); }

DrGeVector3d VexiAppEditorServices::viewDirForCurrentViewport() { return DrGeVector3d::kZAxis; }

int VexiAppEditorServices::commandActive() { return 0; }

Drft::ErrorStatus VexiAppEditorServices::getCommandNames(VexiRmCString& names)
{
    // Emptied before the failure is returned, so a caller that ignores the status does not read
    // names left from an earlier call.
    names.Empty();
    return kNoEditor;
}

bool VexiAppEditorServices::isActiveCommand(const char* commandName)
{
    VexiRmCString active;
    // Asks through the virtual activeCommandName, so a replacement that overrides only that one is
    // answered correctly here too. With the default status the comparison is not reached and the
    // result is false, as it is for a null name.
    return commandName && activeCommandName(active) == Drft::eOk && active.CompareNoCase(commandName) == 0;
}

Drft::ErrorStatus VexiAppEditorServices::activeCommandName(VexiRmCString&) { return kNoEditor; }

bool VexiAppEditorServices::baseCurveCommandActive() { return false; }

bool VexiAppEditorServices::renderCommandActive(DrGeVector3d&) { return false; }

void VexiAppEditorServices::addExplodedEntity(DrDbObjectId) {}

Drft::ErrorStatus VexiAppEditorServices::setLispVar(const char*, const char*) { return kNoEditor; }

Drft::ErrorStatus VexiAppEditorServices::setLispVar(const char*, double) { return kNoEditor; }

Drft::ErrorStatus VexiAppEditorServices::setLispVar(const char*, int) { return kNoEditor; }

// Dropping z matches the default view straight along the Z axis: (3, 4, 5) gives (3, 4).
DrGePoint2d VexiAppEditorServices::wcsToDcs(const DrGePoint3d& point) { return DrGePoint2d(point.x, point.y); }

DrGeVector3d VexiAppEditorServices::viewDirWcs() { return DrGeVector3d::kZAxis; }

void VexiAppEditorServices::getActiveDatabases(DrArray<DrDbDatabase*>& databases)
{
    // Appends without clearing, so the caller's earlier entries stay; without host services or a
    // working drawing the array is left as it was.
    if (DrDbDatabase* working = s_pServices ? s_pServices->workingDatabase() : nullptr)
        databases.append(working);
}

void VexiAppEditorServices::getHatchDefaults(DrDbDatabase*, VexiRmCString& pattern, double& angle, double& scale,
                                             double& spacing, bool& doubleHatch)
{
    pattern = "_U";
    angle = 0.0;
    scale = 1.0;
    spacing = 1.0;
    doubleHatch = false;
}

bool VexiAppEditorServices::isWorldUCS() { return false; }

bool VexiAppEditorServices::dwgTitled() { return true; }
