#pragma once
// The host's own commands on image entities, named by their handles as LIST shows them.
// Each answers an empty text when done, else what was wrong, in the user's words; the
// entity is then as it was.
#include <string>
#include <vector>

#include "host/drdb/database.h"

// IMAGECLIP handle RECT x1,y1 x2,y2 | POLY x1,y1 x2,y2 x3,y3 ... | OFF: points in drawing
// units. A rectangle is given by two opposite corners; a polygon needs three points or
// more and may not cross itself.
std::string clipImage(DrDbDatabase* db, const std::vector<std::string>& args);
// TRANSPARENCY handle ON|OFF
std::string setImageTransparency(DrDbDatabase* db, const std::vector<std::string>& args);
// IMAGEADJUST handle brightness contrast fade, each 0 to 100.
std::string adjustImage(DrDbDatabase* db, const std::vector<std::string>& args);
// IMAGEFRAME 0|1: image frames hidden or drawn.
std::string setImageFrames(DrDbDatabase* db, const std::vector<std::string>& args);

// Why an image entity shows its frame only, in the user's words; answerError is what the
// display found wrong with its rows. An entity of another drawing than the working one is
// an external reference's.
std::string frameOnlyReason(DrDbObjectId entity, const std::string& answerError, const DrDbDatabase* working);
