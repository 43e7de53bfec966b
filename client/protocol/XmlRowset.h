#pragma once

// Reader of the persisted-XML rowset form in which the service sends tables: a schema of
// s:AttributeType columns (dt:type int, string, dateTime, ...) followed by rs:data with one
// z:row per row, each column an attribute, an absent attribute being null.

#include "platform/store/Recordset.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tavo {

// The recordset the XML describes, or nullopt (with a reason in *error) when it is not a
// well-formed rowset: empty text, an HTML page, broken XML, no schema, a row attribute
// that is not a column, or a value that does not read as its column's type.
std::optional<Recordset> ReadXmlRowset(const QString& xml, QString* error = nullptr);

// The same over the bytes of a reply. An XML declaration or byte-order mark decides the
// encoding; without one the bytes are read as UTF-8 when they are valid UTF-8 (as XML
// has it), else as GBK.
std::optional<Recordset> ReadXmlRowset(const QByteArray& bytes, QString* error = nullptr);

// The most cells (rows times columns, nulls included) a rowset is read into; a longer one is
// refused. A cell given in a row takes at least four characters of it ( a=''), so the largest
// service page holds no more given cells than this; a null cell takes none, and without the
// bound a wide schema followed by empty rows would make cells without end out of a short reply.
inline constexpr qint64 kMaxRowsetCells = 4 * 1024 * 1024;

// How long one slice of a reply's reading goes on before its reader lets the event loop turn.
inline constexpr int kRowsetSliceMs = 40;

// The same read a slice at a time: each read() goes on for about sliceMs (< 0: to the end) and
// says whether the reading is over; take() then gives the recordset, or nullopt with the reason.
// The bytes are shared, not copied, and read a block at a time.
class XmlRowsetReader {
public:
    explicit XmlRowsetReader(const QByteArray& bytes);
    ~XmlRowsetReader();
    XmlRowsetReader(const XmlRowsetReader&) = delete;
    XmlRowsetReader& operator=(const XmlRowsetReader&) = delete;

    bool read(int sliceMs);
    std::optional<Recordset> take(QString* error = nullptr);

    // A reader given the bytes as they come, never holding them whole (but for a reply that
    // reads as UTF-8 past its ASCII, which it holds until it knows): feed() reads what each
    // piece completes and says whether the reply may still be a rowset; finish() at its end,
    // then take(). Reads as ReadXmlRowset does over the same bytes.
    XmlRowsetReader();
    bool feed(const char* data, qsizetype size);
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The same from the event loop without waiting in it: each slice runs as a call of its own,
// then done, never once context is gone.
void ReadXmlRowsetLater(QObject* context, const QByteArray& bytes,
                        std::function<void(std::optional<Recordset> rows, const QString& error)> done);

}  // namespace tavo
