#include <fmt/core.h>

#include "api.h"
#include "mainWindow.h"

QVBoxLayout* hKrelScroll = nullptr;
QSpacerItem* krelSpacer = nullptr;
QList<Krel*> krels;

// Every card starts with this many back labels; a longer question adds more.
static constexpr int initialBackLabels = 20;
// The front text's share of the front row's spare room against the stretch of 1.
static constexpr int frontTextStretch = 1000;

static const QString krelStyle =
    "QWidget#%1 > QWidget {border-right:  1px solid gray;border-bottom: 1px solid gray;"
    "border-left:   1px solid gray;background: %2;} "
    "QWidget#%1 > QWidget[first=\"true\"] {border-top: 1px solid gray;}";

static QLabel* makeBackLabel() {
    auto* label = new QLabel();
    label->setTextFormat(Qt::PlainText);
    keepTextDark(*label);
    return label;
}

void keepTextDark(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    widget.setPalette(palette);
}

Krel* makeKrel() {
    auto* card = new Krel();
    card->wKrel.setLayout(&card->vKrel);
    // One name for every card: the style sheet addresses them all alike.
    QString name = QString("krel_%1").arg(1);
    card->wKrel.setObjectName(name);
    card->wFront.setMinimumHeight(60);
    card->wFront.setLayout(&card->hFront);
    card->wFront.setProperty("first", "true");
    card->wKrel.setStyleSheet(krelStyle.arg(name, "#F7F7F7"));

    card->wFrontText.setTextFormat(Qt::PlainText);
    keepTextDark(card->wFrontText);
    // A long question grows the card downwards, never past Edit and Show. A
    // wrapping label asks for a narrow width of its own, so it takes nearly all
    // the room the row has to spare and breaks only where the buttons begin.
    card->wFrontText.setWordWrap(true);
    card->hFront.addWidget(&card->wFrontText, frontTextStretch);
    card->hFront.addStretch(1);
    card->editButton.setText("Edit");
    card->hFront.addWidget(&card->editButton);
    QObject::connect(&card->editButton, &QToolButton::clicked, [card] { onEdit(card); });
    card->showButton.setText("Show");
    card->hFront.addWidget(&card->showButton);

    // Labels past labelCount are always hidden (none is in use yet), so that
    // opening the back shows the labels in use at once and visits no other.
    card->wBack.setLayout(&card->hBack);
    for (int i = 0; i < initialBackLabels; ++i) {
        QLabel* label = makeBackLabel();
        card->hBack.addWidget(label);
        card->backLabels.append(label);
        label->hide();
    }

    card->vKrel.addWidget(&card->wFront);
    card->vKrel.addWidget(&card->wBack);
    card->vKrel.setContentsMargins(0, 0, 0, 0);
    card->vKrel.setSpacing(0);
    card->wBack.hide();
    card->wKrel.hide();
    QObject::connect(&card->showButton, &QToolButton::clicked, [card] { onShowHide(card); });
    return card;
}

// Puts back line `k` on its label, growing the card's labels when it has too
// few; a new label is in use and not hidden.
static void setBackLine(Krel* card, int k, const std::string& line) {
    QString text = QString::fromStdString(line);
    if (k < card->backLabels.size()) {
        card->backLabels[k]->setText(text);
        return;
    }
    QLabel* label = makeBackLabel();
    label->setText(text);
    card->backLabels.append(label);
    card->wBack.layout()->addWidget(label);
}

// The back of a list question: one line per choice, marked by its kind.
static int fillChoices(Krel* card, const MultiElementQuestion& question) {
    int k = 0;
    for (const Choice& choice : question.Choices) {
        switch (question.type) {
        case MultiChoice:
            if (choice.IsCorrect) {
                setBackLine(card, k, fmt::format("+ {}", choice.Answer));
            } else {
                setBackLine(card, k, fmt::format("- {}", choice.Answer));
            }
            break;
        case Order:
            setBackLine(card, k, fmt::format("{}. {}", k + 1, choice.Answer));
            break;
        case Regular:
        default:
            setBackLine(card, k, fmt::format("- {}", choice.Answer));
            break;
        }
        ++k;
    }
    return k;
}

// The back of a group question: each group's line, then its elements indented.
static int fillGroups(Krel* card, const GroupQuestion& question) {
    int k = 0;
    for (const Group& group : question.Groups) {
        setBackLine(card, k++, fmt::format("- {}:", group.name));
        for (const std::string& element : group.elements) {
            setBackLine(card, k++, fmt::format("    - {}", element));
        }
    }
    return k;
}

// Labels [0, count) are in use from now on. Only the labels whose use changes
// are shown or hidden, while the back is closed, where that costs no layout.
static void useBackLabels(Krel* card, int count) {
    for (int i = count; i < card->labelCount; ++i) {
        card->backLabels[i]->hide();
    }
    for (int i = card->labelCount; i < count; ++i) {
        card->backLabels[i]->show();
    }
    card->labelCount = count;
}

void CreateKrels(std::vector<Question*>& pageQuestions) {
    hKrelScroll->removeItem(krelSpacer);
    for (Krel* card : krels) {
        card->wKrel.hide();
    }
    while (static_cast<size_t>(krels.size()) < pageQuestions.size()) {
        Krel* card = makeKrel();
        krels.append(card);
        hKrelScroll->addWidget(&card->wKrel);
    }
    for (size_t i = 0; i < pageQuestions.size(); ++i) {
        Krel* card = krels[static_cast<int>(i)];
        Question* question = pageQuestions[i];
        card->question = question;
        card->wFrontText.setText(QString::fromStdString(question->QuestionText));
        switch (kindOf(*question)) {
        case QuestionKind::Regular:
        case QuestionKind::MultiChoice:
        case QuestionKind::Order:
            useBackLabels(card, fillChoices(card, static_cast<MultiElementQuestion&>(*question)));
            break;
        case QuestionKind::Groups:
            useBackLabels(card, fillGroups(card, static_cast<GroupQuestion&>(*question)));
            break;
        }
        card->wKrel.show();
    }
    hKrelScroll->addItem(krelSpacer);
}

// The labels past labelCount are hidden already (useBackLabels): however many
// the card holds, only those in use are visited.
void showBacklabels(Krel* card) {
    for (int i = 0; i < card->labelCount; ++i) {
        QLabel* label = card->backLabels[i];
        if (!label->isVisible() && card->wBack.isVisible()) {
            label->show();
        }
    }
}

void onShowHide(Krel* card) {
    if (card->wBack.isVisible()) {
        card->wBack.hide();
        card->showButton.setText("Show");
    } else {
        card->wBack.show();
        card->showButton.setText("Hide");
    }
    showBacklabels(card);
}

void onEdit(Krel* card) {
    if (card->question == nullptr) {
        return;
    }
    ensureEditorWindow();
    editor->setText(QString::fromStdString(outputKrel({card->question})));
    editedFile = currentKrel;
    editedRow = card->question->Row;
    showInFront(editorWindow);
}

// Made when a file first needs it: the column holds only its spacer until then.
static QLabel* noQuestionsLine = nullptr;

void showNoQuestionsLine(const std::string& name) {
    if (noQuestionsLine == nullptr) {
        noQuestionsLine = new QLabel();
        noQuestionsLine->setObjectName("noQuestionsLine");
        noQuestionsLine->setTextFormat(Qt::PlainText);
        noQuestionsLine->setWordWrap(true);
    }
    noQuestionsLine->setText(QString::fromStdString(fmt::format(noQuestionsYetText, name)));
    hKrelScroll->removeItem(krelSpacer);
    hKrelScroll->removeWidget(noQuestionsLine);
    hKrelScroll->addWidget(noQuestionsLine);
    hKrelScroll->addItem(krelSpacer);
    noQuestionsLine->show();
}

void hideNoQuestionsLine() {
    if (noQuestionsLine != nullptr) {
        noQuestionsLine->hide();
    }
}

void destroyCards() {
    // A child of the card column, which deletes it.
    noQuestionsLine = nullptr;
    for (Krel* card : krels) {
        // Members are destroyed in reverse order, and wFrontText is declared
        // before the wFront it sits in: take it out so wFront does not delete
        // it as a child. Every other member goes before its parent.
        card->wFrontText.setParent(nullptr);
        delete card;
    }
    krels.clear();
}
