#pragma once

// The client's autostart entry: a per-user XDG autostart file
// ($XDG_CONFIG_HOME/autostart, default ~/.config/autostart) that starts the program when the
// user's desktop session begins.

#include <QString>

namespace tavo {

class IAutostart {
public:
    virtual ~IAutostart() = default;
    // True when the entry exists and starts a program inside programFolder.
    virtual bool namesFolder(const QString& programFolder) const = 0;
    // Writes (or rewrites) the entry for program; false when it could not be written.
    virtual bool write(const QString& program) = 0;
    // Removes the entry; true when no entry is left afterwards.
    virtual bool remove() = 0;
};

class XdgAutostart final : public IAutostart {
public:
    static const QString kEntryName;  // "Pellam信息科技"
    static const QString kFileName;   // "TavoSMS.desktop"

    // The folder of autostart entries by the XDG rules, read at each call.
    static QString folder();
    static QString entryPath();

    bool namesFolder(const QString& programFolder) const override;
    bool write(const QString& program) override;
    bool remove() override;
};

// One argument of an Exec key, quoted by the Desktop Entry rules and escaped as a string
// value of the file: always in double quotes; '"', '`', '$' and '\' get a backslash; the
// backslashes are then doubled for the string value, line ends and tabs written as "\n",
// "\r", "\t"; '%' becomes "%%".
QString DesktopExecArgument(const QString& argument);
// The first argument of an Exec value as written by DesktopExecArgument (or a plain word);
// empty when the value cannot be read.
QString DesktopExecProgram(const QString& execValue);

}  // namespace tavo
