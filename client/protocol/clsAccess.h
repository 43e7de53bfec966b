#pragma once

// The client of the SMS service's HTTP pages: one operation per page.
//
// Each operation builds the page's request text ("Name=value" pairs joined by "&"),
// seals it, sends "D=<upper-case hex>" by the page's transport, reads the reply into a
// result code (and, for some pages, into the public fields below or a recordset) and
// returns the code. Nothing is thrown, logged or shown; each caller maps the codes it
// expects to its own messages.
//
// Transports, all under gServerUrl (no "/" at its end):
//   GET   <base>/TavoSMSJM/<Page>.asp?D=<hex>            through the caller's fetcher
//   POST  <base>/TavoSMSJM/SendSMS.asp?D=<hex>           no body (SendSMS only)
//   POST  <base>/TavoSMSJM/<Page>.asp?  body D=<hex>     form post
// Every request waits at most its fetcher's time-out (60 s unless set), then gives 9099.
//
// Reply forms: a bare "ErrorCode=<n>"; a "|"-separated keyed list starting with
// "ErrorCode=<n>"; or a persisted-XML recordset (GetAccounts, ReceiveSMS) unless the
// reply holds "ErrorCode". Numbers in replies may carry ASCII white space around them.
//
// Callers make instances freely (one per window, or one per run of a timer); instances
// share only the session state. Use on the window thread only.

#include "client/protocol/HttpSync.h"

#include <QString>

#include <functional>

#include <memory>

namespace tavo {

class Recordset;

class clsAccess {
public:
    // Result codes shared by every page (each page has more of its own).
    static constexpr qint32 kOk = 0;
    static constexpr qint32 kNotLoggedIn = 9000;  // also every heartbeat failure
    static constexpr qint32 kBadSessionId = 9001;
    static constexpr qint32 kFailed = 9099;  // no usable reply, or a failure on the way
    static constexpr qint32 kEmptyLoginReply = 9999;
    static constexpr qint32 kNoQuota = 2003;  // query pages: MaxCount below Count
    // A request whose sealed bytes exceed this is not sent (9099).
    static constexpr int kMaxSealedBytes = 32768;

    // postFetcher: the transport of the POST pages (not owned); nullptr makes the
    // instance use a fetcher of its own, whose time-out setPostTimeoutMs sets.
    explicit clsAccess(IUrlFetcher* postFetcher = nullptr);
    ~clsAccess();
    clsAccess(const clsAccess&) = delete;
    clsAccess& operator=(const clsAccess&) = delete;

    // Time-out of the POST pages when the instance uses its own fetcher (60 s default).
    void setPostTimeoutMs(int ms);

    // --- Public result fields. A new instance starts empty; operations overwrite a
    // field only when a reply supplies it and never clear it.
    QString JobID;                       // MessSMSQuery, MessSMSQueryLater
    QString MaxCount;                    // MessSMSQuery, MessSMSQueryLater, GetSegmentMaxCount
    QString SendCount;                   // the four bulk send pages
    QString ErrPhones;                   // the four bulk send pages: numbers the server refused
    std::shared_ptr<Recordset> mrecRev;  // ReceiveSMS, GetAccounts: the last recordset reply
    qint32 Stock = 0;                    // GetSMSStock
    // GetUserInfo
    QString UserID, TotalAccounts, UnusedAccounts, UserName, Addr, Code, URL, Contact, Phone, Fax, Email, SignName;
    // GetAgentSign
    QString Line1, Line2, Line3, Line4, Line5;

    // --- Login, logoff, heartbeat. Login writes gActiveID and gIsReport of the session.
    // Login gives 9999 for an empty reply from a server that answered, 9099 when no
    // reply came. The request carries Ver=<major>.<minor>.<patch> of this build.
    qint32 Login(IUrlFetcher& InetName, const QString& UserID, const QString& Account, const QString& Psw,
                 const QString& ProductID);
    qint32 LoginOff(IUrlFetcher& InetName, const QString& ActiveID);
    // 0 while the session lives; 9000 when the server no longer knows it and for every
    // failure of the check itself; or another server code.
    qint32 SMSClientHeartBeat(IUrlFetcher& InetName, const QString& ActiveID);
    // --- The pages the main window's timers ask, without waiting: each starts its request
    // and returns; done runs later, from the event loop, with the code the waiting form
    // returns (and the public fields filled the same way), never once context is gone.
    // context must not outlive this instance.
    void SMSClientHeartBeat(IUrlFetcher& InetName, const QString& ActiveID, QObject* context,
                            std::function<void(qint32)> done);
    void SendSMS(IUrlFetcher& InetName, const QString& ActiveID, const QString& Phone, const QString& SMS,
                 QObject* context, std::function<void(qint32)> done);
    void GetSMSStock(IUrlFetcher& InetName, const QString& ActiveID, QObject* context,
                     std::function<void(qint32)> done);
    void ReceiveSMS(IUrlFetcher& InetName, const QString& ActiveID, QObject* context, std::function<void(qint32)> done);

    // --- Send pages. Phone numbers must be digits (Phones: digits joined by ";"), Count
    // must be digits; otherwise nothing is sent and the result is 9099. Message texts go
    // in as they are (only the two query pages URL-encode SMSs).
    qint32 SendSMS(IUrlFetcher& InetName, const QString& ActiveID, const QString& Phone, const QString& SMS);
    qint32 MessSMSQuery(IUrlFetcher& InetName, const QString& ActiveID, const QString& Count, const QString& SMSs);
    qint32 SendMessSMS(IUrlFetcher& InetName, const QString& ActiveID, const QString& SMSs, const QString& Phones);
    qint32 SendLongMessSMS(IUrlFetcher& InetName, const QString& ActiveID, const QString& SMSs, const QString& Phones);
    // SendDate as the callers write it ("MM/dd/yyyy"); SendHour 0-23, sent as "<h>:00".
    qint32 SendSMSLater(IUrlFetcher& InetName, const QString& ActiveID, const QString& Phone, const QString& SMS,
                        const QString& SendDate, qint16 SendHour);
    // SendHour sent as "<h>" alone.
    qint32 MessSMSQueryLater(IUrlFetcher& InetName, const QString& ActiveID, const QString& Count, const QString& SMSs,
                             const QString& SendDate, qint16 SendHour);
    qint32 SendMessSMSLater(IUrlFetcher& InetName, const QString& ActiveID, const QString& SMSs, const QString& Phones,
                            const QString& SendDate, qint16 SendHour);
    qint32 SendLongMessSMSLater(IUrlFetcher& InetName, const QString& ActiveID, const QString& SMSs,
                                const QString& Phones, const QString& SendDate, qint16 SendHour);

    // --- Account, quota and information pages.
    qint32 ReceiveSMS(IUrlFetcher& InetName, const QString& ActiveID);   // mrecRev: Type, From, SMS,
                                                                         // ReceivedDate, ReceivedTime
    qint32 GetSMSStock(IUrlFetcher& InetName, const QString& ActiveID);  // Stock
    qint32 GetAccounts(IUrlFetcher& InetName, const QString& ActiveID);  // mrecRev: Account, SMSCount
    // NewAccount must meet the account rule (IsValidAccountName), else 9011 without a
    // request, the server's own code for a name that breaks the rules.
    qint32 AddAccount(IUrlFetcher& InetName, const QString& ActiveID, const QString& NewAccount,
                      const QString& NewPassword);
    qint32 DelAccount(IUrlFetcher& InetName, const QString& ActiveID, const QString& OldAccount);
    // Page ModifyAccount1. An empty NewPassword asks the server to reset the password.
    // ModifiedAccount must consist of the account characters (IsAccountChars), else 9013
    // without a request.
    qint32 ModifyAccount(IUrlFetcher& InetName, const QString& ActiveID, const QString& ModifiedAccount,
                         const QString& NewPassword);
    qint32 GetUserInfo(IUrlFetcher& InetName, const QString& ActiveID);
    // True only when the certificate host's plain page and then its HTTPS page both carry
    // the two marker texts; the HTTPS page is fetched with our CA trusted (CerCheck.h).
    bool CerCheck(IUrlFetcher& InetName);
    qint32 GetAgentSign(IUrlFetcher& InetName, const QString& ActiveID);
    // Count: plain decimal digits.
    qint32 AssignSMSs(IUrlFetcher& InetName, const QString& ActiveID, const QString& Account, const QString& Count);
    qint32 GetSegmentMaxCount(IUrlFetcher& InetName, const QString& ActiveID);

    // The version text of the login request: "<major>.<minor>.<patch>" of this build.
    static QString VersionText();

    // The account-name rule of the add-account window: an ASCII letter first, then ASCII
    // letters, digits and "_" only, 5 to 20 characters in all.
    static bool IsValidAccountName(const QString& name);
    // Non-empty and only ASCII letters, digits and "_" (names and passwords of accounts).
    static bool IsAccountChars(const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace tavo
