#include "chart/png_image.h"

#include <array>
#include <cstdint>

namespace qh::chart {

namespace {

// CRC-32 (ISO-HDLC), as each PNG chunk ends.
std::uint32_t Crc32(const char* data, qsizetype size, std::uint32_t crc = 0)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ std::uint8_t(data[i])) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void AppendBigEndian(QByteArray& out, std::uint32_t value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void AppendChunk(QByteArray& out, const char* type, const char* data, qsizetype size)
{
    AppendBigEndian(out, std::uint32_t(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    AppendBigEndian(out, Crc32(out.constData() + start, size + 4));
}

// Code run before (Qt's drawing and the libraries under it) may leave the
// upper halves of the AVX registers in use; zlib's SSE code then pays for
// that on every instruction, and deflating took three times as long.
// vzeroupper clears them.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
__attribute__((target("avx"))) void VZeroUpper() { __builtin_ia32_vzeroupper(); }

void ClearUpperVectorHalves()
{
    if (__builtin_cpu_supports("avx"))
        VZeroUpper();
}
#else
void ClearUpperVectorHalves() {}
#endif

}  // namespace

QByteArray PngBytes(QImage image)
{
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    // Row after row, a filter byte (0: none) and the pixels' red, green and
    // blue, written over the picture's own memory: a row's 3 w + 1 bytes
    // never reach the part of its 4 w that is still to be read.
    uchar* bits = image.bits();
    const qsizetype rowIn = image.bytesPerLine();
    uchar* out = bits;
    for (int y = 0; y < height; ++y) {
        const uchar* in = bits + y * rowIn;
        QRgb first = reinterpret_cast<const QRgb*>(in)[0];  // read before the filter byte may cover it
        *out++ = 0;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = x == 0 ? first : reinterpret_cast<const QRgb*>(in)[x];
            out[0] = uchar(qRed(pixel));
            out[1] = uchar(qGreen(pixel));
            out[2] = uchar(qBlue(pixel));
            out += 3;
        }
    }
    // qCompress gives the length (4 bytes) and then the zlib stream IDAT holds.
    ClearUpperVectorHalves();
    const QByteArray packed = qCompress(bits, out - bits, 2);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(header, std::uint32_t(width));
    AppendBigEndian(header, std::uint32_t(height));
    header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, not interlaced
    AppendChunk(png, "IHDR", header.constData(), header.size());
    AppendChunk(png, "IDAT", packed.constData() + 4, packed.size() - 4);
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace qh::chart
