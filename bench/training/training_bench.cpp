// The cost of setting up one question of 1,000 elements of each kind in the
// training window, once the item pool holds enough items. Each set-up first
// returns the previous question's items, as stepping between questions does.

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

#include "training/trainInternal.h"
#include "trainingBenchMain.h"

// Should be a multiple of groupCount: 1000 / 10 puts 100 elements in each group. With a remainder
// the group question would hold fewer elements than setUpQuestion reports as processed.
static constexpr int elementCount = 1000;
static constexpr int groupCount = 10;

static std::string elementText(int i) {
    return "element number " + std::to_string(i);
}

static std::unique_ptr<Question> makeMultiQuestion(MultiElementType type) {
    auto question = std::make_unique<MultiElementQuestion>();
    question->QuestionText = "A question with many elements?";
    question->type = type;
    for (int i = 0; i < elementCount; ++i) {
        // Every third element is marked correct: 0, 3, 6 up to 999, which makes 334 of 1,000.
        question->Choices.push_back({elementText(i), i % 3 == 0});
    }
    return question;
}

static std::unique_ptr<Question> makeGroupQuestion() {
    auto question = std::make_unique<GroupQuestion>();
    question->QuestionText = "Sort the elements";
    for (int g = 0; g < groupCount; ++g) {
        Group group{"group " + std::to_string(g), {}};
        for (int i = 0; i < elementCount / groupCount; ++i) {
            // The factor keeps the texts of different groups apart: element 5 of group 2 reads
            // "element number 2005".
            group.elements.push_back(elementText(g * 1000 + i));
        }
        question->Groups.push_back(std::move(group));
    }
    return question;
}

// Owns the question until it returns, while setQuestions and setupQuestion work on the bare
// pointer.
static void setUpQuestion(benchmark::State& state, std::unique_ptr<Question> question) {
    setQuestions({question.get()}); // fills the pool
    // Read after the pool is filled, so the counter shows only items created during the set-ups; 0
    // means the pool was enough.
    const size_t createdBefore = itemsCreated();
    for (auto _ : state) {
        setupQuestion(question.get());
    }
    state.counters["itemsCreated"] = double(itemsCreated() - createdBefore);
    // Counts elements, so the reported rate is elements per second and not questions.
    state.SetItemsProcessed(int64_t(state.iterations()) * elementCount);
    // Drops the pointer before the question is destroyed at the end of this function.
    setQuestions({});
}

static void BM_SetUpRegular(benchmark::State& state) {
    setUpQuestion(state, makeMultiQuestion(Regular));
}
static void BM_SetUpMultiChoice(benchmark::State& state) {
    setUpQuestion(state, makeMultiQuestion(MultiChoice));
}
static void BM_SetUpOrder(benchmark::State& state) {
    setUpQuestion(state, makeMultiQuestion(Order));
}
static void BM_SetUpGroups(benchmark::State& state) {
    setUpQuestion(state, makeGroupQuestion());
}

BENCHMARK(BM_SetUpRegular)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetUpMultiChoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetUpOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetUpGroups)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return runTrainingBenchmarks(argc, argv);
}
