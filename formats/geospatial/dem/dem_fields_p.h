#pragma once
// Fixed-width fields of DEM records: parsed in place from the record buffer, and written
// in the I, F, E and D forms of the format. Exported for the codec's tests only.

#include "formats/framework/export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace DemFields {

// The characters of a field up to the first NUL.
TEV_FORMATS_API std::string_view field(const char* record, int offset, int length);
// Every character a digit, white space, "+", "-" or ".", and at least one digit.
TEV_FORMATS_API bool isNumericField(std::string_view text);
TEV_FORMATS_API bool isBlankField(std::string_view text);
// The usual leading-blank-skipping decimal conversion; a blank field reads as 0.
TEV_FORMATS_API int32_t readInt(std::string_view text);
// A real whose exponent letter may be D, d, E or e, read the same in any locale.
TEV_FORMATS_API double readReal(std::string_view text);
// The text with trailing blanks cut.
TEV_FORMATS_API std::string trimmed(std::string_view text);

// Integer right-justified in width characters, or width asterisks when it does not fit.
TEV_FORMATS_API void writeInt(char* record, int offset, int width, int64_t value);
// Real in F, E or D form (form 'F', 'E' or 'D'), right-justified, or asterisks.
TEV_FORMATS_API void writeReal(char* record, int offset, int width, int decimals, char form, double value);
// Text copied, cut or blank-padded to width.
TEV_FORMATS_API void writeText(char* record, int offset, int width, std::string_view text);

}  // namespace DemFields
