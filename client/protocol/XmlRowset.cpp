#include "client/protocol/XmlRowset.h"

#include "client/common/Ansi.h"
#include "shared/crypto/AnsiCodec.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QHash>
#include <QIODevice>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

// The rowset read token by token, so that the reading can stop between any two tokens and go
// on later (a long reply read a slice at a time, the event loop turning between slices). Where
// each element sits decides what it is: the stack holds what each open element is.
class Reader {
public:
    explicit Reader(QXmlStreamReader& x) : m_x(x) {}

    // Reads on until the rowset is read or refused (true), or until budget has passed (false).
    bool read(const QDeadlineTimer& budget) {
        int sinceLook = 0;
        while (!m_done) {
            if (++sinceLook == 64) {
                sinceLook = 0;
                if (budget.hasExpired()) return false;
            }
            switch (m_x.readNext()) {
                case QXmlStreamReader::StartElement:
                    opened();
                    break;
                case QXmlStreamReader::EndElement:
                    closed();
                    break;
                case QXmlStreamReader::Invalid:
                    // Bytes still to come: the reading goes on once they are here.
                    if (m_moreToCome && m_x.error() == QXmlStreamReader::PrematureEndOfDocumentError) return false;
                    fail(m_stack.size() == 1 ? QStringLiteral("no XML document") : m_x.errorString());
                    break;
                case QXmlStreamReader::EndDocument:
                    fail(QStringLiteral("no XML document"));
                    break;
                default:
                    break;
            }
        }
        return true;
    }

    // Whether more of the document may still come (the bytes given as they arrive).
    void setMoreToCome(bool more) { m_moreToCome = more; }
    bool done() const { return m_done; }
    bool ok() const { return m_ok; }

    std::optional<Recordset> take(QString* error) {
        if (!m_ok || !m_rs) {
            if (error) *error = m_error;
            return std::nullopt;
        }
        return std::move(*m_rs);
    }

private:
    // What an open element is.
    enum class Is : quint8 {
        Outside,        // no element open yet
        Document,       // the document's element
        Schema,         // s:Schema
        ElementType,    // the row's s:ElementType
        AttributeType,  // one column's s:AttributeType
        Data,           // rs:data or rs:insert
        Update,         // rs:update
        Passed,         // read no further, with everything inside it
    };

    void fail(const QString& why) {
        if (m_error.isEmpty()) m_error = why;
        m_ok = false;
        m_done = true;
    }

    void opened() {
        const Is parent = m_stack.back();
        Is kind = Is::Passed;
        switch (parent) {
            case Is::Outside:
                kind = Is::Document;
                break;
            case Is::Document:
                if (is(kNsSchema, "Schema")) {
                    kind = Is::Schema;
                } else if (is(kNsRowset, "data")) {
                    if (!m_rs) return fail(QStringLiteral("rows before the schema"));
                    kind = Is::Data;
                }
                break;
            case Is::Schema:
                if (is(kNsSchema, "ElementType") && !m_rs) kind = Is::ElementType;
                break;
            case Is::ElementType:
                if (is(kNsSchema, "AttributeType")) {
                    kind = Is::AttributeType;
                    startColumn();
                }
                break;
            case Is::AttributeType:
                if (is(kNsSchema, "datatype")) {
                    const auto dt = m_x.attributes();
                    if (dt.hasAttribute(kNsDataType, QStringLiteral("type")))
                        m_column.dtType = dt.value(kNsDataType, QStringLiteral("type")).toString();
                    if (dt.hasAttribute(kNsDataType, QStringLiteral("maxLength")))
                        m_maxLength = dt.value(kNsDataType, QStringLiteral("maxLength")).toString();
                }
                break;
            case Is::Data:
            case Is::Update:
                if (is(kNsRow, "row")) {
                    if (!readRow()) return;
                } else if (is(kNsRowset, "insert")) {
                    kind = Is::Data;
                } else if (is(kNsRowset, "update") && parent == Is::Data) {
                    kind = Is::Update;
                }
                // rs:original, rs:delete and anything unknown are passed over
                break;
            case Is::Passed:
                break;
        }
        m_stack.push_back(kind);
    }

    void closed() {
        const Is was = m_stack.back();
        m_stack.pop_back();
        switch (was) {
            case Is::Document:
                if (!m_rs) return fail(QStringLiteral("no rowset schema"));
                m_done = true;
                break;
            case Is::Schema:
                if (!m_rs) fail(QStringLiteral("no row element type"));
                break;
            case Is::ElementType: {
                QList<FieldDef> defs;
                for (const Column& c : m_columns) defs << c.def;
                m_rs.emplace(defs);
                if (m_rs->fieldCount() != defs.size()) fail(QStringLiteral("duplicate column name"));
                break;
            }
            case Is::AttributeType:
                endColumn();
                break;
            default:
                break;
        }
    }

    bool is(QLatin1StringView ns, const char* name) const {
        return m_x.namespaceUri() == ns && m_x.name() == QLatin1StringView(name);
    }

    void startColumn() {
        const auto attrs = m_x.attributes();
        m_column = Column();
        m_column.attribute = attrs.value(QStringLiteral("name")).toString();
        const QString shown = attrs.value(kNsRowset, QStringLiteral("name")).toString();
        m_column.def.name = shown.isEmpty() ? m_column.attribute : shown;
        m_column.dtType = attrs.value(kNsDataType, QStringLiteral("type")).toString();
        m_maxLength = attrs.value(kNsDataType, QStringLiteral("maxLength")).toString();
    }

    void endColumn() {
        Column col = std::move(m_column);
        if (col.attribute.isEmpty()) return fail(QStringLiteral("a column without a name"));
        if (m_byAttribute.contains(col.attribute)) return fail(QStringLiteral("column %1 twice").arg(col.attribute));
        if (col.dtType.isEmpty()) col.dtType = QStringLiteral("string");
        col.def.type = fieldTypeOf(col.dtType);
        if (col.def.type == FieldType::Text) col.def.size = qMax(0, m_maxLength.toInt());
        m_byAttribute.insert(col.attribute, m_columns.size());
        m_columns << col;
    }

    bool readRow() {
        // Null cells cost the reply nothing: the cells held, not the characters, are bounded.
        if (m_cells + m_columns.size() > kMaxRowsetCells) {
            fail(QStringLiteral("rowset too large"));
            return false;
        }
        m_cells += m_columns.size();
        QVariantList values(m_columns.size());
        const auto attrs = m_x.attributes();
        for (const QXmlStreamAttribute& a : attrs) {
            if (!a.namespaceUri().isEmpty()) continue;
            const auto it = m_byAttribute.constFind(a.name().toString());
            if (it == m_byAttribute.cend()) {
                fail(QStringLiteral("row attribute %1 is no column").arg(a.name()));
                return false;
            }
            const auto v = convert(m_columns[*it], a.value().toString());
            if (!v) {
                fail(QStringLiteral("bad value for %1").arg(a.name()));
                return false;
            }
            values[*it] = *v;
        }
        m_rs->appendRow(values);
        return true;
    }

    QXmlStreamReader& m_x;
    std::vector<Is> m_stack{Is::Outside};
    QList<Column> m_columns;
    QHash<QString, qsizetype> m_byAttribute;
    qint64 m_cells = 0;   // the cells of the rows read so far
    Column m_column;      // the column being read
    QString m_maxLength;  // its declared length
    std::optional<Recordset> m_rs;
    QString m_error;
    bool m_ok = true;
    bool m_done = false;
    bool m_moreToCome = false;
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
    Reader reader(x);
    reader.read(QDeadlineTimer::Forever);
    return reader.take(error);
}

struct XmlRowsetReader::Impl {
    explicit Impl(const QByteArray& bytes) {
        if (std::all_of(bytes.cbegin(), bytes.cend(), isBlankByte)) {
            blank = true;
            return;
        }
        // The reader takes the bytes a block at a time; a reply is never held again as a whole
        // text beside them.
        if (declaresEncoding(bytes) || bytes.isValidUtf8()) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(bytes);
            buffer->open(QIODevice::ReadOnly);
            in = std::move(buffer);
        } else {
            in = std::make_unique<AnsiAsUtf8>(bytes);
        }
        x.setDevice(in.get());
    }
    // The bytes given as they come.
    Impl() : push(true) { reader.setMoreToCome(true); }

    // How the bytes given so far are read: not known until the first bytes show whether they
    // declare their encoding; as they are (declared, or nothing but ASCII so far); undecided from
    // the first byte past ASCII while every byte since reads as UTF-8 (held, since should a
    // later one not, all of them are GBK); GBK.
    enum class Form { Unknown, Raw, Undecided, Gbk };

    void give(const char* data, qsizetype size, bool last) {
        if (!anyNonBlank)
            for (qsizetype i = 0; i < size && !anyNonBlank; ++i) anyNonBlank = !isBlankByte(data[i]);
        if (form == Form::Raw) {
            if (size > 0) x.addData(QByteArray(data, size));
            return;
        }
        held.append(data, size);
        if (form == Form::Unknown) {
            if (held.size() < 200 && !last) return;
            form = declaresEncoding(held) ? Form::Raw : Form::Undecided;
            if (form == Form::Raw) {
                x.addData(std::exchange(held, QByteArray()));
                return;
            }
        }
        if (form == Form::Undecided) {
            if (checked == 0) {
                // What is ASCII reads alike either way: it goes on at once.
                qsizetype ascii = 0;
                while (ascii < held.size() && quint8(held[ascii]) < 0x80) ++ascii;
                if (ascii > 0) {
                    x.addData(held.left(ascii));
                    held.remove(0, ascii);
                }
                if (held.isEmpty()) return;
            }
            // The held bytes checked as UTF-8 up to the last character whose bytes have all come.
            qsizetype end = held.size();
            if (!last) {
                qsizetype start = end;
                int continuations = 0;
                while (start > checked && continuations < 3 && (quint8(held[start - 1]) & 0xC0) == 0x80) {
                    --start;
                    ++continuations;
                }
                if (start > checked) {
                    const quint8 lead = quint8(held[start - 1]);
                    const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                    if (need > continuations + 1) end = start - 1;
                }
            }
            if (QByteArrayView(held).sliced(checked, end - checked).isValidUtf8()) {
                checked = end;
                if (last) x.addData(std::exchange(held, QByteArray()));
                return;
            }
            form = Form::Gbk;
        }
        // GBK: converted up to the last byte below 0x40, which no two-byte character holds. Only
        // the bytes not looked at before are looked at (a long run of Chinese text waits whole).
        qsizetype cut = held.size();
        if (!last) {
            cut = 0;
            for (qsizetype i = std::min(lookedAt, held.size()); i < held.size(); ++i)
                if (quint8(held[i]) < 0x40) cut = i + 1;
            lookedAt = held.size();
        }
        if (cut > 0) {
            const std::string utf8 = AnsiToUtf8(std::string_view(held.constData(), size_t(cut)));
            x.addData(QByteArray(utf8.data(), qsizetype(utf8.size())));
            held.remove(0, cut);
            lookedAt = std::max<qsizetype>(0, lookedAt - cut);
        }
    }

    bool blank = false;
    bool push = false;
    Form form = Form::Unknown;
    QByteArray held;
    qsizetype checked = 0;   // Undecided: the held bytes known to read as UTF-8
    qsizetype lookedAt = 0;  // GBK: the held bytes looked at for a place to cut
    bool anyNonBlank = false;
    bool finished = false;
    std::unique_ptr<QIODevice> in;
    QXmlStreamReader x;
    Reader reader{x};
};

XmlRowsetReader::XmlRowsetReader() : d(std::make_unique<Impl>()) {}

bool XmlRowsetReader::feed(const char* data, qsizetype size) {
    if (d->finished || d->reader.done()) return d->reader.ok();
    d->give(data, size, false);
    d->reader.read(QDeadlineTimer::Forever);
    return d->reader.ok();
}

void XmlRowsetReader::finish() {
    if (d->finished) return;
    d->finished = true;
    if (d->reader.done()) return;
    d->give(nullptr, 0, true);
    if (!d->anyNonBlank) {
        d->blank = true;
        return;
    }
    d->reader.setMoreToCome(false);
    d->reader.read(QDeadlineTimer::Forever);
}

XmlRowsetReader::XmlRowsetReader(const QByteArray& bytes) : d(std::make_unique<Impl>(bytes)) {}

XmlRowsetReader::~XmlRowsetReader() = default;

bool XmlRowsetReader::read(int sliceMs) {
    return d->blank || d->reader.read(QDeadlineTimer(sliceMs < 0 ? qint64(-1) : qint64(sliceMs)));
}

std::optional<Recordset> XmlRowsetReader::take(QString* error) {
    if (d->blank) {
        if (error) *error = QStringLiteral("empty reply");
        return std::nullopt;
    }
    return d->reader.take(error);
}

std::optional<Recordset> ReadXmlRowset(const QByteArray& bytes, QString* error) {
    XmlRowsetReader reader(bytes);
    reader.read(-1);
    return reader.take(error);
}

namespace {

struct RowsetRun {
    RowsetRun(const QByteArray& bytes, std::function<void(std::optional<Recordset>, const QString&)> then)
        : reader(bytes), done(std::move(then)) {}
    XmlRowsetReader reader;
    std::function<void(std::optional<Recordset>, const QString&)> done;
};

// Each slice is a call of its own from the event loop, queued behind what the loop has waiting.
void readNextSlice(QObject* context, std::shared_ptr<RowsetRun> run) {
    QTimer::singleShot(0, context, [context, run] {
        QString error;
        std::optional<Recordset> rows;
        try {
            if (!run->reader.read(kRowsetSliceMs)) {
                readNextSlice(context, run);
                return;
            }
            rows = run->reader.take(&error);
        } catch (const std::exception&) {
            // No more memory for the rows: no rows, as when the reading fails.
            rows.reset();
            error = QStringLiteral("out of memory");
        }
        run->done(std::move(rows), error);
    });
}

}  // namespace

void ReadXmlRowsetLater(QObject* context, const QByteArray& bytes,
                        std::function<void(std::optional<Recordset> rows, const QString& error)> done) {
    readNextSlice(context, std::make_shared<RowsetRun>(bytes, std::move(done)));
}

}  // namespace tavo
