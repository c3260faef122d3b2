// MemoEdit: the editor of a memo (a record's notes). A memo holds a fixed
// number of characters; typing or pasting past it is refused as a whole, the
// text stays as it was and refused() says so, so nothing is ever cut without
// the user knowing. Its status line says how many characters are left.
// GUI thread only.
#pragma once

#include <QPlainTextEdit>

namespace corvell {

class MemoEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    // requires: limit > 0.
    explicit MemoEdit(int limit, QWidget* parent = nullptr);

    int limit() const { return limit_; }
    // Characters that may still be typed.
    int left() const { return limit_ - int(toPlainText().size()); }
    // Shows `text` as the memo's value (a stored memo is never longer than its limit).
    void setMemo(const QString& text);

signals:
    // Text was typed or pasted that would have made `wanted` characters; it was not taken.
    void refused(int wanted);

private:
    void changed();
    void showLeft();

    int limit_;
    QString accepted_;     // the text as last taken
    bool restoring_ = false;
};

// "Notes: 1000 characters at most; the text would have made 1012, so it was not taken."
QString memoRefusal(int limit, int wanted);

}  // namespace corvell
