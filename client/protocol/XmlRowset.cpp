#include "client/protocol/XmlRowset.h"

#include "client/common/Ansi.h"
#include "shared/crypto/AnsiCodec.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tavo {
namespace {

constexpr QLatin1StringView kNsSchema("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
constexpr QLatin1StringView kNsDataType("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
constexpr QLatin1StringView kNsRowset("urn:schemas-microsoft-com:rowset");
constexpr QLatin1StringView kNsRow("#RowsetSchema");

struct Column {
    QString attribute;  // the attribute that carries it in a row
    FieldDef def;
    QString dtType;  // as declared, for value conversion
};

FieldType fieldTypeOf(const QString& dt) {
    static const QHash<QString, FieldType> types = {
        {QStringLiteral("int"), FieldType::Integer},
        {QStringLiteral("i1"), FieldType::Integer},
        {QStringLiteral("i2"), FieldType::Integer},
        {QStringLiteral("i4"), FieldType::Integer},
        {QStringLiteral("i8"), FieldType::Integer},
        {QStringLiteral("ui1"), FieldType::Integer},
        {QStringLiteral("ui2"), FieldType::Integer},
        {QStringLiteral("ui4"), FieldType::Integer},
        {QStringLiteral("ui8"), FieldType::Integer},
        {QStringLiteral("number"), FieldType::Double},
        {QStringLiteral("float"), FieldType::Double},
        {QStringLiteral("r4"), FieldType::Double},
        {QStringLiteral("r8"), FieldType::Double},
        {QStringLiteral("fixed.14.4"), FieldType::Double},
        {QStringLiteral("boolean"), FieldType::Boolean},
        {QStringLiteral("dateTime"), FieldType::DateTime},
        {QStringLiteral("dateTime.tz"), FieldType::DateTime},
        {QStringLiteral("date"), FieldType::DateTime},
    };
    return types.value(dt, FieldType::Text);
}

std::optional<QVariant> convert(const Column& col, const QString& raw) {
    switch (col.def.type) {
        case FieldType::Integer: {
            bool ok = false;
            const qint64 v = raw.trimmed().toLongLong(&ok);
            if (!ok) return std::nullopt;
            return QVariant(v);
        }
        case FieldType::Double: {
            bool ok = false;
            const double v = raw.trimmed().toDouble(&ok);  // QString::toDouble is locale-independent
            if (!ok) return std::nullopt;
            return QVariant(v);
        }
        case FieldType::Boolean: {
            const QString t = raw.trimmed().toLower();
            if (t == u"true" || t == u"1" || t == u"-1") return QVariant(true);
            if (t == u"false" || t == u"0") return QVariant(false);
            return std::nullopt;
        }
        case FieldType::DateTime: {
            QString t = raw.trimmed();
            QDateTime v;
            if (col.dtType == u"date" && t.size() == 10) {
                const QDate d = QDate::fromString(t, Qt::ISODate);
                if (d.isValid()) v = QDateTime(d, QTime(0, 0));
            } else {
                // Rowsets carry naive local times; any zone suffix is dropped.
                v = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
                if (!v.isValid()) v = QDateTime::fromString(t.left(16), QStringLiteral("yyyy-MM-ddTHH:mm"));
                if (!v.isValid()) {
                    const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
                    if (d.isValid() && t.size() == 10) v = QDateTime(d, QTime(0, 0));
                }
            }
            if (!v.isValid()) return std::nullopt;
            return QVariant(v);
        }
        case FieldType::Text:
            break;
    }
    return QVariant(raw);
}

bool is(const QXmlStreamReader& x, QLatin1StringView ns, QLatin1StringView name) {
    return x.namespaceUri() == ns && x.name() == name;
}

class Reader {
public:
    explicit Reader(QXmlStreamReader& x) : m_x(x) {}

    std::optional<Recordset> read(QString* error) {
        std::optional<Recordset> rs = run();
        if (!rs && error) *error = m_error;
        return rs;
    }

private:
    std::optional<Recordset> run() {
        if (!m_x.readNextStartElement()) return fail(QStringLiteral("no XML document"));
        while (m_x.readNextStartElement()) {
            if (is(m_x, kNsSchema, QLatin1StringView("Schema"))) {
                if (!readSchema()) return std::nullopt;
            } else if (is(m_x, kNsRowset, QLatin1StringView("data"))) {
                if (!m_rs) return fail(QStringLiteral("rows before the schema"));
                if (!readData(false)) return std::nullopt;
            } else {
                m_x.skipCurrentElement();
            }
        }
        if (m_x.hasError()) return fail(m_x.errorString());
        if (!m_rs) return fail(QStringLiteral("no rowset schema"));
        return std::move(*m_rs);
    }

    std::optional<Recordset> fail(const QString& why) {
        if (m_error.isEmpty()) m_error = why;
        return std::nullopt;
    }

    bool readSchema() {
        while (m_x.readNextStartElement()) {
            if (is(m_x, kNsSchema, QLatin1StringView("ElementType")) && !m_rs) {
                if (!readElementType()) return false;
            } else {
                m_x.skipCurrentElement();
            }
        }
        if (m_x.hasError()) return static_cast<bool>(fail(m_x.errorString()));
        if (!m_rs) return static_cast<bool>(fail(QStringLiteral("no row element type")));
        return true;
    }

    bool readElementType() {
        while (m_x.readNextStartElement()) {
            if (!is(m_x, kNsSchema, QLatin1StringView("AttributeType"))) {
                m_x.skipCurrentElement();
                continue;
            }
            const auto attrs = m_x.attributes();
            Column col;
            col.attribute = attrs.value(QStringLiteral("name")).toString();
            const QString shown = attrs.value(kNsRowset, QStringLiteral("name")).toString();
            col.def.name = shown.isEmpty() ? col.attribute : shown;
            col.dtType = attrs.value(kNsDataType, QStringLiteral("type")).toString();
            QString maxLength = attrs.value(kNsDataType, QStringLiteral("maxLength")).toString();
            while (m_x.readNextStartElement()) {
                if (is(m_x, kNsSchema, QLatin1StringView("datatype"))) {
                    const auto dt = m_x.attributes();
                    if (dt.hasAttribute(kNsDataType, QStringLiteral("type")))
                        col.dtType = dt.value(kNsDataType, QStringLiteral("type")).toString();
                    if (dt.hasAttribute(kNsDataType, QStringLiteral("maxLength")))
                        maxLength = dt.value(kNsDataType, QStringLiteral("maxLength")).toString();
                }
                m_x.skipCurrentElement();
            }
            if (col.attribute.isEmpty()) return static_cast<bool>(fail(QStringLiteral("a column without a name")));
            if (m_byAttribute.contains(col.attribute))
                return static_cast<bool>(fail(QStringLiteral("column %1 twice").arg(col.attribute)));
            if (col.dtType.isEmpty()) col.dtType = QStringLiteral("string");
            col.def.type = fieldTypeOf(col.dtType);
            if (col.def.type == FieldType::Text) col.def.size = qMax(0, maxLength.toInt());
            m_byAttribute.insert(col.attribute, m_columns.size());
            m_columns << col;
        }
        if (m_x.hasError()) return static_cast<bool>(fail(m_x.errorString()));
        QList<FieldDef> defs;
        for (const Column& c : m_columns) defs << c.def;
        m_rs.emplace(defs);
        if (m_rs->fieldCount() != defs.size()) return static_cast<bool>(fail(QStringLiteral("duplicate column name")));
        return true;
    }

    // Rows of rs:data; rs:insert holds added rows, rs:update a current row (and its
    // original, which is passed over), rs:delete rows that are gone.
    bool readData(bool inUpdate) {
        while (m_x.readNextStartElement()) {
            if (is(m_x, kNsRow, QLatin1StringView("row"))) {
                if (!readRow()) return false;
            } else if (is(m_x, kNsRowset, QLatin1StringView("insert"))) {
                if (!readData(false)) return false;
            } else if (is(m_x, kNsRowset, QLatin1StringView("update")) && !inUpdate) {
                if (!readData(true)) return false;
            } else {
                m_x.skipCurrentElement();  // rs:original, rs:delete and anything unknown
            }
        }
        if (m_x.hasError()) return static_cast<bool>(fail(m_x.errorString()));
        return true;
    }

    bool readRow() {
        QVariantList values(m_columns.size());
        const auto attrs = m_x.attributes();
        for (const QXmlStreamAttribute& a : attrs) {
            if (!a.namespaceUri().isEmpty()) continue;
            const auto it = m_byAttribute.constFind(a.name().toString());
            if (it == m_byAttribute.cend())
                return static_cast<bool>(fail(QStringLiteral("row attribute %1 is no column").arg(a.name())));
            const auto v = convert(m_columns[*it], a.value().toString());
            if (!v) return static_cast<bool>(fail(QStringLiteral("bad value for %1").arg(a.name())));
            values[*it] = *v;
        }
        m_x.skipCurrentElement();
        m_rs->appendRow(values);
        return true;
    }

    QXmlStreamReader& m_x;
    QList<Column> m_columns;
    QHash<QString, qsizetype> m_byAttribute;
    std::optional<Recordset> m_rs;
    QString m_error;
};

// The code page 936 bytes of a reply as the UTF-8 an XML reader takes by default, made a
// piece at a time as the reader asks for more.
class AnsiAsUtf8 final : public QIODevice {
public:
    explicit AnsiAsUtf8(const QByteArray& bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_next >= m_bytes.size() && m_at >= m_piece.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 n = 0;
        while (n < maxSize) {
            if (m_at >= m_piece.size()) {
                if (m_next >= m_bytes.size()) break;
                const qsizetype end = AnsiPieceEnd(m_bytes, m_next);
                m_piece = AnsiToUtf8(std::string_view(m_bytes.constData() + m_next, size_t(end - m_next)));
                m_at = 0;
                m_next = end;
            }
            const qint64 k = qMin<qint64>(maxSize - n, qint64(m_piece.size() - m_at));
            std::memcpy(data + n, m_piece.data() + m_at, size_t(k));
            n += k;
            m_at += size_t(k);
        }
        return n == 0 && atEnd() ? -1 : n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
    qsizetype m_next = 0;  // the first byte not yet converted
    std::string m_piece;   // the converted piece being read
    size_t m_at = 0;
};

bool isBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool declaresEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return true;
    const QByteArray head = bytes.left(200).trimmed();
    if (!head.startsWith("<?xml")) return false;
    const qsizetype end = head.indexOf("?>");
    return head.left(end < 0 ? head.size() : end).contains("encoding");
}

}  // namespace

std::optional<Recordset> ReadXmlRowset(const QString& xml, QString* error) {
    if (xml.trimmed().isEmpty()) {
        if (error) *error = QStringLiteral("empty reply");
        return std::nullopt;
    }
    QXmlStreamReader x(xml);
    return Reader(x).read(error);
}

std::optional<Recordset> ReadXmlRowset(const QByteArray& bytes, QString* error) {
    if (std::all_of(bytes.cbegin(), bytes.cend(), isBlankByte)) {
        if (error) *error = QStringLiteral("empty reply");
        return std::nullopt;
    }
    // The reader takes the bytes a block at a time; a reply is never held again as a whole
    // text beside them.
    if (declaresEncoding(bytes) || bytes.isValidUtf8()) {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        QXmlStreamReader x(&in);
        return Reader(x).read(error);
    }
    AnsiAsUtf8 in(bytes);
    QXmlStreamReader x(&in);
    return Reader(x).read(error);
}

}  // namespace tavo
