#include "client/protocol/ui/frmMesg.h"

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace tavo {
namespace {

TEST(FrmMesgTest, LongMessageWidensTheBoxAndCentresTheButton) {
    frmMesg box;
    box.ShowMsg(QStringLiteral("短信发送成功!"));
    const int normalWidth = box.width();
    EXPECT_EQ(box.message(), QStringLiteral("短信发送成功!"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("TavoSMS"));

    const QString longText = QStringLiteral("短信发送成功，写入本地数据库失败，请联系相关客服人员索取发送记录。");
    box.ShowMsg(longText);
    auto* label = box.findChild<QLabel*>(QStringLiteral("lblInfo"));
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    ASSERT_TRUE(label && ok);
    const int textWidth = QFontMetrics(label->font()).horizontalAdvance(longText);
    ASSERT_GT(textWidth, 213) << "the font is too narrow for this check";
    EXPECT_EQ(label->width(), textWidth);
    EXPECT_EQ(box.width(), textWidth + 83);
    EXPECT_GT(box.width(), normalWidth);
    EXPECT_EQ(ok->x(), (box.width() - ok->width()) / 2);
}

}  // namespace
}  // namespace tavo
