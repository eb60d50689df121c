// A field in a test's failure output by its zrgtool key.
#pragma once

#include <ostream>

#include "form/form_fields.h"

namespace quendal {

inline std::ostream& operator<<(std::ostream& out, Field field) { return out << RowOf(field).key; }

}  // namespace quendal
