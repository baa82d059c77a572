// The miniature of the controller's front panel: LED display, progress gauge, SELECT, UP and
// DOWN keys.

#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <numbers>

#include "Cal3300.h"
#include "Gauge.h"
#include "LedDisplay.h"
#include "SpeedButton.h"

namespace kyrno {

namespace {

const QColor kLitSegments(0, 255, 0);
const QColor kUnlitSegments(50, 52, 14);
constexpr int kColumns = 4;
constexpr int kGlyphSize = 16;
constexpr int kNoItemSelected = -1;

// The SELECT key's symbol: a ring with short rays around it.
QPixmap selectGlyph() {
    QPixmap glyph(kGlyphSize, kGlyphSize);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    const QPointF centre(kGlyphSize / 2.0, kGlyphSize / 2.0);
    painter.drawEllipse(centre, 3.5, 3.5);
    constexpr int kRays = 8;
    for (int ray = 0; ray < kRays; ++ray) {
        const double angle = ray * 2 * std::numbers::pi / kRays;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * 5.5, centre + direction * 7.5);
    }
    return glyph;
}

}  // namespace

void TCal3300::buildPanel() {
    FDisplay = new LedDisplay(kColumns, kLitSegments, kUnlitSegments, this);
    FDisplay->setObjectName("FDisplay");
    FDisplay->setGeometry(2, 2, 68, 30);

    FGauge = new Gauge(kLitSegments, Qt::black, this);
    FGauge->setObjectName("FGauge");
    FGauge->setGeometry(2, 30, 68, 5);

    btnSelect = new SpeedButton(this);
    btnSelect->setObjectName("btnSelect");
    btnSelect->setGeometry(2, 36, 20, 20);
    btnSelect->setIcon(selectGlyph());
    btnSelect->Tag = kNoItemSelected;

    btnUp = new SpeedButton(this);
    btnUp->setObjectName("btnUp");
    btnUp->setGeometry(26, 36, 20, 20);
    btnUp->setArrowType(Qt::UpArrow);

    btnDown = new SpeedButton(this);
    btnDown->setObjectName("btnDown");
    btnDown->setGeometry(50, 36, 20, 20);
    btnDown->setArrowType(Qt::DownArrow);
}

void TCal3300::showText(const std::string& text) {
    FDisplay->setText(text);
}

void TCal3300::setGauge(int percent) {
    FGauge->setProgress(percent);
}

// The front-panel menu is reached through SELECT: commands keep it closed while they run.
void TCal3300::enableSelect(bool enabled) {
    btnSelect->setEnabled(enabled);
}

void TCal3300::endMenu() {
    btnSelect->Tag = kNoItemSelected;
}

}  // namespace kyrno
