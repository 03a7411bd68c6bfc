#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "parser.h"
#include "practiceRun.h"

// The training window, created hidden by initTrainWindow; null until then.
extern QMainWindow* trainWindow;

void initTrainWindow();
// The training window, built hidden on its first use: building it costs a
// tenth of the start-up.
QMainWindow* builtTrainWindow();
// Replaces the questions being practised, building the window for a list
// that is not empty. The window never frees them; an empty list makes it let
// go of every question it held. A folder session
// practised before ends, unless the new questions are some of its own.
// `file` names the question file they all come from; empty when none does.
void setQuestions(std::vector<Question*> questions, std::string file = {});
// The question file of a question the window practises; empty when unknown.
const std::string& questionFile(const Question* question);
// Names what the window practises, a file or a folder, in its title:
// "Practice – {name}", or "Practice" alone for an empty name.
void setPracticeName(const QString& name);
// Called by the main window after it has loaded a question file again: a window
// that let go of its questions for the load says that the file is back.
void noticeQuestionFileReloaded();

// Shows the window and practises every question file below `folder`, read off
// the GUI thread; its questions are the session's own, freed when another
// session replaces it.
void practiseFolder(const QString& folder);
// Whether the window practises (or is reading) a folder session: the main
// window's loads then leave it alone.
bool practisesFolderSession();
// Waits for a reading under way and frees the folder session; at the end.
void endFolderSession();
// Practises the due questions, then the new ones, of `folder` (relative to
// `memorybase`, empty for all of it), read off the GUI thread like a folder.
void practiseDue(const QString& memorybase, const QString& folder);

// What the memory of answers tells the training window. Asked after each
// judged or graded answer at `atMs`: the days until the question's next
// review, were the answer with `grade` to become its result; nothing says nothing.
extern std::function<std::optional<int32_t>(const Question& question, int grade, int64_t atMs)>
    nextReviewDays;
// The order of a due run over `catalogue`, the good files read for it (paths
// relative to the memorybase), judged at `nowMs` by the memorybase's history:
// `done` is called with it, on any thread, once that history is known.
// Asked from a worker thread; unset, every question counts as new.
struct Catalogue;
struct DuePlan;
extern std::function<void(const Catalogue& catalogue, const std::string& folder, int64_t nowMs,
                          const std::function<void(const DuePlan&)>& done)>
    planDueRun;
// `observer` is told of every run the window practises.
void observePractice(RunObserver* observer);
void stopObservingPractice(RunObserver* observer);
// "Answers are not being kept: {reason}", shown until the memorybase changes.
void showAnswersNotKept(const std::string& reason);
void hideAnswersNotKept();
