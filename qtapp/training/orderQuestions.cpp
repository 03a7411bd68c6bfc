/*
 * Fills, reorders and judges the list of an order question. Setup shuffles the question's choices
 * into pooled items and tags each with its place in `Choices` under `answerIndexRole`. Swaps carry
 * that tag along with the text, so judging needs only to read the tags from top to bottom.
 * `makeOrderElements` has to run first, since the other functions here use its model, and the
 * model must be empty again before the next setup.
 */
#include <QSizePolicy>
#include <algorithm>
#include <cassert>
#include <chrono>

#include "trainInternal.h"

ParkMillerEngine rng;
QStandardItemModel* orderModel = nullptr;
OrderListView* orderList = nullptr;

// The low 32 bits of the clock in nanoseconds; the engine maps a seed of 0 to 1.
void seedRng() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    rng.seed(static_cast<uint32_t>(nanoseconds));
}

void makeOrderElements() {
    orderModel = new QStandardItemModel();
    orderList = new OrderListView(nullptr);
    placeQuestionList(orderList, orderModel);
}

// Each row holds the index of its element in the question's `Choices`.
bool judgeOrderQuestion(const MultiElementQuestion& question) {
    std::vector<size_t> shown;
    shown.reserve(static_cast<size_t>(orderModel->rowCount()));
    for (int i = 0; i < orderModel->rowCount(); ++i) {
        const int index = orderModel->item(i)->data(answerIndexRole).toInt();
        // A negative index becomes one past the last choice, so with 4 choices -1 turns into 4,
        // which matches none of them.
        shown.push_back(index < 0 ? question.Choices.size() : static_cast<size_t>(index));
    }
    const Judgement judgement = judgeOrder(question, shown);
    paintRows(*orderModel, judgement.rows);
    // `Choices` stands in the right order, so the hint for row i is simply choice i.
    hintIncorrectRows(*orderModel, [&](int i, const QStandardItem&) {
        return size_t(i) < question.Choices.size() ? question.Choices[i].Answer : std::string();
    });
    orderList->viewport()->update();
    return judgement.right;
}

// Only the elements trade places; each row keeps its result mark.
bool swapOrderElements(QAbstractItemModel* model, const QModelIndex& source,
                       const QModelIndex& target) {
    if (!source.isValid() || !target.isValid()) {
        return false;
    }
    // Text and index must travel together, or judging would disagree with what the row shows. Both
    // values are read before either is written, as the first write would destroy one of them.
    for (int role : {int(Qt::EditRole), answerIndexRole}) {
        const QVariant sourceData = source.data(role);
        const QVariant targetData = target.data(role);
        model->setData(source, targetData, role);
        model->setData(target, sourceData, role);
    }
    return true;
}

ShowAnswer setupOrderQuestion(MultiElementQuestion* question) {
    assert(orderModel->rowCount() == 0 && "the pool has taken every row back");
    // Shuffling pointers draws the same permutation as shuffling the choices
    // themselves, without copying their texts.
    std::vector<const Choice*> shuffledAnswers;
    shuffledAnswers.reserve(question->Choices.size());
    for (const Choice& choice : question->Choices) {
        shuffledAnswers.push_back(&choice);
    }
    std::shuffle(shuffledAnswers.begin(), shuffledAnswers.end(), rng);
    QList<QStandardItem*> rows;
    rows.reserve(static_cast<int>(shuffledAnswers.size()));
    for (const Choice* choice : shuffledAnswers) {
        QStandardItem* item = acquireItem();
        // A pooled item may still carry the mark, tooltip or check state of its last use.
        item->setData(NotJudged, resultMarkRole);
        item->setData(QVariant(), Qt::ToolTipRole);
        item->setData(QVariant(), Qt::CheckStateRole);
        item->setCheckable(false);
        item->setText(QString::fromStdString(choice->Answer));
        // The pointer's distance from the start of `Choices` is the original index: the third
        // choice stores 2 wherever the shuffle put it.
        item->setData(static_cast<int>(choice - question->Choices.data()), answerIndexRole);
        rows.append(item);
    }
    fitRowsTo(orderList, int(rows.size()));
    appendRows(orderModel, rows);
    orderList->show();
    // The closure keeps only the pointer, so the question must outlive it.
    return [question] { return judgeOrderQuestion(*question); };
}
