#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <optional>

#include "FrontPanelBench.h"
#include "StyleSheet.h"

namespace kyrno::testing {
namespace {

using namespace std::chrono_literals;

// Four times its size, the panel reads as it does on a screen held close.
constexpr int kScale = 4;
constexpr int kGap = 8;

class PanelScreenshot : public FrontPanelBench {
protected:
    void SetUp() override {
        ASSERT_EQ(applyStyleSheet(*qApp, "Cyan Dusk", ":/styles/cyan-dusk.qss"), std::nullopt);
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    QImage rendered() const {
        QImage image(cal->size() * kScale, QImage::Format_ARGB32);
        image.fill(cal->palette().window().color());
        QPainter painter(&image);
        painter.scale(kScale, kScale);
        cal->render(&painter);
        return image;
    }

    // Pixels of a child's area in a rendering that are near the colour.
    int pixelsNear(const QImage& image, const char* child, const QColor& colour) const {
        const QRect area = cal->findChild<QWidget*>(child)->geometry();
        int near = 0;
        for (int y = area.top() * kScale; y <= area.bottom() * kScale; ++y) {
            for (int x = area.left() * kScale; x <= area.right() * kScale; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - colour.red()) +
                        std::abs(pixel.green() - colour.green()) +
                        std::abs(pixel.blue() - colour.blue()) <
                    48) {
                    ++near;
                }
            }
        }
        return near;
    }
};

// The panel with a set point read back and with the error of a locked write that never got
// through, side by side in the program's style.
TEST_F(PanelScreenshot, ShowsAValueAnErrorAndTheKeyGlyphs) {
    controller.setRegister(127, 4500);
    cal->OpenComPort();
    cal->ReadSetPoint();
    runtime.waitFor(100ms);
    ASSERT_EQ(displayText(), "450.0");
    const QImage value = rendered();

    controller.setSilent(true);
    cal->WriteSetPoint(4500);
    ASSERT_EQ(displayText(), "ERR1");
    const QImage error = rendered();

    QImage both(value.width() * 2 + kGap, value.height(), QImage::Format_ARGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, value);
    painter.drawImage(value.width() + kGap, 0, error);
    painter.end();
    QDir().mkpath(KYRNO_SCREENSHOT_DIR);
    const QString path = QString(KYRNO_SCREENSHOT_DIR) + "/controller-panel.png";
    ASSERT_TRUE(both.save(path)) << path.toStdString();

    const QColor lime(0, 255, 0);
    const int litInValue = pixelsNear(value, "FDisplay", lime);
    const int litInError = pixelsNear(error, "FDisplay", lime);
    EXPECT_GT(litInValue, 1000) << "the segments of 450.0 are lit";
    EXPECT_GT(litInError, 1000);
    EXPECT_NE(litInValue, litInError);
    const QColor glyphInk(0x10, 0x26, 0x2D);
    for (const char* name : {"btnSelect", "btnUp", "btnDown"}) {
        EXPECT_GT(pixelsNear(value, name, glyphInk), 40) << name << " shows its glyph";
    }
}

}  // namespace
}  // namespace kyrno::testing
