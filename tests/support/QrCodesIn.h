#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace kyrno::testing {

// What a real decoder (zbar-tools' zbarimg) reads in a picture: each QR code's text.
inline QStringList qrCodesIn(const QImage& picture) {
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    EXPECT_FALSE(zbarimg.isEmpty()) << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir folder;
    const QString path = folder.filePath("picture.png");
    EXPECT_TRUE(picture.save(path));
    QProcess reader;
    reader.start(zbarimg, {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", path});
    EXPECT_TRUE(reader.waitForFinished(10000));
    return QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace kyrno::testing
