#include "api.h"
#include "config.h"
#include "time.h"

bool debug = false;
std::chrono::system_clock::time_point start;
std::chrono::system_clock::time_point end;

Result<ParseInfo> transpile(std::string, bool isDebug) {
    debug = isDebug;
    return {};
}
std::string escapeText(std::string text) { return text; }
std::string wrapText(std::string text, size_t) { return text; }
