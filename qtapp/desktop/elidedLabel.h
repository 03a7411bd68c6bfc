#pragma once

#include <QLabel>
#include <QString>

class QStatusBar;

// One line of plain text that is cut with "…" where it is wider than the
// label, the whole text then its tooltip. It asks for no more width than a
// few letters, so that a long text never widens its window.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    bool isElided() const;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateTip();
};

// Shows the messages of `bar` in an ElidedLabel named `objectName` that spans
// the bar while a message shows, over the bar's own drawing of it, which cuts
// a long message without a sign. Called before the bar gets other permanent
// widgets, which then stay beside the message. Returns the label.
ElidedLabel* elideMessagesOf(QStatusBar* bar, const QString& objectName);
