// Every input is the body of a store of seen files; its checksum is appended
// here, so that the fuzzer reaches the reader's structure rather than stop at
// the sum. The input is also read as it is. Whatever reads must write back to
// bytes that read the same; nothing may crash or read out of bounds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "seenFiles.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "seenFiles_fuzz: %s\n", what);
    std::abort();
}

// The memorybase the body names, when it names one: the reader checks it.
std::string namedBase(std::string_view body) {
    constexpr size_t at = 18 + 4;
    if (body.size() < at + 4) {
        return "/m";
    }
    uint32_t size = 0;
    for (size_t n = 0; n < 4; ++n) {
        size |= uint32_t(uint8_t(body[at + n])) << (8 * n);
    }
    return size <= body.size() - at - 4 ? std::string(body.substr(at + 4, size)) : "/m";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string base = namedBase(body);
    SeenFiles files;
    std::string why;
    parseSeenFiles(body, base, files, &why);

    std::string summed(body);
    // The store sums its bytes with the same hash as a file's content.
    const uint64_t sum = contentHashOf(summed);
    for (int n = 0; n < 8; ++n) {
        summed += char(sum >> (8 * n) & 0xff);
    }
    if (!parseSeenFiles(summed, base, files, &why)) {
        return 0;
    }
    SeenFiles again;
    if (!parseSeenFiles(serializeSeenFiles(files), base, again, &why)) {
        fail("a store written from one that read does not read");
    }
    if (again.files() != files.files() || again.memorybase() != files.memorybase()) {
        fail("a store read back differs");
    }
    return 0;
}
