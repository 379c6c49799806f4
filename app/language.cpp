#include "app/language.h"

#include <QDir>
#include <QFile>

namespace qh {

std::optional<Language> ParseLanguage(const QString& text) {
    const QString name = text.trimmed();
    if (name == QLatin1String("zh")) return Language::Chinese;
    if (name == QLatin1String("en")) return Language::English;
    return std::nullopt;
}

LanguageArgument AskedLanguage(const QStringList& arguments) {
    LanguageArgument asked;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString value;
        if (arguments[i] == QLatin1String("--lang") && i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (arguments[i].startsWith(QLatin1String("--lang="))) {
            value = arguments[i].mid(7);
        } else {
            continue;
        }
        asked.language = ParseLanguage(value);
        asked.refused = asked.language ? QString() : value;
    }
    return asked;
}

Language LanguageOfUi(const QStringList& uiLanguages) {
    const QString first = uiLanguages.value(0);
    // The C locale is what a bare system or a service runs in: the window's own language.
    if (first.isEmpty() || first == QLatin1String("C") || first == QLatin1String("POSIX")) return Language::Chinese;
    const QString language = first.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    return language.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0 ? Language::Chinese : Language::English;
}

Language ChooseLanguage(const std::optional<Language>& asked, const std::optional<Language>& saved,
                        const QStringList& uiLanguages) {
    if (asked) return *asked;
    if (saved) return *saved;
    return LanguageOfUi(uiLanguages);
}

std::optional<Language> SavedLanguage(const QString& settingsDir) {
    QFile file(QDir(settingsDir).filePath(QStringLiteral("language.set")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One short line; a stray large file is not read whole.
    return ParseLanguage(QString::fromUtf8(file.readLine(64)));
}

}  // namespace qh
