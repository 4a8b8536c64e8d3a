/*
 * Decodes previews on a private thread pool capped at MaxRunning jobs, with at most one job
 * waiting, which each new request replaces. Every request gets a new ticket and becomes the wanted
 * one; results come back to this object's thread through a queued call, and only the one carrying
 * the wanted ticket is emitted as Ready.
 */
#include "app/PreviewLoader.h"

#include <exception>

#include <QCoreApplication>

#include "app/PreviewPicture.h"
#include "imaging/Preview.h"

PreviewLoader::PreviewLoader(QObject* parent)
    : QObject(parent)
    , maker_([](const std::u16string& path) { return PreviewImageFile(path); })
{
    pool_.setMaxThreadCount(MaxRunning);
}

PreviewLoader::~PreviewLoader()
{
    // Work posts its result to this object: none may outlive it.
    pool_.clear();
    pool_.waitForDone();
}

void PreviewLoader::SetMaker(Maker maker)
{
    maker_ = std::move(maker);
}

void PreviewLoader::Request(const std::u16string& path)
{
    Job job{++tickets_, path};
    wanted_ = job.ticket;
    if (running_ < MaxRunning)
        Start(std::move(job));
    else
        waiting_ = std::move(job);
}

void PreviewLoader::Drop()
{
    wanted_ = 0;
    waiting_.reset();
}

void PreviewLoader::Start(Job job)
{
    ++running_;
    // The maker is copied into the job, so a later SetMaker does not change work already queued.
    pool_.start([this, maker = maker_, job = std::move(job)] {
        PreviewResult result;
        try {
            result = maker(job.path);
        } catch (const std::exception&) {
            result = PreviewResult(); // out of memory: the placeholder
        }
        QMetaObject::invokeMethod(
            this, [this, ticket = job.ticket, result = std::move(result)] { Finished(ticket, result); },
            Qt::QueuedConnection);
    });
}

void PreviewLoader::Finished(quint64 ticket, const PreviewResult& result)
{
    // The waiting job is started before the ticket check, so a stale result still frees its slot
    // for the newest request.
    --running_;
    if (waiting_) {
        Job next = std::move(*waiting_);
        waiting_.reset();
        Start(std::move(next));
    }
    if (ticket != wanted_)
        return; // asked for before the last request, or dropped
    wanted_ = 0;
    emit Ready(PictureOf(result));
}

void PreviewLoader::WaitForIdle()
{
    // Processing events delivers the queued Finished calls, which may start the waiting job, so
    // the loop repeats until nothing runs or waits.
    while (running_ > 0 || waiting_) {
        pool_.waitForDone();
        QCoreApplication::processEvents();
    }
}
