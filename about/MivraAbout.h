#pragma once

#include <QDialog>
#include <memory>

#include "AboutPlatform.h"

class QFrame;
class QLabel;
class QPushButton;

namespace kyrno {

class LinkLabel;
class MarginMemo;
class TopLineBevel;
class TVerInfoRes;

// The About box: the product name and file version from the executable's version resource,
// the maker's details and pictures, the copyright line up to the current year, and a link to
// the maker's web site.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 549;
    static constexpr int kClientHeight = 384;
    static constexpr int kCopyrightStartYear = 2026;

    // Builds the controls and runs FormCreate, which reads the version resource. An error there
    // goes to the error report; the box then shows no name or version.
    explicit TfrmAbout(AboutPlatform platform, QWidget* owner = nullptr);
    ~TfrmAbout() override;

    // Controls, for tests that look at the box.
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* ProgramName = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Image3 = nullptr;
    QFrame* pnlInfo = nullptr;
    MarginMemo* Memo1 = nullptr;
    LinkLabel* lblInfo = nullptr;
    TopLineBevel* Bevel2 = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* RightsReservedLabel = nullptr;
    QPushButton* OKButton = nullptr;

public slots:
    // Escape, and closing the window, press "OK".
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormActivate();
    void OKButtonClick();
    void lblInfoClick();
    void lblTurboLinkMouseMove();
    void dispatch(const std::function<void()>& handler);

    AboutPlatform platform_;
    std::unique_ptr<TVerInfoRes> VerInfoRes;
    // Shown in the memo; nothing fills it, so the memo stays empty.
    QString info;
};

// Shows a fresh About box modally, centred on the screen and above `owner`, and frees it when
// it closes. Errors of showing it pass to the caller.
void ShowAboutBox(AboutPlatform platform, QWidget* owner);

}  // namespace kyrno
