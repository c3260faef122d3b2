// A workspace over a fresh data directory for driving real windows: the real
// error reporter with a scripted presenter recording every message, a settings
// store in the data directory, a registry the test fills, top-level windows.
// Helpers put records straight into files, find windows by procedure name, and
// give input as a user would. Every input helper returns false when it could
// not do what it says (no such control, a disabled button): call it inside
// QVERIFY, so a failed step stops its test there. Suites that use it link the
// window framework.
#pragma once

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_view.h"
#include "framework/core/error_reporter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_host.h"
#include "framework/window/window_manager.h"
#include "framework/window/workspace.h"
#include "platform/settings_store.h"
#include "tests/support/test_data_dir.h"
#include "tests/support/test_reporting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <optional>

namespace corvell::test {

using Values = QList<std::pair<QString, QVariant>>;

struct WindowScene : TestReporting {
    explicit WindowScene(Catalog cat) : catalog(std::move(cat))
    {
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("Corvell.INI")));
        workspace = std::make_unique<Workspace>(catalog, dir.path(), reporter, registry, *settings, host);
    }
    ~WindowScene()
    {
        workspace.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Adds a record as given (numbering and rules are not applied); returns its identity, 0 when it failed.
    long long put(const QString& label, const Values& values)
    {
        FileManager& f = seed(label);
        RecordBuffer b(f.buffer().layoutPtr());
        for (const auto& [field, value] : values) {
            if (!b.setValue(field, value)) {
                qWarning("put: %s does not hold %s", qPrintable(field), qPrintable(value.toString()));
                return 0;
            }
        }
        Status s;
        RowRef ref;
        if (!seeder->connection(&s)->insert(f.layout(), b, &ref).ok())
            return 0;
        return ref.id;
    }

    // Reads a record straight from the file by identity.
    std::optional<RecordBuffer> get(const QString& label, long long id)
    {
        FileManager& f = seed(label);
        Row row{RecordBuffer(f.buffer().layoutPtr()), {}};
        if (!f.readRow(id, &row).ok())
            return std::nullopt;
        return row.record;
    }

    long long count(const QString& label)
    {
        FileManager& f = seed(label);
        Status s;
        long long n = -1;
        (void)seeder->connection(&s)->count(f.layout(), &n);
        return n;
    }

    // The open window of `procedure` (the newest when several are open).
    WindowManager* window(const QString& procedure) const
    {
        WindowManager* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* wm = qobject_cast<WindowManager*>(w);
            if (wm && wm->objectName() == procedure && !wm->finished())
                found = wm;
        }
        return found;
    }
    template <class T>
    T* control(const QString& procedure, const QString& name) const
    {
        WindowManager* w = window(procedure);
        return w ? w->findChild<T*>(name) : nullptr;
    }

    TestDataDir dir;
    Catalog catalog;
    ProcedureRegistry registry;
    std::unique_ptr<SettingsStore> settings;
    TopLevelHost host;
    std::unique_ptr<Workspace> workspace;

private:
    FileManager& seed(const QString& label)
    {
        if (!seeder)
            seeder = std::make_unique<DataContext>(catalog, dir.path(), seederSink);
        if (seeder->file(label).openCount() == 0)
            (void)seeder->relation(label).open();
        return seeder->file(label);
    }

    // A context of its own for putting records in, as another station would.
    ContextReporter seederSink{reporter};
    std::unique_ptr<DataContext> seeder;
};

// Lets deferred deletes and queued calls run.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Clicks `button` with the mouse; false when there is none, or it is hidden or disabled.
[[nodiscard]] inline bool click(QAbstractButton* button)
{
    if (!button || !button->isEnabled() || !button->isVisible()) {
        qWarning("click: %s", !button ? "no such button" : qPrintable(button->objectName() + " cannot be pressed"));
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Double-clicks row `row` of `view` (in its second column, or its only one); false when the row is not shown.
[[nodiscard]] inline bool doubleClickRow(BrowseView* view, int row)
{
    if (!view || row < 0 || row >= view->model()->rowCount())
        return false;
    const QPoint at = view->visualRect(view->model()->index(row, std::min(1, view->model()->columnCount() - 1))).center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// Clicks the header of `column` of `view` with `mods` held; false when there is no such column.
[[nodiscard]] inline bool clickHeader(BrowseView* view, int column, Qt::KeyboardModifiers mods = {})
{
    if (!view || column < 0 || column >= view->model()->columnCount())
        return false;
    QHeaderView* h = view->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
    return true;
}

// Gives `w` the focus and types `text` over what it holds; false when there is no such control.
[[nodiscard]] inline bool typeInto(QWidget* w, const QString& text)
{
    if (!w)
        return false;
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->selectAll();
    QTest::keyClicks(w, text);
    return true;
}

}  // namespace corvell::test
