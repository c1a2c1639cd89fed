#pragma once
// What the product's modules ask of the editor: selection, viewport, running commands,
// command-language variables, hatch defaults. Another module that knows the editor
// registers its own object under the service name; these default answers stand in until
// one does.
#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "host/drdb/object_id.h"
#include "host/drdb/services.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"
#include "strings/vexi_rm_cstring.h"

class DrDbDatabase;

class VEXI_IB_API VexiAppEditorServices : public DrRxService {
public:
    VEXI_DECLARE_RX_MEMBERS(VexiAppEditorServices);
    static const char* serviceName();

    // Host status 2 where an answer needs the editor.
    virtual Drft::ErrorStatus getCurrentSelectionSet(DrArray<DrDbObjectId>& ids);
    virtual DrDbObjectId getCurrentVportId();
    virtual DrGeVector3d viewDirForCurrentViewport();
    virtual int commandActive();
    // Sets the names empty.
    virtual Drft::ErrorStatus getCommandNames(VexiRmCString& names);
    // True when activeCommandName answers 0 with the name, compared without regard to case.
    virtual bool isActiveCommand(const char* commandName);
    virtual Drft::ErrorStatus activeCommandName(VexiRmCString& name);
    virtual bool baseCurveCommandActive();
    virtual bool renderCommandActive(DrGeVector3d& viewDirection);
    virtual void addExplodedEntity(DrDbObjectId id);
    virtual Drft::ErrorStatus setLispVar(const char* name, const char* value);
    virtual Drft::ErrorStatus setLispVar(const char* name, double value);
    virtual Drft::ErrorStatus setLispVar(const char* name, int value);
    // The point's x and y.
    virtual DrGePoint2d wcsToDcs(const DrGePoint3d& point);
    virtual DrGeVector3d viewDirWcs();
    // Appends the host's working drawing when it has one.
    virtual void getActiveDatabases(DrArray<DrDbDatabase*>& databases);
    // "_U", 0.0, 1.0, 1.0 and false.
    virtual void getHatchDefaults(DrDbDatabase* database, VexiRmCString& pattern, double& angle, double& scale,
                                  double& spacing, bool& doubleHatch);
    virtual bool isWorldUCS();
    virtual bool dwgTitled();
};
