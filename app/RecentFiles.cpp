/*
 * Holds the eight recent-file paths in memory and mirrors them into QSettings, under the
 * organisation, the application name and one group, with one entry per slot. Load fills the slots
 * from the entries. After that, each change writes through a fresh settings object: Put writes one
 * entry, and PushOut or Forget rewrite all eight after shifting slots down.
 */
#include "app/RecentFiles.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

class RecentFilesSettings {
public:
    // The group is entered here, so Read and Write name entries inside it; the application name is
    // read each time an instance is made.
    RecentFilesSettings()
        : settings_(QString::fromLatin1(SettingsOrganization), QCoreApplication::applicationName())
    {
        settings_.beginGroup(QString::fromLatin1(RecentFilesGroup));
    }
    // A missing entry reads as an empty string, which the slots treat as empty.
    QString Read(int slot) const { return settings_.value(RecentFileKey(slot), QString()).toString(); }
    void Write(int slot, const QString& path) { settings_.setValue(RecentFileKey(slot), path); }

private:
    QSettings settings_;
};

} // namespace

QString RecentFileKey(int slot)
{
    // Slots count from zero and entries from one: slot 7 gives "URL8".
    return QStringLiteral("URL%1").arg(slot + 1);
}

void RecentFileSlots::Load()
{
    const RecentFilesSettings settings;
    for (int slot = 0; slot < Count; ++slot)
        slots_[slot] = settings.Read(slot);
}

int RecentFileSlots::IndexOf(const QString& path) const
{
    for (int slot = 0; slot < Count; ++slot) {
        if (slots_[slot] == path)
            return slot;
    }
    return -1;
}

int RecentFileSlots::FirstEmpty() const
{
    // An empty slot holds the empty string, so IndexOf finds the first such slot.
    return IndexOf(QString());
}

QStringList RecentFileSlots::Listed() const
{
    QStringList listed;
    for (const QString& path : slots_) {
        if (!path.isEmpty())
            listed.append(path);
    }
    return listed;
}

void RecentFileSlots::Put(int slot, const QString& path)
{
    // at() throws for a slot outside 0 to 7 before anything is written.
    slots_.at(slot) = path;
    RecentFilesSettings().Write(slot, path);
}

void RecentFileSlots::PushOut(const QString& path)
{
    for (int slot = 1; slot < Count; ++slot)
        slots_[slot - 1] = slots_[slot];
    // With slots A to H, PushOut(X) leaves B to H in slots 0 to 6 and X in slot 7.
    slots_[Count - 1] = path;
    WriteAll();
}

void RecentFileSlots::Forget(const QString& path)
{
    // After a removal the next path has moved into this slot and is not looked at again,
    // so of two equal neighbours only the first goes.
    for (int slot = 0; slot < Count; ++slot) {
        if (slots_[slot] != path)
            continue;
        for (int later = slot + 1; later < Count; ++later)
            slots_[later - 1] = slots_[later];
        slots_[Count - 1].clear();
    }
    WriteAll();
}

void RecentFileSlots::WriteAll() const
{
    RecentFilesSettings settings;
    for (int slot = 0; slot < Count; ++slot)
        settings.Write(slot, slots_[slot]);
}
