#pragma once

// Two recipient-list procedures that both send pages hold and no command runs: adding the
// numbers typed into the number editor, and saving the list as a persisted-XML rowset.

#include <QString>

class QWidget;

namespace tavo {

class ICardDirectory;
class IPrompter;
class RecipientListModel;

inline const QString kExportNothingText = QStringLiteral("当前没有可导出的短信接收者");
inline const QString kExportDialogTitle = QStringLiteral("输入要导出XML的文件名");
// "短信接收者导入发生错误：<description>，导入失败".
QString recipientExportErrorText(const QString& description);

// Adds the lines of the editor's text (CR removed, cut at LF, empty lines skipped) in order.
// A line that is no card's number is added as itself (icon 4) unless an item already shows
// that text; a card's number is added with the card's name (icon 2) unless an item already
// shows that name. On the compose page a card without a name shows its number; the send
// window shows the empty name (`nameOrNumber` false). A card that may not receive messages
// is passed over. Returns the number of items added.
int addEditedNumbers(RecipientListModel& list, const QString& revCode, ICardDirectory& cards, bool nameOrNumber);

// Writes the list as a rowset of CellPhone (the number), Name (the shown text) and mpType
// (the icon number), in list order, replacing `path` only once the file is complete. False
// with *error when it cannot be written.
bool writeRecipientRowset(const RecipientListModel& list, const QString& path, QString* error);

// The export command: refuses an empty list, asks for the file name, writes it and reports a
// failure. True when a file was written.
bool ExportRecipients(IPrompter& prompter, const RecipientListModel& list);

}  // namespace tavo
