#pragma once

// Helpers of the question file editor's tests: files on disk, and answering
// the modal dialogs that the code under test opens.

#include "fileEditor/questionFileEditor.h"
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <fstream>
#include <sstream>
#include <string>

inline std::string readFile(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeFile(const QString& path, const std::string& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// The editor window of `path`, or null with the reason as a test warning.
inline QuestionFileEditor* openOrWarn(const QString& path) {
    QString error;
    QuestionFileEditor* window = QuestionFileEditor::open(path, &error);
    if (window == nullptr) {
        qWarning("could not open %s: %s", qPrintable(path), qPrintable(error));
    }
    return window;
}

// Answers the next modal dialog while it is up: a message box with `button`,
// an input dialog with `input`, accepted. Keeps what the dialog said.
class DialogAnswer {
  public:
    explicit DialogAnswer(QMessageBox::StandardButton button) : button(button) { start(); }
    explicit DialogAnswer(QString input) : input(std::move(input)) { start(); }
    ~DialogAnswer() { timer.stop(); }

    bool answered = false;
    QString text;        // the message box's text or the input dialog's label
    QStringList buttons; // the message box's buttons, as labelled

  private:
    void start() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            text = box->text();
            for (QAbstractButton* shown : box->buttons()) {
                buttons << shown->text().remove('&');
            }
            answered = true;
            timer.stop();
            box->button(button)->click();
        } else if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
            text = dialog->labelText();
            answered = true;
            timer.stop();
            dialog->setTextValue(input);
            dialog->accept();
        }
    }

    QMessageBox::StandardButton button = QMessageBox::NoButton;
    QString input;
    QTimer timer;
};
