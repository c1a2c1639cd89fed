#pragma once
// Single-line text and the attributes of blocks: an attribute definition is text in a
// block that asks for a value; a block reference carries the attribute with the value.
#include <string>

#include "host/drdb/entity.h"

namespace DrDb {
enum TextHorzMode : int { kTextLeft = 0, kTextCenter = 1, kTextRight = 2, kTextAlign = 3, kTextMid = 4, kTextFit = 5 };
enum TextVertMode : int { kTextBase = 0, kTextBottom = 1, kTextVertMid = 2, kTextTop = 3 };
}  // namespace DrDb

class DRDB_API DrDbText : public DrDbEntity {
    friend struct drdb::Access;

public:
    DrDbText();
    // At the position, with the drawing's standard text style once in a drawing.
    DrDbText(const DrGePoint3d& position, const char* text, DrDbObjectId style = DrDbObjectId::kNull,
             double height = 0.0, double rotation = 0.0);
    ~DrDbText() override;
    DRRX_DECLARE_MEMBERS(DrDbText);

    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);
    DrGePoint3d alignmentPoint() const;
    Drft::ErrorStatus setAlignmentPoint(const DrGePoint3d& point);
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);
    double thickness() const;
    Drft::ErrorStatus setThickness(double thickness);
    double oblique() const;
    Drft::ErrorStatus setOblique(double angle);  // within 85 degrees either way
    double rotation() const;
    Drft::ErrorStatus setRotation(double angle);
    double height() const;
    Drft::ErrorStatus setHeight(double height);  // more than 0
    double widthFactor() const;
    Drft::ErrorStatus setWidthFactor(double factor);  // more than 0
    bool isMirroredInX() const;
    Drft::ErrorStatus mirrorInX(bool mirror);
    bool isMirroredInY() const;
    Drft::ErrorStatus mirrorInY(bool mirror);
    DrDb::TextHorzMode horizontalMode() const;
    Drft::ErrorStatus setHorizontalMode(DrDb::TextHorzMode mode);
    DrDb::TextVertMode verticalMode() const;
    Drft::ErrorStatus setVerticalMode(DrDb::TextVertMode mode);
    // A host copy of the text (drutDelString), and the text while the entity stays open.
    char* textString() const;
    const char* textStringConst() const;
    Drft::ErrorStatus setTextString(const char* text);  // 3 for null
    DrDbObjectId textStyle() const;
    Drft::ErrorStatus setTextStyle(DrDbObjectId style);  // 34 for what is no text style

    // text with a style made from the text style record (size, width, slant of the
    // entity); the direction is the rotation in the plane of the normal.
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    // The text's own axes (its direction and up) must stay perpendicular: their lengths
    // scale the height (up) and the width factor (direction over up); 3 for a shear.
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

protected:
    // Draws a text at the entity's place and with its style.
    void drawText(DrGiWorldDraw* draw, const char* text) const;

private:
    DrGePoint3d position_, alignment_;
    DrGeVector3d normal_{0, 0, 1};
    double thickness_ = 0.0, oblique_ = 0.0, rotation_ = 0.0, height_ = 0.2, widthFactor_ = 1.0;
    bool mirrorX_ = false, mirrorY_ = false;
    DrDb::TextHorzMode horizontal_ = DrDb::kTextLeft;
    DrDb::TextVertMode vertical_ = DrDb::kTextBase;
    std::string text_;
    DrDbObjectId style_;
};

// Text in a block that asks for a value when the block is inserted: its tag names the
// value, its prompt asks for it, its text is the default. It draws its tag.
class DRDB_API DrDbAttributeDefinition : public DrDbText {
    friend struct drdb::Access;

public:
    DrDbAttributeDefinition();
    DrDbAttributeDefinition(const DrGePoint3d& position, const char* text, const char* tag, const char* prompt,
                            DrDbObjectId style = DrDbObjectId::kNull);
    ~DrDbAttributeDefinition() override;
    DRRX_DECLARE_MEMBERS(DrDbAttributeDefinition);

    const char* tagConst() const;
    Drft::ErrorStatus setTag(const char* tag);  // 3 for an empty tag or one with blanks
    const char* promptConst() const;
    Drft::ErrorStatus setPrompt(const char* prompt);
    bool isInvisible() const;
    Drft::ErrorStatus setInvisible(bool invisible);
    bool isConstant() const;
    Drft::ErrorStatus setConstant(bool constant);
    bool isVerifiable() const;
    Drft::ErrorStatus setVerifiable(bool verify);
    bool isPreset() const;
    Drft::ErrorStatus setPreset(bool preset);
    std::uint16_t fieldLength() const;
    Drft::ErrorStatus setFieldLength(std::uint16_t length);

    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::string tag_, prompt_;
    bool invisible_ = false, constant_ = false, verify_ = false, preset_ = false;
    std::uint16_t fieldLength_ = 0;
};

// The value of an attribute, owned by a block reference; an invisible one draws nothing.
class DRDB_API DrDbAttribute : public DrDbText {
    friend struct drdb::Access;

public:
    DrDbAttribute();
    DrDbAttribute(const DrGePoint3d& position, const char* text, const char* tag,
                  DrDbObjectId style = DrDbObjectId::kNull);
    ~DrDbAttribute() override;
    DRRX_DECLARE_MEMBERS(DrDbAttribute);

    const char* tagConst() const;
    Drft::ErrorStatus setTag(const char* tag);  // 3 for an empty tag or one with blanks
    bool isInvisible() const;
    Drft::ErrorStatus setInvisible(bool invisible);
    bool isConstant() const;
    std::uint16_t fieldLength() const;
    Drft::ErrorStatus setFieldLength(std::uint16_t length);

    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::string tag_;
    bool invisible_ = false, constant_ = false;
    std::uint16_t fieldLength_ = 0;
};
