#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parser.h"

// A question's history belongs to its content: the key is a hash of the
// question's kind and folded texts, so moving or reformatting a question keeps
// it, and two identical questions share one.

// The bytes the key hashes: the kind letter (A, M, O, G), then for each field
// the byte 0x1F and the field.
std::string canonicalBytes(const Question& question);
// XXH3-64 (seed 0) of canonicalBytes(question).
uint64_t questionKey(const Question& question);
// The same, building the bytes in `scratch`, which many calls can share.
uint64_t questionKey(const Question& question, std::string& scratch);
// The key of canonical bytes already built.
uint64_t canonicalKey(std::string_view bytes);
// canonicalBytes(question) written over `out`; returns where the folded
// question text ends in it (the elements' fields start there).
size_t writeCanonicalBytes(const Question& question, std::string& out);

// `text` with every run of space, tab, line feed, vertical tab, form feed and
// carriage return made one space, and no space at either end.
std::string foldText(std::string_view text);

// A key as the logs write it: 16 lowercase hex digits.
std::string keyText(uint64_t key);
// Writes the 16 digits of `key` to `out`.
void writeKeyText(uint64_t key, char* out);
// The key of exactly 16 lowercase hex digits, or nothing.
std::optional<uint64_t> parseKey(std::string_view text);
