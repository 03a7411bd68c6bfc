#pragma once

// What the main window's tests look at: files on disk, the cards, error boxes
// and page-row buttons on screen.

#include <QDir>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <fmt/core.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mainWindow/mainWindow.h"
#include "stdoutCapture.h"
#include "temporaryHome.h"

inline std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// n regular questions "Question 1" ... "Question n", one answer each.
inline std::string numberedQuestions(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        text += fmt::format("- Question {} >\n\t- Answer {}\n", i, i);
    }
    return text;
}

inline std::string loadKrel(const std::string& path) {
    currentKrel = path;
    return captured(reloadKrel);
}

inline std::vector<Krel*> visibleCards() {
    std::vector<Krel*> cards;
    for (Krel* card : krels) {
        if (card->wKrel.isVisible()) {
            cards.push_back(card);
        }
    }
    return cards;
}

inline QStringList visibleBackLines(Krel* card) {
    QStringList lines;
    for (QLabel* label : card->backLabels) {
        if (label->isVisible()) {
            lines << label->text();
        }
    }
    return lines;
}

inline std::vector<ErrorView*> visibleErrorBoxes() {
    std::vector<ErrorView*> shown;
    for (auto* list : {&errorViews, &errorPool}) {
        for (ErrorView* view : *list) {
            if (view->box.isVisible()) {
                shown.push_back(view);
            }
        }
    }
    return shown;
}

inline int errorBoxesInColumn() {
    int boxes = 0;
    for (int i = 0; i < hKrelScroll->count(); ++i) {
        QWidget* widget = hKrelScroll->itemAt(i)->widget();
        boxes += widget != nullptr && widget->objectName() == "error-box";
    }
    return boxes;
}

// The widget just above the spacer that ends the card column.
inline QWidget* lastInColumn() {
    int count = hKrelScroll->count();
    if (count < 2 || hKrelScroll->itemAt(count - 1) != krelSpacer) {
        return nullptr;
    }
    return hKrelScroll->itemAt(count - 2)->widget();
}

inline QStringList visibleNavigation() {
    QStringList shown;
    for (QToolButton* button : {firstButton, prevButton, nextButton, lastButton}) {
        if (button->isVisible()) {
            shown << button->text();
        }
    }
    return shown;
}

inline QStringList visibleNumbers() {
    QStringList shown;
    for (QToolButton* button : paginationButtons) {
        if (button->isVisible()) {
            shown << button->text();
        }
    }
    return shown;
}

// Clicks the visible page-row button that reads `text`.
inline bool clickPageButton(const QString& text) {
    QList<QToolButton*> row = paginationButtons;
    row << firstButton << prevButton << nextButton << lastButton;
    for (QToolButton* button : row) {
        if (button->isVisible() && button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// A main window built and shown as main.cpp builds it, working in a temporary
// directory (where "Save" writes) that also holds the test's files, with a
// home folder of its own for the settings.
struct MainWindowFixture {
    QTemporaryDir dir;
    TemporaryHome home;
    std::unique_ptr<QMainWindow> window;

    void start() {
        QVERIFY(dir.isValid());
        QVERIFY(home.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        window = std::make_unique<QMainWindow>();
        makeMainWindow(*window);
        window->show();
        captured(openStartMemorybase);
    }
    void stop() {
        destroyMainWindow();
        window.reset();
    }
    std::string pathOf(const std::string& name) const {
        return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    std::string fixture(const std::string& name, const std::string& text) const {
        std::string path = pathOf(name);
        writeFile(path, text);
        return path;
    }
};

// The text of every error box on screen.
inline QStringList visibleErrorTexts() {
    QStringList texts;
    for (ErrorView* view : visibleErrorBoxes()) {
        texts << view->label.text();
    }
    return texts;
}
