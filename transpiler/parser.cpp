#include "parser.h"

std::string MultiElementQuestion::ToString() const { return {}; }
std::string GroupQuestion::ToString() const { return {}; }
Result<NoneType> ValidateGrammar(const std::vector<Token>&) { return {}; }
Result<ParseInfo> parseQuestions(const std::vector<Token>&) { return {}; }
