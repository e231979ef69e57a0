#include "skinfixture.h"

namespace {

QJsonObject icon(const char* name, const char* suffix, const char* type, bool online = false)
{
    return {{"icon", name}, {"suffix", suffix}, {"type", type}, {"online", online}};
}

QJsonValue iconInfo(ScriptPage& page, const QJsonArray& identify, bool fullList = false)
{
    return page.call("Skin.getFileTypeIconInfo",
                     {QJsonObject{{"fileIdentify", identify}, {"retrieveFullExtList", fullList}}});
}

QJsonObject found(const QJsonArray& icons) { return ok(QJsonObject{{"fileIconList", icons}}); }

} // namespace

TEST_F(SkinTest, SuffixesOfOneIconMergeIntoOneEntry)
{
    EXPECT_EQ(iconInfo(page, {"doc", "DOCX", "pdf", "doc"}),
              found({icon("filetype_writer", "doc;docx", "writer"), icon("filetype_pdf", "pdf", "pdf")}));
    EXPECT_EQ(iconInfo(page, {"pdf", "doc", "docx"}),
              found({icon("filetype_pdf", "pdf", "pdf"), icon("filetype_writer", "doc;docx", "writer")}));
}

TEST_F(SkinTest, TheFullListGivesEachSuffixOnce)
{
    EXPECT_EQ(iconInfo(page, {"doc", "docx"}, true), found({icon("filetype_writer", "doc;docx;dot;rtf", "writer")}));
    EXPECT_EQ(iconInfo(page, {"docx"}, true), found({icon("filetype_writer", "doc;docx;dot;rtf", "writer")}));
}

TEST_F(SkinTest, AllAnswersEveryIconInCacheOrder)
{
    const QJsonArray every{icon("filetype_pdf", "pdf", "pdf"),
                           icon("filetype_sheet", "xls;xlsx;csv", "sheet"),
                           icon("filetype_slides", "ppt;pptx", "slides"),
                           icon("filetype_text", "txt;md", "text"),
                           icon("filetype_writer", "doc;docx;dot;rtf", "writer"),
                           icon("filetype_cloud", "", "clouddoc", true),
                           icon("filetype_shared", "", "shared"),
                           icon("filetype_folder", "", "folder")};
    EXPECT_EQ(iconInfo(page, {"doc", "ALL"}), found(every));
}

TEST_F(SkinTest, TypesMatchOnlyIconsOfTheSameOnlineFlag)
{
    EXPECT_EQ(iconInfo(page, {QJsonObject{{"type", "clouddoc"}, {"online", true}}}),
              found({icon("filetype_cloud", "", "clouddoc", true)}));
    EXPECT_EQ(iconInfo(page, {QJsonObject{{"type", "clouddoc"}}}), failed(3, "empty fileIconInfoList"));
    // A string after an object keeps the object's type and flag, and adds its suffix to the
    // type match's empty one.
    EXPECT_EQ(iconInfo(page, {QJsonObject{{"type", "clouddoc"}, {"online", true}}, "xyz"}),
              found({icon("filetype_cloud", ";xyz", "clouddoc", true)}));
    EXPECT_EQ(iconInfo(page, {QJsonObject{{"type", "shared"}}, "xyz", "XYZ"}),
              found({icon("filetype_shared", ";xyz", "shared")}));
}

TEST_F(SkinTest, UnknownOrMissingSuffixesAreRefused)
{
    EXPECT_EQ(iconInfo(page, {"xyz"}), failed(3, "empty fileIconInfoList"));
    EXPECT_EQ(iconInfo(page, {}), failed(1, "empty fileIdentifyList"));
    EXPECT_EQ(page.call("Skin.getFileTypeIconInfo", {QJsonObject{{"fileIdentify", "doc"}}}),
              failed(1, "empty fileIdentifyList"));
    EXPECT_EQ(page.call("Skin.getFileTypeIconInfo", {"no object"}), failed(1, "empty fileIdentifyList"));
}

TEST_F(SkinTest, IconPathsNameTheSkinImageScheme)
{
    const QJsonArray icons{
        QJsonObject{{"name", "filetype_pdf"}, {"width", "16"}, {"height", "16"}, {"themeArea", "titlebar"}},
        5,
        QJsonObject{},
        QJsonObject{{"width", "16"}},
        QJsonObject{{"name", "nothing"}, {"width", "16"}, {"height", "16"}},
        QJsonObject{{"name", "close"}, {"width", "24"}, {"height", "24"}}};
    const QJsonValue answer = page.call("Skin.getSkinIconPathInfo", {QJsonObject{{"icons", icons}, {"themeArea", ""}}});
    const QJsonArray expected{
        QJsonObject{{"name", "filetype_pdf"},
                    {"width", "16"},
                    {"height", "16"},
                    {"themeArea", "titlebar"},
                    {"path", "dzskin://skinicon/titlebar/16/16/filetype_pdf"}},
        QJsonObject{
            {"name", "nothing"}, {"width", "16"}, {"height", "16"}, {"themeArea", "defaultThemeArea"}, {"path", ""}},
        QJsonObject{{"name", "close"},
                    {"width", "24"},
                    {"height", "24"},
                    {"themeArea", "defaultThemeArea"},
                    {"path", "dzskin://skinicon/defaultThemeArea/24/24/close"}}};
    EXPECT_EQ(answer, ok(expected));
    EXPECT_EQ(page.call("Skin.getSkinIconPathInfo",
                        {QJsonObject{{"icons", QJsonArray{QJsonObject{{"name", "close"}}}}, {"themeArea", "titlebar"}}})
                  .toObject()
                  .value("data")
                  .toArray()
                  .at(0)
                  .toObject()
                  .value("themeArea"),
              "titlebar");
}

TEST_F(SkinTest, TheSchemeServesThePngOfAPath)
{
    const QByteArray png = KSkinImageSchemeHandler::image("dzskin://skinicon/titlebar/16/16/filetype_pdf");
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    for (const char* bad :
         {"dzskin://skinicon/titlebar/16/16/nothing", "dzskin://other/a/16/16/close", "http://skinicon/a/16/16/close",
          "dzskin://skinicon/a/99999/16/close", "dzskin://skinicon/a/x/16/close"})
        EXPECT_TRUE(KSkinImageSchemeHandler::image(bad).isEmpty()) << bad;
}
