/*
 * Encodes text with libqrencode into a plain grid of dark and light modules, then paints such a
 * grid into an image. The library's symbol lives only inside the encoder; the drawing works from
 * the copied grid alone.
 */
#include "QrCode.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace kyrno {

namespace {

constexpr int kQuietModules = 4;

}  // namespace

QrCode encodeQrCode(const QByteArray& text) {
    // The string is read up to its first zero byte. Version 0 lets the library pick the size; a
    // null result becomes an empty code.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    QrCode code;
    if (!symbol) return code;
    code.size = symbol->width;
    code.dark.reserve(std::size_t(code.size * code.size));
    // The lowest bit of each byte is the module's colour; the others say what it belongs to.
    for (int index = 0; index < code.size * code.size; ++index) {
        code.dark.push_back((symbol->data[index] & 1) != 0);
    }
    return code;
}

QImage drawQrCode(const QrCode& code, int moduleSize) {
    // The margin counts on both sides: 41 modules at 4 pixels give (41 + 8) * 4 = 196.
    const int side = (code.size + 2 * kQuietModules) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int row = 0; row < code.size; ++row) {
        for (int column = 0; column < code.size; ++column) {
            if (!code.isDark(row, column)) continue;
            painter.fillRect((column + kQuietModules) * moduleSize,
                             (row + kQuietModules) * moduleSize, moduleSize, moduleSize, Qt::black);
        }
    }
    return image;
}

}  // namespace kyrno
