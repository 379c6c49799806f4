// The catalogues built into the window: every Chinese source text has a
// finished English translation, the program carries it, and Qt's own texts
// (message box buttons, context menus) speak the window's language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

#include "app/message_boxes.h"
#include "test_startup_support.h"
#include "tests/support/build_paths.h"

namespace qh::test {
namespace {

struct Entry {
    QString context;
    QString source;
    QString comment;
    QString translation;
    QString type;  // "unfinished", "vanished", "obsolete" or empty
};

std::vector<Entry> ReadTs(const QString& path) {
    std::vector<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            entry = Entry{context, {}, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            entry.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            entry.translation = xml.readElementText();
            entries.push_back(entry);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return entries;
}

bool HasChinese(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    }
    return false;
}

TEST(Catalogues, EveryChineseTextHasAFinishedEnglishTranslationInTheProgram) {
    const std::vector<Entry> entries = ReadTs(QString::fromUtf8(qh::built::EnglishCatalogue()));
    ASSERT_GE(entries.size(), 60u);  // the window's and its messages' texts
    QTranslator built;
    ASSERT_TRUE(built.load(QStringLiteral(":/i18n/qh7421d_en.qm")));
    for (const Entry& e : entries) {
        SCOPED_TRACE((e.context + " / " + e.source + " / " + e.comment).toStdString());
        EXPECT_TRUE(HasChinese(e.source));
        EXPECT_TRUE(e.type.isEmpty()) << e.type.toStdString();
        EXPECT_FALSE(e.translation.trimmed().isEmpty());
        EXPECT_FALSE(HasChinese(e.translation));
        // Placeholders survive: "%1" in the source, "%1" in the English.
        EXPECT_EQ(e.source.count(QStringLiteral("%1")), e.translation.count(QStringLiteral("%1")));
        const QString carried = built.translate(e.context.toUtf8().constData(), e.source.toUtf8().constData(),
                                                e.comment.isEmpty() ? nullptr : e.comment.toUtf8().constData());
        EXPECT_EQ(carried, e.translation);
    }
}

// What the user sees in a message box and a text field's context menu.
TEST(Catalogues, QtsOwnTextsSpeakTheWindowsLanguage) {
    EnsureApp();
    const bool chinese = WindowLanguage() == Language::Chinese;
    QString button;
    QTimer::singleShot(0, [&button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            button = box->button(QMessageBox::Ok)->text();
            box->accept();
        }
    });
    QtMessageBoxes().Show(nullptr, Tr("请选择端口"), QString(), MessageIcon::None);
    EXPECT_EQ(button, chinese ? QStringLiteral("确定") : QStringLiteral("OK"));

    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(texts.contains(chinese ? QStringLiteral("复制(&C)") : QStringLiteral("&Copy"))) << texts.join('|').toStdString();
}

TEST(Catalogues, ProgramTitleOfUntitledBoxesIsTranslatedToo) {
    EnsureApp();
    const QString title = ProgramTitle();
    EXPECT_EQ(HasChinese(title), WindowLanguage() == Language::Chinese) << title.toStdString();
}

}  // namespace
}  // namespace qh::test
