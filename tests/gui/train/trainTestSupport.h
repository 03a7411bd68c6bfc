#pragma once

// Builders and probes shared by the training window's tests.

#include <QStandardItemModel>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "trainInternal.h"

struct ChoiceSpec {
    const char* answer;
    bool isCorrect = false;
};
struct GroupSpec {
    const char* name;
    std::vector<std::string> elements;
};

std::unique_ptr<MultiElementQuestion> makeMultiQuestion(const char* text, MultiElementType type,
                                                        std::initializer_list<ChoiceSpec> choices);
std::unique_ptr<GroupQuestion> makeGroupQuestion(const char* text,
                                                 std::initializer_list<GroupSpec> groups);

// Texts, result marks and check states of the rows of a list model, top to bottom.
QStringList rowTexts(const QStandardItemModel* model);
std::vector<int> rowMarks(const QStandardItemModel* model);
std::vector<int> rowCheckStates(const QStandardItemModel* model);
// Whether some row carries check-state data or is user-checkable.
bool anyRowCheckable(const QStandardItemModel* model);

// Builds the training window once per test process; call it from initTestCase, once
// the test log is set up.
void ensureTrainWindow();

// Catches what is written to standard output between start and stop.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    std::string stop();

  private:
    int savedFd = -1;
    FILE* file = nullptr;
};
