#pragma once
// The drawing's other symbol tables: dimension styles, registered applications, user
// coordinate systems, named views and viewport configurations (a new drawing has the
// viewport "*ACTIVE"); and multiline styles, kept in the named-objects dictionary under
// "DR_MLINESTYLE" with the style "Standard".
//
// Named here, for every caller: the tables and records below with their accessors, the
// dictionary key "DR_MLINESTYLE", the standard records "Standard" (dimension style),
// "DRFT" (application) and "*ACTIVE" (viewport), the viewport's frozen-layer operations,
// and the drawing's getters of these tables and of the multiline styles
// (DrDbDatabase::dimStyleTableId ... viewportTableId, mLStyleDictionaryId, cmlstyleID).
#include <string>
#include <vector>

#include "host/drdb/cm_color.h"
#include "host/drdb/symbol_tables.h"
#include "host/drge/point2d.h"
#include "host/drge/vector3d.h"

class DRDB_API DrDbDimStyleTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbDimStyleTableRecord();
    ~DrDbDimStyleTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbDimStyleTableRecord);

    double dimscale() const;
    Drft::ErrorStatus setDimscale(double scale);  // 0 or more
    double dimtxt() const;
    Drft::ErrorStatus setDimtxt(double height);  // more than 0
    double dimasz() const;
    Drft::ErrorStatus setDimasz(double size);  // 0 or more
    int dimdec() const;
    Drft::ErrorStatus setDimdec(int places);  // 0 to 8
    DrDbObjectId dimtxsty() const;
    Drft::ErrorStatus setDimtxsty(DrDbObjectId textStyle);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;

private:
    double scale_ = 1.0, text_ = 0.18, arrow_ = 0.18;
    int decimals_ = 4;
    DrDbObjectId textStyle_;
};

// An application that keeps extended data in the drawing: the record is its name.
class DRDB_API DrDbRegAppTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbRegAppTableRecord();
    ~DrDbRegAppTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbRegAppTableRecord);
};

class DRDB_API DrDbUCSTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbUCSTableRecord();
    ~DrDbUCSTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbUCSTableRecord);

    DrGePoint3d origin() const;
    Drft::ErrorStatus setOrigin(const DrGePoint3d& origin);
    DrGeVector3d xAxis() const;
    DrGeVector3d yAxis() const;
    // 3 for axes that are not perpendicular unit vectors.
    Drft::ErrorStatus setAxes(const DrGeVector3d& xAxis, const DrGeVector3d& yAxis);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;

private:
    DrGePoint3d origin_;
    DrGeVector3d xAxis_{1, 0, 0}, yAxis_{0, 1, 0};
};

// What named views and viewport configurations share: the view's centre on the view
// plane, its size, target, direction, twist and lens.
class DRDB_API DrDbAbstractViewTableRecord : public DrDbSymbolTableRecord {
public:
    DrDbAbstractViewTableRecord();
    ~DrDbAbstractViewTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbAbstractViewTableRecord);

    DrGePoint2d centerPoint() const;
    Drft::ErrorStatus setCenterPoint(const DrGePoint2d& center);
    double height() const;
    Drft::ErrorStatus setHeight(double height);  // more than 0
    double width() const;
    Drft::ErrorStatus setWidth(double width);  // more than 0
    DrGePoint3d target() const;
    Drft::ErrorStatus setTarget(const DrGePoint3d& target);
    DrGeVector3d viewDirection() const;
    Drft::ErrorStatus setViewDirection(const DrGeVector3d& direction);  // 3 for a zero vector
    double viewTwist() const;
    Drft::ErrorStatus setViewTwist(double angle);
    double lensLength() const;
    Drft::ErrorStatus setLensLength(double length);  // more than 0

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;

private:
    DrGePoint2d center_;
    double height_ = 1.0, width_ = 1.0, twist_ = 0.0, lens_ = 50.0;
    DrGePoint3d target_;
    DrGeVector3d direction_{0, 0, 1};
};

class DRDB_API DrDbViewTableRecord : public DrDbAbstractViewTableRecord {
public:
    DrDbViewTableRecord();
    ~DrDbViewTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbViewTableRecord);
};

// A viewport configuration: where on the screen it lies (0 to 1 each way) and the layers
// frozen in it alone.
class DRDB_API DrDbViewportTableRecord : public DrDbAbstractViewTableRecord {
public:
    DrDbViewportTableRecord();
    ~DrDbViewportTableRecord() override;
    DRRX_DECLARE_MEMBERS(DrDbViewportTableRecord);

    DrGePoint2d lowerLeftCorner() const;
    DrGePoint2d upperRightCorner() const;
    // 3 for corners outside 0 to 1 or not below and left of each other.
    Drft::ErrorStatus setCorners(const DrGePoint2d& lowerLeft, const DrGePoint2d& upperRight);
    bool isLayerFrozenInViewport(DrDbObjectId layer) const;
    // 34 for an id that is no layer (nothing frozen then).
    Drft::ErrorStatus freezeLayersInViewport(const std::vector<DrDbObjectId>& layers);
    Drft::ErrorStatus thawLayersInViewport(const std::vector<DrDbObjectId>& layers);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;

private:
    DrGePoint2d lowerLeft_{0, 0}, upperRight_{1, 1};
    std::vector<DrDbObjectId> frozen_;
};

#define DRDB_DECLARE_TABLE(Table)                                 \
    class DRDB_API Table : public DrDbSymbolTable {               \
    public:                                                       \
        DRRX_DECLARE_MEMBERS(Table);                              \
        const DrRxClass* recordClass() const override;            \
    }
DRDB_DECLARE_TABLE(DrDbDimStyleTable);
DRDB_DECLARE_TABLE(DrDbRegAppTable);
DRDB_DECLARE_TABLE(DrDbUCSTable);
DRDB_DECLARE_TABLE(DrDbViewTable);
DRDB_DECLARE_TABLE(DrDbViewportTable);
#undef DRDB_DECLARE_TABLE

// A multiline style: the lines a multiline draws, each at an offset from its centre with a
// colour and a linetype (by block: the multiline's own), in the order of their offsets
// (largest first).
class DRDB_API DrDbMlineStyle : public DrDbObject {
public:
    DrDbMlineStyle();
    ~DrDbMlineStyle() override;
    DRRX_DECLARE_MEMBERS(DrDbMlineStyle);

    const char* name() const;
    Drft::ErrorStatus setName(const char* name);  // 3 for an empty name
    const char* description() const;
    Drft::ErrorStatus setDescription(const char* text);
    // Puts a line in offset order and answers its place; 3 for more than 16 lines or an
    // offset that is not finite.
    Drft::ErrorStatus addElement(int& index, double offset, const DrCmColor& color, DrDbObjectId linetype);
    int numElements() const;
    // 3 for an index outside the lines.
    Drft::ErrorStatus getElementAt(int index, double& offset, DrCmColor& color, DrDbObjectId& linetype) const;
    Drft::ErrorStatus removeElementAt(int index);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    struct Element {
        double offset;
        DrCmColor color;
        DrDbObjectId linetype;
    };
    std::string name_, description_;
    std::vector<Element> elements_;
};

// The key of the multiline styles' dictionary in the named-objects dictionary.
DRDB_API extern const char* const kDrDbMlineStyleDictionary;  // "DR_MLINESTYLE"
// The names of the standard records of the new drawing.
DRDB_API extern const char* const kDrDbActiveViewport;  // "*ACTIVE"
