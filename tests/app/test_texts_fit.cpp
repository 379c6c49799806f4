// Every caption fits its control in the window's fixed layout, in the
// language in force, measured with the control's own font: nothing is cut
// and no word lies under another control.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "test_startup_support.h"

namespace qh::test {
namespace {

class TextsFit : public ::testing::Test {
protected:
    Rig rig;
    frmMain& w = *rig.window;
    QString Trace(const QWidget* control, const QString& text) const {
        return control->objectName() + QStringLiteral(": \"") + text + QStringLiteral("\"");
    }
};

TEST_F(TextsFit, FrameCaptionsFitTheirTopBorder) {
    for (const QGroupBox* frame : w.findChildren<QGroupBox*>()) {
        SCOPED_TRACE(Trace(frame, frame->title()).toStdString());
        // The style sheet puts the caption 6 px in, with 1 px of padding each side.
        const int needed = 6 + 1 + QFontMetrics(frame->font()).horizontalAdvance(frame->title()) + 1;
        EXPECT_LE(needed, frame->width() - 2);
    }
}

TEST_F(TextsFit, ButtonCaptionsFitInsideTheirBorder) {
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
        SCOPED_TRACE(Trace(button, button->text()).toStdString());
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()), inside.width());
        EXPECT_LE(metrics.height(), button->height());
    }
}

// Each word of a label (a run without blanks) lies inside the label and
// clear of every other control beside it: some labels are wider than their
// gap and lie under the boxes, their blanks leaving room for them.
TEST_F(TextsFit, LabelWordsStayInsideTheLabelAndClearOfOtherControls) {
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
