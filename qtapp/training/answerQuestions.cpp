#include <QSizePolicy>
#include <algorithm>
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
    for (const Choice& choice : question.Choices) {
        fmt::format_to(std::back_inserter(text), "- {}\n", choice.Answer);
    }
    return text;
}

ShowAnswer setupAnswerQuestion(MultiElementQuestion* question) {
    answerText->setText(QString::fromStdString(buildAnswerText(*question)));
    return [] { answerText->show(); };
}

// A correct choice must be ticked and a wrong one left unticked.
bool isChoiceRowCorrect(const Choice& choice, Qt::CheckState state) {
    return choice.IsCorrect == (state == Qt::Checked);
}

void judgeMultiChoiceQuestion(const MultiElementQuestion& question) {
    const auto rows = std::min<size_t>(multiChoiceModel->rowCount(), question.Choices.size());
    markRows(*multiChoiceModel, static_cast<int>(rows), [&](int i, const QStandardItem& item) {
        return isChoiceRowCorrect(question.Choices[i], item.checkState());
    });
    hintIncorrectRows(*multiChoiceModel, [&](int i, const QStandardItem&) {
        return std::string(question.Choices[i].IsCorrect ? tickHint : noTickHint);
    });
    multiChoiceList->viewport()->update();
}

ShowAnswer setupMultiChoiceQuestion(MultiElementQuestion* question) {
    assert(multiChoiceModel->rowCount() == 0 && "the pool has taken every row back");
    QList<QStandardItem*> rows;
    rows.reserve(static_cast<int>(question->Choices.size()));
    for (const Choice& choice : question->Choices) {
        QStandardItem* item = acquireItem();
        item->setText(QString::fromStdString(choice.Answer));
        item->setData(NotJudged, resultMarkRole);
        item->setData(QVariant(), Qt::ToolTipRole);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        rows.append(item);
    }
    appendRows(multiChoiceModel, rows);
    multiChoiceList->show();
    return [question] { judgeMultiChoiceQuestion(*question); };
}
