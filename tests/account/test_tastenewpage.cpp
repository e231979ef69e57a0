#include "qmr/deruz/klibrary.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace {

QLabel* guide(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

// The guides close themselves after a while; tests close them at once.
class TasteNewPageTest : public ::testing::Test
{
protected:
    ~TasteNewPageTest() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ScriptPage page;
};

} // namespace

TEST_F(TasteNewPageTest, EachMemberPopsUpItsGuide)
{
    EXPECT_EQ(page.call("TasteNewPage.notifyClientAppMarketGuidePopup"), ok());
    EXPECT_NE(guide("pexmoor.appMarketGuide"), nullptr);
    EXPECT_EQ(guide("pexmoor.entryGuide"), nullptr);

    EXPECT_EQ(page.call("TasteNewPage.notifyClientTasteNewEntryGuidePopup", {QJsonObject{{"source", "<b>menu</b>"}}}),
              ok());
    QLabel* entry = guide("pexmoor.entryGuide");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->text().contains("(<b>menu</b>)"));
    EXPECT_EQ(entry->textFormat(), Qt::PlainText);

    page.call("TasteNewPage.notifyClientTasteNewEntryGuidePopup", {QJsonObject{}});
    EXPECT_TRUE(guide("pexmoor.entryGuide")->text().endsWith("()"));
}

TEST_F(TasteNewPageTest, TheEntryGuideNeedsAnObject)
{
    EXPECT_EQ(page.call("TasteNewPage.notifyClientTasteNewEntryGuidePopup", {"menu"}), failed(1, "wrong parameters."));
    EXPECT_EQ(guide("pexmoor.entryGuide"), nullptr);
}

TEST_F(TasteNewPageTest, WithoutTheAddOnNothingPopsUpAndLaterCallsTryAgain)
{
    const QString root = qmr::deruz::KLibrary::searchRoot();
    qmr::deruz::KLibrary::setSearchRoot(page.profile()); // no add-on there
    EXPECT_EQ(page.call("TasteNewPage.notifyClientAppMarketGuidePopup"), ok());
    EXPECT_EQ(page.call("TasteNewPage.notifyClientTasteNewEntryGuidePopup", {QJsonObject{{"source", "s"}}}), ok());
    EXPECT_EQ(guide("pexmoor.appMarketGuide"), nullptr);
    EXPECT_EQ(guide("pexmoor.entryGuide"), nullptr);

    qmr::deruz::KLibrary::setSearchRoot(root);
    page.call("TasteNewPage.notifyClientAppMarketGuidePopup");
    EXPECT_NE(guide("pexmoor.appMarketGuide"), nullptr);
}

TEST(RuntimeLibrary, NamesMapToThisMachinesFiles)
{
    qmr::deruz::KLibrary::setSearchRoot("/opt/suite");
    EXPECT_EQ(qmr::deruz::KLibrary::localFileName("addons/pexmoor/pexmoor.dll"),
              "/opt/suite/addons/pexmoor/libpexmoor.so");
    EXPECT_EQ(qmr::deruz::KLibrary::localFileName("addons\\x\\Y.DLL"), "/opt/suite/addons/x/libY.so");
    EXPECT_EQ(qmr::deruz::KLibrary::localFileName("plain.dll"), "/opt/suite/libplain.so");
    EXPECT_EQ(qmr::deruz::KLibrary::localFileName("/usr/lib/libz.so"), "/usr/lib/libz.so");
}
