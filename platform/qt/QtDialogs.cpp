/*
 * Runs modal dialogs, which may be nested, and can end them all when the program shuts down. The
 * dialogs pass through run(), which keeps each one in open_ while its event loop is running.
 * abandon() rejects those still open and sets a flag that makes later calls of run() return false
 * without showing anything, so callers take the same path as for a cancelled dialog.
 */
#include "QtDialogs.h"

#include <QFileDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "PortSelectionDialog.h"

namespace kyrno {

namespace {

// Each dialog as it opens, for a person or a benchmark watching the program from outside.
Q_LOGGING_CATEGORY(dialogLog, "kyrno.dialogs", QtWarningMsg)

}  // namespace

bool QtDialogs::run(QDialog& dialog) {
    if (abandoned_) return false;
    open_.emplace_back(&dialog);
    const int result = dialog.exec();
    std::erase_if(open_, [&dialog](const QPointer<QDialog>& open) { return open == &dialog; });
    // The flag is tested again because abandon() may have come during exec. An outer dialog
    // already accepted can still be waiting for an inner one to return, and its result must not
    // count then.
    return !abandoned_ && result == QDialog::Accepted;
}

void QtDialogs::showMessage(BoxKind kind, const std::string& text,
                            const std::string& informativeText) {
    // Tested here as well as in run(), so that the text is still printed when no box can be shown.
    if (abandoned_) {
        std::fprintf(stderr, "kyrno: %s\n", text.c_str());
        return;
    }
    qCInfo(dialogLog).noquote() << "message box:" << QString::fromStdString(text);
    const QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                   : kind == BoxKind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Kyrno"), QString::fromStdString(text), QMessageBox::Ok,
                    parent_);
    box.setInformativeText(QString::fromStdString(informativeText));
    run(box);
}

std::optional<std::size_t> QtDialogs::choosePort(const PortQuestion& question) {
    qCInfo(dialogLog).noquote() << "port dialog:" << QString::fromStdString(question.reason);
    // The dialog lives on after run() returns, so its selection can still be read.
    PortSelectionDialog dialog(question, parent_);
    if (!run(dialog)) return std::nullopt;
    return dialog.chosenIndex();
}

std::optional<std::string> QtDialogs::chooseSaveFile(const SaveFileQuestion& question) {
    qCInfo(dialogLog).noquote() << "save dialog:" << QString::fromStdString(question.title);
    QFileDialog dialog(parent_, QString::fromStdString(question.title),
                       QString::fromStdString(question.suggestedName),
                       QString::fromStdString(question.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!run(dialog) || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void QtDialogs::runModal(QDialog& dialog) {
    qCInfo(dialogLog).noquote() << "dialog:" << dialog.windowTitle();
    run(dialog);
}

void QtDialogs::abandon() {
    // Set before the dialogs are rejected, so code that resumes or reacts to a rejection cannot
    // open another one.
    abandoned_ = true;
    // Each nested dialog's loop ends as control comes back to it; the innermost goes first.
    for (auto open = open_.rbegin(); open != open_.rend(); ++open) {
        // The pointer becomes null if the dialog has been destroyed, so such an entry is skipped.
        if (*open) (*open)->reject();
    }
}

}  // namespace kyrno
