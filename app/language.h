#pragma once
// Which language the window speaks: the command line's --lang, else the
// user's language.set beside comm.set, else the first UI language of the
// system (Chinese for Chinese and for none at all, English for the rest).

#include <QString>
#include <QStringList>
#include <optional>

namespace qh {

enum class Language { Chinese, English };

// "zh" or "en", as --lang and language.set spell them; anything else: none.
std::optional<Language> ParseLanguage(const QString& text);

struct LanguageArgument {
    std::optional<Language> language;
    QString refused;  // a value that is neither zh nor en
};

// --lang zh|en or --lang=zh among a program's arguments (the first is the
// program); the last one counts. A refused value leaves the choice to the rest.
LanguageArgument AskedLanguage(const QStringList& arguments);

// uiLanguages as QLocale::uiLanguages() gives them, first preferred.
Language LanguageOfUi(const QStringList& uiLanguages);

Language ChooseLanguage(const std::optional<Language>& asked, const std::optional<Language>& saved,
                        const QStringList& uiLanguages);

// The user's choice in settingsDir/language.set; none when it is missing or unreadable.
std::optional<Language> SavedLanguage(const QString& settingsDir);

}  // namespace qh
