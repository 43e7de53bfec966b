-- Tables of StanDard.mdb, the local store of TavoSMS.
--
-- Every ID is INTEGER PRIMARY KEY AUTOINCREMENT, so an ID is never given twice, even after
-- the row holding the highest one was deleted.
-- Dates and times are text "yyyy-MM-dd hh:mm:ss" (naive local time): they sort and compare
-- as text and read the same on every machine.
-- The number in TEXT(n) is the size a recordset reports for the field; SQLite does not cut
-- longer texts.

-- Options: one row per option title.
CREATE TABLE tblOpt (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    Title   TEXT(50) NOT NULL UNIQUE,
    Content TEXT(255)
);

-- Saved logins. Psw is kept empty: the offline check compares PswHash, a salted PBKDF2
-- hash, and the password for pre-filling lives in the desktop keyring.
CREATE TABLE tblUser (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    Name    TEXT(50),
    Psw     TEXT(50) NOT NULL DEFAULT '',
    LB      TEXT(20),
    Note    TEXT(10),
    PswHash TEXT(200)
);

-- Usage tips, grouped by topic.
CREATE TABLE tblVote (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    VtType  TEXT(50),
    Title   TEXT(100),
    Content TEXT
);

-- Cards. Custom columns are added as fld<k> TEXT by the column editor.
CREATE TABLE tblCdDat (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    Name      TEXT(50),
    CellPhone TEXT(20) NOT NULL UNIQUE,
    Sex       TEXT(2),
    Birthday  DATETIME,
    City      TEXT(50),
    Company   TEXT(100),
    Duty      TEXT(50),
    IDCard    TEXT(18),
    State     INTEGER NOT NULL DEFAULT 0,
    Note      TEXT,
    Title     TEXT(50)
);

-- Card directories; GpID is the hierarchical code, two digits a level.
CREATE TABLE tblCdGroup (
    ID   INTEGER PRIMARY KEY AUTOINCREMENT,
    GpID TEXT(12) NOT NULL UNIQUE,
    Name TEXT(50)
);

-- Card links: card (by number) in directory GID; GID 0 = in no directory.
CREATE TABLE tblCMIdx (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    GID       INTEGER NOT NULL DEFAULT 0,
    CellPhone TEXT(20) NOT NULL,
    UNIQUE (GID, CellPhone)
);
CREATE INDEX ixCMIdxCellPhone ON tblCMIdx (CellPhone);

-- Links key on the number: they follow a card's new number and go with the card.
CREATE TRIGGER trCdDatNumber AFTER UPDATE OF CellPhone ON tblCdDat
WHEN old.CellPhone IS NOT new.CellPhone
BEGIN
    UPDATE tblCMIdx SET CellPhone = new.CellPhone WHERE CellPhone = old.CellPhone;
END;
CREATE TRIGGER trCdDatDelete AFTER DELETE ON tblCdDat
BEGIN
    DELETE FROM tblCMIdx WHERE CellPhone = old.CellPhone;
END;

-- Phrase directories; LBID is the hierarchical code.
CREATE TABLE tblDctLB (
    ID   INTEGER PRIMARY KEY AUTOINCREMENT,
    LBID TEXT(12) NOT NULL UNIQUE,
    Name TEXT(50)
);

-- Phrases; LBID is the ID of the phrase directory, 0 = the root.
CREATE TABLE tblDiction (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    LBID    INTEGER NOT NULL DEFAULT 0,
    Content TEXT(200),
    Note    TEXT(50)
);

-- Column definitions of the card and phrase tables.
-- fldType: 0 system column, 1 custom column (fld<k>), 2 never shown.
CREATE TABLE tblColDef (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    fldName TEXT(64) NOT NULL,
    fldType INTEGER NOT NULL DEFAULT 1,
    vwName  TEXT(50),
    isHide  BOOLEAN NOT NULL DEFAULT 0,
    vwWidth INTEGER NOT NULL DEFAULT 1200,
    vwIco   INTEGER NOT NULL DEFAULT 0,
    tblName TEXT(64) NOT NULL,
    Note    TEXT(50) NOT NULL DEFAULT '',
    UNIQUE (tblName, fldName)
);

-- Reminder tasks.
CREATE TABLE tblSendPlan (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    PlanDate   DATETIME,
    Content    TEXT(200),
    State      TEXT(10) NOT NULL DEFAULT '等待提醒',
    UpdateDate DATETIME
);

-- Send records: one row per message part and recipient.
-- State: 0 pending, 1 sent, 2 failed, 3 timed and kept locally, 4 timed and accepted by the
-- service, 5 timed and refused. Num 9000 marks an expired timed row.
CREATE TABLE tblSendSM (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    SmID      TEXT(20),
    RevCode   TEXT(20),
    UserNames TEXT(50),
    Content   TEXT,
    SendDate  DATETIME,
    Note      TEXT,
    State     INTEGER NOT NULL DEFAULT 0,
    Num       INTEGER
);
CREATE INDEX ixSendSMState ON tblSendSM (State);
CREATE INDEX ixSendSMSmID ON tblSendSM (SmID);
-- The newest batches are found by walking this index from its end: it holds every field the
-- walk reads, so the table itself is only read for the batches that are shown.
CREATE INDEX ixSendSMSendDate ON tblSendSM (SendDate, SmID, State);

-- Received replies.
CREATE TABLE tblRevSM (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    SendCode TEXT(20),
    Content  TEXT,
    RevDate  DATETIME
);
CREATE INDEX ixRevSMRevDate ON tblRevSM (RevDate);

-- The store's own counters (never carried by backups; re-created when missing).
CREATE TABLE tblIndex (
    Name  TEXT(50) PRIMARY KEY,
    Value INTEGER NOT NULL DEFAULT 0
);
