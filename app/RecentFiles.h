#pragma once

#include <array>

#include <QString>
#include <QStringList>

// The organisation under which the user's settings are kept; the application's part of
// the name is the executable's base name.
inline constexpr char SettingsOrganization[] = "Tavenorix";
inline constexpr char RecentFilesGroup[] = "Recent DICOMDIR File";

// The recently opened DICOMDIRs: eight slots kept in the user's settings as the entries
// "URL1" to "URL8". An empty or missing entry is an empty slot. Every change is written
// at once; write failures are ignored.
class RecentFileSlots {
public:
    static constexpr int Count = 8;

    // Reads all eight entries.
    void Load();

    const QString& At(int slot) const { return slots_.at(slot); }
    // The slot holding exactly this path (case counts), or -1.
    int IndexOf(const QString& path) const;
    // The first empty slot, or -1 when all are used.
    int FirstEmpty() const;
    // The non-empty slots, in slot order.
    QStringList Listed() const;

    // Puts the path into a slot and writes that slot's entry only.
    void Put(int slot, const QString& path);
    // Drops slot 0, moves the others down, puts the path into the last slot and writes
    // all entries.
    void PushOut(const QString& path);
    // Removes the path, moving later slots down, and writes all entries.
    void Forget(const QString& path);

private:
    void WriteAll() const;

    std::array<QString, Count> slots_;
};

// The settings entry of a slot: "URL1" for slot 0.
QString RecentFileKey(int slot);
