// The window's tests need a QApplication; they speak Chinese, the
// language of the window's own texts.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/catalogues.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!qh::InstallCatalogues(app, qh::Language::Chinese)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
