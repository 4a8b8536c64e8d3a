#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QThreadPool>

#include "imaging/DecodedImageCache.h"

// A frame rendered off the UI thread, with the facts of its file.
struct LoadedFrame {
    quint64 ticket = 0;
    QString path;
    RenderRequest request;
    RenderedFrame rendered;
    std::shared_ptr<const ImageFacts> facts; // null when the file cannot be read
    // False for a quick reduced rendition that the full one follows.
    bool final = true;
};
Q_DECLARE_METATYPE(LoadedFrame)

// Reads, decodes and renders frames on worker threads through a shared cache. One frame is
// rendered for the window at a time; a request made meanwhile replaces the one waiting, so
// that stepping quickly skips what nobody would see. Prefetches decode the neighbours at a
// lower priority and are dropped once the window has moved on.
class FrameLoader : public QObject {
    Q_OBJECT

public:
    explicit FrameLoader(QObject* parent = nullptr, uint64_t cacheBudget = DecodedImageCache::DefaultBudget);
    ~FrameLoader() override;

    // Asks for a frame; its result comes as Loaded with the ticket returned.
    quint64 Request(const QString& path, const RenderRequest& request);
    // Decodes the frames of these files ahead, dropping the prefetches asked before.
    void Prefetch(const QList<QPair<QString, int>>& frames);
    bool Busy() const { return running_; }
    // Frames this many pixels across or more (twice over) show a reduced rendition first.
    void SetReducedRenditionSide(uint32_t side) { reducedSide_ = side; }
    DecodedImageCache& Cache() { return *cache_; }
    // Waits until no work is left (tests).
    void WaitForIdle();

signals:
    void Loaded(const LoadedFrame& frame);

private:
    struct Job {
        quint64 ticket = 0;
        QString path;
        RenderRequest request;
    };
    void Start(Job job);
    void Finished(const LoadedFrame& frame);

    std::shared_ptr<DecodedImageCache> cache_;
    QThreadPool pool_;
    quint64 tickets_ = 0;
    uint32_t reducedSide_ = ReducedRenditionSide;
    bool running_ = false;
    std::optional<Job> waiting_;
    std::shared_ptr<std::atomic<quint64>> prefetchRound_;
};
