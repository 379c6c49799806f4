/*
 * Picks one embedded catalogue by language, where any value but English gets Qt's Chinese one, and
 * installs it in the application.
 */
#include "app/catalogues.h"

#include <QCoreApplication>
#include <QTranslator>

namespace qh {

namespace {

bool Install(QCoreApplication& app, const QString& resource) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(resource) || !QCoreApplication::installTranslator(translator)) {
        // Without this a rejected translator would stay alive as a child of app.
        delete translator;
        return false;
    }
    return true;
}

}  // namespace

bool InstallCatalogues(QCoreApplication& app, Language language) {
    if (language == Language::English) return Install(app, QStringLiteral(":/i18n/qh7421d_en.qm"));
    return Install(app, QStringLiteral(":/i18n/qtbase_zh_CN.qm"));
}

}  // namespace qh
