/*
 * Builds the preview's three dialogs from plain Qt widgets. Each dialog deletes itself when
 * closed, so its owner makes a new one each time and learns the answer only through the dialog's
 * signal. Jump and Display emit their signal and then accept. Pages to Print emits on Ok and
 * leaves closing to its owner, which accepts only when the text parses.
 */
#include "framework/report/preview_dialogs.h"

#include "framework/report/page_selection.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace corvell {

namespace {

QPushButton* button(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    // A button never becomes the default by taking focus. Only the one marked with setDefault
    // answers Enter, so Enter in a field presses OK rather than Reset or Cancel.
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The stretch pushes the buttons to the right edge.
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

}  // namespace

JumpDialog::JumpDialog(int page, int pageCount, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JumpDialog"));
    setWindowTitle(QStringLiteral("Jump to a Report Page"));
    setAttribute(Qt::WA_DeleteOnClose);
    page_ = new QSpinBox(this);
    page_->setObjectName(QStringLiteral("JumpPage"));
    // Kept at least 1 so the range stays valid; a starting page outside the range is clamped by
    // the spin box.
    page_->setRange(1, std::max(1, pageCount));
    page_->setValue(page);
    page_->setToolTip(QStringLiteral("Select a page of the report"));
    auto* form = new QFormLayout;
    auto* prompt = new QLabel(QStringLiteral("&Page:"), this);
    prompt->setBuddy(page_);
    form->addRow(prompt, page_);
    QPushButton* ok = button(QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("Jump to the selected page"), this);
    QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("Cancel"),
                                 QStringLiteral("Cancel this selection"), this);
    ok->setDefault(true);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttonRow({ok, cancel}));
    // The page is emitted before accept(), while the dialog and its spin box still exist.
    connect(ok, &QPushButton::clicked, this, [this] {
        emit jump(page_->value());
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

DisplayDialog::DisplayDialog(int across, int down, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DisplayDialog"));
    setWindowTitle(QStringLiteral("Change the Report Display"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* group = new QGroupBox(QStringLiteral("Pages Displayed"), this);
    across_ = new QSpinBox(group);
    across_->setObjectName(QStringLiteral("Across"));
    // Uses the same 1 to 99 limits as the window's Across and Down spin boxes and setDisplay.
    across_->setRange(1, 99);
    across_->setValue(across);
    down_ = new QSpinBox(group);
    down_->setObjectName(QStringLiteral("Down"));
    down_->setRange(1, 99);
    down_->setValue(down);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Across"), across_);
    form->addRow(QStringLiteral("Down"), down_);
    // There is no Cancel button: Escape or closing the window rejects the dialog without emitting
    // display.
    QPushButton* ok = button(QStringLiteral("OK"), QStringLiteral("OK"), {}, this);
    ok->setDefault(true);
    auto* main = new QVBoxLayout(this);
    main->addWidget(group);
    main->addLayout(buttonRow({ok}));
    connect(ok, &QPushButton::clicked, this, [this] {
        emit display(across_->value(), down_->value());
        accept();
    });
}

PagesDialog::PagesDialog(const QString& text, int pageCount, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PagesDialog"));
    setWindowTitle(QStringLiteral("Pages to Print"));
    setAttribute(Qt::WA_DeleteOnClose);
    pages_ = new QLineEdit(text, this);
    pages_->setObjectName(QStringLiteral("PagesToPrint"));
    pages_->setMaxLength(255);
    pages_->setMinimumWidth(240);
    auto* prompt = new QLabel(QStringLiteral("&Pages to Print:"), this);
    prompt->setBuddy(pages_);
    QPushButton* reset = button(QStringLiteral("Reset"), QStringLiteral("&Reset"), {}, this);
    QPushButton* ok = button(QStringLiteral("Ok"), QStringLiteral("&Ok"), {}, this);
    QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("&Cancel"), {}, this);
    ok->setDefault(true);
    auto* main = new QVBoxLayout(this);
    main->addWidget(prompt);
    main->addWidget(pages_);
    main->addLayout(buttonRow({reset, ok, cancel}));
    // Reset writes every page from 1 to pageCount, which pageSelectionText folds into one range
    // such as "1-12". With a count below 1, the field is emptied.
    connect(reset, &QPushButton::clicked, this, [this, pageCount] {
        QList<int> every;
        for (int p = 1; p <= pageCount; ++p)
            every << p;
        pages_->setText(pageSelectionText(every));
    });
    // Ok only emits. The dialog stays open, so the user can correct text the owner refuses.
    connect(ok, &QPushButton::clicked, this, [this] { emit chosen(pages_->text()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString PagesDialog::text() const { return pages_->text(); }

}  // namespace corvell
