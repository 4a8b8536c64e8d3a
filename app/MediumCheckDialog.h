#pragma once

#include <QDialog>
#include <QString>

#include "app/BackgroundTask.h"
#include "dicomdir/MediumCheck.h"

class CDicomDir;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// Checks the open medium in the background (CheckMedium) and shows the report as text,
// one problem a line and the summary last, with Copy for the whole of it. The hierarchy
// must outlive the dialog; closing or destroying the dialog cancels the check and waits
// for it.
class MediumCheckDialog : public QDialog {
    Q_OBJECT

public:
    MediumCheckDialog(const CDicomDir& dicomDir, const ScanFacts& scan, QWidget* parent = nullptr);
    ~MediumCheckDialog() override;

    bool Finished() const { return finished_; }
    // The report, once the check has finished; empty before.
    const QString& Report() const { return report_; }
    // The line above the report: the images done of all, or how the check ended.
    QString StatusText() const;

    QPlainTextEdit* ReportView() const { return reportView_; }
    QProgressBar* Progress() const { return progress_; }
    QPushButton* CopyButton() const { return copyButton_; }

    // Puts the whole report on the clipboard.
    void CopyReport();

public slots:
    void done(int result) override;

private:
    void OnTick();

    size_t imageCount_ = 0;
    ScanFacts scan_;
    BackgroundTask<MediumReport> check_;
    QString report_;
    bool finished_ = false;

    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* reportView_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QTimer* tick_ = nullptr;
};
