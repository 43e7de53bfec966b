#pragma once

// The record viewer "查看记录": one record as labelled paragraphs, read-only, shown modally.
// Texts from the service and from users are shown as plain text.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tavo {

class frmRecordView : public QDialog {
    Q_OBJECT
public:
    explicit frmRecordView(QWidget* owner = nullptr);

    // The paragraphs of a TAB-separated text, an empty line between two of them.
    static QString paragraphs(const QString& showText);
    // Fills a new viewer and shows it modally over owner; returns when it is closed.
    static void showRec(QWidget* owner, const QString& showText);

    QPlainTextEdit* txtContent = nullptr;
    QPushButton* btnClose = nullptr;
};

}  // namespace tavo
