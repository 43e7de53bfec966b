#include "platform/sheets/XlsxBook.h"

#include "platform/core/Utf8Text.h"
#include "platform/sheets/CellText.h"
#include "platform/sheets/FreeXlReader.h"
#include "platform/sheets/ProgressTicker.h"
#include "platform/sheets/RegularFile.h"
#include "platform/sheets/XlsxText.h"

#include <QFile>
#include <QHash>

#include <expat.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::sheets {

namespace {

constexpr int kChunk = 64 * 1024;

const QString kDamaged = QStringLiteral("not an Excel workbook, or a damaged one");

// What a workbook allows a sheet's name (the bound .xls keeps too), in UTF-16 units.
constexpr qsizetype kMaxSheetNameChars = 255;
// What holding one of these costs beside its texts, in characters of the budget: a worksheet
// relationship's entry in the lookup by id (a node of 24 bytes in a table kept at most half
// full, with room for the table to be laid anew as it grows), a number format (a hash entry)
// and a cell style (one flag, counted with room for its list to grow).
constexpr qint64 kHeldRelationLookupChars = 36;
constexpr qint64 kHeldFormatChars = 32;
constexpr qint64 kHeldStyleChars = 2;

// The longest name of a part: an archive's directory gives a name's length in 16 bits.
constexpr qint64 kMaxPartNameBytes = 65535;
// The longest tag a relationships part may hold: room for a target of the longest name with
// every byte spelled as a character reference ("&#x2F;"), and the other attributes beside
// it. The parser holds a tag whole before it hands it over, so a longer one is refused while
// it is still being read, not after it was held and copied.
constexpr qint64 kMaxRelationshipTagBytes = qint64(1) << 20;

bool isAscii(const std::string& text) {
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
    return true;
}

// The text a run of a cell's UTF-8 bytes spells, its escapes read ("_x0000_" a NUL).
QString spelledText(const std::string& utf8) {
    return xlsxUnescaped(TextFromUtf8(utf8));
}

// The name of an element or attribute without its namespace prefix ("x:row" -> "row"): the
// parts are matched by local names, whatever prefix a producer chose.
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool is(const char* name, const char* want) {
    return std::strcmp(localName(name), want) == 0;
}

// The value of the attribute with local name `name`, or nullptr.
const char* attribute(const char** atts, const char* name) {
    for (int i = 0; atts[i]; i += 2) {
        if (is(atts[i], name)) return atts[i + 1];
    }
    return nullptr;
}

QString utf8(const char* text) {
    return text ? TextFromUtf8(text) : QString();
}

// A SAX reader of one archive part. A subclass handles the elements; the text of an element
// is gathered only while capture() is on, and never beyond the cell limit.
class PartHandler {
public:
    explicit PartHandler(const SheetLimits& limits) : m_limits(limits) {
        // At most three UTF-8 bytes per UTF-16 unit: the bytes bound the characters held
        // before they are decoded, the decoded length is checked exactly.
        m_maxTextBytes = qint64(limits.maxCellChars) * 3;
    }
    virtual ~PartHandler() = default;
    virtual void start(const char* name, const char** atts) = 0;
    virtual void end(const char* name) = 0;

    // Streams `part` out of the archive through expat. False with *status when the part is
    // missing (NotAWorkbook), damaged, too large, or the progress hook stopped it.
    bool run(unzFile zip, const PartIndex& places, const QString& part, ProgressTicker* ticker, SheetStatus* status);
    bool missing() const { return m_missing; }
    // What the part unpacks to, as the archive records it (known once run() has begun).
    qint64 partBytes() const { return m_partBytes; }
    // Whether the part's bytes did not match what the archive recorded for them.
    bool corrupt() const { return m_corrupt; }

protected:
    void startCapture() {
        m_capture = true;
        m_text.clear();
    }
    void stopCapture() { m_capture = false; }
    // The gathered text is handed over (the next capture starts afresh).
    void takeRaw(std::string* out) { out->swap(m_text); }
    const std::string& rawText() const { return m_text; }
    bool tooLong() {
        fail(SheetError::TooLarge,
             QStringLiteral("a cell or shared string holds more than %1 characters").arg(m_limits.maxCellChars));
        return false;
    }
    bool overBudget() {
        const SheetStatus why = bookTooLarge(m_limits);
        fail(why.error, why.detail);
        return false;
    }
    void fail(SheetError error, const QString& detail) {
        if (m_failure.error == SheetError::None) m_failure = {error, detail};
        XML_StopParser(m_parser, XML_FALSE);
    }
    bool failed() const { return m_failure.error != SheetError::None; }
    // Refuses the part as soon as it has run `bytes` without a "<": a tag (or text) that long.
    void boundTags(qint64 bytes) { m_maxTagBytes = bytes; }
    // Work of a handler that grows with the texts it takes (a target decoded and kept, a long
    // one copied for every sheet that names it) turns the loop as the reading of the part does:
    // after each piece's worth of their bytes, counted over all of them, so many long texts
    // in one piece of the part are not handled in one stretch. False, the read stopped as
    // cancelled, when the progress hook asks to stop.
    bool handled(qint64 bytes) {
        m_handledBytes += bytes;
        if (m_handledBytes < kChunk) return true;
        m_handledBytes %= kChunk;  // what is over a piece counts toward the next turn
        if (!m_ticker || m_ticker->tick(m_done)) return true;
        fail(SheetError::Cancelled, sheetErrorName(SheetError::Cancelled));
        return false;
    }
    // Ends the reading early without a failure (the rest of the part is not needed).
    void finish() {
        m_finished = true;
        XML_StopParser(m_parser, XML_FALSE);
    }

    // Spends `chars` of what the workbook may still hold (the load's count, when one is set);
    // false, the read stopped as too large, when it is spent.
    bool spend(qint64 chars) {
        if (!m_left) return true;
        if (chars > *m_left) return overBudget();
        *m_left -= chars;
        return true;
    }

    const SheetLimits& m_limits;

public:
    // What the workbook may still hold while it is loaded, spent by the handlers.
    qint64* m_left = nullptr;

private:
    static void onStart(void* self, const XML_Char* name, const XML_Char** atts);
    static void onEnd(void* self, const XML_Char* name);
    static void onText(void* self, const XML_Char* text, int length);
    static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);

    XML_Parser m_parser = nullptr;
    ProgressTicker* m_ticker = nullptr;
    double m_done = 0;          // the share of the part read, as the progress hook is told it
    qint64 m_handledBytes = 0;  // the bytes handled since the last turn
    qint64 m_partBytes = 0;
    std::string m_text;
    qint64 m_maxTextBytes = 0;
    qint64 m_maxTagBytes = 0;  // 0: no bound
    bool m_capture = false;
    bool m_missing = false;
    bool m_corrupt = false;
    bool m_finished = false;
    SheetStatus m_failure;
};

// Exceptions are kept out of expat: a handler that throws records it here and stops the
// parser; run() rethrows once expat has returned.
thread_local bool t_outOfMemory = false;

void PartHandler::onStart(void* self, const XML_Char* name, const XML_Char** atts) {
    auto* h = static_cast<PartHandler*>(self);
    try {
        h->start(name, atts);
    } catch (const std::bad_alloc&) {
        t_outOfMemory = true;
        XML_StopParser(h->m_parser, XML_FALSE);
    }
}

void PartHandler::onEnd(void* self, const XML_Char* name) {
    auto* h = static_cast<PartHandler*>(self);
    try {
        h->end(name);
    } catch (const std::bad_alloc&) {
        t_outOfMemory = true;
        XML_StopParser(h->m_parser, XML_FALSE);
    }
}

void PartHandler::onText(void* self, const XML_Char* text, int length) {
    auto* h = static_cast<PartHandler*>(self);
    if (!h->m_capture) return;
    if (qint64(h->m_text.size()) + length > h->m_maxTextBytes) {
        h->tooLong();
        return;
    }
    try {
        h->m_text.append(text, static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        t_outOfMemory = true;
        XML_StopParser(h->m_parser, XML_FALSE);
    }
}

// No part of a workbook declares a document type; one that does is refused rather than have
// its entities expanded.
void PartHandler::onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* h = static_cast<PartHandler*>(self);
    h->fail(SheetError::NotAWorkbook, kDamaged + QStringLiteral(": a document type declaration"));
}

struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// The entry open in the archive; closed once, by close() (which tells whether the entry's
// checksum held) or at the end of the scope.
struct CurrentFile {
    unzFile zip;
    bool open = true;
    // False when the bytes read do not match the entry's CRC. minizip checks it only when the
    // entry was read to its end.
    bool closeChecked() {
        open = false;
        return unzCloseCurrentFile(zip) != UNZ_CRCERROR;
    }
    ~CurrentFile() {
        if (open) unzCloseCurrentFile(zip);
    }
};

// A part's name as the archive is searched for it: ASCII letters in either case are alike
// (whatever the locale), every other byte only itself.
unsigned char asciiLower(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b)) return false;
    }
    return *a == *b;
}

// Makes the first entry named `name` (in the directory's order) the archive's current one.
bool locatePart(unzFile zip, const PartIndex& places, const QByteArray& name) {
    std::vector<char> found(name.size() + 2);
    for (const PartIndex::Place& place : places.candidates(name)) {
        unz64_file_pos pos{place.directoryAt, place.number};
        if (unzGoToFilePos64(zip, &pos) != UNZ_OK) continue;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, found.data(), static_cast<uLong>(found.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            continue;
        if (info.size_filename == static_cast<uLong>(name.size()) && sameName(found.data(), name.constData()))
            return true;
    }
    return false;
}

bool PartHandler::run(unzFile zip, const PartIndex& places, const QString& part, ProgressTicker* ticker,
                      SheetStatus* status) {
    const QByteArray name = part.toUtf8();
    if (!locatePart(zip, places, name) || unzOpenCurrentFile(zip) != UNZ_OK) {
        m_missing = true;
        *status = {SheetError::NotAWorkbook, kDamaged + QStringLiteral(": no part ") + part};
        return false;
    }
    CurrentFile current{zip};
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    const auto tooLarge = [&] {
        *status = {SheetError::TooLarge,
                   QStringLiteral("part %1 unpacks to more than %2 bytes").arg(part).arg(m_limits.maxPartBytes)};
        return false;
    };
    if (info.uncompressed_size > static_cast<quint64>(m_limits.maxPartBytes)) return tooLarge();
    m_partBytes = static_cast<qint64>(info.uncompressed_size);

    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser) throw std::bad_alloc();
    m_parser = parser.get();
    m_ticker = ticker;
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &PartHandler::onStart, &PartHandler::onEnd);
    XML_SetCharacterDataHandler(m_parser, &PartHandler::onText);
    XML_SetStartDoctypeDeclHandler(m_parser, &PartHandler::onDoctype);
    t_outOfMemory = false;

    qint64 total = 0;
    const double expected = info.uncompressed_size > 0 ? double(info.uncompressed_size) : 1.0;
    const auto cannotUnpack = [&] {
        *status = {SheetError::NotAWorkbook, kDamaged + QStringLiteral(": cannot unpack ") + part};
        return false;
    };
    const auto cancelled = [&] {
        *status = {SheetError::Cancelled, sheetErrorName(SheetError::Cancelled)};
        return false;
    };
    // A part is taken only as the archive recorded it: its whole length, and bytes that match
    // its CRC (a changed byte in a stored entry would otherwise pass unseen).
    const auto checked = [&] {
        if (quint64(total) != info.uncompressed_size || !current.closeChecked()) {
            m_corrupt = true;
            *status = {SheetError::NotAWorkbook,
                       kDamaged + QStringLiteral(": ") + part + QStringLiteral(" does not match its checksum")};
            return false;
        }
        return true;
    };
    qint64 sinceTag = 0;  // the bytes read since the last "<"
    for (;;) {
        void* buffer = XML_GetBuffer(m_parser, kChunk);
        if (!buffer) throw std::bad_alloc();
        const int n = unzReadCurrentFile(zip, buffer, kChunk);
        if (n < 0) return cannotUnpack();
        total += n;
        if (total > m_limits.maxPartBytes) return tooLarge();
        if (m_maxTagBytes > 0 && n > 0) {
            const auto* bytes = static_cast<const char*>(buffer);
            const auto* last = static_cast<const char*>(memrchr(bytes, '<', size_t(n)));
            sinceTag = last ? bytes + n - 1 - last : sinceTag + n;
            if (sinceTag > m_maxTagBytes) {
                *status = {SheetError::TooLarge,
                           QStringLiteral("part %1 holds a tag longer than %2 bytes").arg(part).arg(m_maxTagBytes)};
                return false;
            }
        }
        m_done = double(total) / expected;
        const XML_Status rc = XML_ParseBuffer(m_parser, n, n == 0);
        if (t_outOfMemory) throw std::bad_alloc();
        if (m_finished) {
            // What is not needed is still unpacked (not parsed), as the checksum covers it all.
            std::vector<char> rest(kChunk);
            for (;;) {
                const int m = unzReadCurrentFile(zip, rest.data(), kChunk);
                if (m < 0) return cannotUnpack();
                if (m == 0) return checked();
                total += m;
                if (total > m_limits.maxPartBytes) return tooLarge();
                if (ticker && !ticker->tick(double(total) / expected)) return cancelled();
            }
        }
        if (failed()) {
            *status = m_failure;
            return false;
        }
        if (rc != XML_STATUS_OK) {
            if (XML_GetErrorCode(m_parser) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
            *status = {SheetError::NotAWorkbook, kDamaged + QStringLiteral(": ") + part + QStringLiteral(": ") +
                                                     QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser)))};
            return false;
        }
        if (n == 0) return checked();
        if (ticker && !ticker->tick(double(total) / expected)) return cancelled();
    }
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

// The kinds of relationship the reader follows; the others are not kept.
enum class RelKind { Workbook, Worksheet, SharedStrings, Styles };

std::optional<RelKind> relKind(const char* type) {
    if (!type) return std::nullopt;
    const std::string_view t(type);
    const auto endsWith = [&](std::string_view tail) {
        return t.size() >= tail.size() && t.substr(t.size() - tail.size()) == tail;
    };
    if (endsWith("/officeDocument")) return RelKind::Workbook;
    if (endsWith("/worksheet")) return RelKind::Worksheet;
    if (endsWith("/sharedStrings")) return RelKind::SharedStrings;
    if (endsWith("/styles")) return RelKind::Styles;
    return std::nullopt;
}

// What a relationships part says that the reader follows: in the package's, the workbook
// part; in the workbook's, its shared strings, its styles and its worksheets by id. Of each
// kind but the worksheets the last one stands and only it is held. The worksheets' ids and
// targets are kept one after another in blocks that never move, and found by id through a
// hash of the process's own seed; each counts what it holds (its texts, their places and its
// entry in the lookup), so a part that lists a million of them is refused at the budget
// rather than grown past it.
class RelationshipsHandler final : public PartHandler {
public:
    RelationshipsHandler(const SheetLimits& limits, const QString& baseFolder, bool package)
        : PartHandler(limits), m_base(baseFolder), m_package(package) {
        boundTags(kMaxRelationshipTagBytes);
    }
    void start(const char* name, const char** atts) override {
        if (!is(name, "Relationship")) return;
        const auto kind = relKind(attribute(atts, "Type"));
        // Images, printer settings, ...: not followed, not kept; nor a kind the part does not name.
        if (!kind || m_package != (*kind == RelKind::Workbook)) return;
        const char* target = attribute(atts, "Target");
        const qint64 targetBytes = target ? qint64(std::strlen(target)) : 0;
        // A target longer than any part's name names none; it is refused before it is decoded.
        if (targetBytes > kMaxPartNameBytes) {
            fail(SheetError::TooLarge,
                 QStringLiteral("a relationship's target is longer than the %1 bytes of a part's name")
                     .arg(kMaxPartNameBytes));
            return;
        }
        if (!handled(targetBytes)) return;
        // Counted by its bytes (never fewer than its characters) before it is decoded.
        const qint64 targetChars = qint64(targetBytes) + qint64(m_base.size());
        if (*kind != RelKind::Worksheet) {
            QString& slot = *kind == RelKind::Workbook        ? workbook
                            : *kind == RelKind::SharedStrings ? sharedStrings
                                                              : styles;
            if (!spend(targetChars)) return;
            if (m_left) *m_left += slot.size();  // the one it stands for is let go
            slot = resolveTarget(m_base, utf8(target));
            return;
        }
        if (!m_reserved && !reserveLookup()) return;
        const char* id = attribute(atts, "Id");
        const qint64 idChars = qint64(id ? std::strlen(id) : 0);
        if (!spend(idChars + targetChars + 2 * kHeldPlaceChars + kHeldRelationLookupChars)) return;
        keep(utf8(id));
        keep(resolveTarget(m_base, utf8(target)));
        // The later of two with one id stands.
        m_sheetById.insert(m_texts.at(m_texts.size() - 2), m_texts.size() - 1);
    }
    void end(const char*) override {}

    // The target of the worksheet relationship `id`, or nothing.
    std::optional<QStringView> sheetTarget(QStringView id) const {
        const auto it = m_sheetById.constFind(id);
        if (it == m_sheetById.constEnd()) return std::nullopt;
        return m_texts.at(*it);
    }

    QString workbook;
    QString sharedStrings;
    QString styles;

private:
    // The lookup of a part that may list many is made once as large as the part could fill
    // it (no more relationships than its bytes hold, nor than the budget has room for): grown
    // as it fills, it would be laid anew whole at each doubling, a stretch without a turn of a
    // quarter second at a million. A part of a few thousand at most lets it grow.
    bool reserveLookup() {
        m_reserved = true;
        constexpr qint64 kLeastRelationBytes = 32;  // <Relationship Type="/worksheet"/>
        constexpr qint64 kFew = 4096;
        const qint64 budget = m_left ? *m_left : m_limits.maxBookChars;
        const qint64 most =
            std::min(partBytes() / kLeastRelationBytes, budget / (2 * kHeldPlaceChars + kHeldRelationLookupChars));
        if (most <= kFew) return true;
        // Its table: at most four bytes a relationship it may take beside what each counts.
        if (!spend(most * 2)) return false;
        m_sheetById.reserve(most);
        return true;
    }

    void keep(const QString& text) {
        if (!text.isEmpty()) m_texts.appendPiece(QStringView(text));  // an empty one has no characters to copy
        m_texts.endItem();
    }

    QString m_base;
    bool m_package;
    bool m_reserved = false;
    SharedStrings m_texts;                // of each worksheet relationship its id, then its target
    QHash<QStringView, int> m_sheetById;  // an id's view into m_texts -> its target's index there
};

// Reads a relationships part into `h`; a missing or damaged relationships part gives what could
// be read (the conventional names are tried then), but one beyond the limits, one the
// progress hook stopped, or one whose bytes were changed after the archive was written, is
// refused.
bool readRelationships(unzFile zip, const PartIndex& places, const QString& part, RelationshipsHandler* h, qint64* left,
                       ProgressTicker* ticker, SheetStatus* status) {
    h->m_left = left;
    SheetStatus why;
    if (!h->run(zip, places, part, ticker, &why) && (why.error != SheetError::NotAWorkbook || h->corrupt())) {
        *status = why;
        return false;
    }
    return true;
}

class WorkbookHandler final : public PartHandler {
public:
    WorkbookHandler(const SheetLimits& limits, const RelationshipsHandler& relationships)
        : PartHandler(limits), m_relationships(relationships) {}
    void start(const char* name, const char** atts) override {
        const char* local = localName(name);
        if (std::strcmp(local, "workbookPr") == 0) {
            const char* v = attribute(atts, "date1904");
            base1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
        } else if (std::strcmp(local, "sheet") == 0) {
            // The relationship id is namespaced (r:id); matched by its local name.
            const auto target = m_relationships.sheetTarget(utf8(attribute(atts, "id")));
            if (!target) return;  // a chart sheet or a broken link
            // Its part's name is copied for it: many sheets of long targets take turns.
            if (!handled(target->size())) return;
            // A name is at most what a workbook allows one (whatever more is written is cut),
            // and every sheet counts against what the workbook may hold.
            const char* raw = attribute(atts, "name");
            QString sheetName = TextFromUtf8(QByteArrayView(
                raw ? raw : "", raw ? qsizetype(std::min<size_t>(std::strlen(raw), 4 * kMaxSheetNameChars)) : 0));
            if (sheetName.size() > kMaxSheetNameChars) {
                qsizetype cut = kMaxSheetNameChars;
                if (sheetName.at(cut - 1).isHighSurrogate()) --cut;
                sheetName.truncate(cut);
            }
            // Its name and its part are held each as a text of its own.
            const qint64 cost = sheetName.size() + target->size() + 2 * kHeldSheetChars;
            if (!spend(cost)) return;
            held += cost;
            names.append(sheetName);
            parts.append(target->toString());
        }
    }
    void end(const char*) override {}

    QStringList names;
    QStringList parts;
    bool base1904 = false;
    qint64 held = 0;  // what the names hold, as the budget counts

private:
    const RelationshipsHandler& m_relationships;
};

class SharedStringsHandler final : public PartHandler {
public:
    using PartHandler::PartHandler;
    // The visible text of an item is every <t> in it; phonetic runs (<rPh>) are not shown.
    void start(const char* name, const char**) override {
        const char* local = localName(name);
        if (std::strcmp(local, "si") == 0) {
            m_inItem = true;
        } else if (m_inItem && std::strcmp(local, "rPh") == 0) {
            ++m_phonetic;
        } else if (m_inItem && m_phonetic == 0 && std::strcmp(local, "t") == 0) {
            startCapture();
        }
    }
    void end(const char* name) override {
        const char* local = localName(name);
        if (std::strcmp(local, "t") == 0 && m_inItem && m_phonetic == 0) {
            const std::string& piece = rawText();
            if (holdsXlsxEscape(piece.data(), piece.size())) {
                strings->appendPiece(QStringView(spelledText(piece)));
            } else if (isAscii(piece)) {
                strings->appendPiece(QLatin1StringView(piece.data(), static_cast<qsizetype>(piece.size())));
            } else {
                strings->appendPiece(TextFromUtf8(piece));
            }
            stopCapture();
            if (strings->pendingLength() > m_limits.maxCellChars) tooLong();
            if (strings->heldChars() + strings->pendingLength() > m_most) overBudget();
        } else if (std::strcmp(local, "rPh") == 0 && m_phonetic > 0) {
            --m_phonetic;
        } else if (std::strcmp(local, "si") == 0 && m_inItem) {
            // An empty item holds its place all the same.
            if (strings->heldChars() + strings->pendingLength() + kHeldPlaceChars > m_most) {
                overBudget();
                return;
            }
            strings->endItem();
            m_inItem = false;
        }
    }
    std::shared_ptr<SharedStrings> strings = std::make_shared<SharedStrings>();
    qint64 m_most = 0;  // what the strings may hold: what the workbook has left for them

private:
    bool m_inItem = false;
    int m_phonetic = 0;
};

class StylesHandler final : public PartHandler {
public:
    using PartHandler::PartHandler;
    void start(const char* name, const char** atts) override {
        const char* local = localName(name);
        if (std::strcmp(local, "numFmt") == 0) {
            if (!spend(kHeldFormatChars)) return;
            const char* id = attribute(atts, "numFmtId");
            m_customShown.insert(id ? std::atoi(id) : 0, dateFormatShown(utf8(attribute(atts, "formatCode"))));
        } else if (std::strcmp(local, "cellXfs") == 0) {
            m_inCellXfs = true;
        } else if (m_inCellXfs && std::strcmp(local, "xf") == 0) {
            if (!spend(kHeldStyleChars)) return;
            held += kHeldStyleChars;
            const char* v = attribute(atts, "numFmtId");
            const int id = v ? std::atoi(v) : 0;
            const auto custom = m_customShown.constFind(id);
            styleShown.append(custom != m_customShown.constEnd() ? *custom : builtinFormatShown(id));
        }
    }
    void end(const char* name) override {
        if (is(name, "cellXfs")) m_inCellXfs = false;
    }
    QList<DateShown> styleShown;  // what each cell style's number format shows of a date
    qint64 held = 0;              // what styleShown holds, as the budget counts

private:
    QHash<int, DateShown> m_customShown;
    bool m_inCellXfs = false;
};

// A decimal integer in [0, limit], or -1.
qint64 decimal(const char* s, const char* end, qint64 limit) {
    if (s == end) return -1;
    qint64 v = 0;
    for (; s != end; ++s) {
        if (*s < '0' || *s > '9') return -1;
        v = v * 10 + (*s - '0');
        if (v > limit) return -1;
    }
    return v;
}

// "B12" -> column 1 (from 0); false when it is not a cell reference.
bool parseCellRef(const char* ref, int* column) {
    int i = 0;
    int col = 0;
    for (; ref[i]; ++i) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        col = col * 26 + (ch - 'A' + 1);
        if (col > 16384) return false;
    }
    if (i == 0 || !ref[i]) return false;
    const qint64 row = decimal(ref + i, ref + std::strlen(ref), 1048576);
    if (row < 1) return false;
    *column = col - 1;
    return true;
}

// A decimal number as a producer writes one (an optional minus, digits with an optional
// fraction, an optional exponent; no blanks, no plus sign, nothing else) and its value; false
// for anything else, which is read the general way.
bool plainDecimal(const std::string& v, double* value) {
    if (v.empty() || v.size() > 64) return false;
    const char* p = v.data();
    const char* end = p + v.size();
    const char* at = p + (*p == '-' ? 1 : 0);
    if (at == end || !((*at >= '0' && *at <= '9') || *at == '.')) return false;
    for (const char* q = at; q != end; ++q) {
        const char ch = *q;
        if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == 'e' || ch == 'E' || ch == '-' || ch == '+')) return false;
    }
    const std::from_chars_result r = std::from_chars(p, end, *value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end;
}

// The plain digits of an integer that its number form shows unchanged: no sign, no leading
// zero, at most 15 digits (within a double's exact range).
bool isPlainInteger(const std::string& v) {
    if (v.empty() || v.size() > 15 || (v[0] == '0' && v.size() > 1)) return false;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return false;
    }
    return true;
}

class SheetHandler final : public PartHandler {
public:
    SheetHandler(const SheetLimits& limits, SheetRows* rows, const std::shared_ptr<SharedStrings>& shared,
                 const QList<DateShown>& styleShown, bool base1904)
        : PartHandler(limits),
          m_rows(rows),
          m_shared(*shared),
          m_sharedCount(shared->size()),
          m_styleShown(styleShown),
          m_base1904(base1904) {
        rows->setShared(shared);
    }

    void start(const char* name, const char** atts) override {
        const char* local = localName(name);
        if (m_inCell) {
            ++m_cellDepth;
            if (m_far || m_phoneticAt > 0) return;
            if (std::strcmp(local, "rPh") == 0) {
                m_phoneticAt = m_cellDepth;  // phonetic runs are not shown
            } else if (std::strcmp(local, "v") == 0) {
                startCapture();
                m_inValue = true;
            } else if (std::strcmp(local, "t") == 0) {
                startCapture();
                m_inValue = false;
            }
        } else if (m_inRow) {
            if (std::strcmp(local, "c") == 0) startCell(atts);
        } else if (std::strcmp(local, "row") == 0) {
            startRow(atts);
        } else if (std::strcmp(local, "dimension") == 0 && m_nextRow == 0) {
            reserveFor(attribute(atts, "ref"));
        }
    }

    void end(const char* name) override {
        if (m_inCell) {
            if (m_cellDepth == 0) {  // the cell's own end
                m_inCell = false;
                if (!m_far) endCell();
                return;
            }
            if (!m_far && m_phoneticAt == 0) {
                const char* local = localName(name);
                if (m_inValue && std::strcmp(local, "v") == 0) {
                    takeRaw(&m_value);
                    m_hasValue = true;
                    stopCapture();
                } else if (!m_inValue && std::strcmp(local, "t") == 0) {
                    if (!appendRun()) return;
                    stopCapture();
                }
            }
            if (m_phoneticAt == m_cellDepth) m_phoneticAt = 0;
            --m_cellDepth;
            return;
        }
        if (m_inRow && is(name, "row")) endRow();
    }

private:
    // Adds the text of one <t> of an inline string. The runs are kept as their bytes until one
    // holds an escape; from then on as the text they spell, each run read on its own (an
    // escape never spans two).
    bool appendRun() {
        const std::string& run = rawText();
        if (!m_inlineSpelled && !holdsXlsxEscape(run.data(), run.size())) {
            if (m_inline.size() + run.size() > size_t(m_limits.maxCellChars) * 3) return tooLong();
            m_inline += run;
            return true;
        }
        if (!m_inlineSpelled) {
            m_inlineSpelled = true;
            m_inlineText = TextFromUtf8(m_inline);
            m_inline.clear();
        }
        m_inlineText += spelledText(run);
        if (m_inlineText.size() > m_limits.maxCellChars) return tooLong();
        return true;
    }

    // Room for the cells the sheet says it spans ("A1:F100001"), made once before its rows: no
    // more than its part could hold (a cell with a value takes at least kLeastCellBytes of it)
    // nor than the budget's places, so a false span costs only what the part could bring.
    void reserveFor(const char* ref) {
        if (!ref || m_reserved) return;
        m_reserved = true;
        const char* colon = std::strchr(ref, ':');
        int lastColumn = 0;
        if (!parseCellRef(colon ? colon + 1 : ref, &lastColumn)) return;
        const char* digits = colon ? colon + 1 : ref;
        while (*digits && !(*digits >= '0' && *digits <= '9')) ++digits;
        const qint64 lastRow = decimal(digits, digits + std::strlen(digits), 1048576);
        if (lastRow < 1) return;
        constexpr qint64 kLeastCellBytes = 15;  // <c><v>1</v></c>
        const qint64 rows = std::min<qint64>(lastRow, m_limits.maxRows);
        const qint64 columns = std::min<qint64>(lastColumn + 1, m_limits.maxColumns);
        const qint64 cells =
            std::min({rows * columns, partBytes() / kLeastCellBytes, m_limits.maxBookChars / kHeldPlaceChars});
        if (cells <= 0) return;
        m_rows->reserve(static_cast<int>(std::min<qint64>(rows, cells)), cells, 0);
    }

    void startRow(const char** atts) {
        // A row is where its own reference puts it; one without goes after the row before.
        int rowIndex = m_nextRow;
        if (const char* r = attribute(atts, "r")) {
            const qint64 v = decimal(r, r + std::strlen(r), 1048576);
            if (v >= 1) rowIndex = static_cast<int>(v - 1);
        }
        m_nextRow = rowIndex + 1;
        m_rowIndex = rowIndex;
        m_inRow = true;
        m_rowHasCells = false;
        m_farRow = rowIndex >= m_limits.maxRows;  // beyond the rows a sheet may have: passed over
        m_nextColumn = 0;
    }

    void startCell(const char** atts) {
        m_inCell = true;
        m_cellDepth = 0;
        m_phoneticAt = 0;
        m_hasValue = false;
        m_inValue = false;
        m_value.clear();
        m_inline.clear();
        m_inlineText.clear();
        m_inlineSpelled = false;
        int column = m_nextColumn;
        const char* type = nullptr;
        const char* style = nullptr;
        for (int i = 0; atts[i]; i += 2) {
            const char* a = localName(atts[i]);
            if (a[0] == 'r' && a[1] == 0) {
                // A cell is where its own reference puts it (its row is the row's); one without
                // goes after the cell before.
                int refColumn = 0;
                if (parseCellRef(atts[i + 1], &refColumn)) column = refColumn;
            } else if (a[0] == 't' && a[1] == 0) {
                type = atts[i + 1];
            } else if (a[0] == 's' && a[1] == 0) {
                style = atts[i + 1];
            }
        }
        m_column = column;
        m_type = Type::Number;
        if (type) {
            if (std::strcmp(type, "s") == 0)
                m_type = Type::Shared;
            else if (std::strcmp(type, "inlineStr") == 0)
                m_type = Type::Inline;
            else if (std::strcmp(type, "b") == 0)
                m_type = Type::Boolean;
            else if (std::strcmp(type, "str") == 0 || std::strcmp(type, "e") == 0)
                m_type = Type::Text;
        }
        m_style = style ? std::atoi(style) : 0;
        m_far = m_farRow || column >= m_limits.maxColumns;  // beyond what is read: its content is passed over
        m_nextColumn = column + 1;
    }

    void endCell() {
        const int column = m_column;
        switch (m_type) {
            case Type::Shared: {
                const std::string_view v = trimmed(m_value);
                const qint64 i = decimal(v.data(), v.data() + v.size(), m_sharedCount - 1);
                if (i >= 0 && !m_shared.isEmpty(static_cast<int>(i))) {
                    beginValues();
                    if (!m_rows->addSharedCell(column, static_cast<int>(i))) overBudget();
                }
                return;
            }
            case Type::Inline:
                if (m_inlineSpelled)
                    addText(column, m_inlineText);
                else
                    addUtf8(column, m_inline);
                return;
            case Type::Boolean:
                if (m_hasValue)
                    addText(column, trimmed(m_value) == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                return;
            case Type::Text:
                if (holdsXlsxEscape(m_value.data(), m_value.size()))
                    addText(column, spelledText(m_value));
                else
                    addUtf8(column, m_value);
                return;
            case Type::Number:
                break;
        }
        if (!m_hasValue) return;
        const DateShown shown =
            m_style >= 0 && m_style < m_styleShown.size() ? m_styleShown.at(m_style) : DateShown::None;
        const bool isDate = shown != DateShown::None;
        if (!isDate && isPlainInteger(m_value)) {
            addUtf8(column, m_value);
            return;
        }
        if (!isDate) {
            // A plain decimal is read and written once in bytes; kept as read when that is
            // already its number form (as a producer writes most numbers).
            double number = 0;
            if (plainDecimal(m_value, &number)) {
                char buffer[kNumberTextBytes];
                const std::string_view text = xlsNumberText(number, buffer);
                if (text == std::string_view(m_value)) {
                    addUtf8(column, m_value);
                } else {
                    beginValues();
                    if (!m_rows->addCell(column, QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()))))
                        overBudget();
                }
                return;
            }
        }
        const QString value = TextFromUtf8(m_value);
        bool isNumber = false;
        const double number = value.trimmed().toDouble(&isNumber);
        if (!isNumber)
            addText(column, value);
        else if (isDate)
            addText(column, serialShownText(number, m_base1904, shown));
        else
            addText(column, numberText(number));
    }

    static std::string_view trimmed(const std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
        return std::string_view(s).substr(b, e - b);
    }

    // The first value of a row brings in the empty rows held before it.
    void beginValues() {
        if (m_rowHasCells) return;
        m_rows->beginRow(m_rowIndex);
        m_rowHasCells = true;
    }
    void addText(int column, const QString& text) {
        if (text.isEmpty()) return;
        if (text.size() > m_limits.maxCellChars) {
            tooLong();
            return;
        }
        beginValues();
        if (!m_rows->addCell(column, text)) overBudget();
    }
    void addUtf8(int column, const std::string& text) {
        if (text.empty()) return;
        bool ascii = true;
        for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
        if (!ascii) {
            addText(column, TextFromUtf8(text));
            return;
        }
        if (text.size() > size_t(m_limits.maxCellChars)) {
            tooLong();
            return;
        }
        beginValues();
        // Held as it is, one byte a character: no text made for the cell, none widened.
        if (!m_rows->addCell(column, QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())))) overBudget();
    }

    void endRow() {
        m_inRow = false;
        if (!m_rowHasCells) return;  // a row of empty (perhaps only styled) cells counts once a later row has values
        m_rows->endRow();
    }

    enum class Type { Number, Shared, Inline, Boolean, Text };

    SheetRows* m_rows;
    const SharedStrings& m_shared;
    int m_sharedCount;
    const QList<DateShown>& m_styleShown;
    bool m_base1904;

    bool m_reserved = false;
    int m_nextRow = 0;      // where a <row> without r= goes
    bool m_farRow = false;  // the row is beyond the rows read
    int m_rowIndex = 0;
    bool m_inRow = false;
    bool m_rowHasCells = false;
    int m_nextColumn = 0;

    bool m_inCell = false;
    int m_cellDepth = 0;   // elements open inside the cell
    int m_phoneticAt = 0;  // the depth of an open phonetic run, 0 when none
    bool m_far = false;    // a cell beyond the columns read
    bool m_inValue = false;
    bool m_hasValue = false;
    int m_column = 0;
    int m_style = 0;
    Type m_type = Type::Number;
    std::string m_value;
    std::string m_inline;  // the inline string's runs as their bytes, while none held an escape
    QString m_inlineText;  // the text they spell, once one did
    bool m_inlineSpelled = false;
};

QString folderOf(const QString& part) {
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

}  // namespace

std::unique_ptr<XlsxBook> XlsxBook::open(const QString& path, const SheetLimits& limits, const ReadProgress& progress,
                                         SheetStatus* status) {
    std::unique_ptr<XlsxBook> book(new XlsxBook(limits));
    QString reason;
    int& fd = book->m_fd;
    fd = openRegularFd(path, &reason);
    if (fd < 0) {
        *status = {SheetError::Unreadable, path + QStringLiteral(": ") + reason};
        return nullptr;
    }
    // minizip reads the descriptor just checked rather than opening the path again.
    zlib_filefunc64_def io{};
    fill_fopen64_filefunc(&io);
    io.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf {
        int* held = static_cast<int*>(opaque);
        FILE* f = *held >= 0 ? fdopen(*held, "rb") : nullptr;
        if (f) *held = -1;  // the stream owns it now
        return f;
    };
    io.opaque = &fd;
    book->m_zip = unzOpen2_64(QFile::encodeName(path).constData(), &io);
    if (fd >= 0) {  // minizip never took it
        ::close(fd);
        fd = -1;
    }
    if (!book->m_zip) {
        *status = {SheetError::NotAWorkbook, kDamaged};
        return nullptr;
    }
    if (!book->load(progress, status)) return nullptr;
    return book;
}

XlsxBook::~XlsxBook() {
    if (m_zip) unzClose(static_cast<unzFile>(m_zip));
}

bool XlsxBook::indexParts(const ReadProgress& progress, SheetStatus* status) {
    const auto zip = static_cast<unzFile>(m_zip);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        *status = {SheetError::NotAWorkbook, kDamaged};
        return false;
    }
    if (global.number_entry > static_cast<quint64>(std::max<qint64>(0, m_limits.maxArchiveEntries))) {
        *status = {SheetError::TooLarge,
                   QStringLiteral("the archive lists more than %1 entries").arg(m_limits.maxArchiveEntries)};
        return false;
    }
    m_places.reserve(static_cast<size_t>(global.number_entry));
    ProgressTicker ticker(progress);
    std::vector<char> name(65536);  // an entry's name is at most this long
    // A count of 0xFFFF may stand for more (a writer that overflowed it): the entries are then
    // read to the end of the directory, whose next record is no entry; the bound is kept
    // all the same.
    const bool countOverflowed = global.number_entry == 0xFFFF;
    const auto tooMany = [&] {
        *status = {SheetError::TooLarge,
                   QStringLiteral("the archive lists more than %1 entries").arg(m_limits.maxArchiveEntries)};
        return false;
    };
    int rc = unzGoToFirstFile(zip);
    quint64 i = 0;
    for (; rc == UNZ_OK; ++i) {
        if (qint64(i) >= m_limits.maxArchiveEntries) return tooMany();
        unz_file_info64 info{};
        unz64_file_pos pos{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(zip, &pos) != UNZ_OK) {
            rc = UNZ_BADZIPFILE;
            break;
        }
        m_places.add(QByteArrayView(name.data(), qsizetype(std::min<size_t>(info.size_filename, name.size()))),
                     pos.pos_in_zip_directory, pos.num_of_file);
        if (i % 256 == 0 && !ticker.tick(double(i) / double(global.number_entry) * 0.1)) {
            *status = {SheetError::Cancelled, sheetErrorName(SheetError::Cancelled)};
            return false;
        }
        rc = unzGoToNextFile(zip);
    }
    if (countOverflowed && i >= 0xFFFF && rc == UNZ_BADZIPFILE) rc = UNZ_END_OF_LIST_OF_FILE;
    if (rc != UNZ_END_OF_LIST_OF_FILE && rc != UNZ_OK) {
        *status = {SheetError::NotAWorkbook, kDamaged + QStringLiteral(": its directory cannot be read")};
        return false;
    }
    m_places.seal();
    return true;
}

bool XlsxBook::load(const ReadProgress& progress, SheetStatus* status) {
    const auto zip = static_cast<unzFile>(m_zip);
    if (!indexParts(progress, status)) return false;
    // What the workbook holds while it loads counts against what it may hold: the
    // relationships it follows while they are needed, its sheets, shared strings and styles
    // for good.
    qint64 left = m_limits.maxBookChars;
    ProgressTicker ticker(progress);
    // The package relationships name the workbook part; xl/workbook.xml by convention.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    {
        RelationshipsHandler package(m_limits, QString(), true);
        if (!readRelationships(zip, m_places, QStringLiteral("_rels/.rels"), &package, &left, &ticker, status))
            return false;
        if (!package.workbook.isEmpty()) workbookPart = package.workbook;
    }
    left = m_limits.maxBookChars;
    const QString folder = folderOf(workbookPart);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                             workbookPart.mid(folder.isEmpty() ? 0 : folder.size() + 1) + QStringLiteral(".rels");
    auto rels = std::make_unique<RelationshipsHandler>(m_limits, folder, false);
    if (!readRelationships(zip, m_places, relsPart, rels.get(), &left, &ticker, status)) return false;
    const QString sharedPart = rels->sharedStrings;
    const QString stylesPart = rels->styles;

    WorkbookHandler workbook(m_limits, *rels);
    workbook.m_left = &left;
    if (!workbook.run(zip, m_places, workbookPart, &ticker, status)) return false;
    m_names = workbook.names;
    m_sheetParts = workbook.parts;
    m_base1904 = workbook.base1904;
    m_namesHeld = workbook.held;
    rels.reset();
    left = m_limits.maxBookChars - m_namesHeld;

    if (!sharedPart.isEmpty()) {
        SharedStringsHandler shared(m_limits);
        shared.m_most = left;
        SheetStatus why;
        if (shared.run(zip, m_places, sharedPart, &ticker, &why)) {
            m_shared = shared.strings;
            left -= m_shared->heldChars();
        } else if (!shared.missing()) {  // a workbook without strings is fine
            *status = why;
            return false;
        }
    }
    if (!stylesPart.isEmpty()) {
        StylesHandler styles(m_limits);
        styles.m_left = &left;
        SheetStatus why;
        if (styles.run(zip, m_places, stylesPart, &ticker, &why)) {
            m_styleShown = styles.styleShown;
            m_stylesHeld = styles.held;
        } else if (!styles.missing()) {
            *status = why;
            return false;
        }
    }
    return true;
}

bool XlsxBook::doReadSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) {
    ProgressTicker ticker(progress);
    SheetHandler sheet(m_limits, rows, m_shared, m_styleShown, m_base1904);
    if (!sheet.run(static_cast<unzFile>(m_zip), m_places, m_sheetParts.at(index), &ticker, status)) return false;
    if (!rows->finish()) {
        *status = bookTooLarge(m_limits);
        return false;
    }
    return true;
}

}  // namespace tavo::sheets
