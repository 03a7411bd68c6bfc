#pragma once

// Builders and probes shared by the training window's tests.

#include <QStandardItemModel>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "questionBuilders.h"
#include "stdoutCapture.h"
#include "training/trainInternal.h"

// Texts, result marks and check states of the rows of a list model, top to bottom.
QStringList rowTexts(const QStandardItemModel* model);
std::vector<int> rowMarks(const QStandardItemModel* model);
std::vector<int> rowCheckStates(const QStandardItemModel* model);
// Whether some row carries check-state data or is user-checkable.
bool anyRowCheckable(const QStandardItemModel* model);

// A group question of `groups` groups of two elements each, "group {g}" holding
// "element {2g}" and "element {2g + 1}".
std::unique_ptr<GroupQuestion> makeManyGroups(int groups);

// Keeps the questions a test hands the training window alive until the test
// has made the window let them go.
struct KeptQuestions {
    std::vector<std::unique_ptr<Question>> owned;

    template <typename T> T* keep(std::unique_ptr<T> question) {
        T* raw = question.get();
        owned.push_back(std::move(question));
        return raw;
    }
    void clear() { owned.clear(); }
};

// Builds the training window once per test process; call it from initTestCase, once
// the test log is set up.
void ensureTrainWindow();
