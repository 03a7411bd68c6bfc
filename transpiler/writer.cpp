#include "api.h"

std::string outputKrel(std::vector<Question*>) { return {}; }
