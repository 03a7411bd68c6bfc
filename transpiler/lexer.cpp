#include "lexer.h"

std::string Token::ToString(const TokenType*) { return "unrecognized token"; }
std::string Token::ToString() const { return {}; }
Result<std::vector<Token>> tokenizeKrel(std::string_view) { return {}; }
