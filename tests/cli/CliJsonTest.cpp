// The JSON documents of the command-line tool: tree --json and elements --json, the latter
// checked against DCMTK's dcm2json as an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "cli/DicomJson.h"
#include "support/CliRun.h"
#include "support/DicomBytes.h"
#include "support/Fixtures.h"
#include "support/LoadBytes.h"
#include "support/MediumBuilder.h"

using nlohmann::json;

namespace {

json CliJson(const std::string& arguments)
{
    // Runs the tool with the given arguments. A nonzero exit code is reported, but the output is
    // parsed all the same.
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments;
    // json::parse throws on output that is not JSON, which fails the calling test.
    return json::parse(run.output);
}

// --- tree --json ---------------------------------------------------------------------------

TEST(CliJson, TreeOfADicomDirGivesNodesAttributesAndFiles)
{
    // A temporary folder that serves as the medium, with a DICOMDIR in it and image files written
    // beside it.
    TempMedium medium;
    DicomDirBytes dicomDir;
    // Whole, however long: not the text tree's "(Long Size Data)".
    const std::string description = "HEAD " + std::string(140, 'X');
    dicomDir.Patient("P1", "DOE^JANE").Study("1.2", description).Series("1.2.1", "7");
    dicomDir.Image("IMAGES\\IM1", "1.1.1").Image("IMAGES\\IM2", "1.1.2", "1.2.840.10008.5.1.4.1.1.4", "1.2.840.10008.1.2");
    medium.Write("DICOMDIR", dicomDir.Bytes());
    // Only IM1 gets a file, so the second record has no file to point to and its "path" is
    // expected to be null.
    medium.Write("IMAGES/IM1", ImageBytes(ImageOf("1.2.1", "7", "1", "1.1.1"))); // IM2 is missing

    const json tree = CliJson("tree " + Quoted(medium.Folder()) + " --json");
    EXPECT_EQ(tree["medium"], medium.Folder());
    EXPECT_EQ(tree["dicomDir"], medium.Path("DICOMDIR"));
    EXPECT_EQ(tree["scanned"], false);
    // imageCount counts records, so the image whose file is missing is counted too.
    EXPECT_EQ(tree["imageCount"], 2);
    ASSERT_EQ(tree["patients"].size(), 1u);
    const json& patient = tree["patients"][0];
    // Node paths are zero-based indices joined by '/': patient, then study, series and image.
    // "0/0/0/1" is the second image of the first series of the first study of the first patient.
    EXPECT_EQ(patient["node"], "0");
    EXPECT_EQ(patient["name"], "DOE^JANE");
    EXPECT_EQ(patient["id"], "P1");
    const json& study = patient["studies"][0];
    EXPECT_EQ(study["node"], "0/0");
    EXPECT_EQ(study["description"], description);
    EXPECT_EQ(study["date"], "20240304");
    EXPECT_EQ(study["studyInstanceUID"], "1.2");
    const json& series = study["series"][0];
    EXPECT_EQ(series["node"], "0/0/0");
    EXPECT_EQ(series["modality"], "CT");
    EXPECT_EQ(series["number"], "7");
    EXPECT_EQ(series["seriesInstanceUID"], "1.2.1");
    // The second image passes its SOP class and transfer syntax; the first takes what Image gives
    // when they are left out.
    const json expectedImages = json::parse(R"([
        {"node": "0/0/0/0", "instanceNumber": "1", "sopClassUID": "1.2.840.10008.5.1.4.1.1.2",
         "sopInstanceUID": "1.1.1", "transferSyntaxUID": "1.2.840.10008.1.2.1", "fileID": "IMAGES\\IM1",
         "path": ")" + medium.Path("IMAGES/IM1") + R"("},
        {"node": "0/0/0/1", "instanceNumber": "1", "sopClassUID": "1.2.840.10008.5.1.4.1.1.4",
         "sopInstanceUID": "1.1.2", "transferSyntaxUID": "1.2.840.10008.1.2", "fileID": "IMAGES\\IM2",
         "path": null}])");
    EXPECT_EQ(series["images"], expectedImages);
    // The node paths are those elements and path take.
    EXPECT_EQ(Cli("path " + Quoted(medium.Folder()) + " " + std::string(series["images"][0]["node"])).output,
        std::string(series["images"][0]["path"]) + "\n");
}

// Texts are decoded with each record's character set, as the text tree shows them; the
// document is the same whether --json comes first or last.
TEST(CliJson, TreeOfTheFixtureMediumDecodesNames)
{
    const std::string path = FixturePath("medium/DICOMDIR");
    const json tree = CliJson("tree " + Quoted(path) + " --json");
    // The options are parsed apart from their position, so moving --json in front of the path must
    // give an equal document.
    EXPECT_EQ(CliJson("tree --json " + Quoted(path)), tree);
    ASSERT_EQ(tree["patients"].size(), 2u);
    // The second patient's name, as UTF-8 bytes after decoding with that record's character set.
    EXPECT_EQ(tree["patients"][1]["name"], "STR\xC3\x98M^INGRID");
    EXPECT_EQ(tree["patients"][1]["studies"][0]["series"][0]["images"][0]["node"], "1/0/0/0");
    EXPECT_EQ(tree["patients"][0]["studies"][0]["accessionNumber"], "ACC1001");
    EXPECT_EQ(tree["patients"][0]["studies"][0]["time"], "093000");
    // The images are counted by walking every level, and the total must match the document's own
    // imageCount.
    size_t images = 0;
    for (const json& patient : tree["patients"])
        for (const json& study : patient["studies"])
            for (const json& series : study["series"])
                images += series["images"].size();
    EXPECT_EQ(images, 4u);
    EXPECT_EQ(tree["imageCount"], 4);
}

TEST(CliJson, TreeOfAScannedFolderTakesTheFilesOwnAttributes)
{
    TempMedium medium;
    // Written in reverse order: I1 carries instance number 2 and I2 carries 1, which the
    // assertions below depend on.
    medium.Write("S1/I1", ImageBytes(ImageOf("1.1", "1", "2", "1.1.1")));
    medium.Write("S1/I2", ImageBytes(ImageOf("1.1", "1", "1", "1.1.2")));
    const json tree = CliJson("tree " + Quoted(medium.Folder()) + " --json");
    // With no DICOMDIR the folder is scanned: "dicomDir" is null, "scanned" is true and "folder"
    // names the folder.
    EXPECT_EQ(tree["dicomDir"], nullptr);
    EXPECT_EQ(tree["scanned"], true);
    EXPECT_EQ(tree["folder"], medium.Folder());
    const json& images = tree["patients"][0]["studies"][0]["series"][0]["images"];
    ASSERT_EQ(images.size(), 2u);
    // Ordered by instance number, as the tree is.
    EXPECT_EQ(images[0]["sopInstanceUID"], "1.1.2");
    EXPECT_EQ(images[0]["instanceNumber"], "1");
    EXPECT_EQ(images[0]["sopClassUID"], CtImageStorage);
    EXPECT_EQ(images[0]["transferSyntaxUID"], ExplicitLittleEndian);
    // The file ID is the path relative to the folder, with backslashes as separators.
    EXPECT_EQ(images[0]["fileID"], "S1\\I2");
    EXPECT_EQ(images[0]["path"], medium.Path("S1/I2"));
}

// Names that are not UTF-8 are replaced by U+FFFD: the document stays valid JSON.
TEST(CliJson, TreeNamesThatAreNotUtf8AreReplaced)
{
    TempMedium medium;
    // Byte 0xE9 standing alone is not valid UTF-8. Each one in the folder name and in the file
    // name must come back as EF BF BD, which is U+FFFD encoded in UTF-8.
    medium.Write("S\xE9RIE/IMG\xE9", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    const json tree = CliJson("tree " + Quoted(medium.Folder()) + " --json");
    const json& image = tree["patients"][0]["studies"][0]["series"][0]["images"][0];
    EXPECT_EQ(image["fileID"], "S\xEF\xBF\xBDRIE\\IMG\xEF\xBF\xBD");
    EXPECT_EQ(image["path"], medium.Folder() + "S\xEF\xBF\xBDRIE/IMG\xEF\xBF\xBD");
}

// --- elements --json -------------------------------------------------------------------------

// Korean names in three component groups under ISO 2022 (KS X 1001 after ESC $ ) C).
const std::string KoreanName =
    "Hong^Gildong=\x1B$)C\xFB\xF3^\x1B$)C\xD1\xCE\xD4\xD7=\x1B$)C\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF";

// Writes each 16-bit word low byte first, whatever the host's byte order. For example {0x0018,
// 0x1063} becomes the bytes 18 00 63 10.
std::string LE(std::initializer_list<uint16_t> words)
{
    std::string bytes;
    for (const uint16_t w : words)
        bytes += {char(w & 0xFF), char(w >> 8)};
    return bytes;
}

// Copies each value's bytes in the order the host stores them.
template <typename T> std::string Raw(std::initializer_list<T> values)
{
    std::string bytes;
    for (const T value : values)
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

// A data set with a value of every kind the model distinguishes; dcm2json reads it too.
std::string EveryKindOfValue()
{
    // The file is explicit VR little endian. The elements are added in ascending tag order, both
    // at the top and inside every item.
    DicomBytes bytes;
    bytes.Part10(ExplicitLittleEndian)
        .Text(0x0008, 0x0005, "CS", "\\ISO 2022 IR 149")
        .Text(0x0008, 0x0008, "CS", "ORIGINAL\\\\PRIMARY") // an empty value between two
        .Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
        .Text(0x0008, 0x0018, "UI", "1.2.3.4")
        .Element(0x0008, 0x0060, "CS", "") // empty: no "Value"
        .Text(0x0008, 0x0090, "PN", KoreanName)
        .BeginSequence(0x0008, 0x1140, false)
        .BeginItem(false)
        .Text(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.7")
        .BeginSequence(0x0040, 0xA730, true)
        .BeginItem(true)
        .Text(0x0040, 0xA160, "UT", "nested")
        .EndItem()
        .EndSequence()
        .EndItem()
        .BeginItem(false)
        .EndItem()
        .EndSequence()
        .Text(0x0010, 0x0010, "PN", "Doe^John\\Roe^Jane")
        .Text(0x0018, 0x0050, "DS", "1.50\\ 2e3\\-0\\+7")
        .Text(0x0018, 0x1063, "DS", "12")
        .Text(0x0020, 0x0013, "IS", "+5")
        .Text(0x0020, 0x0032, "DS", "abc\\1")
        .Element(0x0028, 0x0009, "AT", LE({0x0018, 0x1063, 0x0028, 0x0008}))
        .Text(0x0029, 0x0010, "LO", "VELKA TEST") // a private creator and its elements
        .Element(0x0029, 0x1001, "FL", Raw<float>({0.1f, -2.5f}))
        .Element(0x0029, 0x1002, "FD", Raw<double>({1.0 / 3}))
        .Element(0x0029, 0x1003, "OB", std::string("\x00\x01\x02\x03\x04\x05\x06\x00", 8))
        .Element(0x0029, 0x1004, "UN", "\x01\x02\x03\x04")
        .Element(0x0029, 0x1005, "SL", Raw<int32_t>({-1, 7}))
        .Element(0x0029, 0x1006, "SS", Raw<int16_t>({-2, 3}))
        .Element(0x0029, 0x1007, "UL", Raw<uint32_t>({4000000000u}))
        .Text(0x0029, 0x1008, "LT", "  a\\b")
        .Element(0x0029, 0x1009, "OW", LE({1, 0xFFFF}))
        .Element(0x0029, 0x100A, "UT", "")
        .BeginSequence(0x0029, 0x100B, false)
        .EndSequence()
        .Element(0x0029, 0x100C, "SV", Raw<int64_t>({-5}))
        .Element(0x0029, 0x100D, "UV", Raw<uint64_t>({(uint64_t(1) << 63) + 1}))
        .Element(0x0029, 0x100E, "OF", Raw<float>({1.0f}))
        .Element(0x0029, 0x100F, "OD", Raw<double>({2.0}))
        .Element(0x0029, 0x1010, "OL", Raw<uint32_t>({3}))
        .Text(0x0029, 0x1011, "SH", " lead ")
        .Text(0x0029, 0x1012, "UC", " x \\ y ")
        .Text(0x0029, 0x1013, "UR", "http://a/b");
    // Gives the whole file, meta group included; the tests pass it on unchanged through
    // DicomBytes::Raw.
    return bytes.Bytes();
}

TEST(CliJson, ElementsFollowTheDicomJsonModel)
{
    TempFile file(".dcm");
    DicomBytes bytes;
    bytes.Raw(EveryKindOfValue());
    bytes.WriteTo(file.Path());
    const json data = CliJson("elements " + Quoted(file.Path()) + " --json");
    const json expected = json::parse(R"({
        "00080008": {"vr": "CS", "Value": ["ORIGINAL", null, "PRIMARY"]},
        "00080060": {"vr": "CS"},
        "00080090": {"vr": "PN", "Value": [{"Alphabetic": "Hong^Gildong", "Ideographic": "洪^吉洞", "Phonetic": "홍^길동"}]},
        "00081140": {"vr": "SQ", "Value": [
            {"00081150": {"vr": "UI", "Value": ["1.2.840.10008.5.1.4.1.1.7"]},
             "0040A730": {"vr": "SQ", "Value": [{"0040A160": {"vr": "UT", "Value": ["nested"]}}]}},
            {}]},
        "00100010": {"vr": "PN", "Value": [{"Alphabetic": "Doe^John"}, {"Alphabetic": "Roe^Jane"}]},
        "00180050": {"vr": "DS", "Value": [1.5, 2000, 0, 7]},
        "00200013": {"vr": "IS", "Value": [5]},
        "00200032": {"vr": "DS", "Value": ["abc", 1]},
        "00280009": {"vr": "AT", "Value": ["00181063", "00280008"]},
        "00291001": {"vr": "FL", "Value": [0.1, -2.5]},
        "00291003": {"vr": "OB", "InlineBinary": "AAECAwQFBgA="},
        "00291004": {"vr": "UN", "InlineBinary": "AQIDBA=="},
        "00291005": {"vr": "SL", "Value": [-1, 7]},
        "00291006": {"vr": "SS", "Value": [-2, 3]},
        "00291007": {"vr": "UL", "Value": [4000000000]},
        "00291008": {"vr": "LT", "Value": ["  a\\b"]},
        "00291009": {"vr": "OW", "InlineBinary": "AQD//w=="},
        "0029100A": {"vr": "UT"},
        "0029100B": {"vr": "SQ"},
        "0029100C": {"vr": "SV", "Value": [-5]},
        "0029100D": {"vr": "UV", "Value": ["9223372036854775809"]},
        "00291011": {"vr": "SH", "Value": ["lead"]},
        "00291012": {"vr": "UC", "Value": [" x", " y"]},
        "00291013": {"vr": "UR", "Value": ["http://a/b"]}
    })");
    // Only the tags listed above are compared. Any other key in the tool's document is not checked
    // here.
    for (const auto& [tag, element] : expected.items())
        EXPECT_EQ(data[tag], element) << tag;
    EXPECT_FALSE(data.contains("00020010")); // no file meta, as dcm2json by default
    // The FD is checked on its own, as a double, so that 1/3 has to round-trip exactly rather than
    // match a fixed decimal text.
    EXPECT_EQ(data["00291002"]["Value"][0].get<double>(), 1.0 / 3);
    // "vr" comes first, as the model's examples show.
    const std::string text = Cli("elements " + Quoted(file.Path()) + " --json").output;
    // Checks the printed layout as well as the parsed value: the element's object opens with "vr"
    // on an indented line and "InlineBinary" follows it.
    EXPECT_NE(text.find("\"00291003\": {\n    \"vr\": \"OB\",\n    \"InlineBinary\""), std::string::npos) << text;
}

// Each case is a small data set and what one element of it becomes.
TEST(CliJson, ElementsEdgeCases)
{
    struct Case {
        const char* what;
        std::string bytes; // after the meta group
        std::string tag;
        json expected;
    };
    // Each case gets the same three leading elements, then its own elements. The meta group is
    // added later, in the loop.
    auto dataSet = [](const std::function<void(DicomBytes&)>& body) {
        DicomBytes bytes;
        bytes.Text(0x0008, 0x0016, "UI", "1.2").Text(0x0008, 0x0018, "UI", "1.3").Text(0x0008, 0x0020, "DA", "20240101");
        body(bytes);
        return bytes.Bytes();
    };
    // Two bytes past InlineBinaryLimit, so the value is too long to be inlined.
    const std::string overCap(InlineBinaryLimit + 2, '\x01');
    const std::vector<Case> cases = {
        {"a binary value over the cap is given by its VR alone",
            dataSet([&](DicomBytes& b) { b.Element(0x0029, 0x1001, "OB", overCap); }), "00291001", json{{"vr", "OB"}}},
        {"encapsulated pixel data has no value",
            dataSet([](DicomBytes& b) { b.EncapsulatedPixelData({"\x01\x02"}); }), "7FE00010", json{{"vr", "OB"}}},
        {"an item's own character set decodes its texts",
            dataSet([](DicomBytes& b) {
                // The outer data set declares UTF-8. The item declares ISO_IR 100, so its bytes E4
                // and DF must decode as Latin-1 (ä, ß), not as UTF-8.
                b.Text(0x0008, 0x0005, "CS", "ISO_IR 192")
                    .BeginSequence(0x0008, 0x1140)
                    .BeginItem()
                    .Text(0x0008, 0x0005, "CS", "ISO_IR 100")
                    .Text(0x0008, 0x1030, "LO", "Gef\xE4\xDF" "e")
                    .EndItem()
                    .EndSequence();
            }),
            "00081140", json::parse(R"({"vr": "SQ", "Value": [{"00080005": {"vr": "CS", "Value": ["ISO_IR 100"]},
                "00081030": {"vr": "LO", "Value": ["Gefäße"]}}]})")},
        {"bytes that are not UTF-8 under ISO_IR 192 are replaced",
            dataSet([](DicomBytes& b) { b.Text(0x0008, 0x0005, "CS", "ISO_IR 192").Text(0x0010, 0x0010, "PN", "A\xFF\xFE"); }),
            "00100010", json::parse(R"({"vr": "PN", "Value": [{"Alphabetic": "A\ufffd\ufffd"}]})")},
        {"a DS out of range stays text; one ending in a point is a number",
            dataSet([](DicomBytes& b) { b.Text(0x0018, 0x0050, "DS", "1e999\\1.\\.5"); }), "00180050",
            json::parse(R"({"vr": "DS", "Value": ["1e999", 1, 0.5]})")},
        {"an IS that is not a whole number stays text", dataSet([](DicomBytes& b) { b.Text(0x0020, 0x0013, "IS", "1.5"); }),
            "00200013", json::parse(R"({"vr": "IS", "Value": ["1.5"]})")},
        {"a value of blanks is empty", dataSet([](DicomBytes& b) { b.Text(0x0008, 0x0060, "CS", "  "); }), "00080060",
            json{{"vr", "CS"}}},
        {"a person name of empty groups is null", dataSet([](DicomBytes& b) { b.Text(0x0010, 0x0010, "PN", "==\\A"); }),
            "00100010", json::parse(R"({"vr": "PN", "Value": [null, {"Alphabetic": "A"}]})")},
    };
    // Each case is written to its own file, with an explicit little endian meta group placed in
    // front of its bytes.
    for (const Case& c : cases) {
        DicomBytes bytes;
        bytes.Part10(ExplicitLittleEndian).Raw(c.bytes);
        TempFile file(".dcm");
        bytes.WriteTo(file.Path());
        const CliRun run = Cli("elements " + Quoted(file.Path()) + " --json");
        ASSERT_EQ(run.exitCode, 0) << c.what;
        // On failure the whole document is printed, so the element's actual form can be seen.
        EXPECT_EQ(json::parse(run.output)[c.tag], c.expected) << c.what << "\n" << run.output;
    }
}

// Implicit VR: the dictionary gives the VR, a private creator is LO, and a private tag
// nobody knows is UN.
TEST(CliJson, ImplicitVRTakesTheDictionarysVR)
{
    // Implicit VR stores no VR in the file. The empty VR strings below therefore leave the reader
    // only the tag to go on.
    DicomBytes bytes(VrForm::Implicit);
    bytes.Text(0x0008, 0x0016, "UI", "1.2").Text(0x0008, 0x0018, "UI", "1.3").Text(0x0008, 0x0020, "DA", "20240101");
    // (0029,0010) is a private creator, read as LO. Its element (0029,1001) is not in the
    // dictionary, so it comes out as UN. Its four bytes 61 62 01 02 encode as "YWIBAg==".
    bytes.US(0x0028, 0x0010, {12}).Text(0x0029, 0x0010, "", "CREATOR").Element(0x0029, 0x1001, "", "ab\x01\x02");
    TempFile file(".dcm");
    bytes.WriteTo(file.Path());
    const json data = CliJson("elements " + Quoted(file.Path()) + " --json");
    EXPECT_EQ(data["00280010"], json::parse(R"({"vr": "US", "Value": [12]})"));
    EXPECT_EQ(data["00291001"], json::parse(R"({"vr": "UN", "InlineBinary": "YWIBAg=="})"));
    EXPECT_EQ(data["00290010"], json::parse(R"({"vr": "LO", "Value": ["CREATOR"]})"));
}

// Items nested deeper than MaxIndentedNesting are written without indentation, so the
// output stays within a small multiple of the file's size; every level is still there.
TEST(CliJson, DeepNestingKeepsTheOutputSmall)
{
    DicomBytes bytes;
    bytes.Part10(ExplicitLittleEndian).Text(0x0008, 0x0016, "UI", "1.2").Text(0x0008, 0x0018, "UI", "1.3");
    bytes.Text(0x0008, 0x0020, "DA", "20240101");
    // There are 200 levels, each a sequence holding one item, and the innermost item holds 500 US
    // elements.
    constexpr int Depth = 200;
    for (int i = 0; i < Depth; ++i)
        bytes.BeginSequence(0x0040, 0xA730).BeginItem();
    for (int i = 0; i < 500; ++i)
        bytes.US(0x0028, uint16_t(0x0010 + i), {1});
    for (int i = 0; i < Depth; ++i)
        bytes.EndItem().EndSequence();
    TempFile file(".dcm");
    bytes.WriteTo(file.Path());
    const CliRun run = Cli("elements " + Quoted(file.Path()) + " --json");
    ASSERT_EQ(run.exitCode, 0);
    // The bound is 8 times the file's size. Indenting every level of 200 nested items would push
    // the output past it.
    EXPECT_LT(run.output.size(), 8 * bytes.Size()) << run.output.size();
    json level = json::parse(run.output)["0040A730"];
    // level already stands at the outermost sequence, so 199 more steps reach the innermost one.
    for (int i = 1; i < Depth; ++i)
        level = level["Value"][0]["0040A730"];
    EXPECT_EQ(level["Value"][0].size(), 500u);
}

// Every item is written an element at a time, however deep it stands: an item of many
// elements inside a sequence's item is never held (or handed on) as JSON whole.
TEST(CliJson, NestedItemsAreWrittenAnElementAtATime)
{
    DicomBytes bytes;
    bytes.Part10(ExplicitLittleEndian).Text(0x0008, 0x0016, "UI", "1.2").Text(0x0008, 0x0018, "UI", "1.3");
    // Two levels of sequence, each with one item. The 2000 elements are placed in the inner item.
    bytes.BeginSequence(0x0040, 0xA730).BeginItem().BeginSequence(0x0040, 0xA730).BeginItem();
    constexpr int Count = 2000;
    for (int i = 0; i < Count; ++i)
        bytes.US(0x0029, uint16_t(0x1000 + i), {1});
    bytes.EndItem().EndSequence().EndItem().EndSequence();
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    std::string document;
    size_t largest = 0;
    // Every piece the writer hands to the callback is appended to the document, and the largest
    // piece size is kept.
    WriteDataSetJson(header, false, [&](std::string_view piece) {
        document += piece;
        largest = std::max(largest, piece.size());
    });
    // An item of 2000 elements would be far larger than 200 bytes as a single piece. Staying under
    // the limit shows the item was written element by element.
    EXPECT_LT(largest, 200u);
    // The streamed pieces joined together must equal the document DataSetJsonText gives in one go.
    EXPECT_EQ(document, DataSetJsonText(header));
    const json inner = json::parse(document)["0040A730"]["Value"][0]["0040A730"]["Value"][0];
    ASSERT_EQ(inner.size(), size_t(Count));
    EXPECT_EQ(inner["00291000"], json::parse(R"({"vr": "US", "Value": [1]})"));
}

TEST(CliJson, ElementsOfANodeRecord)
{
    const std::string path = Quoted(FixturePath("medium/DICOMDIR"));
    // Node "1" is the second patient record. Its elements include its decoded name and its record
    // type.
    const json patient = CliJson("elements " + path + " 1 --json");
    EXPECT_EQ(patient["00100010"]["Value"][0]["Alphabetic"], "STR\xC3\x98M^INGRID");
    EXPECT_EQ(patient["00041430"]["Value"][0], "PATIENT");
    // The node can also come after --json. (0004,1500) holds the file ID split at its backslash,
    // giving two values.
    const json image = CliJson("elements " + path + " --json 0/0/0/1");
    EXPECT_EQ(image["00041500"]["Value"], json::parse(R"(["IMAGES", "IM0002"])"));
}

// A record of an implicit VR DICOMDIR gives its private elements as the DICOMDIR's own
// document does, not with the VR the reader guessed from their bytes.
TEST(CliJson, RecordOfAnImplicitDicomDirTakesTheDictionarysVR)
{
    DicomBytes bytes(VrForm::Implicit);
    // 1.2.840.10008.1.2 is Implicit VR Little Endian. The four elements after the file-set ID are
    // given zero values.
    bytes.Part10("1.2.840.10008.1.2").Text(0x0004, 0x1130, "CS", "IMPLICIT");
    bytes.UL(0x0004, 0x1200, {0}).UL(0x0004, 0x1202, {0}).US(0x0004, 0x1212, {0}).BeginSequence(0x0004, 0x1220);
    bytes.BeginItem().Text(0x0004, 0x1430, "CS", "PATIENT").Text(0x0010, 0x0010, "PN", "DOE^JOHN");
    // (0011,1001) has a private creator and (0013,1001) has none, and neither is known to the
    // dictionary. The 5 bytes "ab\cd" are padded to an even length with a space, which makes
    // "YWJcY2Qg".
    bytes.Text(0x0011, 0x0010, "", "CREATOR").Element(0x0011, 0x1001, "", "ab\\cd").Element(0x0013, 0x1001, "", "\x01\x02");
    bytes.EndItem().EndSequence();
    TempFile file(".dcm");
    bytes.WriteTo(file.Path());
    // The same patient record, taken from the DICOMDIR's own document as the first item of the
    // directory record sequence (0004,1220).
    const json whole = CliJson("elements " + Quoted(file.Path()) + " --json")["00041220"]["Value"][0];
    const json record = CliJson("elements " + Quoted(file.Path()) + " 0 --json");
    EXPECT_EQ(record["00110010"], json::parse(R"({"vr": "LO", "Value": ["CREATOR"]})"));
    EXPECT_EQ(record["00111001"], json::parse(R"({"vr": "UN", "InlineBinary": "YWJcY2Qg"})"));
    EXPECT_EQ(record["00131001"], json::parse(R"({"vr": "UN", "InlineBinary": "AQI="})"));
    // The record read alone and the record inside the whole document must give equal name and
    // private elements.
    for (const char* key : {"00100010", "00110010", "00111001", "00131001"})
        EXPECT_EQ(record[key], whole[key]) << key;
}

TEST(CliJson, UsageErrors)
{
    const std::string image = Quoted(FixturePath("explicit_le.dcm"));
    // Usage errors, each meant to end with exit code 2: a missing operand, a misspelled option,
    // two nodes, an unknown option, and two media.
    const std::vector<std::string> wrongs = {"tree --json", "tree " + image + " --jsn", "elements --json",
             "elements " + image + " 0 0 --json", "elements " + image + " --json --pretty", "tree a b --json"};
    for (const std::string& wrong : wrongs)
        EXPECT_EQ(Cli(wrong).exitCode, 2) << wrong;
    const CliRun help = Cli("--help");
    EXPECT_NE(help.output.find("velka-dicomdir tree MEDIUM [--json]"), std::string::npos);
    EXPECT_NE(help.output.find("velka-dicomdir elements FILE [NODE] [--json]"), std::string::npos);
    // A file that cannot be opened is a run-time failure (1), not a usage error (2).
    EXPECT_EQ(Cli("elements /nonexistent.dcm --json").exitCode, 1);
}

// --- against dcm2json ------------------------------------------------------------------------

// Our value against dcm2json's, with the deliberate differences spelled out:
// - FL: dcm2json writes nine significant digits (0.100000001), we the shortest decimal
//   that reads back as the same float (0.1): compared as floats.
// - Numbers compare by value (DS 1.50 is 1.5 either way).
void ExpectSameValue(const json& ours, const json& theirs, const std::string& where, const std::string& vr = "")
{
    // Objects are walked from dcm2json's side. The size check catches keys found only in ours, and
    // each missing key is reported once.
    if (ours.is_object() && theirs.is_object()) {
        EXPECT_EQ(ours.size(), theirs.size()) << where << "\nours " << ours.dump() << "\ndcm2json " << theirs.dump();
        for (const auto& [key, value] : theirs.items()) {
            if (!ours.contains(key)) {
                ADD_FAILURE() << where << "/" << key << " missing from ours";
                continue;
            }
            // Entering an element object takes that element's "vr". Entering "Value" keeps the VR
            // already carried, so that the numbers in an FL value array reach the float comparison
            // below.
            const std::string elementVR = value.is_object() && value.contains("vr") ? std::string(value["vr"]) : vr;
            ExpectSameValue(ours[key], value, where + "/" + key, key == "Value" ? vr : elementVR);
        }
        return;
    }
    // Arrays of unequal length fall through to the whole-value comparison at the end, which prints
    // both arrays.
    if (ours.is_array() && theirs.is_array() && ours.size() == theirs.size()) {
        for (size_t i = 0; i < ours.size(); ++i)
            ExpectSameValue(ours[i], theirs[i], where + "[" + std::to_string(i) + "]", vr);
        return;
    }
    if (vr == "FL" && ours.is_number() && theirs.is_number()) {
        // Both numbers are narrowed to float first. For example, 0.1 and 0.100000001 give the same
        // float and so compare equal.
        EXPECT_EQ(ours.get<float>(), theirs.get<float>()) << where;
        return;
    }
    EXPECT_EQ(ours, theirs) << where;
}

json Dcm2Json(const std::string& path)
{
    const CliRun run = RunCommand("dcm2json " + Quoted(path));
    // Installed by scripts/install-deps.sh: without it this test fails, it does not skip.
    EXPECT_EQ(run.exitCode, 0) << "dcm2json " << path << " failed (exit " << run.exitCode << ")";
    // On failure an empty (null) JSON value is returned instead of parsing the output, so the
    // comparison that follows fails rather than throwing.
    return run.exitCode == 0 ? json::parse(run.output) : json();
}

// dcm2json writes the texts in UTF-8 and so gives (0008,0005) as ISO_IR 192; we give the
// character set as stored, which says what the file held (every text is UTF-8 in both).
void CompareCharacterSet(json& ours, json& theirs, const std::string& where)
{
    // Applies only when dcm2json gives a character set. That value is then expected to be ISO_IR
    // 192, because its texts are written in UTF-8.
    if (!theirs.contains("00080005"))
        return;
    EXPECT_EQ(theirs["00080005"]["Value"], json::array({"ISO_IR 192"})) << where;
    EXPECT_TRUE(ours.contains("00080005")) << where;
    // The character set is erased from both sides, so the rest of the comparison ignores it. Ours
    // only has to contain the element.
    ours.erase("00080005");
    theirs.erase("00080005");
}

TEST(CliJson, ElementsAgreeWithDcm2json)
{
    const std::string samples = std::string(VELKA_SAMPLES_DIR) + "/";
    TempFile made(".dcm");
    DicomBytes every;
    every.Raw(EveryKindOfValue());
    every.WriteTo(made.Path());
    // Explicit and implicit VR, big endian, no preamble, native frames (an odd-sized one
    // with its pad byte), a deflated data set, a palette with OW tables, and the file
    // above: several person name groups, ISO 2022, multi-values, numbers of every VR,
    // sequences, binary values and private tags.
    const std::vector<std::string> files = {FixturePath("explicit_le.dcm"), FixturePath("implicit_le.dcm"),
        FixturePath("big_endian.dcm"), FixturePath("no_preamble_implicit.dcm"), FixturePath("multiframe_native.dcm"),
        FixturePath("imaging/grey8.dcm"), samples + "DICOM/P0001/S0003/I0016", samples + "DICOM/P0002/S0003/I0002",
        samples + "DICOM/P0001/S0001/I0002", made.Path()};
    // Each file's document is compared whole, after the character set has been taken out of both.
    for (const std::string& file : files) {
        json ours = CliJson("elements " + Quoted(file) + " --json");
        json theirs = Dcm2Json(file);
        CompareCharacterSet(ours, theirs, file);
        ExpectSameValue(ours, theirs, file);
    }
}

// dcm2json refuses compressed pixel data; it reads a copy without it (dcmodify removes
// the element), and ours gives that element as its VR alone.
TEST(CliJson, CompressedFilesAgreeWithDcm2jsonBesideThePixelData)
{
    const std::string samples = std::string(VELKA_SAMPLES_DIR) + "/";
    for (const std::string& file : {FixturePath("encapsulated_rle.dcm"), FixturePath("encapsulated_jpegls.dcm"),
             samples + "DICOM/P0002/S0001/I0001", samples + "DICOM/P0002/S0003/I0001"}) {
        TempFile copy(".dcm");
        std::filesystem::copy_file(file, copy.Path(), std::filesystem::copy_options::overwrite_existing);
        // -ea erases pixel data (7fe0,0010) from the copy, and -nb leaves no backup file beside
        // it. Ours still reads the original file.
        ASSERT_EQ(RunCommand("dcmodify -nb -q -ea '(7fe0,0010)' " + Quoted(copy.Path())).exitCode, 0) << file;
        json ours = CliJson("elements " + Quoted(file) + " --json");
        json theirs = Dcm2Json(copy.Path());
        // Ours gives the compressed pixel data as its VR alone. It is then removed, so both sides
        // hold the same elements.
        EXPECT_EQ(ours["7FE00010"], json::parse(R"({"vr": "OB"})")) << file;
        ours.erase("7FE00010");
        CompareCharacterSet(ours, theirs, file);
        ExpectSameValue(ours, theirs, file);
    }
}

} // namespace
