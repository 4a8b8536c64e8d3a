#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QObject>
#include <QThreadPool>

struct PreviewResult;

// Makes the preview pictures of image files on worker threads, so that the dialog answers
// while a large image decodes. Only the newest request counts: its picture comes as Ready,
// and whatever an older request gives, even later, is dropped. A preview cannot be stopped
// once begun, so at most two are made at a time; a request made while both are busy waits,
// replacing the one that waited before. The work owns what it reads (the path): nothing of
// the hierarchy shown reaches a worker.
class PreviewLoader : public QObject {
    Q_OBJECT

public:
    // Makes the preview of one file; runs on a worker thread.
    using Maker = std::function<PreviewResult(const std::u16string& path)>;

    explicit PreviewLoader(QObject* parent = nullptr);
    // Waits for the previews being made: their results are posted to this object.
    ~PreviewLoader() override;

    // Asks for the picture of a file, dropping what was asked before.
    void Request(const std::u16string& path);
    // Drops the picture asked for, if any: nothing comes as Ready until the next request.
    void Drop();
    // True from a request until its picture has come or it was dropped.
    bool Pending() const { return wanted_ != 0; }
    // Replaces PreviewImageFile, for tests that need a preview to take its time.
    void SetMaker(Maker maker);
    // Waits until no preview is being made and every result has been taken (tests).
    void WaitForIdle();

signals:
    // The picture asked for last, as the preview button shows it.
    void Ready(const QImage& picture);

private:
    struct Job {
        quint64 ticket = 0;
        std::u16string path;
    };
    void Start(Job job);
    void Finished(quint64 ticket, const PreviewResult& result);

    static constexpr int MaxRunning = 2;

    QThreadPool pool_;
    Maker maker_;
    quint64 tickets_ = 0;
    quint64 wanted_ = 0; // the ticket whose picture is shown when it comes; 0 for none
    int running_ = 0;
    std::optional<Job> waiting_;
};
