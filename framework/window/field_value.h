// A record field's value as an entry shows and reads it: the picture engine's
// value (a Decimal or a text) to and from the record buffer's value, and what
// a field of a given type keeps. Used by the form's entries and the cells of a
// list edited in place. Pure functions: any context may call them.
#pragma once

#include "framework/core/picture.h"
#include "framework/core/picture_format.h"
#include "platform/record_buffer.h"

#include <QVariant>

namespace corvell {

// What a field of type `type` keeps: text for STRING, CSTRING and groups, a number otherwise.
inline Holds fieldHolds(FieldType type)
{
    return isText(type) ? Holds::Text : Holds::Number;
}

// Field `field` of `record` as an entry holding `holds` takes it.
inline PictureValue pictureValueOf(const RecordBuffer& record, int field, Holds holds)
{
    if (holds == Holds::Text)
        return record.text(field);
    return record.decimal(field);
}

// An entry's value as the record buffer takes it.
inline QVariant variantOf(const PictureValue& value)
{
    if (const auto* d = std::get_if<Decimal>(&value))
        return QVariant::fromValue(*d);
    return std::get<QString>(value);
}

}  // namespace corvell
