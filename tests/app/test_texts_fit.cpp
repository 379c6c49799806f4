// Every caption fits its control in the window's fixed layout, in the
// language in force, measured with the control's own font: nothing is cut
// and no word lies under another control. Measured twice: with the system's
// font here, and with Windows' interface font (Tahoma, from Wine) at the
// size and with the button margins the window has there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>
#include <memory>
#include <ostream>

#include "test_startup_support.h"

namespace qh::test {
namespace {

// How a face draws a button's caption: where its contents lie and how tall
// the line is that is centred in them.
struct Face {
    const char* name;
    const char* fontFile;  // made the application's font, as the system's is; null: as it is
    int buttonInset;       // <0: the style's contents rectangle
};

// Windows' themed push button keeps its caption 4 px inside each edge (seen
// under Wine: "Apply" cut 4 px above the button's foot).
const Face kFaces[] = {
    {"system", nullptr, -1},
    {"tahoma", QH_WINE_TAHOMA, 4},
};

void PrintTo(const Face& face, std::ostream* out) { *out << face.name; }

class TextsFit : public ::testing::TestWithParam<Face> {
protected:
    TextsFit() = default;
    ~TextsFit() override {
        rig.reset();
        QApplication::setFont(saved_);
    }
    QString Trace(const QWidget* control, const QString& text) const {
        return QString::fromUtf8(GetParam().name) + QStringLiteral(" ") + control->objectName() +
               QStringLiteral(": \"") + text + QStringLiteral("\"");
    }
    // The line's ascent and descent as GDI gives them (whole pixels, up),
    // from the font's Windows metrics; else as Qt has them here.
    std::pair<int, int> Line(const QFontMetrics& metrics) const {
        const QByteArray os2 = raw_.isValid() ? raw_.fontTable("OS/2") : QByteArray();
        if (os2.size() < 78) return {metrics.ascent(), metrics.descent()};
        auto u16 = [&](int at) { return (uchar(os2[at]) << 8) | uchar(os2[at + 1]); };
        const double scale = raw_.pixelSize() / raw_.unitsPerEm();
        return {int(std::ceil(u16(74) * scale)), int(std::ceil(u16(76) * scale))};
    }

private:
    // The face is the application's font before the window takes it, as
    // the system's font is.
    QRawFont UseFace() {
        EnsureApp();
        saved_ = QApplication::font();
        const char* file = GetParam().fontFile;
        if (!file || WindowLanguage() != Language::English) return {};
        const QStringList families =
            QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(QString::fromUtf8(file)));
        if (families.isEmpty()) {
            ADD_FAILURE() << "cannot load " << file << " (Wine's fonts: scripts/install-deps.sh)";
            return {};
        }
        QFont font(families.first(), 9);  // Windows' message font, which Qt takes as the system's
        font.setHintingPreference(QFont::PreferFullHinting);  // GDI draws at whole pixels
        QApplication::setFont(font);
        return QRawFont(QString::fromUtf8(file), 12);  // 9 pt at 96 dpi
    }

    QFont saved_;
    QRawFont raw_ = UseFace();

protected:
    void SetUp() override {
        // A Chinese Windows draws with Microsoft YaHei UI (SimSun for the
        // address row), which this machine does not have.
        if (GetParam().fontFile && WindowLanguage() != Language::English)
            GTEST_SKIP() << "Windows' Chinese interface font is not here";
    }
    std::unique_ptr<Rig> rig = std::make_unique<Rig>();
    frmMain& w = *rig->window;
};

INSTANTIATE_TEST_SUITE_P(Faces, TextsFit, ::testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TextsFit, TheWindowUsesTheFaceAtNinePoints) {
    EXPECT_EQ(w.font().pointSize(), 9);
    if (GetParam().fontFile) EXPECT_EQ(QFontInfo(w.font()).family(), QStringLiteral("Tahoma"));
}

TEST_P(TextsFit, FrameCaptionsFitTheirTopBorder) {
    for (const QGroupBox* frame : w.findChildren<QGroupBox*>()) {
        SCOPED_TRACE(Trace(frame, frame->title()).toStdString());
        // The style sheet puts the caption 6 px in, with 1 px of padding each side.
        const int needed = 6 + 1 + QFontMetrics(frame->font()).horizontalAdvance(frame->title()) + 1;
        EXPECT_LE(needed, frame->width() - 2);
    }
}

// The caption's line is centred in the contents, which clip it: its ink
// must lie inside them (a descender below them is cut off).
TEST_P(TextsFit, ButtonCaptionsFitInsideTheirBorder) {
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
        SCOPED_TRACE(Trace(button, button->text()).toStdString());
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const int inset = GetParam().buttonInset;
        const QRect inside = inset < 0 ? button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                                       : button->rect().adjusted(inset, inset, -inset, -inset);
        const QFontMetrics metrics(button->font());
        const int advance = metrics.horizontalAdvance(button->text());
        EXPECT_LE(advance, inside.width());
        const auto [ascent, descent] = Line(metrics);
        const QRect line = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(advance, ascent + descent), inside);
        const QRect ink = metrics.tightBoundingRect(button->text()).translated(line.x(), line.y() + ascent);
        // FreeType draws Tahoma's capitals 2 px taller than GDI does: only the foot, where Windows cuts.
        if (!GetParam().fontFile) EXPECT_GE(ink.top(), inside.top());
        EXPECT_LE(ink.bottom(), inside.bottom()) << "baseline at " << line.y() + ascent << " of " << button->height();
    }
}

// Each word of a label (a run without blanks) lies inside the label and
// clear of every other control beside it: some labels are wider than their
// gap and lie under the boxes, their blanks leaving room for them.
TEST_P(TextsFit, LabelWordsStayInsideTheLabelAndClearOfOtherControls) {
    int words = 0;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text.isEmpty()) continue;  // the lamps are pictures
        SCOPED_TRACE(Trace(label, text).toStdString());
        const QFontMetrics metrics(label->font());
        const int advance = metrics.horizontalAdvance(text);
        const int start = label->alignment() & Qt::AlignHCenter ? (label->width() - advance) / 2 : 0;
        EXPECT_GE(start, 0);
        EXPECT_LE(start + advance, label->width());
        const int top = label->y();
        const int bottom = label->y() + std::min(label->height(), metrics.height());
        for (qsizetype i = 0; i < text.size();) {
            if (text[i].isSpace()) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && !text[end].isSpace()) ++end;
            const int left = label->x() + start + metrics.horizontalAdvance(text.left(i));
            const int right = label->x() + start + metrics.horizontalAdvance(text.left(end));
            ++words;
            for (const QObject* object : label->parentWidget()->children()) {
                const auto* other = qobject_cast<const QWidget*>(object);
                if (!other || other == label || qobject_cast<const QLabel*>(other)) continue;
                const QRect place = other->geometry();
                const bool besideIt = place.top() < bottom && place.bottom() >= top;
                const bool under = left < place.x() + place.width() && right > place.x();
                EXPECT_FALSE(besideIt && under) << text.mid(i, end - i).toStdString() << " lies under "
                                                << other->objectName().toStdString();
            }
            i = end;
        }
    }
    EXPECT_GT(words, 20);
}

}  // namespace
}  // namespace qh::test
