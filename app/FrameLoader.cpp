/*
 * Runs renders on a private thread pool with at most one render job in flight. A request made
 * while one runs overwrites waiting_, and Finished starts it before reporting the previous result.
 * Results come back through queued invocations on this object, so Loaded and the running_/waiting_
 * bookkeeping happen on the loader's own thread. Prefetch jobs carry a round number checked
 * against a shared counter, so jobs queued before a newer Prefetch call do nothing when they run.
 */
#include "app/FrameLoader.h"

#include <QCoreApplication>
#include <QThread>

namespace {

constexpr int RenderPriority = 1;
constexpr int PrefetchPriority = 0;

std::u16string Path16(const QString& path)
{
    return path.toStdU16String();
}

} // namespace

FrameLoader::FrameLoader(QObject* parent, uint64_t cacheBudget)
    : QObject(parent)
    , cache_(std::make_shared<DecodedImageCache>(cacheBudget))
    , prefetchRound_(std::make_shared<std::atomic<quint64>>(0))
{
    qRegisterMetaType<LoadedFrame>();
    // At least two threads, so a prefetch can run beside the render even where one core is
    // reported.
    pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

FrameLoader::~FrameLoader()
{
    // Work posts its result to this object: none may outlive it.
    pool_.clear();
    // clear drops the jobs not yet started, and waitForDone then blocks until those already
    // running have returned.
    pool_.waitForDone();
}

quint64 FrameLoader::Request(const QString& path, const RenderRequest& request)
{
    // The ticket returned is this job's even when the job only waits. A job it replaces in
    // waiting_ never runs and its ticket is never reported.
    Job job{++tickets_, path, request};
    if (running_)
        waiting_ = std::move(job);
    else
        Start(std::move(job));
    return tickets_;
}

void FrameLoader::Start(Job job)
{
    running_ = true;
    pool_.start(
        [this, cache = cache_, job, reducedSide = reducedSide_] {
            LoadedFrame frame;
            frame.ticket = job.ticket;
            frame.path = job.path;
            frame.request = job.request;
            // A large JPEG 2000 frame shows reduced first: it decodes in a fraction of the time.
            if (std::optional<RenderedFrame> reduced = cache->RenderReduced(Path16(job.path), job.request, reducedSide)) {
                LoadedFrame first = frame;
                first.rendered = std::move(*reduced);
                first.facts = cache->Facts(Path16(job.path));
                first.final = false;
                // The reduced frame is emitted directly, not through Finished, so running_ stays
                // set until the full render has ended.
                QMetaObject::invokeMethod(this, [this, first] { emit Loaded(first); }, Qt::QueuedConnection);
            }
            frame.rendered = cache->Render(Path16(job.path), job.request);
            if (frame.rendered.fileRead)
                frame.facts = cache->Facts(Path16(job.path));
            // Finished runs on the loader's thread, the only place running_ and waiting_ change.
            QMetaObject::invokeMethod(this, [this, frame] { Finished(frame); }, Qt::QueuedConnection);
        },
        RenderPriority);
}

void FrameLoader::Finished(const LoadedFrame& frame)
{
    // The waiting job starts before Loaded is emitted. A slot that calls Request during the emit
    // therefore sees running_ set and only replaces waiting_.
    running_ = false;
    if (waiting_) {
        Job next = std::move(*waiting_);
        waiting_.reset();
        Start(std::move(next));
    }
    emit Loaded(frame);
}

void FrameLoader::Prefetch(const QList<QPair<QString, int>>& frames)
{
    // Raising the shared round marks every prefetch queued by earlier calls as stale.
    const quint64 round = ++*prefetchRound_;
    for (const auto& [path, frame] : frames) {
        pool_.start(
            [cache = cache_, rounds = prefetchRound_, round, path = Path16(path), frame = frame] {
                // A stale job, one whose round was passed by a later call, finds a newer value
                // here and skips its decode.
                if (rounds->load() == round)
                    cache->Prefetch(path, frame);
            },
            PrefetchPriority);
    }
}

void FrameLoader::WaitForIdle()
{
    // waitForDone lets the pool drain, and processEvents then delivers the queued Finished, which
    // may start the waiting job. The loop repeats until neither is left.
    while (running_ || waiting_) {
        pool_.waitForDone();
        QCoreApplication::processEvents();
    }
    pool_.waitForDone();
}
