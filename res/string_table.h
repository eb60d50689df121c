// The application's string table, in CP932.
#pragma once

#include <string>

#include "res/resource_ids.h"

namespace quendal {

// The text of string `id` as CP932 bytes; empty for an id the table does not hold.
const std::string& LoadResourceString(int id);

// The caption of every error box: "ｴﾗｰﾒｯｾｰｼﾞ".
const std::string& ErrorCaption();

}  // namespace quendal
