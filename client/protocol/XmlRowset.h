#pragma once

// Reader of the persisted-XML rowset form in which the service sends tables: a schema of
// s:AttributeType columns (dt:type int, string, dateTime, ...) followed by rs:data with one
// z:row per row, each column an attribute, an absent attribute being null.

#include "platform/store/Recordset.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavo {

// The recordset the XML describes, or nullopt (with a reason in *error) when it is not a
// well-formed rowset: empty text, an HTML page, broken XML, no schema, a row attribute
// that is not a column, or a value that does not read as its column's type.
std::optional<Recordset> ReadXmlRowset(const QString& xml, QString* error = nullptr);

// The same over the bytes of a reply. An XML declaration or byte-order mark decides the
// encoding; without one the bytes are read as UTF-8 when they are valid UTF-8 (as XML
// has it), else as GBK.
std::optional<Recordset> ReadXmlRowset(const QByteArray& bytes, QString* error = nullptr);

}  // namespace tavo
