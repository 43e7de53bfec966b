#pragma once

// The custom send's template and messages as pure functions over the table.
//
// A template is text in which "{" + the header of a data column + "}" stands for that
// column's cell in each row. The header is looked up exactly (the first column from 0 whose
// header equals it); only columns 1 and up count, so "{手机号码}" stays text, and of two
// equal headers the leftmost wins. There is no escape: a "{" that opens no placeholder is
// text, and its name and "}" are scanned again as text.

#include "client/protocol/SmsUdpEngine.h"
#include "client/send/CstTableModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavo {

inline constexpr int kCstLongestMessage = 300;
inline constexpr int kCstMostParts = 10000;
inline constexpr int kCstMostImportRows = 10000;
inline constexpr int kCstUnsendableRowsNamed = 10;  // the box names at most this many rows

struct CstSegment {
    int ColIdx = 0;  // a placeholder's column (1 or more)
    bool isIns = false;
    QString Content;  // a literal's text (may be empty)
};

// The segments of a template, in order.
QList<CstSegment> ParseCstTemplate(const QString& text, const QStringList& headers);

// Problem flag of a build: the first problem met in row order decides.
enum CstProblem : int {
    kCstNoProblem = 0,
    kCstTooLong = 1,    // a recipient row's message is longer than 300 characters
    kCstEmptyText = 2,  // a data row's text is empty before the signature
};

// The messages of a build: what the batch link takes, and beside it each message's length.
struct CstBuild {
    QList<CstRecipient> rsSend;  // one per recipient row, in table order; subCt the parts
    QList<int> SmLen;            // the message's length in characters, signature included
    int barredRows = 0;          // rows passed over because their card is 退订 or 无效
    // Messages counted but not kept (see CstBuildPace::keepParts), and their parts.
    qint64 unkeptMessages = 0;
    qint64 unkeptParts = 0;
    // The kept messages holding characters the service's code page cannot carry: the first
    // kCstUnsendableRowsNamed of them, each by its data row (from 0) and its characters named as
    // CollectUnsendable names them in that row's message, and how many there are in all.
    struct UnsendableRow {
        int row = -1;
        QStringList names;
    };
    QList<UnsendableRow> unsendable;
    qint64 unsendableRows = 0;
    qint64 parts() const;  // the sum of the part counts, the unkept messages' included
};

// How a build of a large table goes: how many parts it keeps at most (once the next message
// would take it past them, the rest is only counted: such a build cannot be sent, and its
// counts and problems are all a send needs of it), and what runs between rows now and then.
struct CstBuildPace {
    qint64 keepParts = -1;  // -1: everything is kept
    std::function<void()> yield = {};
};
inline constexpr int kCstYieldEveryRows = 2048;

// Cuts a message into the parts sent; false when it cannot be cut (the splitter has told
// the user).
using CstSplit = std::function<bool(const QString& text, QStringList& parts)>;

// One message per recipient row: the segments joined with the row's cells, TAB and the
// character 31 removed, then `signature` appended (the empty text for none). Rows whose
// number fails IsCstNumber or is in `barred` are passed over. flag is changed only while it is
// 0. Nothing when a split fails.
std::optional<CstBuild> BuildCstMessages(const CstTableData& table, const QList<CstSegment>& segments, int& flag,
                                         const QString& signature, const CstSplit& split,
                                         const QSet<QString>& barred = {}, const CstBuildPace& pace = {});

// The split of the custom messages by the session's parameters, asking nothing: numbered
// parts in mode 0, the whole text otherwise. onError shows the splitter's box.
CstSplit CstSessionSplit(qint16 sendMode, qint16 wordNum, std::function<void()> onError = {});

// The statistics of a build.
struct CstStatistics {
    qint64 recipients = 0;
    qint64 total = 0;
    int longest = 0;
    QList<qint64> byParts;  // byParts[k - 1]: messages of k parts, k from 1 to the largest
};
CstStatistics ComputeCstStatistics(const CstBuild& build);
// The texts of the statistics tree: (layer, key, text) rows in drawing order.
struct CstStatRow {
    int layer = 0;
    QString key;
    QString text;
};
QList<CstStatRow> CstStatisticsRows(const CstStatistics& s);

// The keyword-check reply as the custom send takes it.
enum class CstCheckState : int {
    Waiting = 0,    // no reply yet
    Passed = 1,     // split parameters and quota taken
    Forbidden = 2,  // gKeyWordMsg holds the words found
    OtherForm = 3,
    EmptyFirst = 4,
    Error = 5,
};
// Reads a reply: on Passed the session's gSendMode, gWordNum, gLongWordNum and gStock are set
// (all four or none), on Forbidden gKeyWordMsg.
CstCheckState ApplyCstCheckReply(const QString& reply);

}  // namespace tavo
