// The database's header (its first hundred bytes) examined and, when it is
// damaged, made anew from what the pages show: the page size at which the
// database's list of files reads whole and every file's first page is where
// the list says, the page map when there is one, and defaults for the rest
// (no free list: pages that were free stay unused until the database is next
// rewritten). The engine cannot read a database whose header is damaged, not
// even the records it holds intact. Reads only; any context.
#pragma once

#include <QByteArray>
#include <QString>

namespace corvell::datafix {

struct HeaderExam {
    enum class State {
        Sound,    // the header can be read
        Rebuilt,  // it is damaged; `header` holds one made anew
        Lost,     // it is damaged and the pages do not show how to make it anew
    };
    State state = State::Sound;
    QByteArray header;  // Rebuilt: the hundred bytes to write at the start of the file
    int pageSize = 0;   // Rebuilt: the page size found
    QString why;        // Lost: why not
};

// Examines the header of the database at `path`, which must hold `table`.
HeaderExam examineHeader(const QString& path, const QString& table);

}  // namespace corvell::datafix
