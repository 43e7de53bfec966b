// The reader of the service's XML rowsets, over the bytes of a reply.
// Properties: a refusal says why; a rowset that reads, written out again in the same form,
// reads back to the same fields and values (nothing read is lost or changed); read a slice at a
// time or given a piece at a time as they come, the bytes give what they give at once.

#include "client/common/Ansi.h"
#include "client/protocol/XmlRowset.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace tavo;

namespace {

const char* dtType(FieldType t) {
    switch (t) {
        case FieldType::Integer:
            return "i8";
        case FieldType::Double:
            return "r8";
        case FieldType::Boolean:
            return "boolean";
        case FieldType::DateTime:
            return "dateTime";
        case FieldType::Text:
            break;
    }
    return "string";
}

QString valueText(FieldType t, const QVariant& v) {
    switch (t) {
        case FieldType::Integer:
            return QString::number(v.toLongLong());
        case FieldType::Double:
            return QString::number(v.toDouble(), 'g', 17);
        case FieldType::Boolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case FieldType::DateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        case FieldType::Text:
            break;
    }
    return v.toString();
}

QByteArray write(const Recordset& rs) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"), QStringLiteral("s"));
    w.writeNamespace(QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"), QStringLiteral("dt"));
    w.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:rowset"), QStringLiteral("rs"));
    w.writeNamespace(QStringLiteral("#RowsetSchema"), QStringLiteral("z"));
    w.writeStartElement(QStringLiteral("xml"));
    w.writeStartElement(QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"), QStringLiteral("Schema"));
    w.writeStartElement(QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"), QStringLiteral("ElementType"));
    for (int f = 0; f < rs.fieldCount(); ++f) {
        w.writeStartElement(QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"),
                            QStringLiteral("AttributeType"));
        w.writeAttribute(QStringLiteral("name"), rs.field(f).name);
        w.writeAttribute(QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"), QStringLiteral("type"),
                         QLatin1String(dtType(rs.field(f).type)));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("urn:schemas-microsoft-com:rowset"), QStringLiteral("data"));
    for (qsizetype r = 0; r < rs.recordCount(); ++r) {
        w.writeStartElement(QStringLiteral("#RowsetSchema"), QStringLiteral("row"));
        for (int f = 0; f < rs.fieldCount(); ++f) {
            if (rs.isNullAt(r, f)) continue;
            w.writeAttribute(rs.field(f).name, valueText(rs.field(f).type, rs.valueAt(r, f)));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool sameValue(FieldType t, const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    if (t == FieldType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a == b;
}

// Names our writer can put in a document as they are.
bool plainNames(const Recordset& rs) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    for (int f = 0; f < rs.fieldCount(); ++f)
        if (!name.match(rs.field(f).name).hasMatch()) return false;
    return true;
}

// Text a document can carry: XML 1.0 characters only.
bool xmlChars(const QString& s) {
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) return false;
        if (u == 0xFFFE || u == 0xFFFF) return false;
    }
    return true;
}

// Bytes that name no encoding of their own: no byte-order mark, no encoding in a declaration.
bool undeclared(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return false;
    const QByteArray head = bytes.left(200).trimmed();
    return !(head.startsWith("<?xml") && head.contains("encoding"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<Recordset> rs = ReadXmlRowset(bytes, &error);
    {
        // Read in the shortest slices the reader makes, the bytes give what they give at once.
        XmlRowsetReader sliced(bytes);
        while (!sliced.read(0)) {
        }
        QString slicedError;
        const std::optional<Recordset> again = sliced.take(&slicedError);
        FUZZ_CHECK(again.has_value() == rs.has_value());
        FUZZ_CHECK(slicedError == error);
        if (rs) {
            FUZZ_CHECK(again->fieldCount() == rs->fieldCount());
            FUZZ_CHECK(again->recordCount() == rs->recordCount());
        }
    }
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(300)}) {
        // Given as they come, a piece at a time, the bytes give what they give at once.
        XmlRowsetReader given;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            given.feed(bytes.constData() + at, std::min(piece, bytes.size() - at));
        given.finish();
        QString givenError;
        const std::optional<Recordset> again = given.take(&givenError);
        FUZZ_CHECK(again.has_value() == rs.has_value());
        // Refused alike, with a reason (the XML reader may word a fault it finds a piece at a
        // time otherwise).
        FUZZ_CHECK(rs.has_value() || !givenError.isEmpty());
        if (rs) {
            FUZZ_CHECK(again->fieldCount() == rs->fieldCount());
            FUZZ_CHECK(again->recordCount() == rs->recordCount());
        }
    }
    if (undeclared(bytes)) {
        // Read a piece at a time, the bytes give what the whole text they are gives.
        const QString text = bytes.isValidUtf8() ? QString::fromUtf8(bytes) : fromAnsi(bytes);
        const std::optional<Recordset> whole = ReadXmlRowset(text);
        FUZZ_CHECK_MSG(rs.has_value() == whole.has_value(), error.toStdString());
        if (rs) {
            FUZZ_CHECK(whole->fieldCount() == rs->fieldCount());
            FUZZ_CHECK(whole->recordCount() == rs->recordCount());
            for (qsizetype r = 0; r < rs->recordCount(); ++r)
                for (int f = 0; f < rs->fieldCount(); ++f)
                    FUZZ_CHECK(sameValue(rs->field(f).type, rs->valueAt(r, f), whole->valueAt(r, f)));
        }
    }
    if (!rs) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    if (!plainNames(*rs)) return 0;
    for (qsizetype r = 0; r < rs->recordCount(); ++r)
        for (int f = 0; f < rs->fieldCount(); ++f)
            if (rs->field(f).type == FieldType::Text && !xmlChars(rs->textAt(r, f))) return 0;

    QString againError;
    const QByteArray written = write(*rs);
    const std::optional<Recordset> again = ReadXmlRowset(written, &againError);
    FUZZ_CHECK_MSG(again.has_value(), againError.toStdString() + "\n" + written.toStdString());
    FUZZ_CHECK(again->fieldCount() == rs->fieldCount());
    FUZZ_CHECK(again->recordCount() == rs->recordCount());
    for (int f = 0; f < rs->fieldCount(); ++f) {
        FUZZ_CHECK(again->field(f).name == rs->field(f).name);
        FUZZ_CHECK(again->field(f).type == rs->field(f).type);
    }
    for (qsizetype r = 0; r < rs->recordCount(); ++r)
        for (int f = 0; f < rs->fieldCount(); ++f)
            FUZZ_CHECK_MSG(sameValue(rs->field(f).type, rs->valueAt(r, f), again->valueAt(r, f)),
                           rs->textAt(r, f).toStdString() + " became " + again->textAt(r, f).toStdString());
    return 0;
}
