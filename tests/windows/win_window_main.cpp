// The window's tests need a QApplication; they speak Chinese, the
// language of the window's own texts, or English with QH_WINDOW_LANG=en.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/catalogues.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool english = qEnvironmentVariable("QH_WINDOW_LANG") == QStringLiteral("en");
    if (!qh::InstallCatalogues(app, english ? qh::Language::English : qh::Language::Chinese)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
