#pragma once

// The options of dataset SysOpt copied into the session state when the login window opens,
// and the choice of the service address in plain mode.

#include "client/protocol/CheckServer.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace tavo {

class IPrompter;
class Recordset;

inline const QString kNoInternetText = QStringLiteral("请确保您已经连上Internet");
inline const QString kNoServerText = QStringLiteral("网络错误，请稍后再试！");

// Option defaults, used for a missing row and for a row whose content does not convert.
inline constexpr qint16 kDefaultHisSave = 30;
inline constexpr qint16 kDefaultRevSpace = 60;
inline const QString kDefaultBtdSend = QStringLiteral("09:00:00");

// Fills gBtdAuto, gServerUrl (with the address probe), gHisBak, gHisSave, gRevSpace, gBtdSend,
// gBtdContent, gSignature and gInTil from the rows of sysOpt (Title, Content), in that order.
// A missing row, or one whose content does not convert, gives that option's default; the
// other options still load. sysOpt may be null: every option takes its default.
//
// The "Server" row sets gServerUrl; in plain mode the address is then chosen by probing the
// two default service hosts (DefaultServiceHosts()). Returns false when the program has to
// end: no connection, or neither host answered (the warning has been shown).
bool LoadOptions(Recordset* sysOpt, IPrompter& prompter, int probeTimeoutMs = kProbeTimeoutMs);

// The conversions of option contents; nullopt = the content does not convert.
// A flag: "True"/"False" in any case, or a number (non-zero = true).
std::optional<bool> OptionFlag(const QVariant& content);
// The number at the start of the text (none = 0), rounded half to even to 16 bits.
std::optional<qint16> OptionLeadingNumber(const QVariant& content);
// A whole text that is a number, rounded half to even to 16 bits.
std::optional<qint16> OptionInteger(const QVariant& content);
// A text; null does not convert.
std::optional<QString> OptionText(const QVariant& content);

}  // namespace tavo
