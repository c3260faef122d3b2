// A workspace over a fresh data directory for driving real windows: the real
// error reporter with a scripted presenter recording every message, a settings
// store in the data directory, a registry the test fills, top-level windows.
// Helpers put records straight into files and find windows by procedure name.
#pragma once

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/core/error_reporter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_host.h"
#include "framework/window/window_manager.h"
#include "framework/window/workspace.h"
#include "platform/settings_store.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace corvell::test {

using Values = QList<std::pair<QString, QVariant>>;

struct WindowFixture {
    explicit WindowFixture(Catalog cat) : catalog(std::move(cat))
    {
        presenter = std::make_shared<ScriptedPresenter>();
        reporter.setPresenter(presenter);
        reporter.setExitHandler([this](int code) { exitCodes << code; });
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("Corvell.INI")));
        workspace = std::make_unique<Workspace>(catalog, dir.path(), reporter, registry, *settings, host);
    }
    ~WindowFixture()
    {
        workspace.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Adds a record as given (numbering and rules are not applied); returns its identity.
    long long put(const QString& label, const Values& values)
    {
        FileManager& f = seed(label);
        RecordBuffer b(f.buffer().layoutPtr());
        for (const auto& [field, value] : values)
            if (!b.setValue(field, value))
                return 0;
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
    ErrorReporter reporter;
    std::shared_ptr<ScriptedPresenter> presenter;
    QList<int> exitCodes;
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

}  // namespace corvell::test
