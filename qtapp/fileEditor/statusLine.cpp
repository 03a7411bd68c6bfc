#include "statusLine.h"

#include <QHBoxLayout>

#include "desktop/elidedLabel.h"

// The bar hides its ordinary widgets while a message shows, and draws the
// message itself on one line, cut at the first permanent widget without a
// sign. The message label is that widget and spans the bar, so the bar's own
// drawing has no room left; the label cuts a long message with "…".
void placeStatusTexts(QStatusBar* bar, QLabel* status, QLabel* hint) {
    auto* checkLine = new QWidget();
    auto* layout = new QHBoxLayout(checkLine);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QLabel* label : {status, hint}) {
        label->setWordWrap(true);
        layout->addWidget(label, 1);
    }
    bar->addWidget(checkLine, 1);

    elideMessagesOf(bar, QStringLiteral("questionFileMessage"));
}
