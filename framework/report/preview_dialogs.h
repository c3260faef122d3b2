// The preview's three small dialogs: "Jump to a Report Page", "Change the
// Report Display" and "Pages to Print". Each opens window-modal over the
// preview and hands its answer back through a signal; none runs a nested
// event loop. Controls are named for tests and automation. GUI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace corvell {

// "Jump to a Report Page": a page number from 1 to the report's last.
class JumpDialog final : public QDialog {
    Q_OBJECT
public:
    JumpDialog(int page, int pageCount, QWidget* parent);
signals:
    void jump(int page);
private:
    QSpinBox* page_;
};

// "Change the Report Display": the pages shown across and down.
class DisplayDialog final : public QDialog {
    Q_OBJECT
public:
    DisplayDialog(int across, int down, QWidget* parent);
signals:
    void display(int across, int down);
private:
    QSpinBox* across_;
    QSpinBox* down_;
};

// "Pages to Print": a list of pages and ranges ("1,3-5"). Ok hands the text on
// for checking; the dialog stays open until its owner accepts the text.
class PagesDialog final : public QDialog {
    Q_OBJECT
public:
    PagesDialog(const QString& text, int pageCount, QWidget* parent);
    QString text() const;
signals:
    // The user pressed Ok on `text`; the owner checks it and closes the dialog when it is good.
    void chosen(const QString& text);
private:
    QLineEdit* pages_;
};

}  // namespace corvell
