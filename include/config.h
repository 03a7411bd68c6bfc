#pragma once

// Diagnostic switch read by the lexer and the parser; every transpile call
// overwrites it with its isDebug argument.
extern bool debug;
