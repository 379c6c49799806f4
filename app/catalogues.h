#pragma once
// The translation catalogues built into the program: the window's own
// English one, and Qt's own Chinese one for the message boxes' buttons and
// the text fields' context menus. The window's source texts are Chinese.

#include "app/language.h"

class QCoreApplication;

namespace qh {

// Installs the catalogues of language into app; false when one of them is
// missing from the program.
[[nodiscard]] bool InstallCatalogues(QCoreApplication& app, Language language);

}  // namespace qh
