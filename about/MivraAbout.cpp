/*
 * Builds the About box at fixed pixel positions, fills in its changing texts when the window
 * becomes active, and shows it modally. Construction creates the controls first and then reads the
 * version resource; FormActivate later takes the product name and version from that reader.
 * Clicks, mouse moves, creation and activation all go through dispatch, so the platform's
 * dispatcher handles their errors. The ways of closing meet in OKButtonClick.
 */
#include "MivraAbout.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "AboutControls.h"
#include "VerInfo.h"
#include "VersionLine.h"

// The resource macro declares its function in the enclosing namespace: it must be the global one.
static void initAboutResources() {
    Q_INIT_RESOURCE(about);
}

namespace kyrno {

namespace {

const QString kWebSite = QStringLiteral("https://kyrno.example.org");
const QString kBrowserFailure = QStringLiteral(
    "Unable to start web browser. Make sure you have it properly setup on your system.");

// Text sizes are given as the height of a line of text; a font's pixel size is its em, about
// four fifths of that.
int emForLineHeight(int lineHeight) {
    // Adding 2 before dividing by 5 rounds to the nearest pixel: a line height of 14 gives 58 / 5
    // = 11, and 16 gives 66 / 5 = 13.
    return (lineHeight * 4 + 2) / 5;
}

QLabel* label(const QString& text, QPoint place, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->move(place);
    result->adjustSize();
    return result;
}

QLabel* label(const QString& text, const QRect& place, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setGeometry(place);
    return result;
}

QFrame* loweredPanel(const QRect& place, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(place);
    return panel;
}

QLabel* picture(const QString& resource, QPoint place, QWidget* parent) {
    auto* image = new QLabel(parent);
    image->setPixmap(QPixmap(resource));
    image->move(place);
    image->adjustSize();
    return image;
}

}  // namespace

TfrmAbout::TfrmAbout(AboutPlatform platform, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      platform_(std::move(platform)) {
    // Must come before buildControls, which loads its pictures from the ":/about/" paths
    // registered here.
    initAboutResources();
    setObjectName("frmAbout");
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(emForLineHeight(14));
    setFont(font);
    // The size has to be set before the centring below, which uses rect().
    setFixedSize(kClientWidth, kClientHeight);
    buildControls();

    // Centred on the screen, not on the owner; placing it here keeps the dialog from moving
    // itself over its owner when shown.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // Subtracting the box's own centre, (274, 191) for 549 by 384, turns the screen's centre into
    // a top-left corner. With a centre of (959, 519) the box goes to (685, 328).
    if (screen) move(screen->availableGeometry().center() - rect().center());

    dispatch([this] { FormCreate(); });
}

// Defined here because the header only forward-declares TVerInfoRes, and destroying the unique_ptr
// needs the complete type.
TfrmAbout::~TfrmAbout() = default;

// Each control is given a parent, which deletes it, so the member pointers do not own anything.
// Positions inside a panel count from that panel's corner.
void TfrmAbout::buildControls() {
    Panel1 = loweredPanel({7, 7, 88, 309}, this);
    Image1 = new QLabel(Panel1);
    Image1->setGeometry(Panel1->contentsRect());
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(":/about/panel.jpg"));

    // Created empty; FormActivate sets the text and then has to call adjustSize again, since the
    // size computed here is for no text.
    ProgramName = label(QString(), QPoint(110, 10), this);
    QFont nameFont = font();
    nameFont.setPixelSize(emForLineHeight(16));
    nameFont.setBold(true);
    ProgramName->setFont(nameFont);

    Label4 = label("Kyrno Instruments", QPoint(203, 55), this);
    Label1 = label(
        "Front panel of the Kyrno laboratory detector and of its Tesq sample-trap desorption "
        "accessory",
        {109, 78, 374, 35}, this);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label5 = label("Service and support:\nsupport@kyrno.example.org", {203, 128, 185, 62}, this);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label5->setWordWrap(true);
    Image3 = picture(":/about/logo.jpg", QPoint(453, 8), this);

    pnlInfo = loweredPanel({110, 223, 423, 73}, this);
    // Disabling the panel disables the memo inside it too, so the memo takes no focus or typing.
    pnlInfo->setEnabled(false);
    Memo1 = new MarginMemo(pnlInfo);
    Memo1->setGeometry(pnlInfo->contentsRect());
    Memo1->setFrameShape(QFrame::NoFrame);
    // The text's margins too are in the button-face colour.
    QPalette memoColours = Memo1->palette();
    // All three colour groups are set because the memo is drawn with the Disabled one while its
    // panel is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto role : {QPalette::Base, QPalette::Window}) {
            memoColours.setColor(group, role, memoColours.color(group, QPalette::Button));
        }
    }
    Memo1->setPalette(memoColours);
    Memo1->setAutoFillBackground(true);

    lblInfo = new LinkLabel(kWebSite, this);
    lblInfo->setGeometry(110, 300, 167, 16);
    QFont linkFont = font();
    linkFont.setPixelSize(emForLineHeight(13));
    linkFont.setUnderline(true);
    lblInfo->setFont(linkFont);
    lblInfo->setStyleSheet("QLabel { color: blue; }");
    // Without tracking, Qt sends move events only while a mouse button is held down.
    lblInfo->setMouseTracking(true);
    // The label stores the outer lambda and the inner one is the handler proper, so that the
    // dispatcher sees any error it raises.
    lblInfo->onClick([this] { dispatch([this] { lblInfoClick(); }); });
    lblInfo->onMouseMove([this] { dispatch([this] { lblTurboLinkMouseMove(); }); });

    Bevel2 = new TopLineBevel(this);
    Bevel2->setGeometry(7, 326, 526, 8);
    CopyrightLabel = label(QString(), {9, 336, 281, 16}, this);
    RightsReservedLabel = label("All rights reserved.", {9, 356, 110, 16}, this);

    OKButton = new QPushButton("OK", this);
    OKButton->setGeometry(441, 341, 92, 31);
    connect(OKButton, &QPushButton::clicked, this,
            [this] { dispatch([this] { OKButtonClick(); }); });
}

void TfrmAbout::dispatch(const std::function<void()>& handler) {
    platform_.dispatcher.run(handler);
}

// If the reader's constructor throws, the assignment does not happen and VerInfoRes stays null,
// which FormActivate has to allow for.
void TfrmAbout::FormCreate() {
    VerInfoRes = std::make_unique<TVerInfoRes>(platform_.executablePath);
}

void TfrmAbout::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Qt sends this event both when activation is gained and when it is lost; only the gain
    // counts. It can come many times in the life of one box, so FormActivate must be repeatable.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        dispatch([this] { FormActivate(); });
    }
}

void TfrmAbout::FormActivate() {
    // Without a reader (its error was reported at creation) there is no name or version to show.
    const QString productName = VerInfoRes ? VerInfoRes->GetPreDefKeyString(viProductName) : "";
    setWindowTitle("About " + productName);
    ProgramName->setText(VerInfoRes ? versionLine(*VerInfoRes) : "");
    ProgramName->adjustSize();
    Memo1->setPlainText(info);
    CopyrightLabel->setText(QStringLiteral("Copyright © %1 - %2 Kyrno Instruments")
                                .arg(kCopyrightStartYear)
                                .arg(platform_.today().year()));
    lblInfo->setCursor(Qt::PointingHandCursor);
    Memo1->setTextMargins({10, 2, 10, 2});
}

void TfrmAbout::lblTurboLinkMouseMove() {
    QFont underlined = lblInfo->font();
    underlined.setUnderline(true);
    lblInfo->setFont(underlined);
}

void TfrmAbout::lblInfoClick() {
    // The box stays open either way.
    if (!platform_.openUrl(QUrl(lblInfo->text()))) {
        platform_.dialogs.showMessage(BoxKind::Information, kBrowserFailure.toStdString());
    }
}

void TfrmAbout::OKButtonClick() {
    // Ends the modal loop through done directly. Going through reject would click the button again
    // and recurse.
    done(QDialog::Accepted);
}

void TfrmAbout::reject() {
    // The result is therefore Accepted however the user closes the box, and the OK handler runs in
    // each case.
    OKButton->click();
}

void ShowAboutBox(AboutPlatform platform, QWidget* owner) {
    // Taken before the platform is moved into the box; the reference names the caller's object,
    // which the move leaves in place.
    Dialogs& dialogs = platform.dialogs;
    TfrmAbout box(std::move(platform), owner);
    dialogs.runModal(box);
}

}  // namespace kyrno
