/*
 * Runs CheckMedium as a background task and polls it from a 100 ms timer on the UI thread. Each
 * tick copies the task's count of files read into the status line and the progress bar. The first
 * tick after the task has finished takes the report, shows it as text and enables Copy. done()
 * stops the timer and the task whichever way the dialog is closed, and the destructor stops the
 * task again.
 */
#include "app/MediumCheckDialog.h"

#include <algorithm>
#include <limits>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ViewerTexts.h"
#include "dicomdir/DicomDir.h"

namespace {

constexpr int TickMs = 100;

QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

// A progress bar counts in int; a larger medium is shown in proportion.
int BarValue(uint64_t value, uint64_t total)
{
    // Values are clamped to the total first. A total above the int limit is divided down: for a
    // total of 5,000,000,000, 5,000,000,000 / 2,147,483,647 is 2, plus 1 gives 3, so the bar
    // counts up to 1,666,666,666.
    constexpr uint64_t Largest = uint64_t(std::numeric_limits<int>::max());
    if (total <= Largest)
        return int(std::min(value, total));
    return int(std::min(value, total) / (total / Largest + 1));
}

} // namespace

MediumCheckDialog::MediumCheckDialog(const CDicomDir& dicomDir, const ScanFacts& scan, QWidget* parent)
    : QDialog(parent)
    , imageCount_(dicomDir.imageCount)
    , scan_(scan)
{
    setWindowTitle(Text(ViewerText::CheckMediumCaption));
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    // The maximum goes through the same scaling as the values, so a finished count lands exactly
    // on it.
    progress_->setRange(0, BarValue(imageCount_, imageCount_));
    reportView_ = new QPlainTextEdit(this);
    reportView_->setReadOnly(true);
    reportView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    reportView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    copyButton_ = buttons->addButton(Text(ViewerText::Copy), QDialogButtonBox::ActionRole);
    copyButton_->setEnabled(false);
    connect(copyButton_, &QPushButton::clicked, this, &MediumCheckDialog::CopyReport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(reportView_, 1);
    layout->addWidget(buttons);
    resize(720, 420);

    const CDicomDir* checked = &dicomDir;
    // The lambda points at the member scan_, not at the argument, so the facts live as long as the
    // dialog. The hierarchy is held only by pointer and must outlive the task.
    const ScanFacts* facts = &scan_;
    check_.Start([checked, facts](ScanControl& control) { return CheckMedium(*checked, *facts, {}, &control); });
    tick_ = new QTimer(this);
    tick_->setInterval(TickMs);
    connect(tick_, &QTimer::timeout, this, &MediumCheckDialog::OnTick);
    tick_->start();
    // The result is taken on a tick only, so that the dialog never ends the check in its
    // constructor, whatever the thread has done by then.
    status_->setText(Text(ViewerText::CheckingImages).arg(0).arg(imageCount_));
}

MediumCheckDialog::~MediumCheckDialog()
{
    // Covers a dialog destroyed without done() being called; the running task points at scan_,
    // which goes with the dialog.
    check_.Stop();
}

QString MediumCheckDialog::StatusText() const
{
    return status_->text();
}

void MediumCheckDialog::OnTick()
{
    if (!check_.Running())
        return;
    if (!check_.Finished()) {
        const uint64_t done = check_.Control().filesRead.load();
        // The text never shows more than the image count, even if the counter of files read has
        // passed it.
        status_->setText(Text(ViewerText::CheckingImages).arg(std::min<uint64_t>(done, imageCount_)).arg(imageCount_));
        progress_->setValue(BarValue(done, imageCount_));
        return;
    }
    // Stopping the timer first means the report is taken on one tick only.
    tick_->stop();
    const MediumReport report = check_.Take();
    report_ = QString::fromStdU16String(ReportText(report));
    reportView_->setPlainText(report_);
    // The bar is filled whether the check ran to the end or was cancelled.
    progress_->setValue(progress_->maximum());
    status_->setText(Text(report.cancelled ? ViewerText::CheckCancelled : ViewerText::CheckFinished));
    copyButton_->setEnabled(true);
    finished_ = true;
}

void MediumCheckDialog::CopyReport()
{
    QGuiApplication::clipboard()->setText(report_);
}

// Closing, by the button, Escape or the window's close box, ends the check.
void MediumCheckDialog::done(int result)
{
    tick_->stop();
    // Only a check still running without a taken report is marked cancelled; a finished one keeps
    // its final status.
    if (check_.Running() && !finished_)
        status_->setText(Text(ViewerText::CheckCancelled));
    check_.Stop();
    QDialog::done(result);
}
