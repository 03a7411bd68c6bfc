/*
 * Shows and judges two kinds of question: one whose answers are revealed as text, and one whose
 * choices the user ticks. makeAnswerElements must run first, as the rest works on the widgets and
 * the model it creates. Each setup function loads a question into them and returns a function for
 * later, which reveals the text or judges the ticks.
 */
#include <QSizePolicy>
#include <cassert>
#include <fmt/core.h>

#include "trainInternal.h"

QStandardItemModel* multiChoiceModel = nullptr;
MultiChoiceListView* multiChoiceList = nullptr;
QLabel* answerText = nullptr;

void makeAnswerElements() {
    multiChoiceModel = new QStandardItemModel();
    multiChoiceList = new MultiChoiceListView(nullptr);
    placeQuestionList(multiChoiceList, multiChoiceModel);

    answerText = new QLabel("- Riga\n- Second line");
    answerText->setTextFormat(Qt::PlainText);
    answerText->setWordWrap(true);
    answerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    vQuestionBox->addWidget(answerText);
    answerText->setStyleSheet("QLabel {font-size: 15px;}");
    answerText->hide();
}

std::string buildAnswerText(const MultiElementQuestion& question) {
    std::string text;
    // Lists every choice, correct or not: "Riga" and "Oslo" give "- Riga\n- Oslo\n".
    for (const Choice& choice : question.Choices) {
        fmt::format_to(std::back_inserter(text), "- {}\n", choice.Answer);
    }
    return text;
}

ShowAnswer setupAnswerQuestion(MultiElementQuestion* question) {
    answerText->setText(QString::fromStdString(buildAnswerText(*question)));
    // Captures nothing, as the text is already in the label; nullopt because there is no verdict
    // to give.
    return [] {
        answerText->show();
        return std::nullopt;
    };
}

// A row counts as ticked only when fully ticked.
bool judgeMultiChoiceQuestion(const MultiElementQuestion& question) {
    // Row i stands for Choices[i], as setupMultiChoiceQuestion adds the rows in that order.
    std::vector<bool> ticked;
    ticked.reserve(static_cast<size_t>(multiChoiceModel->rowCount()));
    for (int i = 0; i < multiChoiceModel->rowCount(); ++i) {
        ticked.push_back(multiChoiceModel->item(i)->checkState() == Qt::Checked);
    }
    const Judgement judgement = judgeMultiChoice(question, ticked);
    paintRows(*multiChoiceModel, judgement.rows);
    hintIncorrectRows(*multiChoiceModel, [&](int i, const QStandardItem&) {
        // A row past the last choice gets noTickHint instead of reading outside Choices.
        const bool tick = size_t(i) < question.Choices.size() && question.Choices[i].IsCorrect;
        return std::string(tick ? tickHint : noTickHint);
    });
    multiChoiceList->viewport()->update();
    return judgement.right;
}

ShowAnswer setupMultiChoiceQuestion(MultiElementQuestion* question) {
    assert(multiChoiceModel->rowCount() == 0 && "the pool has taken every row back");
    QList<QStandardItem*> rows;
    rows.reserve(static_cast<int>(question->Choices.size()));
    for (const Choice& choice : question->Choices) {
        QStandardItem* item = acquireItem();
        item->setText(QString::fromStdString(choice.Answer));
        // Items come from a pool, so the mark, hint and tick of an earlier question are reset
        // here.
        item->setData(NotJudged, resultMarkRole);
        item->setData(QVariant(), Qt::ToolTipRole);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        rows.append(item);
    }
    fitRowsTo(multiChoiceList, int(rows.size()));
    appendRows(multiChoiceModel, rows);
    multiChoiceList->show();
    // Keeps only the pointer, so the question must outlive the returned function.
    return [question] { return judgeMultiChoiceQuestion(*question); };
}
