// The chart's own PNG writer: what a PNG reader (Qt's, through libpng) reads
// back is the picture, pixel for pixel, whatever its size.
#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "chart/png_image.h"

namespace qh::chart {
namespace {

TEST(PngBytes, ReadsBackAsThePicturePixelForPixel)
{
    std::mt19937 random(7);
    struct Case {
        int width;
        int height;
        bool noisy;  // every pixel its own colour, else a chart-like white with a few lines
    } cases[] = {{1, 1, true}, {2, 1, true}, {1, 5, true}, {3, 2, true}, {7, 9, true},
                 {1201, 13, true}, {1200, 700, false}, {480, 320, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                if (c.noisy || y % 97 == 3 || x % 211 == 5)
                    image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
            }
        }
        const QImage expected = image.copy();  // the writer takes the picture's memory for its rows

        const QByteArray png = PngBytes(std::move(image));
        const QImage read = QImage::fromData(png, "PNG");
        ASSERT_FALSE(read.isNull());
        ASSERT_EQ(read.size(), expected.size());
        const QImage rgb = read.convertToFormat(QImage::Format_RGB32);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += rgb.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(wrong, 0);
        if (!c.noisy) {
            EXPECT_LT(png.size(), c.width * c.height * 3 / 20) << "a mostly white picture is deflated";
        }
    }
}

TEST(PngBytes, APictureInAnotherFormatIsConvertedFirst)
{
    QImage image(5, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(10, 200, 30));
    image.setPixel(2, 1, qRgb(250, 0, 128));
    const QImage read = QImage::fromData(PngBytes(image), "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(read.size(), QSize(5, 4));
    EXPECT_EQ(read.pixel(0, 0), qRgb(10, 200, 30));
    EXPECT_EQ(read.pixel(2, 1), qRgb(250, 0, 128));
    EXPECT_EQ(image.pixel(2, 1), qRgb(250, 0, 128)) << "a shared picture is left as it was";
}

}  // namespace
}  // namespace qh::chart
