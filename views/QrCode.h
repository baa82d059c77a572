#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

namespace kyrno {

// A QR code's modules, row by row from the top left: true is dark. Empty when the text does not
// fit in one symbol.
struct QrCode {
    int size = 0;
    std::vector<bool> dark;

    bool empty() const { return size == 0; }
    bool isDark(int row, int column) const { return dark[std::size_t(row * size + column)]; }
};

// The text as one QR code in byte mode, error correction level M (a phone still reads it off a
// screen with some glare), of the smallest version that holds it.
QrCode encodeQrCode(const QByteArray& text);

// The code drawn black on white, each module moduleSize pixels square, with the four-module
// quiet zone a reader needs around it.
QImage drawQrCode(const QrCode& code, int moduleSize);

}  // namespace kyrno
