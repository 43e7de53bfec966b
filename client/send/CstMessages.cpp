/*
 * Builds per-row messages from a template and a table: ParseCstTemplate splits the template into
 * literal and column segments, BuildCstMessages fills them for each row and splits each message
 * into parts through a CstSplit, of which CstSessionSplit makes one from the session's send mode
 * and word count. ComputeCstStatistics and CstStatisticsRows sum up the kept messages as rows with
 * levels 0 to 2 and keys. ApplyCstCheckReply reads a server check reply and, on success, stores
 * send mode, word counts and stock in the session globals.
 */
#include "client/send/CstMessages.h"

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/protocol/SplitSM2.h"
#include "client/send/ComposeController.h"
#include "client/send/KeywordClient.h"

#include <algorithm>

namespace tavo {

namespace {

// The first column from 0 whose header equals name, -1 when none does.
int findHeaderCol(const QStringList& headers, const QString& name) {
    // With duplicate headers the first one wins.
    return static_cast<int>(headers.indexOf(name));
}

}  // namespace

QList<CstSegment> ParseCstTemplate(const QString& text, const QStringList& headers) {
    QList<CstSegment> out;
    const qsizetype L = text.size();
    qsizetype p = 0;
    while (true) {
        // Example: "Hi {Name}!" with headers Phone, Name gives "Hi ", column 1, "!". A literal
        // before each "{" is appended even when empty.
        const qsizetype b = text.indexOf(QLatin1Char('{'), p);
        if (b < 0) {
            if (p < L) out.append({0, false, text.mid(p)});
            return out;
        }
        out.append({0, false, text.mid(p, b - p)});
        const qsizetype e = text.indexOf(QLatin1Char('}'), b + 1);
        // Without a closing brace the rest, from "{", is plain text.
        if (e < 0) {
            out.append({0, false, text.mid(b)});
            return out;
        }
        const int c = findHeaderCol(headers, text.mid(b + 1, e - b - 1));
        // A name matching no header, or only column 0, leaves "{" as text and resumes right after
        // it, so "{{Name}" gives "{", "", column 1.
        if (c >= 1) {
            out.append({c, true, {}});
            p = e + 1;
        } else {
            out.append({0, false, QStringLiteral("{")});
            p = b + 1;
        }
    }
}

// Also counts the parts of messages left out by the keepParts limit.
qint64 CstBuild::parts() const {
    qint64 n = 0;
    for (const CstRecipient& r : rsSend) n += r.subCt.size();
    return n + unkeptParts;
}

std::optional<CstBuild> BuildCstMessages(const CstTableData& table, const QList<CstSegment>& segments, int& flag,
                                         const QString& signature, const CstSplit& split, const QSet<QString>& barred,
                                         const CstBuildPace& pace) {
    CstBuild out;
    const QString sig = StripSeparators(signature);
    qint64 keptParts = 0;
    bool keeping = true;
    qsizetype made = 0;
    QStringList parts;
    int rowIndex = -1;
    for (const QStringList& row : table.rows) {
        ++rowIndex;
        // Counts every row, including ones dropped below.
        if (pace.yield && ++made % kCstYieldEveryRows == 0) pace.yield();
        QString text;
        for (const CstSegment& s : segments) text += s.isIns ? row.value(s.ColIdx) : s.Content;
        // TAB and char 31 separate the batch payload's fields and items.
        text = StripSeparators(std::move(text));
        // The flag only ever moves away from kCstNoProblem, so it keeps the first problem found;
        // this one can be set by a row later dropped for its number.
        if (text.isEmpty() && flag == kCstNoProblem) flag = kCstEmptyText;
        text += sig;
        const QString number = row.value(0);
        if (!IsCstNumber(number)) continue;
        if (barred.contains(number)) {
            ++out.barredRows;
            continue;
        }
        // The length tested includes the signature.
        if (text.size() > kCstLongestMessage && flag == kCstNoProblem) flag = kCstTooLong;
        parts.clear();
        // One failed split ends the whole build with no result.
        if (!split(text, parts)) return std::nullopt;
        // Once one message overflows keepParts, every later message stays unkept, even a smaller
        // one: limit 10, kept 9, next of 2 parts overflows. A negative limit keeps all.
        keeping = keeping && (pace.keepParts < 0 || keptParts + parts.size() <= pace.keepParts);
        if (!keeping) {
            ++out.unkeptMessages;
            out.unkeptParts += parts.size();
            continue;
        }
        keptParts += parts.size();
        // Each row's characters are named with their places in its own message.
        QStringList names;
        // Every such row is counted, but only the first kCstUnsendableRowsNamed are named, each by
        // its index in table.rows.
        if (CollectUnsendable(text, names) && ++out.unsendableRows <= kCstUnsendableRowsNamed)
            out.unsendable.append({rowIndex, std::move(names)});
        out.SmLen.append(static_cast<int>(text.size()));
        out.rsSend.append(CstRecipient{number, std::move(text), std::move(parts)});
        // Gives the next split a valid empty list after the move.
        parts = QStringList();
    }
    return out;
}

CstSplit CstSessionSplit(qint16 sendMode, qint16 wordNum, std::function<void()> onError) {
    return [sendMode, wordNum, onError](const QString& text, QStringList& parts) {
        // A send mode other than 0 sends the whole text as one part.
        if (sendMode != 0) {
            parts = QStringList{text};
            return true;
        }
        if (SplitSM2(text, parts, wordNum)) return true;
        if (onError) onError();
        return false;
    };
}

CstStatistics ComputeCstStatistics(const CstBuild& build) {
    CstStatistics s;
    s.recipients = build.rsSend.size();
    // SmLen runs parallel to rsSend; byParts[k-1] counts messages of k parts, growing with zeros
    // as needed.
    for (int i = 0; i < build.rsSend.size(); ++i) {
        const qsizetype k = build.rsSend[i].subCt.size();
        s.total += k;
        s.longest = std::max(s.longest, build.SmLen.value(i));
        if (k < 1) continue;
        if (s.byParts.size() < k) s.byParts.resize(k, 0);
        ++s.byParts[k - 1];
    }
    return s;
}

QList<CstStatRow> CstStatisticsRows(const CstStatistics& s) {
    QList<CstStatRow> rows{
        {0, QStringLiteral("K"), QStringLiteral("发送统计")},
        {1, QStringLiteral("1K"), QStringLiteral("本次接收者数量：") + QString::number(s.recipients)},
        {1, QStringLiteral("2K"), QStringLiteral("本次发送短信总条数：") + QString::number(s.total)},
        {1, QStringLiteral("3K"), QStringLiteral("本次发送短信的最大长度：") + QString::number(s.longest)},
        {1, QStringLiteral("4K"), QStringLiteral("分段发送信息")},
    };
    // One row per part count from 1 to the largest, zeros included; the key for 3 parts is "03K".
    for (int k = 1; k <= s.byParts.size(); ++k)
        rows.append({2, QStringLiteral("0") + QString::number(k) + QLatin1Char('K'),
                     QStringLiteral("分") + QString::number(k) + QStringLiteral("段发送的短信条数：") +
                         QString::number(s.byParts[k - 1])});
    return rows;
}

CstCheckState ApplyCstCheckReply(const QString& reply) {
    // An empty reply has no first field to look at.
    if (reply.isEmpty()) return CstCheckState::Error;
    const QStringList fields = reply.split(QLatin1Char(':'));
    const QString& kind = fields.first();
    if (kind == QLatin1String("OK")) {
        // An OK reply needs at least five fields and digits in the second, else OtherForm; a parse
        // error leaves the globals unchanged.
        if (fields.size() < 5 || fields[1].isEmpty() || !IsAllDigits(fields[1])) return CstCheckState::OtherForm;
        try {
            const KeywordReply r = parseOkReply(fields);
            gSendMode = r.sendMode;
            gWordNum = r.wordNum;
            gLongWordNum = r.longWordNum;
            gStock = r.stock;
            return CstCheckState::Passed;
        } catch (const std::exception&) {
            return CstCheckState::Error;
        }
    }
    if (kind == QLatin1String("NO")) {
        gKeyWordMsg = forbiddenWordMessage(fields);
        return CstCheckState::Forbidden;
    }
    // A reply such as ":x" has an empty first field and gives EmptyFirst.
    return kind.isEmpty() ? CstCheckState::EmptyFirst : CstCheckState::OtherForm;
}

}  // namespace tavo
