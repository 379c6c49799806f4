#pragma once
// The window's tests speak the language the system asks for, chosen as the
// program chooses it; ctest runs them in Chinese and again in English
// (LANGUAGE). Expected texts are the Chinese sources, seen through Tr.

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include "app/catalogues.h"
#include "app/language.h"

namespace qh::test {

inline Language WindowLanguage() { return LanguageOfUi(QLocale::system().uiLanguages()); }

// Once, right after the test program's QApplication is made.
inline void InstallWindowLanguage() {
    if (!InstallCatalogues(*QCoreApplication::instance(), WindowLanguage())) qFatal("catalogue missing");
}

// A text of the window as its user reads it.
inline QString Tr(const char* source, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("qh::frmMain", source, disambiguation);
}

}  // namespace qh::test
