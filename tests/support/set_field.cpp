/*
 * Assigns set-up values through the record buffer. Every refusal goes through one helper that
 * fails the running test, or only warns when no test function is running, and then returns false.
 */
#include "tests/support/set_field.h"

#include <QTest>

namespace corvell::test {

namespace {

bool refused(const QString& field, const QVariant& value, const QString& why, const std::source_location& where)
{
    // A Decimal is shown through its own toString; any other type goes through QVariant::toString.
    const QString shown = value.userType() == qMetaTypeId<Decimal>() ? value.value<Decimal>().toString() : value.toString();
    const QString message = QStringLiteral("set-up value %1 for %2 refused: %3")
                                .arg(shown, field, why.isEmpty() ? QStringLiteral("no reason given") : why);
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
    else
        qWarning("%s:%d: %s", where.file_name(), int(where.line()), qPrintable(message));
    return false;
}

}  // namespace

bool setField(RecordBuffer& buffer, QStringView field, const QVariant& value, std::source_location where)
{
    // A negative index means the layout has no field of that name. Otherwise the by-name form
    // hands over to the by-index form, so both report refusals the same way.
    const int index = buffer.layout().fieldIndex(field);
    if (index < 0)
        return refused(field.toString(), value, QStringLiteral("the file %1 has no such field").arg(buffer.layout().label()),
                       where);
    return setField(buffer, index, value, where);
}

bool setField(RecordBuffer& buffer, int field, const QVariant& value, std::source_location where)
{
    QString why;
    if (buffer.setValue(field, value, 0, &why))
        return true;
    return refused(buffer.layout().field(field).name, value, why, where);
}

}  // namespace corvell::test
