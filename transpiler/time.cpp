#include "time.h"

void showTime(std::string_view) {}
