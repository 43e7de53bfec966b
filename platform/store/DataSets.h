#pragma once

#include "platform/store/RecordAppender.h"
#include "platform/store/Recordset.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tavo {

class IClock;
class Pacer;
class SqliteDb;

// The local data component: every local read and write of cards, phrases, options,
// records and logins goes through it by dataset name.
//
// One DatInit/DatQefInit pair on any instance opens the store for every instance of the
// process: instances that were never initialised work on that process store. DestroyCom
// releases only the calling instance's hold; the process store stays open for the others
// (and for this instance, should it be used again).
//
// Datasets (parameter → rows; extras of DatSave):
//   SysOpt     tblOpt       -                          ID, Title, Content (defaults seeded)
//   Login      tblUser      -                          ID, Name, Psw, LB, Note (see below)
//   vote       tblVote      -                          ID, VtType, Title, Content
//   CardData   tblCdDat     none: every card; "<directory ID>": the cards linked to it;
//                           "0": the cards at the root: in no existing directory (linked with
//                           GID 0, not linked, or linked only to directories that are gone)
//                           DatSave extra "<directory ID>" (none = "0"): each added card is
//                           linked to it. A card's links follow a change of its CellPhone and
//                           go with the card when it is deleted.
//   CataLog    tblCdGroup   -                          ID, GpID, Name
//   CMIdx      tblCMIdx     -                          ID, GID, CellPhone
//   CdIn       save only: DatSave("CdIn", cards, links) writes both in one transaction
//   DtML       tblDctLB     -                          ID, LBID, Name
//   DtData     tblDiction   -                          ID, LBID, Content, Note
//   VwCmCd     tblColDef    "tblCdDat" | "tblDiction": that table's column definitions (read only)
//   VwCmCst    tblColDef    editable card columns (fldType 0 and 1), Name first, CellPhone
//                           second. A new row becomes custom column fld<k> with a card field
//                           of that name; k is chosen by the store (above every number ever
//                           given), whatever fldName the row carries. A deleted custom column
//                           takes its card field with it; system columns cannot be deleted.
//   TaskPlan   tblSendPlan  -                          ID, PlanDate, Content, State, UpdateDate
//   SendSm     tblSendSM    "<state list>" e.g. "0", "1,2", "3,4,5" (whole numbers only, else
//                           no set); none: an empty set for appending. Fields ID, SmID,
//                           RevCode, UserNames, Content, SendDate, Note, State, Num; read order.
//                           DatSave extras: "All" every record, "Ds" states 3 and 5, "Df" state 0
//                           are deleted after the rows are written (and leave rs too)
//   SendList   tblSendSM    "<state list>" (none: every record): the SendSm fields and Name
//   SendMRec   tblSendSM    SmID, SendDate, Note: one row per batch of sent and failed
//                           records (states 1, 2), newest batch first; "<n>": the newest n
//                           batches only (none: every batch)
//   SendSRec   tblSendSM    "<SmID>": the batch's sent and failed records: ID, SmID, State,
//                           SendDate, Name (of the card with that number), RevCode, Content,
//                           UserNames, Note, Num
//   SendRec    tblSendSM    save only (deletions and additions of a detail or query set)
//   RevSms     tblRevSM     ID, SendCode, Content, RevDate, oldest first; saved as "RevRec"
//   RevLast    tblRevSM     the newest reply alone (the last row of RevSms); saved as "RevRec"
//
// Deletion is a row state (Recordset::markDeleted). A field holding "Del" is ordinary data.
//
// Saved logins: Psw never holds a password in the store. A Login row saved with a non-empty
// Psw (or added with Note other than "1": "remember" ticked with an empty password) gets a
// salted PBKDF2 hash of it kept beside the row, and Psw is stored (and handed back) empty; a
// row saved with Psw empty keeps its earlier hash. CheckOfflineLogin() and
// ChangeSavedPassword() work on those hashes; pre-filling the password is the keyring's job.
//
// New rows get their defaults from the save: SendSm/SendRec State 0 and SendDate now (the
// clock, to the second); TaskPlan State "等待提醒" and UpdateDate now; CardData State 0;
// CMIdx GID 0; DtData LBID 0.
class DataSets {
public:
    // clock: where default dates of new rows come from (SendSm SendDate, TaskPlan
    // UpdateDate); nullptr = the system clock.
    explicit DataSets(const IClock* clock = nullptr);
    ~DataSets();
    DataSets(const DataSets&) = delete;
    DataSets& operator=(const DataSets&) = delete;

    // The pair that opens the store: DatInit takes the connection (a path of StanDard.mdb,
    // or a "key=value;" connection text with "Data Source=<path>"), DatQefInit opens it and
    // makes it the process store. A file that is not our store is refused and left
    // untouched; lastError() says why. Both return false on failure.
    bool DatInit(const QString& connection);
    bool DatQefInit(const QString& connection);

    // The rows of a dataset, or nullptr when the set cannot be read (unknown name, bad
    // parameter, no store).
    RecordsetPtr GetRs(const QString& name, const QString& param = QString());
    // The cards of a directory as GetRs("CardData", "<directoryId>") reads them, sorted by
    // sort (as Recordset::setSort; empty: read order). With a yield they are read and sorted
    // on a thread of their own, through a read-only connection of their own, while yield
    // turns the caller's event loop at least every yieldEveryMs; the store's connection is
    // held meanwhile and refuses every call, as during a backup (a transaction open on it:
    // the read runs here, as without a yield). stop, read on that thread, ends the read
    // early: nullptr, lastError() "stopped".
    RecordsetPtr ReadCardsBeside(qint64 directoryId, const QString& sort, const std::function<void()>& yield,
                                 int yieldEveryMs = 50, const std::atomic<bool>* stop = nullptr);

    // Writes the pending rows of rs (added, changed, deleted) in one transaction, then the
    // extra's work; fills new IDs and defaults into rs; accepts the changes; keeps the
    // caller's filter; stands on the row last added. On failure nothing is written, rs keeps
    // its pending rows, and false is returned.
    // Saves (and the named operations below) never join a transaction that is open on the
    // store: while backup, restore or clearing hold one, they return false at once.
    // rs may be null only with a SendSm extra (the history purge runs before any list is
    // loaded); extras other than those listed above are refused.
    bool DatSave(const QString& name, Recordset& rs, const QString& extra = QString());
    bool DatSave(const QString& name, const RecordsetPtr& rs, const QString& extra = QString());
    // "CdIn": new cards and their new links in one transaction.
    bool DatSave(const QString& name, Recordset& rs, Recordset& extra);
    bool DatSave(const QString& name, const RecordsetPtr& rs, const RecordsetPtr& extra);

    // Releases this instance's hold on the store.
    void DestroyCom();

    // New rows of "SendSm", or the card import's "CdIn" (new cards, then their links), in
    // chunks, in one transaction (see RecordAppender.h). nullptr, with lastError() set, when
    // the store is not open, a transaction is open on it, or the set cannot be appended to.
    std::unique_ptr<RecordAppender> BeginAppend(const QString& name);

    // ---- Named operations ----------------------------------------------------------------
    // Deletes the send records in states 1 (sent) and 2 (failed), and no other, in one
    // transaction: the history purge and the record list's "clear all" both use it, so
    // pending and timed messages survive. removed: how many rows went.
    bool PurgeSentRecords(qint64* removed = nullptr);
    // The history archive's read, a part at a time: at most `limit` sent and failed records
    // (states 1 and 2) with an ID above afterId, in ID order, with the fields of
    // GetRs("SendList") (Name: the card's name of the number). One short statement per part,
    // none open between parts, so the caller may turn the event loop between them.
    RecordsetPtr ReadSentRecordsAfter(qint64 afterId, qint64 limit);
    // How many sent and failed records the store holds (-1 on a store error), counted a range
    // of IDs at a time with `between` called after each (no statement open then).
    qint64 CountSentRecords(const std::function<void()>& between = {});
    // Deletes the sent and failed records (states 1 and 2) of one batch, or those of the
    // given IDs, in one statement each; pending and timed rows of the same batch stay.
    bool DeleteSentRecordsOfBatch(const QString& smId, qint64* removed = nullptr);
    bool DeleteSentRecords(const QList<qint64>& ids, qint64* removed = nullptr);

    // The record query: sent and failed records, oldest first, with the SendSm fields.
    // The range is looked at a day at a time and its rows read in chunks, none visiting more
    // than kQueryChunkRows records, a look or a chunk cut short once stretchMs have passed since
    // the last progress call. progress is called with 0 visited while the range is looked at
    // (at least once, when the look is over), then after each chunk with the records visited
    // and the number to visit. No statement is open while it runs, so it may turn the event loop.
    // stretchMs by default: well below the time a window may go without a turn, so that a loaded
    // machine, which stretches the wall time of the same work, still leaves it room.
    static constexpr int kQueryStretchMs = 25;
    struct SentRecordQuery {
        QString name;    // a literal part of UserNames (empty: any)
        QString number;  // a literal part of RevCode (empty: any)
        QDate begin;     // from this day's midnight on, included
        QDate end;       // up to the end of this day
        int state = 0;   // 1 sent, 2 failed, anything else both
        std::function<void(qint64 done, qint64 total)> progress;
        // Asked after each progress call: true ends the read there, with no rows and the
        // error "stopped" (the caller no longer wants them, or the store is going).
        std::function<bool()> stopped;
        // The longest the read goes without a progress call (beyond the day or the few rows
        // under way); 0: a call after each day of the look and each few rows of the read.
        int stretchMs = kQueryStretchMs;
    };
    static constexpr qint64 kQueryChunkRows = 8192;
    // A range holding more than 1/kQueryIndexShare of the records is read by a pass over the
    // table instead of the date index.
    static constexpr qint64 kQueryIndexShare = 5;
    RecordsetPtr QuerySentRecords(const SentRecordQuery& query);

    // Deletes a card directory in one transaction: the directory rows as the tree left them
    // (its row marked deleted, the later siblings renumbered) and every link with GID
    // directoryId, whether a list showed it or not: a link whose number has another link goes,
    // any other moves to GID 0, so the card stays, in no directory. On failure nothing is
    // written and dirs keeps its pending rows.
    // With a yield, the links' statements and the commit run on the connection lent to a thread
    // of their own while yield turns the caller's event loop at least every yieldEveryMs.
    bool DeleteCardDirectory(Recordset& dirs, qint64 directoryId, const std::function<void()>& yield = {},
                             int yieldEveryMs = 50);
    // Card membership, each one transaction over the links of the numbers given:
    // LinkCards puts the cards into directory gid (a card there already gets no second link)
    // and drops their links with GID 0; UnlinkCards takes them out of gid (a link whose number
    // has another link goes, any other becomes GID 0, so the card stays in no directory);
    // MoveCards links them to toGid and then drops their link with fromGid (0: the root's).
    bool LinkCards(qint64 gid, const QStringList& numbers);
    bool UnlinkCards(qint64 gid, const QStringList& numbers);
    bool MoveCards(qint64 fromGid, qint64 toGid, const QStringList& numbers);
    // Whether a card (of any directory, or of none) holds this number: one indexed look-up.
    bool CardNumberTaken(const QString& number);
    // The State of the card holding each of these numbers (0: may receive), keyed by the
    // number; a number no card holds is left out (the send tick's rows). One indexed look-up
    // each, of a statement prepared once, in one read transaction; on a store error, what was
    // read before it.
    QHash<QString, qint64> CardStatesOf(const QStringList& numbers);

    // The card import's look-up: of the numbers a file brings (repeats allowed), which hold a
    // card, and of those, which are linked to directory directoryId already and which are
    // linked to no directory (GID 0). The store's other cards and links are never read,
    // however many there are; a caller with many numbers asks a part at a time.
    enum CardNumberFlag : quint8 { CardKnown = 1, CardLinked = 2, CardRooted = 4 };
    // For each of `count` numbers (number(i) gives the text of the i-th in UTF-8, valid until
    // the next call; an empty one is passed over): into flags[i], CardKnown when a card holds
    // it, and for such a number CardLinked when it is linked to directory `directoryId` and
    // CardRooted when it is linked to no directory (GID 0). Each number is one indexed look-up
    // of a statement prepared once: no text of them all is built. False on a store error.
    bool ReadCardImportNumbers(qint64 directoryId, qsizetype count,
                               const std::function<std::string_view(qsizetype)>& number, quint8* flags);
    // The card clipboard's look-up: the current CellPhone of each of `count` card IDs, appended
    // to numbers in order; an ID no card has now adds nothing. Each ID is one look-up of the
    // primary key by a statement prepared once. False on a store error (numbers as it was).
    bool ReadCardNumbersById(const qint64* ids, qsizetype count, QStringList* numbers);
    // Deletes a phrase directory in one transaction: the directory rows (as for
    // DeleteCardDirectory) and the phrase rows (its phrases marked deleted). On failure
    // nothing is written and both sets keep their pending rows.
    bool DeletePhraseDirectory(Recordset& dirs, Recordset& phrases);

    // The offline check: true when a saved login of enterprise ID lb holds a password hash
    // matching password.
    bool CheckOfflineLogin(const QString& lb, const QString& password);
    // Change of password: every saved login of user name whose hash matches oldPassword gets
    // the hash of newPassword; other rows are left alone. False when none matched or on error.
    bool ChangeSavedPassword(const QString& name, const QString& oldPassword, const QString& newPassword);

    // ---- Process-wide -----------------------------------------------------------------------
    bool isOpen() const;
    // Moves on every row written through the process store's connection (and whenever it is
    // opened anew): work that keeps rows it read across turns of the event loop reads them
    // again only when this has moved since.
    quint64 changeCount() const;
    QString lastError() const;
    // Every dataset name GetRs/DatSave know.
    static QStringList DataSetNames();
    // The connection text for a store file, as the login window hands it to DatInit.
    static QString ConnectionString(const QString& storePath);
    // The open process store (nullptr when none): for backup, restore and clearing, which
    // treat tables whole. A file replaced under the same path is opened afresh by the next
    // DatInit/DatQefInit pair; close the process store before replacing it all the same.
    static std::shared_ptr<SqliteDb> processStore();
    // Path of the process store's file (empty when none).
    static QString processStorePath();
    // Closes the process store (shutdown; before a restore replaces the file). Instances
    // that still hold it keep it until DestroyCom or destruction.
    static void closeProcessStore();

private:
    bool saveImpl(const QString& name, Recordset* rs, Recordset* links, const QString& extra);
    bool linksTransaction(const std::function<bool(SqliteDb&)>& work);
    bool saveTogether(const QString& dirSet, Recordset& dirs, Recordset* phrases,
                      const std::function<bool(SqliteDb&)>& more, Pacer* pacer = nullptr);

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace tavo
