#include "stringUtils.h"

std::string cleanContent(std::string_view answer) { return std::string(answer); }
