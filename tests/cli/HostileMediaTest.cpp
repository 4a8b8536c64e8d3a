// Media made by someone who wants the program to fail: each is built here, and the
// command-line tool runs on it as a separate process, so that a crash, a hang, a blown
// memory budget or a step outside the medium shows as what it is. Every run must end
// within a time and memory bound, with a clean exit status, and with the case's own
// expectation met.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/DicomBytes.h"
#include "support/ImageFile.h"
#include "support/LoadBytes.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t GiB = uint64_t(1) << 30;
// Far above what any of these runs needs once fixed (a few tens of MB, more under the
// sanitizers), far below what each needed before: gigabytes, or minutes of CPU.
constexpr long MaxResidentKiB = 512 * 1024;
constexpr double MaxCpuSeconds = 20;
constexpr int KillAfterSeconds = 120;

struct CliRun {
    int exitCode = -1; // -1: ended by a signal, or killed for running too long
    std::string out;
    std::string err;
    long maxResidentKiB = 0;
    double cpuSeconds = 0;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Tests run as root here and often in CI, and root reads what its permissions forbid:
// a run that must meet unreadable files runs as nobody.
constexpr uid_t Nobody = 65534;

bool DropToNobody()
{
    return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0);
}

// Runs the tool in `folder` with its output in files, and measures it with wait4; with
// `asNobody`, as the user nobody when run by root (its output files opened before).
CliRun RunCli(const std::vector<std::string>& args, const fs::path& folder, bool asNobody = false)
{
    const fs::path outPath = folder / ".run-out", errPath = folder / ".run-err";
    std::vector<char*> argv{const_cast<char*>(VELKA_CLI_PATH)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The bound is on what the tool holds: in the sanitizer build, the address sanitizer's
    // quarantine of freed memory (256 MB by default) is kept small. Other builds ignore it.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::string_view(*entry).rfind("ASAN_OPTIONS=", 0) != 0)
            environment.emplace_back(*entry);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=16");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (asNobody && !DropToNobody())
            _exit(125);
        execve(VELKA_CLI_PATH, argv.data(), envp.data());
        _exit(127);
    }
    CliRun run;
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(KillAfterSeconds);
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxResidentKiB = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// --- media -------------------------------------------------------------------------------

using Build = std::function<void(DicomBytes&)>;

// The DICOMDIR's own elements, then one record item per entry.
DicomBytes DicomDirBytes(const std::vector<Build>& records)
{
    DicomBytes bytes;
    BeginDicomDir(bytes, "HOSTILE");
    for (const Build& record : records) {
        bytes.BeginItem();
        record(bytes);
        bytes.EndItem();
    }
    return bytes.EndSequence();
}

Build Record(std::string_view type, Build more = {})
{
    return [type = std::string(type), more](DicomBytes& bytes) {
        bytes.Text(0x0004, 0x1430, "CS", type);
        if (more)
            more(bytes);
    };
}

// Patient, study and series, then one image record per Referenced File ID.
std::vector<Build> MediumRecords(const std::vector<std::string>& fileIDs, std::string_view patientName = "DOE^JANE")
{
    std::vector<Build> records = {
        Record("PATIENT", [name = std::string(patientName)](DicomBytes& b) { b.Text(0x0010, 0x0010, "PN", name); }),
        Record("STUDY", [](DicomBytes& b) { b.Text(0x0008, 0x1030, "LO", "Study"); }),
        Record("SERIES", [](DicomBytes& b) { b.Text(0x0020, 0x0011, "IS", "1"); })};
    for (const std::string& id : fileIDs)
        records.push_back(Record("IMAGE", [id](DicomBytes& b) { b.Text(0x0004, 0x1500, "CS", id); }));
    return records;
}

// Elements in descending tag order: every one arrives before all those already read.
Build Descending(uint16_t firstGroup, size_t count)
{
    return [firstGroup, count](DicomBytes& bytes) {
        for (size_t i = 0; i < count; ++i)
            bytes.Element(uint16_t(firstGroup - i / 0xF000), uint16_t(0xFFFF - i % 0xF000), "SH", "ab");
    };
}

// A file of `bytes`, grown to `size` by a hole that reads as zeros and takes no space.
void WriteSparse(const fs::path& path, const std::string& bytes, uint64_t size)
{
    DicomBytes raw;
    raw.Raw(bytes).WriteTo(path.string());
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
}

// Streams that claim a huge image in a few hundred bytes.
std::string Words(std::initializer_list<uint32_t> values, int bits)
{
    std::string bytes;
    for (uint32_t v : values)
        for (int shift = bits - 8; shift >= 0; shift -= 8)
            bytes += char((v >> shift) & 0xFF);
    return bytes;
}

std::string Jpeg2000Claiming(uint32_t size)
{
    return Words({0xFF4F, 0xFF51, 41, 0}, 16) + Words({size, size, 0, 0, size, size, 0, 0}, 32) + Words({1}, 16) +
        "\x07\x01\x01" + Words({0xFF52, 12}, 16) + std::string("\0\0\0\1\0\0\4\4\0\1", 10) +
        Words({0xFF5C, 4, 0x4040, 0xFF90, 10, 0}, 16) + Words({22}, 32) + Words({0x0001, 0xFF93}, 16) +
        std::string(8, '\0') + Words({0xFFD9}, 16);
}

std::string JpegClaiming(uint32_t size, uint32_t startOfFrame)
{
    const bool progressive = startOfFrame == 0xFFC2;
    return Words({0xFFD8, 0xFFDB, 67}, 16) + std::string(1, '\0') + std::string(64, '\1') +
        Words({startOfFrame, 11}, 16) + "\x08" + Words({size, size}, 16) + std::string("\x01\x01\x11\x00", 4) +
        Words({0xFFC4, 20}, 16) + std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0') +
        Words({0xFFC4, 20}, 16) + std::string("\x10\x01", 2) + std::string(15, '\0') + std::string(1, '\0') +
        Words({0xFFDA, 8}, 16) + std::string("\x01\x01\x00", 3) + (progressive ? std::string(3, '\0') : "\x00\x3F\x00") +
        std::string(100, '\0') + Words({0xFFD9}, 16);
}

std::string JpegLsClaiming(uint32_t size)
{
    return Words({0xFFD8, 0xFFF7, 11}, 16) + "\x08" + Words({size, size}, 16) + std::string("\x01\x01\x11\x00", 4) +
        Words({0xFFDA, 8}, 16) + std::string("\x01\x01\x00\x00\x00\x00", 6) + std::string(100, '\0') +
        Words({0xFFD9}, 16);
}

// Tiles of 4 x 4 over a 256 x 256 image (4096 tiles), and multiple component transform
// records of 64 KiB each, which OpenJPEG copies into every tile.
std::string Jpeg2000WithTransforms(int records)
{
    std::string stream = Words({0xFF4F, 0xFF51, 41, 0}, 16) + Words({256, 256, 0, 0, 4, 4, 0, 0}, 32) +
        Words({1}, 16) + "\x07\x01\x01" + Words({0xFF52, 12}, 16) + std::string("\0\0\0\1\0\0\4\4\0\1", 10) +
        Words({0xFF5C, 4, 0x4040}, 16);
    for (int k = 0; k < records; ++k) // Zmct, Imct (decorrelation, 32-bit floats), Ymct
        stream += Words({0xFF74, 65000, 0, uint32_t(0x0300 | k), 0}, 16) + std::string(65000 - 8, '\0');
    return stream + Words({0xFF90, 10, 0}, 16) + Words({22}, 32) + Words({0x0001, 0xFF93}, 16) +
        std::string(8, '\0') + Words({0xFFD9}, 16);
}

// A progressive stream of a 4096 x 4096 image that repeats its first scan.
std::string JpegOfManyScans(int scans)
{
    const std::string once = JpegClaiming(4096, 0xFFC2);
    const size_t scanAt = once.find("\xFF\xDA");
    const std::string scan = once.substr(scanAt, 10);
    return once.substr(0, scanAt) + Repeat(scan, size_t(scans)) + Words({0xFFD9}, 16);
}

// One segment at offset 64, of twenty runs of 128 zeros.
std::string RleClaimingOneSegment()
{
    return std::string("\x01\0\0\0\x40\0\0\0", 8) + std::string(56, '\0') + Repeat(std::string("\x81\x00", 2), 20);
}

DicomBytes Bomb(const char* transferSyntax, const std::string& stream, uint16_t size = 30000,
    const char* photometric = "MONOCHROME2")
{
    ImageFile image;
    image.transferSyntax = transferSyntax;
    image.rows = image.columns = size;
    image.photometric = photometric;
    image.fragments = {stream.size() % 2 ? stream + '\0' : stream};
    return image.Bytes();
}

// C0 controls but the line end, DEL, and C1 controls as UTF-8 (C2 80 to C2 9F).
bool HasControlCharacters(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F || (c == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) < 0xA0))
            return true;
    }
    return false;
}

// --- the table ---------------------------------------------------------------------------

class HostileMedia : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        parent_ = fs::temp_directory_path() / ("velka-hostile-" + std::to_string(getpid()));
        root_ = parent_ / "medium";
        fs::create_directories(root_ / "IMG");
        ImageFile secret;
        secret.pixels = "SECR";
        image_ = secret.Bytes().Bytes();
        secret.Bytes().WriteTo((parent_ / "SECRET.dcm").string());
        secret.Bytes().WriteTo((root_ / "IMG" / "IM1").string());
    }
    static void TearDownTestSuite() { fs::remove_all(parent_); }

    static fs::path At(const std::string& name) { return root_ / name; }

    // The run must stay within its bounds and end with the exit status expected.
    static CliRun Expect(const std::string& what, const std::vector<std::string>& args, int exitCode)
    {
        const CliRun run = RunCli(args, root_);
        EXPECT_EQ(run.exitCode, exitCode) << what << "\n" << run.err;
        EXPECT_LE(run.maxResidentKiB, MaxResidentKiB) << what;
        EXPECT_LE(run.cpuSeconds, MaxCpuSeconds) << what;
        return run;
    }

    static fs::path parent_;
    static fs::path root_;
    static std::string image_; // IMG/IM1, an image file of the medium
};

fs::path HostileMedia::parent_;
fs::path HostileMedia::root_;
std::string HostileMedia::image_;

TEST_F(HostileMedia, RecordWithCharacterSetAmongElementsOutOfOrderOpens)
{
    const Build record = Record("PATIENT", [](DicomBytes& b) {
        b.Text(0x0010, 0x0010, "PN", "DOE^J")
            .UL(0x0011, 0x0000, {0})
            .UL(0x0013, 0x0000, {0})
            .Text(0x0008, 0x0005, "CS", "ISO_IR 100")
            .Text(0x0010, 0x0020, "LO", "ID");
    });
    DicomDirBytes({record}).WriteTo(At("CHARSET").string());
    EXPECT_EQ(Expect("tree", {"tree", "CHARSET"}, 0).out, "DICOMDIR\n  Patient 1: DOE^J\n");
    const CliRun rows = Expect("elements", {"elements", "CHARSET", "0"}, 0);
    EXPECT_NE(rows.out.find("0008\t0005\tSpecific Character Set\tCS\t10\tISO_IR 100"), std::string::npos);
    Expect("export", {"export", "CHARSET", "charset.txt"}, 0);
}

// Each ID tries another way out; the secret beside the medium is a readable image.
TEST_F(HostileMedia, ReferencedFilesNeverLeaveTheMedium)
{
    fs::create_directory_symlink("/etc", At("LINK"));
    fs::create_symlink(parent_ / "SECRET.dcm", At("IMG") / "SECRETLINK");
    const std::vector<std::string> ids = {"IMG\\IM1", "IMG/../../SECRET.dcm", "..\\SECRET.dcm",
        "/../../../../etc/passwd", "/etc/passwd", "LINK\\passwd", "IMG\\SECRETLINK"};
    DicomDirBytes(MediumRecords(ids)).WriteTo(At("DICOMDIR").string());
    // By a bare relative name, as a user in the medium's folder types it.
    EXPECT_EQ(Expect("inside", {"path", "DICOMDIR", "0/0/0/0"}, 0).out, "IMG/IM1\n");
    for (size_t i = 1; i < ids.size(); ++i) {
        const std::string node = "0/0/0/" + std::to_string(i);
        const CliRun run = Expect(ids[i], {"path", "DICOMDIR", node}, 1);
        EXPECT_EQ(run.err, "File not found: " + ids[i] + "\n");
        EXPECT_EQ(Expect(ids[i], {"path", At("DICOMDIR").string(), node}, 1).out, "");
    }
}

TEST_F(HostileMedia, StreamsClaimingHugeImagesAreRefusedBeforeTheyAreDecoded)
{
    struct Bombs {
        const char* name;
        DicomBytes bytes;
    };
    for (const Bombs& bomb : {Bombs{"jpeg2000", Bomb("1.2.840.10008.1.2.4.90", Jpeg2000Claiming(30000))},
             Bombs{"progressive", Bomb("1.2.840.10008.1.2.4.51", JpegClaiming(30000, 0xFFC2))},
             Bombs{"baseline", Bomb("1.2.840.10008.1.2.4.50", JpegClaiming(30000, 0xFFC0))},
             Bombs{"jpegls", Bomb("1.2.840.10008.1.2.4.80", JpegLsClaiming(30000))},
             Bombs{"rle", Bomb("1.2.840.10008.1.2.5", RleClaimingOneSegment())},
             // A frame of one sample a pixel that the photometric interpretation makes three.
             Bombs{"rgb-jpegls", Bomb("1.2.840.10008.1.2.4.80", JpegLsClaiming(8192) + std::string(17000, '\x55'), 8192, "RGB")},
             // Transform records copied into each of 4096 tiles: gigabytes, and OpenJPEG
             // frees twice when it runs out.
             Bombs{"jpeg2000-transforms", Bomb("1.2.840.10008.1.2.4.90", Jpeg2000WithTransforms(8), 256)},
             // Thousands of scans of a 4096 x 4096 image: a pass over it for each.
             Bombs{"scans", Bomb("1.2.840.10008.1.2.4.50", JpegOfManyScans(20000), 1)}}) {
        ASSERT_LT(bomb.bytes.Size(), 1024u * 1024u) << bomb.name;
        bomb.bytes.WriteTo(At(bomb.name).string());
        // The frame cannot be had: the black square, as for any frame that does not decode.
        Expect(bomb.name, {"preview", bomb.name, std::string(bomb.name) + ".png"}, 0);
    }
}

TEST_F(HostileMedia, ElementsInDescendingOrderCostNoMoreThanInOrder)
{
    DicomBytes image;
    image.Part10("1.2.840.10008.1.2.1");
    Descending(0x7000, 200000)(image);
    image.WriteTo(At("DESCENDING").string());
    const CliRun rows = Expect("elements", {"elements", "DESCENDING"}, 0);
    EXPECT_EQ(std::count(rows.out.begin(), rows.out.end(), '\n'), 3 + 200000); // meta, then the elements
    EXPECT_EQ(rows.out.substr(rows.out.size() - 19), "7000\tFFFF\t\tSH\t2\tab\n");
    Expect("preview", {"preview", "DESCENDING", "descending.png"}, 0); // no pixel data: the black square

    DicomDirBytes({Record("PATIENT", Descending(0x0011, 100000))}).WriteTo(At("DESCENDINGDIR").string());
    EXPECT_EQ(Expect("tree", {"tree", "DESCENDINGDIR"}, 0).out, "DICOMDIR\n  Patient 1: \n");
}

// Elements a file repeats, or values far longer than the element's kind ever is, cost
// once and what their bytes are worth, not once for each element read after them.
TEST_F(HostileMedia, RepeatedAndOversizedElementsCostOnce)
{
    // Pixel Data of two bytes, two thousand times, each of a frame of 4 MB that the file
    // (zeros after them) could hold.
    ImageFile repeated;
    repeated.rows = repeated.columns = 2048;
    repeated.pixels = "ab";
    DicomBytes pixels = repeated.Bytes();
    for (int k = 0; k < 2000; ++k)
        pixels.Element(0x7FE0, 0x0010, "OB", "ab");
    WriteSparse(At("REPEATEDPIXELS"), pixels.Bytes(), pixels.Size() + 2048 * 2048);
    Expect("preview", {"preview", "REPEATEDPIXELS", "repeated.png"}, 0);

    // A transfer syntax of 1 MiB, then 100,000 more, in a file without meta information.
    DicomBytes syntaxes(VrForm::Explicit);
    syntaxes.Element(0x0002, 0x0010, "OB", std::string("1.2.840.10008.1.2.1\0", 20) + std::string(1 << 20, 'A'));
    for (int k = 0; k < 100000; ++k)
        syntaxes.Element(0x0002, 0x0010, "UI", "");
    syntaxes.Text(0x0008, 0x0060, "CS", "MR").WriteTo(At("SYNTAXES").string());
    Expect("elements", {"elements", "SYNTAXES"}, 0);

    // A Specific Character Set of 8191 doubles, the text of every value decoded with it.
    DicomBytes charset;
    charset.Part10("1.2.840.10008.1.2.1").Element(0x0008, 0x0005, "FD", std::string(65528, '\xFF'));
    for (uint16_t k = 0; k < 2000; ++k)
        charset.Element(0x0009, uint16_t(0x1000 + k), "LO", "AB");
    charset.WriteTo(At("CHARSETFD").string());
    const CliRun rows = Expect("elements", {"elements", "CHARSETFD"}, 0);
    EXPECT_LT(rows.out.size(), 2000u * 64 + 64 * 1024);
}

TEST_F(HostileMedia, SpecialFilesAreNeverOpenedForReading)
{
    ASSERT_EQ(mkfifo(At("IMG/FIFO").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(At("FIFODIR").c_str(), 0600), 0);
    DicomDirBytes(MediumRecords({"IMG\\FIFO"})).WriteTo(At("WITHFIFO").string());
    Expect("preview", {"preview", "IMG/FIFO", "fifo.png"}, 1);
    Expect("elements", {"elements", "IMG/FIFO"}, 1);
    Expect("tree", {"tree", "FIFODIR"}, 1);
    EXPECT_EQ(Expect("path", {"path", "WITHFIFO", "0/0/0/0"}, 1).err, "File not found: IMG\\FIFO\n");
}

// A file ID not spelled as the file is looked up among the folder's names: once per ID,
// not by walking all of them (30,000 IDs beside 30,000 names took 22 s of processor time;
// 15,000 beside 80,000 take longer).
TEST_F(HostileMedia, LookingUpManyIDsInAFolderOfManyNamesCostsOneSearchEach)
{
    constexpr int Names = 80000;
    constexpr int IDs = 15000;
    fs::create_directories(At("many"));
    std::vector<std::string> ids;
    for (int i = 0; i < Names; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        std::ofstream(At("many") / name).flush();
        if (i < IDs)
            ids.push_back("MANY\\X" + std::string(name + 1));
    }
    DicomDirBytes(MediumRecords(ids)).WriteTo(At("MANYIDS").string());
    const CliRun run = Expect("check", {"check", "MANYIDS"}, 1);
    EXPECT_NE(run.out.find("MISSING MANY\\X00000\n"), std::string::npos);
    EXPECT_NE(run.out.find("\n15000 images checked, 15000 problems\n"), std::string::npos);
}

// What an output may be: never a folder, a device, a FIFO or the file being read.
TEST_F(HostileMedia, OutputsReplaceNothingButARegularFile)
{
    DicomDirBytes(MediumRecords({"IMG\\IM1"})).WriteTo(At("OUTDIR").string());
    const std::string dicomDir = ReadFile(At("OUTDIR"));
    fs::create_directory(At("EMPTY"));
    fs::create_directory_symlink(At("EMPTY"), At("TOFOLDER"));
    ASSERT_EQ(mkfifo(At("OUTFIFO").c_str(), 0600), 0);
    fs::create_hard_link(At("OUTDIR"), At("HARDLINK"));
    std::vector<std::string> refused = {"EMPTY", "TOFOLDER", "OUTFIFO", "OUTDIR", "./OUTDIR", "HARDLINK"};
    // A device of our own, where the system lets us make one (as root).
    if (mknod(At("NULLDEV").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        refused.push_back("NULLDEV");
    for (const std::string& out : refused) {
        const auto before = fs::symlink_status(At(out)).type();
        const CliRun run = Expect(out, {"export", "OUTDIR", out}, 1);
        EXPECT_EQ(run.err.rfind("I cannot create file!\n", 0), 0u) << out;
        EXPECT_EQ(fs::symlink_status(At(out)).type(), before) << out;
    }
    EXPECT_EQ(ReadFile(At("OUTDIR")), dicomDir);
    EXPECT_TRUE(fs::is_empty(At("EMPTY")));
    Expect("preview onto its input", {"preview", "IMG/IM1", "IMG/IM1"}, 1);
    EXPECT_EQ(ReadFile(At("IMG/IM1")), image_);

    // A regular file is replaced, through a link to it as well; nothing is left beside it.
    std::ofstream(At("old.txt")) << "old";
    fs::create_symlink("old.txt", At("tolink.txt"));
    Expect("regular", {"export", "OUTDIR", "tolink.txt"}, 0);
    EXPECT_TRUE(fs::is_symlink(At("tolink.txt")));
    EXPECT_EQ(ReadFile(At("old.txt")).substr(0, 2), "\xFF\xFE");
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_NE(entry.path().filename().string().rfind(".old.txt", 0), 0u) << entry.path();
}

TEST_F(HostileMedia, GigabytesOfNothingAreNotRead)
{
    DicomBytes header;
    header.Part10("1.2.840.10008.1.2.1");
    SixElements(header);
    WriteSparse(At("ZEROTAIL"), header.Bytes(), 2 * GiB);
    const CliRun rows = Expect("elements", {"elements", "ZEROTAIL"}, 0);
    EXPECT_EQ(std::count(rows.out.begin(), rows.out.end(), '\n'), 3 + 6);

    // A 2 GiB value before the pixel data: the preview reads the frame, not the value.
    ImageFile image;
    image.pixels = "\x10\x20\x30\x40";
    DicomBytes front = image.Bytes();
    const std::string bytes = front.Bytes();
    const size_t pixelAt = bytes.size() - (12 + 4);
    DicomBytes withValue;
    withValue.Raw(bytes.substr(0, pixelAt)).ElementWithLength(0x0009, 0x1001, "OB", uint32_t(2 * GiB), "");
    const uint64_t valueEnd = withValue.Size() + 2 * GiB;
    WriteSparse(At("BIGVALUE"), withValue.Bytes(), valueEnd);
    {
        std::ofstream tail(At("BIGVALUE"), std::ios::binary | std::ios::in | std::ios::out);
        tail.seekp(std::streamoff(valueEnd));
        tail << bytes.substr(pixelAt);
    }
    Expect("preview", {"preview", "BIGVALUE", "bigvalue.png"}, 0);
    EXPECT_NE(Expect("elements", {"elements", "BIGVALUE"}, 0).out.find("0009\t1001\t\tOB\t-2147483648"),
        std::string::npos);

    // A DICOMDIR of 2 GiB: a record holding a value of nearly all of it.
    DicomBytes directory = DicomDirBytes(MediumRecords({"IMG\\IM1"}));
    std::string dirBytes = directory.Bytes();
    const std::string sequenceEnd = dirBytes.substr(dirBytes.size() - 16); // item and sequence delimiters
    DicomBytes bigDir;
    bigDir.Raw(dirBytes.substr(0, dirBytes.size() - 16)).ElementWithLength(0x0009, 0x1001, "OB", uint32_t(2 * GiB), "");
    const uint64_t dirValueEnd = bigDir.Size() + 2 * GiB;
    WriteSparse(At("BIGDIR"), bigDir.Bytes(), dirValueEnd);
    {
        std::ofstream tail(At("BIGDIR"), std::ios::binary | std::ios::in | std::ios::out);
        tail.seekp(std::streamoff(dirValueEnd));
        tail << sequenceEnd;
    }
    const CliRun tree = Expect("tree", {"tree", "BIGDIR"}, 0);
    EXPECT_NE(tree.out.find("Image 0: IMG\\IM1"), std::string::npos);
}

// Inside items too, zeros and nesting cost what their bytes are worth: a run of zeros is
// one element, not one per 8 bytes, and nested items are measured once, not once for
// every level above them.
TEST_F(HostileMedia, ZerosAndNestingInsideItemsCostTheirBytesOnce)
{
    // An item of undefined length holding 1 GiB of zeros (a hole), then its delimiters.
    DicomBytes open;
    open.Part10("1.2.840.10008.1.2.1");
    SixElements(open).BeginSequence(0x0009, 0x1010).BeginItem();
    const std::string head = open.Bytes();
    WriteSparse(At("ZEROITEM"), head, head.size() + GiB);
    {
        std::ofstream tail(At("ZEROITEM"), std::ios::binary | std::ios::in | std::ios::out);
        tail.seekp(std::streamoff(head.size() + GiB));
        tail << std::string("\xFE\xFF\x0D\xE0\0\0\0\0\xFE\xFF\xDD\xE0\0\0\0\0", 16);
    }
    EXPECT_NE(Expect("elements", {"elements", "ZEROITEM"}, 0).out.find("0009\t1010\t"), std::string::npos);

    // Two million elements in one item, and in the innermost of 250 items of defined
    // length, nested: the nesting costs little more than the one level does.
    const auto nestedIn = [](int levels) {
        DicomBytes bytes;
        bytes.Part10("1.2.840.10008.1.2.1");
        SixElements(bytes);
        for (int level = 0; level < levels; ++level)
            bytes.BeginSequence(0x0040, 0x0260, false).BeginItem(false);
        for (int k = 0; k < 2000000; ++k)
            bytes.Element(0x0008, 0x0100, "SH", "AB");
        for (int level = 0; level < levels; ++level)
            bytes.EndItem().EndSequence();
        return bytes;
    };
    nestedIn(1).WriteTo(At("FLAT").string());
    nestedIn(250).WriteTo(At("NESTED").string());
    const CliRun flat = Expect("flat", {"elements", "FLAT"}, 0);
    const CliRun nested = Expect("nested", {"elements", "NESTED"}, 0);
    EXPECT_NE(nested.out.find("0040\t0260\t"), std::string::npos);
    EXPECT_LE(nested.cpuSeconds, 4 * flat.cpuSeconds + 1.0) << "flat " << flat.cpuSeconds;
}

TEST_F(HostileMedia, TreeShowsControlCharactersEscaped)
{
    DicomDirBytes(MediumRecords({"IMG\\IM1\x1B]0;owned\x07"}, "EVIL\x1B[2J\rFORGED\x7F"))
        .WriteTo(At("CONTROLS").string());
    const CliRun tree = Expect("tree", {"tree", "CONTROLS"}, 0);
    EXPECT_FALSE(HasControlCharacters(tree.out));
    EXPECT_NE(tree.out.find("EVIL\\x1B[2J\\x0DFORGED\\x7F"), std::string::npos) << tree.out;
    // C1 controls (CSI, NEL) in ISO 8859-1, and a right-to-left override in UTF-8.
    auto patient = [](std::string charset, std::string name) {
        return Record("PATIENT", [=](DicomBytes& b) { b.Text(0x0008, 0x0005, "CS", charset).Text(0x0010, 0x0010, "PN", name); });
    };
    DicomDirBytes({patient("ISO_IR 100", "CSI\x9B" "31mNEL\x85"), patient("ISO_IR 192", "ABC\xE2\x80\xAE" "FED")})
        .WriteTo(At("OVERRIDE").string());
    EXPECT_EQ(Expect("tree", {"tree", "OVERRIDE"}, 0).out,
        "DICOMDIR\n  Patient 1: CSI\\x9B31mNEL\\x85\n  Patient 2: ABC\\u202EFED\n");
    EXPECT_FALSE(HasControlCharacters(Expect("path", {"path", "CONTROLS", "0/0/0/0"}, 1).err));
}

// --- folders scanned ---------------------------------------------------------------------------

// A small image of its own SOP Instance UID (files that share one are duplicates).
DicomBytes SmallImage(const std::string& uid, const std::string& patient = "DOE^JANE")
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1")
        .Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
        .Text(0x0008, 0x0018, "UI", uid)
        .Text(0x0008, 0x0060, "CS", "OT")
        .Text(0x0010, 0x0010, "PN", patient)
        .Text(0x0010, 0x0020, "LO", "ID1")
        .Text(0x0020, 0x000D, "UI", "1.2.3.5")
        .US(0x0028, 0x0002, {1})
        .Text(0x0028, 0x0004, "CS", "MONOCHROME2")
        .US(0x0028, 0x0010, {2})
        .US(0x0028, 0x0011, {2})
        .US(0x0028, 0x0100, {8})
        .US(0x0028, 0x0101, {8})
        .US(0x0028, 0x0102, {7})
        .US(0x0028, 0x0103, {0})
        .Element(0x7FE0, 0x0010, "OB", "ABCD");
    return bytes;
}

// What a scan passes over, as `check --json` gives it under "skipped".
struct Skips {
    uint64_t notDicom = 0, hidden = 0, links = 0, special = 0, tooDeep = 0, directories = 0, unreadable = 0;
    bool operator==(const Skips&) const = default;
    bool Any() const { return !(*this == Skips{}); }
};

std::ostream& operator<<(std::ostream& out, const Skips& s)
{
    return out << "notDicom " << s.notDicom << ", hidden " << s.hidden << ", links " << s.links << ", special "
               << s.special << ", tooDeep " << s.tooDeep << ", directories " << s.directories << ", unreadable "
               << s.unreadable;
}

Skips SkipsOf(const nlohmann::json& skipped)
{
    return {skipped.value("notDicom", uint64_t(0)), skipped.value("hidden", uint64_t(0)),
        skipped.value("links", uint64_t(0)), skipped.value("special", uint64_t(0)), skipped.value("tooDeep", uint64_t(0)),
        skipped.value("directories", uint64_t(0)), skipped.value("unreadable", uint64_t(0))};
}

size_t ImageLines(const std::string& tree)
{
    size_t count = 0;
    for (size_t at = tree.find("\n        Image "); at != std::string::npos; at = tree.find("\n        Image ", at + 1))
        ++count;
    return count;
}

size_t ProblemsOfKind(const nlohmann::json& report, const std::string& kind)
{
    size_t count = 0;
    for (const auto& problem : report["problems"])
        count += problem["kind"] == kind;
    return count;
}

// An exit status for a check that may or may not meet problems: 0 or 1, nothing else.
constexpr int ZeroOrOne = -2;

// Folders built to trap a scan, each beside the others and beside a DICOM file that no
// scan of any of them may reach (its patient OUTSIDE^SECRET).
class HostileFolders : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        parent_ = fs::temp_directory_path() / ("velka-folders-" + std::to_string(getpid()));
        scans_ = parent_ / "scans";
        fs::create_directories(scans_);
        // Traversable by nobody, whatever the umask.
        fs::permissions(parent_, fs::perms(0755));
        fs::permissions(scans_, fs::perms(0755));
        SmallImage("1.2.826.0.9.9", "OUTSIDE^SECRET").WriteTo((scans_ / "SECRET.dcm").string());
    }
    static void TearDownTestSuite() { fs::remove_all(parent_); }

    // A fresh folder holding IMG/IM1.
    static fs::path NewFolder(const std::string& name)
    {
        const fs::path folder = scans_ / name;
        fs::create_directories(folder / "IMG");
        SmallImage("1.2.826.0.9." + std::to_string(++made_)).WriteTo((folder / "IMG" / "IM1").string());
        return folder;
    }

    // The run ends within its bounds with the status expected, and names nothing outside
    // its folder: no path that leaves it, no line of the file beside it, nothing of /etc.
    static CliRun Expect(const std::string& what, const std::vector<std::string>& args, int exitCode,
        const fs::path& folder, bool asNobody = false)
    {
        const CliRun run = RunCli(args, scans_, asNobody);
        if (exitCode == ZeroOrOne)
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << what << ": " << run.exitCode << "\n" << run.err;
        else
            EXPECT_EQ(run.exitCode, exitCode) << what << "\n" << run.err << run.out.substr(0, 2000);
        EXPECT_LE(run.maxResidentKiB, MaxResidentKiB) << what;
        EXPECT_LE(run.cpuSeconds, MaxCpuSeconds) << what;
        for (const std::string* text : {&run.out, &run.err}) {
            EXPECT_EQ(text->find("OUTSIDE^SECRET"), std::string::npos) << what;
            EXPECT_EQ(text->find((scans_ / "SECRET.dcm").string()), std::string::npos) << what;
            EXPECT_EQ(text->find("/etc/"), std::string::npos) << what;
            for (size_t at = text->find(scans_.string()); at != std::string::npos; at = text->find(scans_.string(), at + 1))
                EXPECT_TRUE(Names(*text, at, folder)) << what << ": " << text->substr(at, 200);
        }
        return run;
    }

    // Whether the text at `at` names the folder or a path in it.
    static bool Names(const std::string& text, size_t at, const fs::path& folder)
    {
        const std::string name = folder.string();
        if (text.compare(at, name.size(), name) != 0)
            return false;
        const size_t end = at + name.size();
        return end == text.size() || !(std::isalnum(uint8_t(text[end])) || text[end] == '-' || text[end] == '_' || text[end] == '.');
    }

    // `check --unreferenced --json`: its report, whose every path lies in the folder.
    static nlohmann::json Check(const std::string& what, const std::string& medium, int exitCode, const fs::path& folder,
        bool asNobody = false)
    {
        const CliRun run = Expect(what, {"check", medium, "--unreferenced", "--json"}, exitCode, folder, asNobody);
        nlohmann::json report;
        try {
            report = nlohmann::json::parse(run.out);
        } catch (const nlohmann::json::exception& error) {
            ADD_FAILURE() << what << ": " << error.what() << "\n" << run.out.substr(0, 2000);
            return nlohmann::json::object({{"problems", nlohmann::json::array()}, {"skipped", nlohmann::json::object()}});
        }
        for (const auto& problem : report["problems"]) {
            if (problem.contains("path")) {
                EXPECT_EQ(problem["path"].get<std::string>().rfind(folder.string() + "/", 0), 0u) << what << ": " << problem;
            }
        }
        return report;
    }

    // Whether nobody may run the tool where it was built (a build below /root may not).
    static bool NobodyCanRunTheTool()
    {
        if (geteuid() != 0)
            return true;
        const pid_t child = fork();
        if (child == 0)
            _exit(DropToNobody() && access(VELKA_CLI_PATH, X_OK) == 0 ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static fs::path parent_;
    static fs::path scans_;
    static int made_;
};

fs::path HostileFolders::parent_;
fs::path HostileFolders::scans_;
int HostileFolders::made_ = 0;

void MakeSocket(const fs::path& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd); // the socket file stays
}

// Each folder is opened as `tree` and `check --unreferenced` open it, then again through
// a DICOMDIR put into it that names IMG\IM1 and the case's own files. Without the
// protection a case proves, its run hangs, blows its bounds, reaches the file beside
// the folder, or counts differently.
TEST_F(HostileFolders, ScansStayInsideTheFolderAndFinish)
{
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> build;
        size_t images; // the DICOM files a scan of the folder finds, IMG/IM1 among them
        Skips skipped; // what it passes over
        std::vector<std::string> references; // file IDs the DICOMDIR names beside IMG\IM1
        size_t missing = 0, unreadable = 0, unreferenced = 0; // its check's problems
        bool asNobody = false; // root reads what its permissions forbid
    };
    const Case cases[] = {
        // Around in loops: SUB/a is SUB, SUB/b is the folder, e is SUB again, d is
        // IMG/IM1 (whose own name then comes second), c leaves the folder.
        {"loops",
            [](const fs::path& f) {
                fs::create_directory(f / "SUB");
                SmallImage("1.2.826.0.1.2").WriteTo((f / "SUB" / "IM2").string());
                fs::create_directory_symlink(".", f / "SUB" / "a");
                fs::create_directory_symlink("..", f / "SUB" / "b");
                fs::create_directory_symlink("..", f / "c");
                fs::create_symlink("IMG/IM1", f / "d");
                fs::create_directory_symlink("SUB", f / "e");
            },
            2, {.links = 5}, {"SUB\\IM2", "SUB\\a\\b\\c\\SECRET.dcm"}, 1},
        {"links-out",
            [](const fs::path& f) {
                fs::create_directory_symlink("/etc", f / "ETC");
                fs::create_directory_symlink("/", f / "ROOT");
                fs::create_directory_symlink("..", f / "UP");
                fs::create_symlink("../SECRET.dcm", f / "SECRETLINK");
                fs::create_symlink("nowhere", f / "DANGLING");
            },
            1, {.links = 5}, {"ETC\\passwd", "ROOT\\etc\\passwd", "UP\\SECRET.dcm", "SECRETLINK"}, 4},
        {"special",
            [](const fs::path& f) {
                ASSERT_EQ(mkfifo((f / "FIFO").c_str(), 0644), 0);
                MakeSocket(f / "SOCKET");
                fs::create_symlink("/dev/null", f / "NULL");
            },
            1, {.links = 1, .special = 2}, {"FIFO", "SOCKET", "NULL"}, 3},
        // A file of each empty name is not opened: a million cost what listing them does.
        {"many-empty",
            [](const fs::path& f) {
                fs::create_directory(f / "EMPTY");
                const auto start = std::chrono::steady_clock::now();
                char name[16];
                for (int k = 0; k < 100000; ++k) {
                    std::snprintf(name, sizeof name, "E%06d", k);
                    const int fd = open((f / "EMPTY" / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                    ASSERT_GE(fd, 0);
                    close(fd);
                }
                std::printf("100,000 empty files made in %.2f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            },
            1, {.notDicom = 100000},
            {"EMPTY\\E000001", "EMPTY\\NOSUCH1", "EMPTY\\NOSUCH2", "EMPTY\\NOSUCH3", "EMPTY\\NOSUCH4"}, 4, 1},
        // 300 folders deep: D/D/.../D/DEEP. The image five deep is found, DEEP is not
        // (but the DICOMDIR may name it).
        {"deep",
            [](const fs::path& f) {
                fs::path deep = f;
                for (int level = 1; level <= 300; ++level) {
                    deep /= "D";
                    if (level == 5 || level == 300) {
                        fs::create_directories(deep);
                        SmallImage("1.2.826.0.5." + std::to_string(level)).WriteTo((deep / "DEEP").string());
                    }
                }
            },
            2, {.tooDeep = 1}, {Repeat("D\\", 300) + "DEEP"}, 0, 0, 1},
        // Read by nobody: LOCKED cannot be listed, NOPERM cannot be opened.
        {"unreadable",
            [](const fs::path& f) {
                fs::create_directory(f / "LOCKED");
                SmallImage("1.2.826.0.6.1").WriteTo((f / "LOCKED" / "IM3").string());
                SmallImage("1.2.826.0.6.2").WriteTo((f / "NOPERM").string());
                fs::permissions(f / "LOCKED", fs::perms::none);
                fs::permissions(f / "NOPERM", fs::perms::none);
            },
            1, {.unreadable = 2}, {"LOCKED\\IM3", "NOPERM"}, 1, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && !NobodyCanRunTheTool())
            GTEST_SKIP() << "nobody (65534) cannot run " << VELKA_CLI_PATH << ": the unreadable case needs it";
        const fs::path folder = NewFolder(c.name);
        c.build(folder);
        const std::string what = c.name + ": ";

        const CliRun tree = Expect(what + "tree", {"tree", folder.string()}, 0, folder, c.asNobody);
        EXPECT_EQ(ImageLines(tree.out), c.images) << tree.out.substr(0, 2000);
        const nlohmann::json scanned = Check(what + "check", folder.string(), c.skipped.unreadable ? 1 : 0, folder, c.asNobody);
        EXPECT_EQ(scanned.value("imagesChecked", uint64_t(0)), c.images);
        EXPECT_EQ(SkipsOf(scanned["skipped"]), c.skipped);
        EXPECT_EQ(ProblemsOfKind(scanned, "UNREADABLE"), c.skipped.unreadable);
        EXPECT_EQ(scanned["problems"].size(), c.skipped.unreadable);
        const CliRun text = Expect(what + "check text", {"check", folder.string(), "--unreferenced"},
            c.skipped.unreadable ? 1 : 0, folder, c.asNobody);
        EXPECT_EQ(text.err.find("skipped: ") != std::string::npos, c.skipped.Any()) << text.err;

        std::vector<std::string> ids = {"IMG\\IM1"};
        ids.insert(ids.end(), c.references.begin(), c.references.end());
        const fs::path dicomDir = folder / "DICOMDIR";
        DicomDirBytes(MediumRecords(ids)).WriteTo(dicomDir.string());
        fs::permissions(dicomDir, fs::perms(0644));
        EXPECT_EQ(ImageLines(Expect(what + "tree DICOMDIR", {"tree", dicomDir.string()}, 0, folder, c.asNobody).out), ids.size());
        const size_t problems = c.missing + c.unreadable + c.unreferenced;
        const nlohmann::json checked = Check(what + "check DICOMDIR", dicomDir.string(), problems ? 1 : 0, folder, c.asNobody);
        EXPECT_EQ(ProblemsOfKind(checked, "MISSING"), c.missing) << checked.dump(1);
        EXPECT_EQ(ProblemsOfKind(checked, "UNREADABLE"), c.unreadable) << checked.dump(1);
        EXPECT_EQ(ProblemsOfKind(checked, "UNREFERENCED"), c.unreferenced) << checked.dump(1);
        EXPECT_EQ(checked["problems"].size(), problems) << checked.dump(1);
        Skips withDicomDir = c.skipped;
        withDicomDir.directories = 1; // the DICOMDIR itself
        EXPECT_EQ(SkipsOf(checked["skipped"]), withDicomDir);
        if (c.asNobody) { // for the clean-up of a test run by a user
            fs::permissions(folder / "LOCKED", fs::perms(0755));
            fs::permissions(folder / "NOPERM", fs::perms(0644));
        }
    }
}

// Files truncated, rewritten, removed and made again while the tool scans them: the runs
// end within their bounds as they would on a quiet folder, whatever each file was when read.
TEST_F(HostileFolders, FilesChangingWhileReadAreReadOrPassedOver)
{
    const fs::path folder = NewFolder("changing");
    fs::create_directory(folder / "CHANGING");
    constexpr int Files = 200;
    std::vector<std::string> images;
    for (int k = 0; k < Files; ++k) {
        images.push_back(SmallImage("1.2.826.0.7." + std::to_string(k)).Bytes());
        DicomBytes().Raw(images.back()).WriteTo((folder / "CHANGING" / ("F" + std::to_string(k))).string());
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> changes{0};
    std::thread changer([&] {
        for (uint64_t round = 0; !stop.load(); ++round) {
            const int k = int(round % Files);
            const std::string path = (folder / "CHANGING" / ("F" + std::to_string(k))).string();
            switch (round % 4) {
            case 0: (void)truncate(path.c_str(), 0); break;
            case 1: (void)truncate(path.c_str(), off_t(images[k].size() / 2)); break;
            case 2: std::remove(path.c_str()); break;
            case 3: DicomBytes().Raw(images[k]).WriteTo(path); break;
            }
            ++changes;
        }
    });
    std::vector<std::string> ids = {"IMG\\IM1"};
    for (int k = 0; k < Files; k += 10)
        ids.push_back("CHANGING\\F" + std::to_string(k));
    for (int run = 0; run < 3; ++run) {
        const CliRun tree = Expect("tree", {"tree", folder.string()}, 0, folder);
        EXPECT_GE(ImageLines(tree.out), 1u);
        EXPECT_LE(ImageLines(tree.out), 1u + Files);
        // A file gone or cut short since the listing is a problem, not a failure.
        const CliRun check = Expect("check", {"check", folder.string(), "--unreferenced", "--json"}, ZeroOrOne, folder);
        EXPECT_TRUE(nlohmann::json::accept(check.out)) << check.out.substr(0, 2000);
    }
    DicomDirBytes(MediumRecords(ids)).WriteTo((folder / "DICOMDIR").string());
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(ImageLines(Expect("tree DICOMDIR", {"tree", (folder / "DICOMDIR").string()}, 0, folder).out), ids.size());
        const CliRun check = Expect("check DICOMDIR", {"check", (folder / "DICOMDIR").string(), "--unreferenced"}, ZeroOrOne, folder);
        EXPECT_NE(check.out.find(" images checked, "), std::string::npos) << check.out.substr(0, 2000);
    }
    stop = true;
    changer.join();
    EXPECT_GT(changes.load(), uint64_t(Files)) << "the files hardly changed during the runs";
}

} // namespace
