/*
 * Lays out radio buttons in a group box and mirrors the checked one in index_. Operator clicks and
 * setItemIndex() both go through the button group's toggle signal to selected(), which records the
 * index and runs the handler; clearing to -1 bypasses it.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <algorithm>

namespace kyrno {

namespace {
constexpr int kCaptionHeight = 16;
constexpr int kItemLeft = 8;
}  // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        buttons_.push_back(button);
    }
    // A change of selection also reports the button being unchecked; that half is ignored.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) selected(id);
    });
    placeItems();
}

void RadioGroup::setItemIndex(int index) {
    // With no items the range is -1 to -1, so the index stays -1.
    index = std::clamp(index, -1, count() - 1);
    if (index == index_) return;
    if (index >= 0) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied by unchecking; lift the rule for a moment.
    group_->setExclusive(false);
    for (QRadioButton* button : buttons_) button->setChecked(false);
    group_->setExclusive(true);
    index_ = -1;
}

void RadioGroup::selected(int index) {
    // Stored first, so the handler reads the new itemIndex().
    index_ = index;
    if (handler_) handler_();
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeItems();
}

// Items share the height below the caption evenly, one per row.
void RadioGroup::placeItems() {
    if (buttons_.empty()) return;
    // A height of 100 with three items gives rows of (100 - 16 - 4) / 3 = 26.
    const int rowHeight = std::max(1, (height() - kCaptionHeight - 4) / count());
    for (int i = 0; i < count(); ++i) {
        buttons_[static_cast<std::size_t>(i)]->setGeometry(
            kItemLeft, kCaptionHeight + i * rowHeight, width() - 2 * kItemLeft, rowHeight);
    }
}

}  // namespace kyrno
