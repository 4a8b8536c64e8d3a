/*
 * Finds the files that a DICOMDIR's references name on a real medium whose names may be spelled
 * differently. FindParts first tries the folder joined with the parts as spelled. When that fails,
 * it walks one component at a time through folder listings that are upper-cased and stripped of
 * decorations; Listing builds each listing once and keeps it in listings_ under mutex_ until
 * Forget. Every candidate is tested by real path against the medium folder's real path, so a
 * symbolic link out of the medium leads nowhere. Resolve adds a fallback to the spelled path for
 * references to nothing at all.
 */
#include "dicomdir/MediumFiles.h"

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/CodePage.h"
#include "platform/ReadOnlyFile.h"

namespace {


std::string ToNative(const std::u16string& text)
{
    return platform::NativePath(text);
}
std::u16string FromNative(const std::string& text)
{
    return platform::PathFromNative(text);
}

// Something is at the path: a file, a folder, or a symbolic link even if it leads nowhere.
bool AnythingAt(const std::string& path)
{
    struct stat status { };
    // lstat rather than stat, so a dangling symbolic link still counts as something being there.
    return !path.empty() && lstat(path.c_str(), &status) == 0;
}

// Whether the real path lies inside the real folder `root`.
bool Within(const std::string& real, const std::string& root)
{
    if (root == "/")
        return !real.empty() && real.front() == '/';
    // The '/' required right after the prefix keeps "/media/cd2" from counting as inside
    // "/media/cd"; a path equal to the root is not inside it here.
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

bool IsFolderWithin(const std::string& path, const std::string& root)
{
    const std::string real = platform::RealPath(path);
    // A folder may be the root itself, which Within alone would refuse.
    return real == root || Within(real, root);
}

bool IsFileWithin(const std::string& path, const std::string& root)
{
    const std::string real = platform::RealPath(path);
    // A file must lie strictly below the root and be regular once links are resolved, so a
    // reference naming a folder or device finds nothing.
    return Within(real, root) && platform::IsRegularFile(real);
}

std::u16string Joined(const std::u16string& folder, const std::vector<std::u16string>& parts)
{
    std::u16string path = folder;
    for (size_t i = 0; i < parts.size(); ++i)
        path += (i == 0 ? u"" : u"/") + parts[i];
    return path;
}

char FoldCase(char c)
{
    // ASCII letters only; bytes of multibyte UTF-8 names pass through unchanged.
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = FoldCase(c);
    return upper;
}

// A name as written on an ISO 9660 medium: "NAME.;1" or "NAME;1" or "NAME." stand for NAME.
std::string_view WithoutDecorations(std::string_view name)
{
    const size_t semicolon = name.rfind(';');
    // The version is stripped only when one or more digits, and nothing else, follow the last ';':
    // "IM1;1" gives "IM1", while "IM1;" and "IM1;A" stay as they are.
    if (semicolon != std::string_view::npos && semicolon + 1 < name.size() &&
        name.find_first_not_of("0123456789", semicolon + 1) == std::string_view::npos)
        name = name.substr(0, semicolon);
    // "IM1.;1" loses ";1" above and the '.' here, giving "IM1"; a lone "." is kept.
    if (name.size() > 1 && name.back() == '.')
        name.remove_suffix(1);
    return name;
}

// The components that name something: empty ones, "." and ".." are left out.
std::vector<std::u16string> UsableParts(const std::vector<std::u16string>& components)
{
    std::vector<std::u16string> parts;
    for (const auto& component : components) {
        if (!component.empty() && component != u"." && component != u"..")
            parts.push_back(component);
    }
    return parts;
}

} // namespace

bool NameStandsFor(std::string_view entry, std::string_view name)
{
    // Only `entry` loses its decorations, so "dicomdir.;1" stands for "DICOMDIR" but not the other
    // way round.
    return EqualIgnoringCase(WithoutDecorations(entry), name);
}

std::vector<std::u16string> SplitFileID(const std::u16string& fileID)
{
    std::vector<std::u16string> components;
    size_t start = 0;
    for (;;) {
        // "A\\B/C" splits into {"A","B","C"}; doubled, leading or trailing separators and an empty
        // ID yield empty components, which UsableParts later drops.
        const size_t separator = fileID.find_first_of(u"\\/", start);
        // With no separator left, separator - start exceeds the remaining length and substr takes
        // the rest of the ID.
        components.push_back(fileID.substr(start, separator - start));
        if (separator == std::u16string::npos)
            return components;
        start = separator + 1;
    }
}

void MediumFiles::Forget()
{
    // Takes the same lock FindParts holds while it reads a listing, so no listing is dropped while
    // in use.
    std::lock_guard lock(mutex_);
    listings_.clear();
}

const MediumFiles::FolderListing& MediumFiles::Listing(const std::string& folder) const
{
    // The caller holds mutex_. A folder that cannot be opened is cached as an empty listing and
    // not retried until Forget; std::map keeps the returned reference valid as other folders are
    // added.
    auto [it, inserted] = listings_.try_emplace(folder);
    if (inserted) {
        FolderListing& listing = it->second;
        if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
            size_t order = 0;
            while (const dirent* entry = readdir(dir)) {
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                listing.names.emplace(name);
                const std::string folded = UpperCase(WithoutDecorations(name));
                // try_emplace keeps the first name readdir gives for each folded key, and `order`
                // records its position for FindParts to compare.
                listing.folded.try_emplace(folded, order, std::string(name));
                constexpr std::string_view dcm = ".DCM";
                // "IM1.DCM" (or "im1.dcm;1") is also indexed as "IM1"; a name of just ".DCM" is
                // not.
                if (folded.size() > dcm.size() && folded.ends_with(dcm))
                    listing.foldedDcm.try_emplace(folded.substr(0, folded.size() - dcm.size()), order, std::string(name));
                ++order;
            }
            closedir(dir);
        }
    }
    return it->second;
}

std::u16string MediumFiles::Find(const std::u16string& folder, const std::vector<std::u16string>& components) const
{
    return FindParts(folder, UsableParts(components));
}

std::u16string MediumFiles::FindParts(const std::u16string& folder, const std::vector<std::u16string>& parts) const
{
    // A folder whose real path cannot be found finds nothing.
    const std::string root = platform::RealPath(ToNative(folder));
    if (parts.empty() || root.empty())
        return {};
    const std::u16string direct = Joined(folder, parts);
    // The common case costs no lock and no listing.
    if (IsFileWithin(ToNative(direct), root))
        return direct;

    // Held for the whole walk: Listing fills listings_, and the match pointers point into it.
    std::lock_guard lock(mutex_);
    std::string found = ToNative(folder);
    for (size_t i = 0; i < parts.size(); ++i) {
        // A folder reached through a symbolic link out of the medium is not even listed.
        if (!IsFolderWithin(found, root))
            return {};
        const std::string wanted = ToNative(parts[i]);
        const FolderListing& listing = Listing(found);
        // The name as spelled; else the first name listed that stands for it, or (for the
        // file itself) for it with ".dcm".
        const std::string* match = nullptr;
        if (const auto exact = listing.names.find(wanted); exact != listing.names.end()) {
            match = &*exact;
        } else {
            // The wanted part is upper-cased but keeps its own decorations; only the listed names
            // were stripped of theirs.
            const std::string folded = UpperCase(wanted);
            const auto plain = listing.folded.find(folded);
            if (plain != listing.folded.end())
                match = &plain->second.second;
            if (i + 1 == parts.size()) {
                const auto dcm = listing.foldedDcm.find(folded);
                // The ".dcm" form is tried only for the last part and wins only when listed
                // earlier: "IM1.DCM" listed at 0 and "IM1" at 1 make "im1" resolve to "IM1.DCM".
                if (dcm != listing.foldedDcm.end() && (!match || dcm->second.first < plain->second.first))
                    match = &dcm->second.second;
            }
        }
        if (!match)
            return {};
        found += (i == 0 ? "" : "/") + *match;
    }
    // The last step may still reach a folder or a link out of the medium.
    return IsFileWithin(found, root) ? FromNative(found) : std::u16string();
}

std::u16string MediumFiles::Resolve(const std::u16string& folder, const std::vector<std::u16string>& components) const
{
    const std::vector<std::u16string> parts = UsableParts(components);
    const std::u16string found = FindParts(folder, parts);
    if (!found.empty())
        return found;
    const std::u16string direct = Joined(folder, parts);
    // A reference to nothing yields the spelled path, for example "/cd/A/B" to report as missing;
    // a folder, device or outside file found there yields empty.
    return parts.empty() || AnythingAt(ToNative(direct)) ? std::u16string() : direct;
}
