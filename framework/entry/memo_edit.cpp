/*
 * Keeps a plain-text memo at no more than limit_ characters. Each textChanged runs changed(),
 * which takes text within the limit into accepted_ or puts accepted_ back and emits refused().
 * restoring_ keeps the textChanged caused by the class's own setPlainText calls from being checked
 * again.
 */
#include "framework/entry/memo_edit.h"

#include <QApplication>
#include <QTextBlock>

namespace corvell {

MemoEdit::MemoEdit(int limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit)
{
    connect(this, &QPlainTextEdit::textChanged, this, &MemoEdit::changed);
    showLeft();
}

void MemoEdit::setMemo(const QString& text)
{
    restoring_ = true;
    setPlainText(text);
    restoring_ = false;
    // accepted_ is read back from the widget, so later size comparisons use the text exactly as it
    // stands.
    accepted_ = toPlainText();
    showLeft();
}

void MemoEdit::changed()
{
    if (restoring_)
        return;
    const QString now = toPlainText();
    if (now.size() <= limit_) {
        accepted_ = now;
        showLeft();
        return;
    }
    // Put the text back as it was, the cursor where the typing began.
    const int at = std::min(textCursor().position() - int(now.size() - accepted_.size()), int(accepted_.size()));
    restoring_ = true;
    setPlainText(accepted_);
    restoring_ = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::max(0, at));
    setTextCursor(cursor);
    QApplication::beep();
    emit refused(int(now.size()));
}

void MemoEdit::showLeft()
{
    const QString left = QStringLiteral("%1 of %2 characters left").arg(this->left()).arg(limit_);
    setStatusTip(left);
    setAccessibleDescription(left);
}

QString memoRefusal(int limit, int wanted)
{
    return QStringLiteral("%1 characters at most; the text would have made %2, so it was not taken")
        .arg(limit)
        .arg(wanted);
}

}  // namespace corvell
