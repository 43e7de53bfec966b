/*
 * Moves recipients between a list model and text or a file. addEditedNumbers turns each line of an
 * edited text into a list item through the card directory. writeRecipientRowset writes the list as
 * an XML rowset, a schema followed by one row per item. ExportRecipients asks for a path and calls
 * it, and recipientExportErrorText builds the message shown when the write fails.
 */
#include "client/send/RecipientEditing.h"

#include "client/send/CardDirectory.h"
#include "client/send/RecipientListModel.h"
#include "platform/core/Prompter.h"

#include <QSaveFile>
#include <QSet>
#include <QXmlStreamWriter>

namespace tavo {

QString recipientExportErrorText(const QString& description) {
    // The description is wrapped between a fixed prefix and suffix.
    return QStringLiteral("短信接收者导入发生错误：") + description + QStringLiteral("，导入失败");
}

int addEditedNumbers(RecipientListModel& list, const QString& revCode, ICardDirectory& cards, bool nameOrNumber) {
    // Compares by shown text, so a line whose shown text is already in the list is skipped, even
    // when the number differs.
    QSet<QString> shown;
    for (int i = 0; i < list.count(); ++i) shown.insert(list.item(i).text);
    int added = 0;
    QString text = revCode;
    // With CRs removed, CR LF and LF both split lines; empty lines are skipped.
    text.remove(QLatin1Char('\r'));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) continue;
        const std::optional<CardInfo> card = cards.find(line);
        RecipientItem item;
        if (!card) {
            // A number with no card is added as itself with the landline icon.
            item = RecipientItem{line, line, kIconLandline};
        } else {
            // A card that may not receive is dropped without a message.
            if (!card->mayReceive()) continue;
            // The card's cellPhone replaces the typed line; nameOrNumber chooses displayText or
            // just the name.
            item = RecipientItem{card->cellPhone, nameOrNumber ? card->displayText() : card->name, kIconCard};
        }
        if (shown.contains(item.text)) continue;
        // Counted only when list.add reports an addition; `shown` grows so that a later line with
        // the same text is skipped.
        if (list.add(item.number, item.text, item.icon)) {
            shown.insert(item.text);
            ++added;
        }
    }
    return added;
}

bool writeRecipientRowset(const RecipientListModel& list, const QString& path, QString* error) {
    // The declared widths: 15 for the number and 12 for the name, or more when a value is
    // longer, so that the file describes what it holds; 2 for the icon (icons reach 10).
    qsizetype phoneWidth = 15, nameWidth = 12;
    for (int i = 0; i < list.count(); ++i) {
        // For example, a longest number of 18 characters gives CellPhone maxLength 18; with
        // shorter numbers it stays 15.
        phoneWidth = std::max(phoneWidth, list.item(i).number.size());
        nameWidth = std::max(nameWidth, list.item(i).text.size());
    }
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    QXmlStreamWriter x(&file);
    x.setAutoFormatting(true);
    x.writeStartElement(QStringLiteral("xml"));
    x.writeNamespace(QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"), QStringLiteral("s"));
    x.writeNamespace(QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"), QStringLiteral("dt"));
    x.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:rowset"), QStringLiteral("rs"));
    x.writeNamespace(QStringLiteral("#RowsetSchema"), QStringLiteral("z"));
    // The same URIs as declared above; passing them makes the writer emit the s, dt, rs and z
    // prefixes.
    const QString s = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
    const QString dt = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
    const QString rs = QStringLiteral("urn:schemas-microsoft-com:rowset");
    const QString z = QStringLiteral("#RowsetSchema");
    x.writeStartElement(s, QStringLiteral("Schema"));
    x.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    x.writeStartElement(s, QStringLiteral("ElementType"));
    x.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    x.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    x.writeAttribute(rs, QStringLiteral("updatable"), QStringLiteral("true"));
    const struct {
        const char* name;
        qsizetype width;
    } fields[] = {{"CellPhone", phoneWidth}, {"Name", nameWidth}, {"mpType", 2}};
    int number = 0;
    for (const auto& f : fields) {
        x.writeStartElement(s, QStringLiteral("AttributeType"));
        x.writeAttribute(QStringLiteral("name"), QString::fromLatin1(f.name));
        x.writeAttribute(rs, QStringLiteral("number"), QString::number(++number));
        x.writeAttribute(rs, QStringLiteral("nullable"), QStringLiteral("true"));
        x.writeAttribute(rs, QStringLiteral("write"), QStringLiteral("true"));
        x.writeStartElement(s, QStringLiteral("datatype"));
        x.writeAttribute(dt, QStringLiteral("type"), QStringLiteral("string"));
        x.writeAttribute(rs, QStringLiteral("dbtype"), QStringLiteral("str"));
        x.writeAttribute(dt, QStringLiteral("maxLength"), QString::number(f.width));
        x.writeEndElement();
        x.writeEndElement();
    }
    x.writeEmptyElement(s, QStringLiteral("extends"));
    x.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    x.writeEndElement();  // ElementType
    x.writeEndElement();  // Schema
    x.writeStartElement(rs, QStringLiteral("data"));
    for (int i = 0; i < list.count(); ++i) {
        const RecipientItem& item = list.item(i);
        // One empty z:row per item, in list order; the icon is written in decimal.
        x.writeEmptyElement(z, QStringLiteral("row"));
        x.writeAttribute(QStringLiteral("CellPhone"), item.number);
        x.writeAttribute(QStringLiteral("Name"), item.text);
        x.writeAttribute(QStringLiteral("mpType"), QString::number(item.icon));
    }
    x.writeEndElement();  // data
    x.writeEndElement();  // xml
    // A writer error skips commit, so the temporary file is discarded; either failure reports
    // file.errorString().
    if (x.hasError() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool ExportRecipients(IPrompter& prompter, const RecipientListModel& list) {
    // An empty list only warns; no dialog opens.
    if (list.count() == 0) {
        prompter.message(kExportNothingText, kProgramTitle, MsgIcon::Warning);
        return false;
    }
    const QString path = prompter.saveFileName(kExportDialogTitle, QString(), QStringLiteral("XML文件(*.xml)"));
    // A cancelled dialog returns false with no message.
    if (path.isEmpty()) return false;
    QString error;
    if (!writeRecipientRowset(list, path, &error)) {
        prompter.message(recipientExportErrorText(error), kProgramTitle, MsgIcon::Warning);
        return false;
    }
    return true;
}

}  // namespace tavo
