#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay.h"

// Carrying a history across an edit made in the program's own editor.

struct CarryPair {
    uint64_t key;     // the question as saved
    uint64_t fromKey; // the one it replaces
};

// The carries a save calls for, comparing the text the buffer was loaded from
// (or last saved) with the text saved: for each position n where the new
// question's key has no history, the old question at n was of the same kind
// with a history, and the old key appears nowhere in the saved text. Either
// text not being correct gives none; a key carried to once is not carried to
// again.
std::vector<CarryPair> carriesForSave(std::string loadedText, std::string savedText,
                                      const History& history);
