/*
 * Draws a label's text on one line, cut to the width it has at that moment, while text() keeps the
 * whole. setFullText() and a resize both lead to updateTip(), which measures the same one-line
 * form that is painted. elideMessagesOf() feeds such a label from a status bar's message signal.
 */
#include "elidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

namespace {

// A line break in a message would otherwise start a second line.
QString oneLine(QString text) {
    text.replace('\n', ' ');
    return text;
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Left to guess the format, QLabel could take a message with tags as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    updateTip();
}

bool ElidedLabel::isElided() const {
    return fontMetrics().horizontalAdvance(oneLine(text())) > contentsRect().width();
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("M…"))));
    return size;
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateTip();
}

void ElidedLabel::updateTip() {
    setToolTip(isElided() ? text() : QString());
}

ElidedLabel* elideMessagesOf(QStatusBar* bar, const QString& objectName) {
    auto* message = new ElidedLabel();
    message->setObjectName(objectName);
    message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The filled background hides the bar's own drawing of the message beneath.
    message->setAutoFillBackground(true);
    message->hide();
    bar->addPermanentWidget(message, 1);
    // An empty text means that the message is gone, so the label hides. With `message` as context
    // the connection ends with the label.
    QObject::connect(bar, &QStatusBar::messageChanged, message, [message](const QString& text) {
        message->setFullText(text);
        message->setVisible(!text.isEmpty());
    });
    return message;
}
