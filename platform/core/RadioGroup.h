#pragma once

#include <QGroupBox>
#include <QStringList>
#include <functional>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace kyrno {

// A captioned group of radio items with one selected index (-1: none). Selecting an item, by the
// operator or by setItemIndex, runs the click handler; selecting the item already selected does
// nothing.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const { return index_; }
    // Out-of-range indexes are limited to -1 .. items - 1.
    void setItemIndex(int index);
    void onClick(std::function<void()> handler) { handler_ = std::move(handler); }
    QRadioButton* item(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(buttons_.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeItems();
    void selected(int index);

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int index_ = -1;
    std::function<void()> handler_;
};

}  // namespace kyrno
