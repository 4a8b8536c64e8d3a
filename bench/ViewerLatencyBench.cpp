// How long the main dialog leaves the user waiting, measured on the real dialog with a
// heartbeat: a timer due every 10 ms whose late ticks show how long the user-interface
// thread was busy elsewhere.
//
//   velka_bench_viewer_latency open DICOMDIR [RUNS]
//     Opens the DICOMDIR as the dialog does. From the moment the medium has been read (the
//     open's work returning) it times the answer to a click on the tree posted as soon as
//     the dialog is back, and the longest stall of the event loop until the check of the
//     image files has been shown, and a second beyond.
//   velka_bench_viewer_latency preview FOLDER [RUNS]
//     Opens the folder of images, then selects each image in turn and times the longest
//     stall of the event loop from the selection until its picture is shown.
//
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display. Prints one line per
// measurement and the median over the runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/RecentFiles.h"
#include "app/TreeDicomDir.h"
#include "app/UserPrompts.h"
#include "app/ViewerDialog.h"
#include "app/ViewerResources.h"
#include "dicomdir/DicomDir.h"
#include "dicomdir/OpenDicomDir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Answers nothing and says what would have been shown.
class SilentPrompts final : public UserPrompts {
public:
    QString AskDicomDirToOpen(QWidget*) override { return {}; }
    QString AskFolderToOpen(QWidget*) override { return {}; }
    QString AskExportPath(QWidget*, const QString&, const QString&) override { return {}; }
    QString AskPicturePath(QWidget*, const QString&) override { return {}; }
    void ShowError(QWidget*, const QString& text, const QString& detail) override
    {
        std::fprintf(stderr, "error: %s %s\n", qPrintable(text), qPrintable(detail));
    }
};

// Ticks every 10 ms; the longest time between two turns of the event loop after `from`.
class Heartbeat {
public:
    Heartbeat()
    {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
        timer_.start();
    }
    // Counts stalls from `from` on only: a stall begun before counts from there.
    void Reset(Clock::time_point from)
    {
        from_ = from;
        longest_ = Clock::duration::zero();
        stalls_.clear();
    }
    Clock::duration Longest() const { return longest_; }
    // The stalls of 50 ms or more: when each began after `from`, and how long it was (ms).
    std::string Stalls() const
    {
        std::string text;
        for (const auto& [at, length] : stalls_)
            text += " +" + std::to_string(int(Ms(at - from_))) + ":" + std::to_string(int(Ms(length)));
        return text.empty() ? " none" : text;
    }
    // Turns the event loop until `done` or the timeout (ms); false on the timeout.
    static bool Spin(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > timeoutMs)
                return false;
            // Sleeps until an event comes (the heartbeat's at the latest): a loop that spun
            // would take a core from the work measured.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

private:
    void Beat()
    {
        const Clock::time_point now = Clock::now();
        const Clock::time_point begun = std::max(last_, from_);
        if (now > begun) {
            longest_ = std::max(longest_, now - begun);
            if (now - begun >= std::chrono::milliseconds(50))
                stalls_.emplace_back(begun, now - begun);
        }
        last_ = now;
    }

    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    Clock::time_point from_ = Clock::now();
    Clock::duration longest_ = Clock::duration::zero();
    std::vector<std::pair<Clock::time_point, Clock::duration>> stalls_;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every item of the tree made and shown: each item is expanded in turn.
void ExpandAll(QTreeWidget& tree)
{
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        (*it)->setExpanded(true);
}

int BenchOpen(const QString& path, int runs)
{
    std::vector<double> answers;
    std::vector<double> stalls;
    for (int run = 0; run < runs; ++run) {
        SilentPrompts prompts;
        CVelkaDICOMDIRViewerDlg dialog(prompts);
        dialog.show();
        Heartbeat::Spin([] { return false; }, 200); // shown and settled
        std::atomic<Clock::rep> readAt{0};
        dialog.SetMediumOpener([&readAt](const std::u16string& medium, ScanControl* control) {
            OpenedMedium opened = OpenMedium(medium, control);
            readAt.store(Clock::now().time_since_epoch().count());
            return opened;
        });
        Heartbeat heartbeat;
        heartbeat.Reset(Clock::now() + std::chrono::hours(1)); // nothing counts before the read
        dialog.OpenDicomDir(path);
        if (!dialog.HasDicomDir()) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(path));
            return EXIT_FAILURE;
        }
        const Clock::time_point read{Clock::duration(readAt.load())};
        heartbeat.Reset(read);
        // A click on the item below the selected one, posted as the window system would.
        QTreeWidget& tree = *dialog.Tree();
        QTreeWidgetItem* below = tree.itemBelow(tree.currentItem());
        Clock::time_point answered{};
        QObject::connect(&tree, &QTreeWidget::itemSelectionChanged, [&] {
            if (answered == Clock::time_point{})
                answered = Clock::now();
        });
        if (below) {
            const QPoint at = tree.visualItemRect(below).center();
            QWidget* viewport = tree.viewport();
            const QPointF global = viewport->mapToGlobal(QPointF(at));
            QCoreApplication::postEvent(viewport,
                new QMouseEvent(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(viewport,
                new QMouseEvent(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
        Heartbeat::Spin([&] { return !dialog.FileCheckRunning(); }, 120000);
        Heartbeat::Spin([] { return false; }, 1000);
        if (answered == Clock::time_point{}) {
            std::fprintf(stderr, "the click was not answered\n");
            return EXIT_FAILURE;
        }
        answers.push_back(Ms(answered - read));
        stalls.push_back(Ms(heartbeat.Longest()));
        std::printf("run %d: click answered %.1f ms after the read; longest stall after the read %.1f ms\n", run + 1,
            answers.back(), stalls.back());
        std::printf("  stalls of 50 ms or more (+start:length ms):%s\n", heartbeat.Stalls().c_str());
        std::fflush(stdout);
    }
    std::printf("median over %d runs: click answered after %.1f ms; longest stall %.1f ms\n", runs, Median(answers),
        Median(stalls));
    return EXIT_SUCCESS;
}

int BenchPreview(const QString& folder, int runs)
{
    std::map<QString, std::vector<double>> stalls;
    std::map<QString, std::vector<double>> shownAfter;
    for (int run = 0; run < runs; ++run) {
        SilentPrompts prompts;
        CVelkaDICOMDIRViewerDlg dialog(prompts);
        dialog.show();
        dialog.OpenDicomDir(folder);
        if (!dialog.HasDicomDir()) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(folder));
            return EXIT_FAILURE;
        }
        QTreeWidget& tree = *dialog.Tree();
        ExpandAll(tree);
        std::vector<QTreeWidgetItem*> images;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
            const TreeNodeRecord* node = dialog.Tree()->NodeOf(*it);
            if (node && node->kind == NodeKind::Image)
                images.push_back(*it);
        }
        const QImage placeholder = PlaceholderPicture();
        Heartbeat heartbeat;
        for (QTreeWidgetItem* image : images) {
            const QString name = QString::fromStdU16String(dialog.Tree()->NodeOf(image)->image->GetFilePath()).section(u'/', -1);
            // From the placeholder of the root to the image's picture.
            tree.setCurrentItem(tree.topLevelItem(0));
            Heartbeat::Spin([&] { return dialog.PreviewPicture() == placeholder; }, 60000);
            Heartbeat::Spin([] { return false; }, 50);
            const Clock::time_point selected = Clock::now();
            heartbeat.Reset(selected);
            QTimer::singleShot(0, &tree, [&tree, image] { tree.setCurrentItem(image); });
            if (!Heartbeat::Spin([&] { return dialog.PreviewPicture() != placeholder; }, 60000)) {
                std::fprintf(stderr, "%s: no picture\n", qPrintable(name));
                return EXIT_FAILURE;
            }
            const Clock::time_point shown = Clock::now();
            Heartbeat::Spin([] { return false; }, 30); // a beat after the picture
            stalls[name].push_back(Ms(heartbeat.Longest()));
            shownAfter[name].push_back(Ms(shown - selected));
            std::printf("run %d: %-36s picture after %7.1f ms; longest stall %7.1f ms\n", run + 1, qPrintable(name),
                shownAfter[name].back(), stalls[name].back());
            std::fflush(stdout);
        }
    }
    double worst = 0;
    std::printf("median over %d runs:\n", runs);
    for (const auto& [name, values] : stalls) {
        worst = std::max(worst, Median(values));
        std::printf("  %-36s picture after %7.1f ms; longest stall %7.1f ms\n", qPrintable(name),
            Median(shownAfter[name]), Median(values));
    }
    std::printf("longest stall of all images: %.1f ms\n", worst);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings; // the user's recently opened files are neither read nor changed
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingsOrganization));
    QCoreApplication::setApplicationName(QStringLiteral("velka-bench-viewer-latency"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3 || (arguments[1] != u"open" && arguments[1] != u"preview")) {
        std::fprintf(stderr, "usage: %s open DICOMDIR [RUNS] | preview FOLDER [RUNS]\n", argv[0]);
        return EXIT_FAILURE;
    }
    const int runs = arguments.size() > 3 ? std::max(1, arguments[3].toInt()) : 3;
    return arguments[1] == u"open" ? BenchOpen(arguments[2], runs) : BenchPreview(arguments[2], runs);
}
