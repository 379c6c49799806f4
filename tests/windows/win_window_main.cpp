// The window's tests need a QApplication; they speak Chinese, the
// language of the window's own texts, or English when QH_WINDOW_LANGUAGE=en.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/catalogues.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const qh::Language language =
        qEnvironmentVariable("QH_WINDOW_LANGUAGE") == QStringLiteral("en") ? qh::Language::English : qh::Language::Chinese;
    if (!qh::InstallCatalogues(app, language)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
