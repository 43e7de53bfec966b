// Qt's own texts in Chinese: the standard dialogs and buttons speak the interface's language
// once the programs' start-up has installed Qt's catalogue.

#include "platform/gui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace tavo;

namespace {

// Installs the catalogue for one test and takes it away after, so the other tests of this
// program keep Qt's own texts.
class QtTranslationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_translator = InstallQtTranslations();
        ASSERT_NE(m_translator, nullptr) << "Qt's Chinese catalogue (qt6-translations-l10n) is not installed";
    }
    void TearDown() override {
        if (!m_translator) return;
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    QTranslator* m_translator = nullptr;
};

TEST_F(QtTranslationsTest, StandardTextsOfDialogsAndButtonsAreChinese) {
    EXPECT_EQ(InstallQtTranslations(), m_translator) << "a second call installs nothing more";
    const struct {
        const char* context;
        const char* source;
        const char* chinese;
    } cases[] = {
        {"QFileDialog", "Save As", "另存为"},
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 已存在。\n您想要替换它吗？"},
        {"QFileDialog", "File &name:", "文件名称(&N)："},
        {"QFileDialog", "Files of type:", "文件类型："},
        {"QPlatformTheme", "OK", "确定"},
        {"QPlatformTheme", "Cancel", "取消"},
        {"QPlatformTheme", "&Yes", "是(&Y)"},
        {"QPlatformTheme", "&No", "否(&N)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.chinese))
            << c.context << " / " << c.source;
}

TEST_F(QtTranslationsTest, MessageBoxAndFileDialogButtonsAreChinese) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));

    // The file dialog Qt draws itself (no desktop's own dialog under test).
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (const QAbstractButton* b : buttons->buttons()) texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("保存(&S)"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(u'|').toStdString();
}

}  // namespace
