#pragma once

#include <QGuiApplication>

// Shows the wait cursor while it lives: while the user-interface thread is busy opening a
// file, or while work it waits for (a preview) runs.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
