// Writes a simulated learner's history for a run by hand: the memorybase's log
// and the same reviews as fsrs-rs items, split in time at a share of the
// reviews for a fit on the earlier part.
//   simulate-history FOLDER QUESTIONS DAYS [SEED [SHARE]]
// FOLDER/.vantle/reviews/0123456789abcdef.tsv: every review
// FOLDER/all.json: every scored review; FOLDER/earlier.json, FOLDER/later.json: the scored
// reviews before and after the split (later ones with their whole history)
// stdout: the reviews, the scored reviews, and the split as --now takes it
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulatedPractice.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: simulate-history FOLDER QUESTIONS DAYS [SEED [SHARE]]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    learner::Options options;
    options.questions = std::strtoul(argv[2], nullptr, 10);
    options.days = std::atoi(argv[3]);
    options.seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    const double share = argc > 5 ? std::atof(argv[5]) : 0.8;
    const learner::SimulatedHistory history = learner::simulate(options);
    const learner::SplitHistory split = learner::splitAt(history, share);
    const bool written =
        writeFile(folder / ".vantle/reviews/0123456789abcdef.tsv", learner::logText(history)) &&
        writeFile(folder / "all.json",
                  learner::referenceJson(learner::referenceSet(history), options.weights)) &&
        writeFile(folder / "earlier.json",
                  learner::referenceJson(split.earlier, options.weights)) &&
        writeFile(folder / "later.json",
                  learner::referenceJson(split.whole, options.weights, split.firstLater));
    if (!written) {
        std::fprintf(stderr, "simulate-history: cannot write below %s\n", folder.c_str());
        return 1;
    }
    std::printf("%zu reviews, %zu scored; earlier %zu scored, later %zu scored, split --now %s\n",
                history.reviews.size(), split.whole.items.size(), split.earlier.items.size(),
                split.whole.items.size() - split.firstLater, split.now.c_str());
    return 0;
}
