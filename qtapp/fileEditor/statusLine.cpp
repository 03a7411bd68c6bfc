#include "statusLine.h"

#include <QHBoxLayout>

// The bar hides its ordinary widgets while a message shows, and draws the
// message itself on one line, cut at the first permanent widget. The message
// label is that widget and spans the bar, so the bar's own drawing has no room
// left and the label shows the message whole.
void placeStatusTexts(QStatusBar* bar, QLabel* status, QLabel* hint) {
    auto* checkLine = new QWidget();
    auto* layout = new QHBoxLayout(checkLine);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QLabel* label : {status, hint}) {
        label->setWordWrap(true);
        layout->addWidget(label, 1);
    }
    bar->addWidget(checkLine, 1);

    auto* message = new QLabel();
    message->setObjectName("questionFileMessage");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAutoFillBackground(true);
    message->hide();
    bar->addPermanentWidget(message, 1);
    QObject::connect(bar, &QStatusBar::messageChanged, message, [message](const QString& text) {
        message->setText(text);
        message->setVisible(!text.isEmpty());
    });
}
