#include "platform/sheets/XlsxBook.h"

#include "platform/sheets/CellText.h"

#include <QFile>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

namespace tavo::sheets {

namespace {

constexpr int kChunk = 64 * 1024;
// Bounds against damaged or hostile archives: one part may unpack to at most this much, and
// a sheet may not reach past the last row and column a workbook can have.
constexpr qint64 kMaxPartBytes = qint64(2) * 1024 * 1024 * 1024;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

const QString kDamaged = QStringLiteral("not an Excel workbook, or a damaged one");

// Feeds one archive part into a QXmlStreamReader chunk by chunk.
class PartReader {
public:
    PartReader(unzFile zip, const QString& part) : m_zip(zip) {
        const QByteArray name = part.toUtf8();
        m_open = unzLocateFile(zip, name.constData(), 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK;
    }
    ~PartReader() {
        if (m_open) unzCloseCurrentFile(m_zip);
    }
    bool isOpen() const { return m_open; }
    QXmlStreamReader& xml() { return m_xml; }

    QXmlStreamReader::TokenType next() {
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError &&
                !m_end) {
                feed();
                continue;
            }
            return token;
        }
    }
    bool failed() const { return m_failed || (m_xml.hasError()); }

    // The text of the current element up to its end (nested elements' text included).
    QString elementText() {
        QString text;
        int depth = 1;
        while (depth > 0) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement) {
                ++depth;
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::Characters) {
                text += m_xml.text();
            } else if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) {
                break;
            }
        }
        return text;
    }
    // Skips the rest of the current element.
    void skipElement() {
        int depth = 1;
        while (depth > 0) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement)
                ++depth;
            else if (t == QXmlStreamReader::EndElement)
                --depth;
            else if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument)
                break;
        }
    }

private:
    void feed() {
        char buffer[kChunk];
        const int n = unzReadCurrentFile(m_zip, buffer, kChunk);
        if (n < 0) {
            m_failed = true;
            m_end = true;
        } else if (n == 0) {
            m_end = true;
        } else {
            m_total += n;
            if (m_total > kMaxPartBytes) {
                m_failed = true;
                m_end = true;
                return;
            }
            m_xml.addData(QByteArray(buffer, n));
        }
    }

    unzFile m_zip;
    QXmlStreamReader m_xml;
    qint64 m_total = 0;
    bool m_open = false;
    bool m_end = false;
    bool m_failed = false;
};

bool isStart(PartReader& p, QLatin1String name) {
    return p.xml().tokenType() == QXmlStreamReader::StartElement && p.xml().name() == name;
}

// Resolves a relationship target against the folder of the part that holds the relationship.
QString resolveTarget(const QString& baseFolder, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = baseFolder.isEmpty() ? QStringList() : baseFolder.split(QLatin1Char('/'));
    for (const QString& piece : target.split(QLatin1Char('/'))) {
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (!piece.isEmpty() && piece != QLatin1String(".")) {
            parts.append(piece);
        }
    }
    return parts.join(QLatin1Char('/'));
}

struct Relationship {
    QString id;
    QString type;
    QString target;
};

QList<Relationship> readRelationships(unzFile zip, const QString& part, const QString& baseFolder) {
    QList<Relationship> rels;
    PartReader p(zip, part);
    if (!p.isOpen()) return rels;
    while (!p.xml().atEnd()) {
        const auto t = p.next();
        if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) break;
        if (isStart(p, QLatin1String("Relationship"))) {
            const auto a = p.xml().attributes();
            rels.append({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                         resolveTarget(baseFolder, a.value(QLatin1String("Target")).toString())});
        }
    }
    return rels;
}

// "B12" -> column 1 (from 0), row 11 (from 0); false when it is not a cell reference.
bool parseCellRef(QStringView ref, int* column, int* row) {
    int i = 0;
    int col = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > kMaxColumns) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > kMaxRows) return false;
    *column = col - 1;
    *row = r - 1;
    return true;
}

QString folderOf(const QString& part) {
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

}  // namespace

std::unique_ptr<XlsxBook> XlsxBook::open(const QString& path, QString* error) {
    std::unique_ptr<XlsxBook> book(new XlsxBook);
    const QByteArray local = QFile::encodeName(path);
    book->m_zip = unzOpen64(local.constData());
    if (!book->m_zip) {
        if (error) *error = kDamaged;
        return nullptr;
    }
    if (!book->load(error)) return nullptr;
    return book;
}

XlsxBook::~XlsxBook() {
    if (m_zip) unzClose(static_cast<unzFile>(m_zip));
}

bool XlsxBook::load(QString* error) {
    const auto zip = static_cast<unzFile>(m_zip);
    // The package relationships name the workbook part; xl/workbook.xml by convention.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const Relationship& rel : readRelationships(zip, QStringLiteral("_rels/.rels"), QString())) {
        if (rel.type.endsWith(QLatin1String("/officeDocument"))) workbookPart = rel.target;
    }
    const QString folder = folderOf(workbookPart);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                             workbookPart.mid(folder.isEmpty() ? 0 : folder.size() + 1) + QStringLiteral(".rels");
    const QList<Relationship> rels = readRelationships(zip, relsPart, folder);

    QString sharedPart;
    QString stylesPart;
    QHash<QString, QString> sheetTargets;
    for (const Relationship& rel : rels) {
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            sharedPart = rel.target;
        else if (rel.type.endsWith(QLatin1String("/styles")))
            stylesPart = rel.target;
        else if (rel.type.endsWith(QLatin1String("/worksheet")))
            sheetTargets.insert(rel.id, rel.target);
    }

    PartReader p(zip, workbookPart);
    if (!p.isOpen()) {
        if (error) *error = kDamaged;
        return false;
    }
    while (!p.xml().atEnd()) {
        const auto t = p.next();
        if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) break;
        if (t != QXmlStreamReader::StartElement) continue;
        const auto a = p.xml().attributes();
        if (p.xml().name() == QLatin1String("workbookPr")) {
            const auto v = a.value(QLatin1String("date1904"));
            m_base1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (p.xml().name() == QLatin1String("sheet")) {
            // The relationship id is namespaced (r:id); match it by its local name.
            QString id;
            for (const QXmlStreamAttribute& attr : a) {
                if (attr.name() == QLatin1String("id")) id = attr.value().toString();
            }
            const auto target = sheetTargets.constFind(id);
            if (target == sheetTargets.constEnd()) continue;  // a chart sheet or a broken link
            m_names.append(a.value(QLatin1String("name")).toString());
            m_sheetParts.append(*target);
        }
    }
    if (p.failed()) {
        if (error) *error = kDamaged + QStringLiteral(": ") + p.xml().errorString();
        return false;
    }
    if (!sharedPart.isEmpty() && !loadSharedStrings(sharedPart, error)) return false;
    if (!stylesPart.isEmpty() && !loadStyles(stylesPart, error)) return false;
    return true;
}

bool XlsxBook::loadSharedStrings(const QString& part, QString* error) {
    PartReader p(static_cast<unzFile>(m_zip), part);
    if (!p.isOpen()) return true;  // a workbook without strings
    while (!p.xml().atEnd()) {
        const auto t = p.next();
        if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) break;
        if (!isStart(p, QLatin1String("si"))) continue;
        // The visible text is every <t> of the item; phonetic runs (<rPh>) are not shown.
        QString text;
        int depth = 1;
        while (depth > 0) {
            const auto u = p.next();
            if (u == QXmlStreamReader::StartElement) {
                if (p.xml().name() == QLatin1String("t")) {
                    text += p.elementText();
                } else if (p.xml().name() == QLatin1String("rPh")) {
                    p.skipElement();
                } else {
                    ++depth;
                }
            } else if (u == QXmlStreamReader::EndElement) {
                --depth;
            } else if (u == QXmlStreamReader::Invalid || u == QXmlStreamReader::EndDocument) {
                break;
            }
        }
        m_shared.append(text);
    }
    if (p.failed()) {
        if (error) *error = kDamaged + QStringLiteral(": ") + p.xml().errorString();
        return false;
    }
    return true;
}

bool XlsxBook::loadStyles(const QString& part, QString* error) {
    PartReader p(static_cast<unzFile>(m_zip), part);
    if (!p.isOpen()) return true;
    QHash<int, bool> customIsDate;
    bool inCellXfs = false;
    while (!p.xml().atEnd()) {
        const auto t = p.next();
        if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) break;
        if (t == QXmlStreamReader::EndElement && p.xml().name() == QLatin1String("cellXfs")) inCellXfs = false;
        if (t != QXmlStreamReader::StartElement) continue;
        const auto a = p.xml().attributes();
        if (p.xml().name() == QLatin1String("numFmt")) {
            customIsDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
        } else if (p.xml().name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && p.xml().name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            m_styleIsDate.append(customIsDate.contains(id) ? customIsDate.value(id) : isBuiltinDateFormat(id));
        }
    }
    if (p.failed()) {
        if (error) *error = kDamaged + QStringLiteral(": ") + p.xml().errorString();
        return false;
    }
    return true;
}

bool XlsxBook::readSheet(int index, SheetRows* rows, QString* error) {
    *rows = SheetRows();
    if (index < 0 || index >= m_sheetParts.size()) {
        if (error) *error = QStringLiteral("no such worksheet");
        return false;
    }
    PartReader p(static_cast<unzFile>(m_zip), m_sheetParts.at(index));
    if (!p.isOpen()) {
        if (error) *error = kDamaged;
        return false;
    }
    int nextRow = 0;       // where a <row> without r= goes
    int writtenRows = 0;   // rows appended so far
    int pendingEmpty = 0;  // empty rows held until a later row with a value
    while (!p.xml().atEnd()) {
        const auto t = p.next();
        if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) break;
        if (!isStart(p, QLatin1String("row"))) continue;

        int rowIndex = nextRow;
        bool ok = false;
        const int r = p.xml().attributes().value(QLatin1String("r")).toInt(&ok);
        if (ok && r >= 1 && r <= kMaxRows && r - 1 >= nextRow) rowIndex = r - 1;
        if (rowIndex >= kMaxRows) break;
        nextRow = rowIndex + 1;

        QStringList cells;
        int nextColumn = 0;
        int depth = 1;
        while (depth > 0) {
            const auto u = p.next();
            if (u == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (u == QXmlStreamReader::Invalid || u == QXmlStreamReader::EndDocument) break;
            if (u != QXmlStreamReader::StartElement) continue;
            if (p.xml().name() != QLatin1String("c")) {
                ++depth;
                continue;
            }
            const auto a = p.xml().attributes();
            int column = nextColumn;
            int refRow = 0;
            int refColumn = 0;
            if (parseCellRef(a.value(QLatin1String("r")), &refColumn, &refRow) && refColumn >= nextColumn) {
                column = refColumn;
            }
            if (column >= kMaxColumns) {
                p.skipElement();
                continue;
            }
            nextColumn = column + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            QString inlineText;
            bool hasValue = false;
            int cdepth = 1;
            while (cdepth > 0) {
                const auto w = p.next();
                if (w == QXmlStreamReader::StartElement) {
                    if (p.xml().name() == QLatin1String("v")) {
                        value = p.elementText();
                        hasValue = true;
                    } else if (p.xml().name() == QLatin1String("t")) {
                        inlineText += p.elementText();
                    } else if (p.xml().name() == QLatin1String("rPh")) {
                        p.skipElement();
                    } else {
                        ++cdepth;
                    }
                } else if (w == QXmlStreamReader::EndElement) {
                    --cdepth;
                } else if (w == QXmlStreamReader::Invalid || w == QXmlStreamReader::EndDocument) {
                    break;
                }
            }
            QString text;
            if (type == QLatin1String("s")) {
                bool isIndex = false;
                const int i = value.trimmed().toInt(&isIndex);
                if (isIndex && i >= 0 && i < m_shared.size()) text = m_shared.at(i);
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("b")) {
                if (hasValue)
                    text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = value;
            } else if (hasValue) {
                bool isNumber = false;
                const double number = value.trimmed().toDouble(&isNumber);
                if (!isNumber) {
                    text = value;
                } else if (style >= 0 && style < m_styleIsDate.size() && m_styleIsDate.at(style)) {
                    text = serialDateText(number, m_base1904);
                } else {
                    text = numberText(number);
                }
            }
            while (cells.size() < column) cells.append(QString());
            cells.append(text);
        }

        bool any = false;
        for (const QString& c : cells) any = any || !c.isEmpty();
        if (!any) continue;  // a row of empty (perhaps only styled) cells counts once a later row has values
        pendingEmpty = rowIndex - writtenRows;
        for (; pendingEmpty > 0; --pendingEmpty, ++writtenRows) rows->append(QStringList());
        rows->append(std::move(cells));
        ++writtenRows;
    }
    if (p.failed()) {
        if (error) *error = kDamaged + QStringLiteral(": ") + p.xml().errorString();
        *rows = SheetRows();
        return false;
    }
    return true;
}

}  // namespace tavo::sheets
