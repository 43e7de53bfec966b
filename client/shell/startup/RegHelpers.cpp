/*
 * Maps root-key, key-path and value-name addresses onto sections and values of a SettingsStore.
 * section() builds the section name and withStore picks the given store or a local one.
 * GetRegValue and SetRegValue use the same "dword:" and "sz:" prefixes, so a value written by one
 * reads back through the other with its kind.
 */
#include "client/shell/startup/RegHelpers.h"

#include "client/shell/mainwindow/MainWindowHost.h"
#include "platform/core/SettingsStore.h"

#include <QDate>
#include <QDateTime>

#include <memory>

namespace tavo {

namespace {

const QString kDwordPrefix = QStringLiteral("dword:");
const QString kTextPrefix = QStringLiteral("sz:");

// A root other than the four known ones still gets its own section, such as 0x80000005 giving
// "HKEY_80000005".
QString rootName(quint32 root) {
    switch (root) {
        case kHkeyClassesRoot:
            return QStringLiteral("HKEY_CLASSES_ROOT");
        case kHkeyCurrentUser:
            return QStringLiteral("HKEY_CURRENT_USER");
        case kHkeyLocalMachine:
            return QStringLiteral("HKEY_LOCAL_MACHINE");
        case kHkeyUsers:
            return QStringLiteral("HKEY_USERS");
        default:
            return QStringLiteral("HKEY_%1").arg(root, 8, 16, QLatin1Char('0'));
    }
}

// Backslashes become slashes and leading slashes are dropped. For example, kHkeyLocalMachine with
// "\SOFTWARE\X" gives "HKEY_LOCAL_MACHINE/SOFTWARE/X", and an empty key path gives the root name
// alone.
QString section(quint32 root, const QString& subKey) {
    QString path = subKey;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    return path.isEmpty() ? rootName(root) : rootName(root) + QLatin1Char('/') + path;
}

// Runs f on the given store, or on the program's own store (saved at the end).
template <typename F>
auto withStore(SettingsStore* store, F&& f) {
    if (store) return f(*store);
    SettingsStore own;
    return f(own);
}

}  // namespace

QVariant GetRegValue(quint32 rootKey, const QString& subKey, const QString& valueName, const QVariant& def,
                     SettingsStore* store) {
    return withStore(store, [&](SettingsStore& s) -> QVariant {
        const QString sec = section(rootKey, subKey);
        if (!s.contains(sec, valueName)) return def;
        const QVariant v = s.value(sec, valueName);
        // A stored value that is not text cannot carry a prefix, so it reads as def.
        if (v.typeId() != QMetaType::QString) return def;
        const QString text = v.toString();
        if (text.startsWith(kDwordPrefix)) {
            bool ok = false;
            // Eight hex digits are read unsigned and then narrowed: "dword:ffffffff" gives
            // 4294967295, which becomes -1. Digits that do not parse give def.
            const quint32 n = text.mid(kDwordPrefix.size()).toUInt(&ok, 16);
            return ok ? QVariant(qint32(n)) : def;
        }
        // Removing "sz:" undoes the escape in SetRegValue, so a stored "sz:dword:1" reads back as
        // the text "dword:1".
        if (text.startsWith(kTextPrefix)) return text.mid(kTextPrefix.size());
        return text;
    });
}

void SetRegValue(quint32 rootKey, const QString& subKey, const QString& valueName, const QVariant& value,
                 SettingsStore* store) {
    QString stored;
    switch (value.typeId()) {
        case QMetaType::Bool:
            // true is kept as "dword:ffffffff", which reads back as -1, and false as
            // "dword:00000000".
            stored =
                kDwordPrefix + QStringLiteral("%1").arg(value.toBool() ? 0xFFFFFFFFu : 0u, 8, 16, QLatin1Char('0'));
            break;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
            // Negative numbers wrap to 32 bits: -5 is kept as "dword:fffffffb" and reads back as
            // -5.
            stored = kDwordPrefix + QStringLiteral("%1").arg(quint32(value.toLongLong()), 8, 16, QLatin1Char('0'));
            break;
        case QMetaType::Double:
            stored = QString::number(value.toDouble(), 'g', 15);
            break;
        case QMetaType::QDate:
            // A date is kept as its start of day, with time "00:00:00".
            stored = value.toDate().startOfDay().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            break;
        case QMetaType::QDateTime:
            stored = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            break;
        case QMetaType::QString: {
            const QString text = value.toString();
            // A text that begins with either prefix gets "sz:" in front, so GetRegValue returns it
            // as text and not as a number.
            stored = (text.startsWith(kDwordPrefix) || text.startsWith(kTextPrefix)) ? kTextPrefix + text : text;
            break;
        }
        default:
            return;  // nothing is written for other kinds of value
    }
    withStore(store, [&](SettingsStore& s) {
        s.setValue(section(rootKey, subKey), valueName, stored);
        // Each write is synced at once, before the next caller reads the store.
        s.sync();
    });
}

void DelTrayIcon() {
    removeTrayIcon();
}

}  // namespace tavo
