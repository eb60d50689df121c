// Text quoted in a message for a terminal: a path or value from outside must not steer it.
#pragma once

#include <string>
#include <string_view>

namespace quendal {

// The text with every control character (C0, DEL, and C1 in UTF-8) written as \xHH or
// \u00HH. `cp932`: the text is CP932, whose bytes 0x80 to 0x9F begin characters (it has no
// C1). Every other byte is kept, so a path that is not UTF-8 keeps its bytes.
std::string Printable(std::string_view text, bool cp932 = false);

}  // namespace quendal
