// Which language the window speaks: --lang, then language.set, then the
// system's first UI language.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/language.h"

namespace qh::test {
namespace {

constexpr auto zh = Language::Chinese;
constexpr auto en = Language::English;

TEST(Language, FirstUiLanguageDecides) {
    const struct {
        QStringList ui;
        Language expected;
    } cases[] = {
        {{}, zh},
        {{"C"}, zh},
        {{"POSIX"}, zh},
        {{"zh-CN", "zh-Hans-CN"}, zh},
        {{"zh-TW", "zh-Hant-TW"}, zh},
        {{"zh_HK"}, zh},
        {{"zh"}, zh},
        {{"ZH-cn"}, zh},
        {{"en-US"}, en},
        {{"en-GB", "zh-CN"}, en},  // only the first counts
        {{"de-DE", "de"}, en},
        {{"es-ES"}, en},
        {{"ja-JP"}, en},
        {{"zu-ZA"}, en},  // starts with z, is not Chinese
        {{"zha"}, en},    // Zhuang
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ui.join(',').toStdString());
        EXPECT_EQ(LanguageOfUi(c.ui), c.expected);
    }
}

TEST(Language, NamesAreZhAndEnOnly) {
    EXPECT_EQ(ParseLanguage("zh"), zh);
    EXPECT_EQ(ParseLanguage("en"), en);
    EXPECT_EQ(ParseLanguage(" en\n"), en);
    for (const char* other : {"", "EN", "zh_CN", "english", "de", "e"}) {
        EXPECT_FALSE(ParseLanguage(other)) << other;
    }
}

TEST(Language, CommandLineLastLangCountsAndABadOneIsReported) {
    const struct {
        QStringList arguments;
        std::optional<Language> language;
        QString refused;
    } cases[] = {
        {{"qh7421d"}, std::nullopt, {}},
        {{"qh7421d", "--lang", "en"}, en, {}},
        {{"qh7421d", "--lang=zh"}, zh, {}},
        {{"qh7421d", "--lang", "zh", "--lang=en"}, en, {}},
        {{"qh7421d", "--lang", "fr"}, std::nullopt, "fr"},
        {{"qh7421d", "--lang", "fr", "--lang", "en"}, en, {}},
        {{"qh7421d", "--lang"}, std::nullopt, {}},  // no value: nothing asked
        {{"--lang", "qh7421d"}, std::nullopt, {}},  // the program's own name is not an option
        {{"qh7421d", "--language", "en"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const LanguageArgument asked = AskedLanguage(c.arguments);
        EXPECT_EQ(asked.language, c.language);
        EXPECT_EQ(asked.refused, c.refused);
    }
}

TEST(Language, AskedBeforeSavedBeforeSystem) {
    EXPECT_EQ(ChooseLanguage(en, zh, {"zh-CN"}), en);
    EXPECT_EQ(ChooseLanguage(zh, en, {"en-US"}), zh);
    EXPECT_EQ(ChooseLanguage(std::nullopt, en, {"zh-CN"}), en);
    EXPECT_EQ(ChooseLanguage(std::nullopt, zh, {"de-DE"}), zh);
    EXPECT_EQ(ChooseLanguage(std::nullopt, std::nullopt, {"de-DE"}), en);
    EXPECT_EQ(ChooseLanguage(std::nullopt, std::nullopt, {"C"}), zh);
}

TEST(Language, SavedInLanguageSetBesideCommSet) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("language.set");
    EXPECT_FALSE(SavedLanguage(dir.path()));  // missing
    const struct {
        QByteArray bytes;
        std::optional<Language> expected;
    } cases[] = {
        {"en\n", en}, {"zh\r\n", zh}, {"en", en}, {"  zh  \n", zh}, {"", std::nullopt},
        {"fr\n", std::nullopt}, {"en\nzh\n", en}, {QByteArray(100000, 'e'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.left(20).toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(SavedLanguage(dir.path()), c.expected);
    }
    QFile::remove(path);
    ASSERT_TRUE(QDir(dir.path()).mkdir("language.set"));  // a folder in its place
    EXPECT_FALSE(SavedLanguage(dir.path()));
}

}  // namespace
}  // namespace qh::test
